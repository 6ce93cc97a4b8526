#pragma once

// Descriptor helpers shared by the file primitives and safe saving; not for use outside os/.

#include <cstddef>
#include <string>
#include <system_error>

namespace platform::internal {

/// The calling thread's last system error (errno) as an error code.
std::error_code lastError();

/// Owns one open descriptor and closes it on destruction.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor() { reset(); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    /// Closes the descriptor held (errors ignored) and takes fd.
    void reset(int fd = -1);
    /// Gives the descriptor up without closing it.
    int release();

private:
    int m_fd = -1;
};

/// Writes all bytes, continuing after short writes and interruptions.
std::error_code writeAll(int fd, const void* data, std::size_t count);

/// Closes the file, checked: a failed close may have lost data.
std::error_code checkedClose(FileDescriptor& fd);

/// Flushes the file to disk and closes it; both steps are checked.
std::error_code syncAndClose(FileDescriptor& fd);

/// A new, uniquely named hidden file beside target ("<folder>/.<name>.~XXXXXX"), removed on
/// destruction unless path is cleared first. It is locked for as long as it is open, which tells
/// a live writer's file from one left by a writer that was killed: each new temporary file of a
/// target first removes those of the same target that nobody holds.
struct TempFile {
    explicit TempFile(const std::string& target);
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    FileDescriptor fd;
    std::string path;
    std::error_code error; ///< why the file could not be made
};

/// The folder part of a path with "/" separators, "." when it has none.
std::string folderOf(const std::string& path);

/// Makes the last rename in a folder durable (errors ignored: the data itself is on disk).
void syncFolderOf(const std::string& path);

} // namespace platform::internal
