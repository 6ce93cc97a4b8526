#pragma once

// Bounded reads of files named from outside (annotation files, settings): only regular files,
// opened without waiting, so that a FIFO or a device never blocks the caller, and never more
// bytes than the caller allows.

#include <cstdint>
#include <string>

namespace platform {

/// What tells one state of a file from another: device, inode, size and modification time.
struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modifiedNs = 0;
    /// The status change time: it moves with a change of rights (chmod) or owner too.
    std::int64_t changedNs = 0;

    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

/// The stamp of what the path names now (links followed); false when it cannot be examined.
bool fileStamp(const std::string& path, FileStamp& stamp);

/// Reads an open file from where it stands to its end, at most maxBytes; throws FileError
/// (SafeFile.h) naming the path for a failed read or a longer file.
std::string readToEnd(int fd, std::uint64_t maxBytes, const std::string& path);

/// Reads a whole regular file of at most maxBytes; anything but a regular file, or a larger
/// one, throws FileError (SafeFile.h) as a failed read does.
std::string loadRegularFile(const std::string& path, std::uint64_t maxBytes);

} // namespace platform
