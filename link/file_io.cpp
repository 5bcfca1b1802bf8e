/*
 * Reads and writes whole files through POSIX calls and reports failures as text. Reading is
 * bounded and accepts regular files only. Writing goes to a temporary file that takes the target's
 * name in a single rename, so the target is either the old file or the complete new one.
 * CanReplaceFile tries the first step of that write in advance.
 */
#include "link/file_io.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::size_t kReadChunk = 64 * 1024;

// Permissions for the replacement: those of the file it replaces, else what a plain create gives.
mode_t ReplacementMode(const CString& path) {
    struct stat info {};
    if (::stat(path.GetString(), &info) == 0 && S_ISREG(info.st_mode)) return info.st_mode & 07777;
    // The umask can only be read by setting it, so it is set to 0 and put back at once. With a
    // mask of 022 a new file gets 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// write may accept only part of the data, so each round continues where the last one stopped. An
// interrupted call is repeated, while a result of 0 counts as failure because retrying it could
// loop forever.
bool WriteAll(int fd, const std::vector<u8>& contents) {
    std::size_t written = 0;
    while (written < contents.size()) {
        const ssize_t put = ::write(fd, contents.data() + written, contents.size() - written);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        written += std::size_t(put);
    }
    return true;
}

} // namespace

CString ErrnoText(int error) {
    return CString(std::strerror(error));
}

bool ReadWholeFile(const CString& path, std::size_t maxSize, std::vector<u8>& contents, CString& error) {
    contents.clear();
    // Without O_NONBLOCK, opening a named pipe that has no writer would hang here before the file
    // type check could refuse it.
    const int fd = ::open(path.GetString(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error = ErrnoText(errno);
        return false;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        error = S_ISDIR(info.st_mode) ? ErrnoText(EISDIR) : CString("it is not a regular file");
        ::close(fd);
        return false;
    }
    // The extra byte is how the caller recognises an oversized file: with maxSize 100, a file of
    // 500 bytes yields 101.
    const std::size_t limit = maxSize + 1;
    std::size_t filled = 0;
    while (filled < limit) {
        // Grown as the bytes come, so a file that lies about its size costs no more than it holds.
        contents.resize(std::min(limit, filled + kReadChunk));
        const ssize_t got = ::read(fd, contents.data() + filled, contents.size() - filled);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            error = ErrnoText(errno);
            ::close(fd);
            contents.clear();
            return false;
        }
        if (got == 0) break;
        filled += std::size_t(got);
    }
    ::close(fd);
    // Cuts off the unused tail of the last chunk, which was sized before the read.
    contents.resize(filled);
    return true;
}

bool WriteFileReplacing(const CString& path, const std::vector<u8>& contents, CString& error) {
    // The temporary file sits in the target's directory because rename cannot cross file systems.
    // mkstemp replaces the X characters in place, so the string must be writable.
    std::string temporary = path.str() + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        error = ErrnoText(errno);
        return false;
    }
    errno = 0;
    // mkstemp creates the file with private permissions, hence the fchmod. fsync comes before the
    // rename so that after a crash the target's name does not refer to data that never reached the
    // disk.
    const bool complete =
        ::fchmod(fd, ReplacementMode(path)) == 0 && WriteAll(fd, contents) && ::fsync(fd) == 0;
    int failure = complete ? 0 : (errno ? errno : EIO); // a short write need not set errno
    // A close error counts only when all went well before, so the first reason is the one
    // reported.
    if (::close(fd) != 0 && complete) failure = errno;
    if (failure == 0 && ::rename(temporary.c_str(), path.GetString()) != 0) failure = errno;
    if (failure != 0) {
        ::unlink(temporary.c_str());
        error = ErrnoText(failure);
        return false;
    }
    return true;
}

long long FileLength(const CString& path) {
    struct stat info {};
    if (::stat(path.GetString(), &info) != 0) return -1;
    return static_cast<long long>(info.st_size);
}

bool CanReplaceFile(const CString& path, CString& error) {
    struct stat info {};
    if (::stat(path.GetString(), &info) == 0 && S_ISDIR(info.st_mode)) {
        error = ErrnoText(EISDIR);
        return false;
    }
    // Creating a real file tests what the later write depends on, the directory rather than the
    // target. A target that does not exist yet is therefore fine.
    std::string temporary = path.str() + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        error = ErrnoText(errno);
        return false;
    }
    ::close(fd);
    ::unlink(temporary.c_str());
    return true;
}
