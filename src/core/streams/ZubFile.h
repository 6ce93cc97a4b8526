#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/system/TAppException.h"

/// Raised by a ZubFile that cannot open, read, write or seek; the text names the file and the
/// system's reason.
class ZubFileException : public TAppException {
public:
    explicit ZubFileException(std::string message) : TAppException(std::move(message)) {}
};

/// An open file as FileZubStream sees it: a local file, or a forward-only download whose
/// position and length are those of the bytes received. Failures throw ZubFileException.
class ZubFile {
public:
    virtual ~ZubFile() = default;
    /// Up to count bytes; fewer only at the end (0 there).
    virtual std::size_t read(void* buffer, std::size_t count) = 0;
    virtual void write(const void* buffer, std::size_t count) = 0;
    virtual std::uint64_t getLength() = 0;
    virtual std::uint64_t getPosition() = 0;
    /// origin 0 from the start, 1 from the position, 2 from the end; returns the new position.
    virtual std::uint64_t seek(std::int64_t offset, int origin) = 0;
};

/// A local file opened for reading, or created (truncated) for reading and writing.
///
/// A file opened for reading is checked once, at the open, to be a regular file, and that check
/// also gives its length: the length it had when opened. Its reads name their offset (pread), so
/// that a position and a seek cost no system call: opening, reading and closing a small file
/// takes four calls.
class ZubLocalFile : public ZubFile {
public:
    enum class Mode { Read, Create };
    ZubLocalFile(const std::string& path, Mode mode);
    ~ZubLocalFile() override;
    ZubLocalFile(const ZubLocalFile&) = delete;
    ZubLocalFile& operator=(const ZubLocalFile&) = delete;

    std::size_t read(void* buffer, std::size_t count) override;
    /// Up to count bytes with one system call (repeated only when a signal interrupts it). A
    /// regular file gives fewer only at its end, so a reader of small files learns their length
    /// from the count without asking for it.
    std::size_t readOnce(void* buffer, std::size_t count);
    void write(const void* buffer, std::size_t count) override;
    std::uint64_t getLength() override;
    std::uint64_t getPosition() override;
    std::uint64_t seek(std::int64_t offset, int origin) override;
    /// Flushes to disk and closes; throws when the system reports a failed write.
    void close();
    /// Flushes the file's data to the disk (fsync).
    void sync();

private:
    [[noreturn]] void fail(const char* what) const;
    bool reading() const { return m_mode == Mode::Read; }
    /// The path as given, for the texts of failures.
    std::string path() const;

    int m_fd = -1;
    Mode m_mode;
    /// Of a file read: its length when opened, and where the next read starts.
    std::uint64_t m_length = 0;
    std::uint64_t m_position = 0;
    /// The path as given: a short one inside the file object (a header scan opens thousands of
    /// files, each of them a heap block for its path otherwise), a longer one in m_longPath.
    static constexpr std::size_t kShortPath = 160;
    char m_shortPath[kShortPath];
    std::size_t m_pathLength = 0;
    std::string m_longPath;
};
