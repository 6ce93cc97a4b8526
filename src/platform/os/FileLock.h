#pragma once

#include <memory>
#include <string>

namespace platform {

/// An exclusive lock on a lock file, held from construction to destruction. It excludes every
/// other holder of the same file: other processes and other threads of this process alike
/// (each FileLock opens the file anew, and the lock belongs to that open file). The kernel drops
/// it when the holder dies, so a crash leaves no stale lock. The lock file itself stays.
class FileLock {
public:
    /// Opens (creating it 0600 when missing) the lock file and waits until the lock is held.
    /// Throws std::system_error when the file cannot be opened or locked.
    explicit FileLock(const std::string& path);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    /// Takes the lock only when nobody holds it; null when it is held elsewhere. Throws like the
    /// constructor on other failures.
    static std::unique_ptr<FileLock> tryLock(const std::string& path);

private:
    // Without wait, a lock held elsewhere leaves the object without a descriptor.
    FileLock(const std::string& path, bool wait);

    int m_fd = -1;
};

} // namespace platform
