#pragma once

// Safe saving: a file is written to a temporary file beside it, every write checked, flushed to
// disk and only then renamed over the old file. Readers and a crash in the middle see the old
// file or the new one, never a mixture; a failed save leaves the old file as it was.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/os/Files.h"

namespace platform {

namespace internal {
struct TempFile;
}

/// A failed file operation: what was done, the path and the system's reason.
class FileError : public std::runtime_error {
public:
    FileError(std::error_code error, const std::string& operation, const std::string& path);
    std::error_code error() const { return m_error; }
    const std::string& path() const { return m_path; }

private:
    std::error_code m_error;
    std::string m_path;
};

/// How far commit() takes the new file before it returns.
enum class SaveFlush {
    ToDisk,       ///< flushed to the disk with its folder entry: a power loss keeps it
    ToFileSystem, ///< handed to the file system only: programs and crashes of programs see the
                  ///< old file or the new one, but a power loss may leave the old, the new or
                  ///< an empty file. For files rewritten very often whose loss does no harm.
};

/// Writes one file through a temporary file and a rename. Nothing is visible at the target
/// until commit(); destroying the writer without commit() removes the temporary file.
class SafeFileWriter {
public:
    /// Opens the temporary file in the target's folder (throws FileError). A new file gets
    /// mode; a file that is replaced keeps its own permission bits.
    explicit SafeFileWriter(std::string path, unsigned mode = kPrivateFileMode,
                            SaveFlush flush = SaveFlush::ToDisk);
    ~SafeFileWriter();
    SafeFileWriter(const SafeFileWriter&) = delete;
    SafeFileWriter& operator=(const SafeFileWriter&) = delete;

    /// Appends bytes; a short or failed write throws FileError.
    void write(const void* data, std::size_t count);
    void write(std::string_view bytes) { write(bytes.data(), bytes.size()); }

    /// Overwrites bytes already written at offset (a header completed once what follows it is
    /// known); the end of the file stays where it was. Throws FileError.
    void writeAt(std::uint64_t offset, const void* data, std::size_t count);
    /// Cuts the file back to its first size bytes; later writes continue from there.
    void truncate(std::uint64_t size);

    /// Flushes to disk and renames over the target (throws FileError; then nothing changed).
    void commit();
    /// Drops what was written; the target stays as it was.
    void discard();

    const std::string& path() const { return m_path; }

private:
    [[noreturn]] void fail(std::error_code error, const std::string& operation);
    /// The temporary file's descriptor; throws FileError once committed or discarded.
    int descriptor() const;

    std::string m_path;
    std::unique_ptr<internal::TempFile> m_temp; // null once committed or discarded
    SaveFlush m_flush;
};

/// Replaces or creates the file with bytes through SafeFileWriter (throws FileError).
void saveFile(const std::string& path, std::string_view bytes, unsigned mode = kPrivateFileMode,
              SaveFlush flush = SaveFlush::ToDisk);

/// Reads a whole file (throws FileError).
std::string loadFile(const std::string& path);

} // namespace platform
