#include "pages/macro_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Closes the descriptor however the read ends.
struct OpenFile {
    int fd = -1;
    ~OpenFile() {
        if (fd >= 0) ::close(fd);
    }
};

} // namespace

MacroFileResult ReadCompiledMacroFile(const CString& path, const std::function<bool()>& mayLoad,
                                      CompiledMacroFile& file) {
    file = CompiledMacroFile{};
    OpenFile input;
    // Non-blocking, so that a FIFO never holds the program at its open.
    input.fd = ::open(path.GetString(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat info {};
    if (input.fd < 0 || ::fstat(input.fd, &info) != 0 || !S_ISREG(info.st_mode))
        return MacroFileResult::NotOpened;
    if (mayLoad && !mayLoad()) return MacroFileResult::TriggerEnabled;
    if (info.st_size < 1 || info.st_size > off_t(kMacroFileMaxLength)) return MacroFileResult::BadLength;

    // One byte more than a macro holds: a file that grew since its length was taken shows as such.
    u8 buffer[kMacroFileMaxLength + 1];
    std::size_t count = 0;
    while (count < sizeof buffer) {
        const ssize_t got = ::read(input.fd, buffer + count, sizeof buffer - count);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        count += std::size_t(got);
    }
    if (count != std::size_t(info.st_size)) return MacroFileResult::Short;
    for (std::size_t i = 0; i < count; ++i)
        file.body[i] = buffer[i];
    file.length = u8(count);
    return MacroFileResult::Read;
}

CString MacroFileDescription(const CString& path) {
    const std::size_t slash = path.str().rfind('/');
    return slash == std::string::npos ? path : CString(path.str().substr(slash + 1));
}
