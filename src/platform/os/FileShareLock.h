#pragma once

// The Windows share modes between our own programs: advisory locks (flock) that the kernel
// drops when the holder closes the file or dies. A file opened for reading denies writers, a
// file being replaced denies everyone; a conflict shows as errc::resource_unavailable_try_again,
// the counterpart of a sharing violation.

#include <cstdint>
#include <string>
#include <system_error>

namespace platform {

/// Reads the whole file while holding a shared lock on it. Only a regular file is read, opened
/// without waiting: a FIFO, a device or a folder answers invalid_argument at once. A file of
/// more than maxBytes answers file_too_large, before its bytes are read or as they grow.
std::error_code readFileShared(const std::string& path, std::string& bytes,
                               std::uint64_t maxBytes = UINT64_MAX);

/// An exclusive lock on an existing file, held until release or destruction.
class ExclusiveFileLock {
public:
    ExclusiveFileLock() = default;
    ~ExclusiveFileLock();
    ExclusiveFileLock(const ExclusiveFileLock&) = delete;
    ExclusiveFileLock& operator=(const ExclusiveFileLock&) = delete;

    /// Takes the lock without waiting.
    std::error_code acquire(const std::string& path);
    void release();

private:
    int m_fd = -1;
};

} // namespace platform
