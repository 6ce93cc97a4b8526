/*
 * Reads whole files into memory under a size limit, and takes stamps by which a caller can tell
 * whether a path still leads to the same unchanged file. Loading checks type and size on the
 * descriptor it has opened, then hands it to the read loop, which applies the limit again to the
 * bytes that arrive. Loading reports failures by throwing FileError, stamping by returning false.
 */
#include "platform/os/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/os/Files.h"
#include "platform/os/SafeFile.h"
#include "platform/os/internal/FileDescriptor.h"

namespace platform {

using internal::lastError;

bool fileStamp(const std::string& path, FileStamp& stamp) {
    struct stat st {};
    if (::stat(nativePath(path).c_str(), &st) != 0) {
        return false;
    }
    // Both times become nanoseconds, so 2 s and 5 ns give 2000000005. The change time also moves
    // when a write is followed by setting the modification time back.
    stamp = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
             static_cast<std::uint64_t>(st.st_size),
             static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
             static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec};
    return true;
}

std::string loadRegularFile(const std::string& path, std::uint64_t maxBytes) {
    // Without O_NONBLOCK, opening a FIFO that has no writer would hang here, before the type check
    // could refuse it.
    internal::FileDescriptor fd(::open(nativePath(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid()) {
        throw FileError(lastError(), "cannot open", path);
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        throw FileError(lastError(), "cannot examine", path);
    }
    if (!S_ISREG(st.st_mode)) {
        throw FileError(std::make_error_code(std::errc::invalid_argument), "not a regular file", path);
    }
    if (static_cast<std::uint64_t>(st.st_size) > maxBytes) {
        throw FileError(std::make_error_code(std::errc::file_too_large), "too large", path);
    }
    return readToEnd(fd.get(), maxBytes, path);
}

// Reads from the descriptor's current position and leaves it open; exactly maxBytes is still
// accepted.
std::string readToEnd(int fd, std::uint64_t maxBytes, const std::string& path) {
    std::string bytes;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got == 0) {
            return bytes;
        }
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw FileError(lastError(), "cannot read", path);
        }
        // A file that grows while it is read is held to the same bound.
        if (bytes.size() + static_cast<std::size_t>(got) > maxBytes) {
            throw FileError(std::make_error_code(std::errc::file_too_large), "too large", path);
        }
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
}

} // namespace platform
