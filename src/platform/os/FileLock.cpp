#include "platform/os/FileLock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace platform {
namespace {

// Open-file-description locks: unlike classic POSIX record locks they also exclude other
// threads of this process, and closing an unrelated descriptor of the file does not drop them.
int lockRange(int fd, bool wait) {
    struct flock range {};
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    int rc;
    do {
        rc = ::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &range);
    } while (rc != 0 && errno == EINTR);
    return rc;
}

} // namespace

FileLock::FileLock(const std::string& path) : FileLock(path, true) {}

FileLock::FileLock(const std::string& path, bool wait) {
    m_fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_fd < 0) {
        throw std::system_error(errno, std::generic_category(), "cannot open the lock file " + path);
    }
    if (lockRange(m_fd, wait) == 0) {
        return;
    }
    const int error = errno;
    ::close(m_fd);
    m_fd = -1;
    if (!wait && (error == EAGAIN || error == EACCES)) {
        return;
    }
    throw std::system_error(error, std::generic_category(), "cannot lock " + path);
}

FileLock::~FileLock() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

std::unique_ptr<FileLock> FileLock::tryLock(const std::string& path) {
    std::unique_ptr<FileLock> lock(new FileLock(path, false));
    return lock->m_fd >= 0 ? std::move(lock) : nullptr;
}

} // namespace platform
