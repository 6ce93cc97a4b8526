/*
 * Builds a lock between processes from exclusive flock calls on a file in a held folder. Opening
 * proves that the file can be opened or created, then keeps the folder and the escaped name but no
 * file descriptor. Acquiring opens the file again and keeps that descriptor while the lock is
 * held; releasing closes it. The descriptor doubles as the held flag, with -1 for not held.
 */
#include "platform/os/NamedSemaphore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <thread>
#include <utility>

#include "platform/os/internal/NamedFile.h"

namespace platform {

namespace {
constexpr int kSemaphoreOpenFlags = O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW;
constexpr unsigned kSemaphoreFileMode = 0600;
} // namespace

NamedSemaphore::NamedSemaphore(std::shared_ptr<const HeldDescriptor> folder, std::string name)
    : m_folder(std::move(folder)), m_name(std::move(name)) {}

NamedSemaphore::~NamedSemaphore() {
    release();
}

std::unique_ptr<NamedSemaphore> NamedSemaphore::open(const std::string& name) {
    const std::string fileName = detail::escapeObjectName(name);
    std::shared_ptr<const HeldDescriptor> folder;
    const int fd = detail::openObject("sem", fileName, kSemaphoreOpenFlags, kSemaphoreFileMode, folder);
    if (fd < 0) {
        return nullptr;
    }
    ::close(fd);
    return std::unique_ptr<NamedSemaphore>(new NamedSemaphore(std::move(folder), fileName));
}

bool NamedSemaphore::acquire(std::optional<std::chrono::milliseconds> timeout) {
    // Acquisitions are not counted: a repeat call while held succeeds at once, and one release
    // undoes them all.
    if (m_lockFd >= 0) {
        return true;
    }
    // Each acquisition uses its own open file description: flock locks belong to it, so a
    // second acquire in the same process waits like one in another process.
    const int fd = ::openat(m_folder->fd(), m_name.c_str(), kSemaphoreOpenFlags, kSemaphoreFileMode);
    if (fd < 0) {
        return false;
    }
    if (!timeout) {
        int rc;
        do {
            rc = ::flock(fd, LOCK_EX);
        } while (rc != 0 && errno == EINTR);
        if (rc == 0) {
            m_lockFd = fd;
            return true;
        }
        ::close(fd);
        return false;
    }
    // flock has no time-out of its own, so a limited wait tries without blocking about every 5 ms.
    // The try comes before the clock check, so a timeout of 0 still makes one attempt.
    const auto end = std::chrono::steady_clock::now() + *timeout;
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            m_lockFd = fd;
            return true;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            break;
        }
        if (std::chrono::steady_clock::now() >= end) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::close(fd);
    return false;
}

void NamedSemaphore::release() {
    if (m_lockFd >= 0) {
        ::close(m_lockFd);
        m_lockFd = -1;
    }
}

bool NamedSemaphore::isHeld() const {
    return m_lockFd >= 0;
}

} // namespace platform
