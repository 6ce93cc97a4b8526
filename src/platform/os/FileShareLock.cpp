/*
 * Guards file contents with flock locks that are tried once and not waited for. A reader holds a
 * shared lock for one read, while ExclusiveFileLock keeps a descriptor open for as long as it
 * holds the lock. The lock lives with the open descriptor, so closing that is what gives it up.
 */
#include "platform/os/FileShareLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/os/internal/FileDescriptor.h"

namespace platform {

namespace {

using internal::lastError;

std::error_code lockError() {
    return errno == EWOULDBLOCK ? std::make_error_code(std::errc::resource_unavailable_try_again)
                                : lastError();
}

} // namespace

std::error_code readFileShared(const std::string& path, std::string& bytes, std::uint64_t maxBytes) {
    // O_NONBLOCK keeps the open of a FIFO without a writer from hanging before the type check
    // below can turn it away.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return lastError();
    }
    std::error_code error;
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        error = lastError();
    } else if (!S_ISREG(status.st_mode)) {
        error = std::make_error_code(std::errc::invalid_argument);
    } else if (static_cast<std::uint64_t>(status.st_size) > maxBytes) {
        error = std::make_error_code(std::errc::file_too_large);
    } else if (::flock(fd, LOCK_SH | LOCK_NB) != 0) {
        error = lockError();
    } else {
        bytes.clear();
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            // With maxBytes 100, 60 bytes held and 50 just read, 110 is over the limit and the new
            // chunk is not appended.
            if (n > 0 && bytes.size() + static_cast<size_t>(n) > maxBytes) {
                error = std::make_error_code(std::errc::file_too_large); // it grew meanwhile
                break;
            }
            if (n > 0) {
                bytes.append(buffer, static_cast<size_t>(n));
            } else if (n == 0) {
                break;
            } else if (errno != EINTR) {
                error = lastError();
                break;
            }
        }
    }
    ::close(fd);
    return error;
}

ExclusiveFileLock::~ExclusiveFileLock() {
    release();
}

std::error_code ExclusiveFileLock::acquire(const std::string& path) {
    // An earlier lock goes first, so a failed acquire leaves the object holding nothing.
    release();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return lastError();
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Taken before close, which may change errno.
        const std::error_code error = lockError();
        ::close(fd);
        return error;
    }
    m_fd = fd;
    return {};
}

void ExclusiveFileLock::release() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

} // namespace platform
