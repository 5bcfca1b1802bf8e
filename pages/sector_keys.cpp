/*
 * Supplies the sector key for a choice and a tag type: the transport key is filled in directly,
 * the others are looked up by name in a key file. LoadSectorKey() reads the file whole, finds the
 * line, parses its hexadecimal bytes and copies them to the caller only when the count is exactly
 * that of a key. The file contents and the value text are wiped as soon as the next step is done
 * with them. On failure the key bytes are zero and problem says why, without quoting the value.
 */
#include "pages/sector_keys.h"

#include "link/data_text.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kKeyFileVariable = "QUILLMARK_SECTOR_KEYS";
constexpr const char* kKeyFilePath = "/etc/quillmark/sector-keys.conf";
constexpr off_t kKeyFileMaxSize = 64 * 1024;
constexpr u8 kTransportKeyByte = 0xFF;
constexpr u8 kKobKeyType = 1;

// The wipe must precede clear(), after which size() is zero. The compiler may drop a plain memset
// of text that is not read again, but not explicit_bzero.
void WipeText(std::string& text) {
    explicit_bzero(text.data(), text.size());
    text.clear();
}

// A CString's bytes are its own std::string's: wiped in place before it is freed.
void WipeText(CString& text) {
    explicit_bzero(const_cast<char*>(text.str().data()), text.str().size());
    text.Empty();
}

// The whole file, or false when it is missing, unreadable, not a regular file, or too large.
bool ReadKeyFile(const CString& path, std::string& contents) {
    // O_NONBLOCK lets the open of a FIFO return at once; the S_ISREG test then rejects it.
    const int fd = ::open(path.GetString(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info {};
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= kKeyFileMaxSize;
    if (ok) {
        // Sized once before reading, so that no growing buffer leaves an unwiped copy behind.
        contents.assign(std::size_t(info.st_size), '\0');
        std::size_t count = 0;
        while (count < contents.size()) {
            const ssize_t got = ::read(fd, contents.data() + count, contents.size() - count);
            if (got < 0 && errno == EINTR) continue;
            // An early end of file or an error leaves count below the size, which fails the whole
            // read.
            if (got <= 0) break;
            count += std::size_t(got);
        }
        ok = count == contents.size();
    }
    ::close(fd);
    if (!ok) WipeText(contents);
    return ok;
}

// The carriage return counts as blank, so lines ending in CR LF read the same. The result is a
// view into the caller's text and must not outlive it.
std::string_view Trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// The value text of the line "name = value"; false when no line names it.
bool FindKeyText(const std::string& contents, std::string_view name, std::string& value) {
    std::size_t start = 0;
    // After the last line start becomes size() + 1, which ends the loop: for "A=1" end is 3 and
    // start becomes 4.
    while (start <= contents.size()) {
        std::size_t end = contents.find('\n', start);
        if (end == std::string::npos) end = contents.size();
        const std::string_view line = Trimmed(std::string_view(contents).substr(start, end - start));
        start = end + 1;
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        const auto equals = line.find('=');
        // The whole name must match, case included. The first matching line wins; a later
        // duplicate is not looked at.
        if (equals == std::string_view::npos || Trimmed(line.substr(0, equals)) != name) continue;
        value.assign(Trimmed(line.substr(equals + 1)));
        return true;
    }
    return false;
}

const char* KeyTitle(SectorKeyChoice choice, bool mifare4k) {
    if (choice == SectorKeyChoice::Vard) return "VARD key";
    return mifare4k ? "KOB key of Mifare 4K tags" : "KOB key of Mifare 1K tags";
}

} // namespace

void CSectorKey::Wipe() {
    explicit_bzero(m_aKey, sizeof m_aKey);
    m_nType = 0;
}

CString SectorKeyFilePath() {
    const char* path = std::getenv(kKeyFileVariable);
    // A variable that is set but empty counts as unset.
    return path && *path ? CString(path) : CString(kKeyFilePath);
}

bool LoadSectorKey(SectorKeyChoice choice, bool mifare4k, CSectorKey& key, CString& problem) {
    // Cleared first, so that no early return leaves old key bytes or an old message with the
    // caller.
    key.Wipe();
    problem.Empty();
    switch (choice) {
    case SectorKeyChoice::Transport:
        std::memset(key.m_aKey, kTransportKeyByte, sizeof key.m_aKey);
        return true;
    // Only this choice sets a type; the other two keep the 0 from Wipe().
    case SectorKeyChoice::Kob: key.m_nType = kKobKeyType; break;
    case SectorKeyChoice::Vard: break;
    default: problem = "No such key."; return false;
    }

    const CString path = SectorKeyFilePath();
    const char* title = KeyTitle(choice, mifare4k);
    // The tag type matters for Kob alone: with mifare4k true it looks for KOB4K, while Vard has
    // one name for both.
    const char* name = choice == SectorKeyChoice::Vard ? "VARD" : (mifare4k ? "KOB4K" : "KOB1K");
    std::string contents;
    if (!ReadKeyFile(path, contents)) {
        problem.Format("The %s could not be read: the sector keys of this installation are kept in %s, one a "
                       "line (%s = six hexadecimal bytes).",
                       title, path.GetString(), name);
        return false;
    }
    std::string valueText;
    const bool found = FindKeyText(contents, name, valueText);
    // Wiped before found is tested, so that both outcomes drop the file's text.
    WipeText(contents);
    if (!found) {
        problem.Format("The %s is not set in %s (%s = six hexadecimal bytes).", title, path.GetString(),
                       name);
        return false;
    }

    CString text(valueText);
    WipeText(valueText);
    // One byte more than a key holds, so that a longer key is told from a six-byte one.
    u8 bytes[kSectorKeySize + 1] = {};
    DataTextParse parse = ParseHexBytes(text, bytes, sizeof bytes);
    WipeText(text);
    WipeText(parse.token);
    const bool ok = parse.Ok() && parse.count == kSectorKeySize;
    // The caller's key is filled only once the whole text has proved valid; a partial parse stays
    // in bytes and is wiped below.
    if (ok) std::memcpy(key.m_aKey, bytes, kSectorKeySize);
    explicit_bzero(bytes, sizeof bytes);
    if (!ok) {
        key.Wipe();
        problem.Format("The %s in %s is not six hexadecimal bytes; it was not used.", title,
                       path.GetString());
    }
    return ok;
}
