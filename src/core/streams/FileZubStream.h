#pragma once

#include <cstdint>
#include <memory>

#include "core/streams/ZubFile.h"
#include "core/streams/ZubStream.h"

/// A stream over an open file that it borrows: the file is neither closed nor deleted here.
/// Mode 1 is a local random-access file, mode 0 a forward-only source such as a download.
/// Reads go through a small read-ahead buffer, so that the two- and four-byte reads of a parser
/// do not each cost a system call; the position seen by callers is always the logical one.
class FileZubStream : public ZubStream {
public:
    FileZubStream(ZubFile* file, bool mode, bool swap);

    bool isSeekable() const override { return m_mode; }
    bool isReadOnly() const override { return !m_mode; }
    std::size_t read(void* buffer, std::size_t count) override;
    void write(const void* buffer, std::size_t count) override;
    std::uint64_t getLength() override;
    bool seek(std::int64_t offset, int origin) override;
    std::uint64_t getPosition() override;
    void setPosition(std::uint64_t position) override;
    /// The read-ahead's bytes, filled first when it holds none.
    std::string_view lendBytes() override;

    /// The most one call asks of the file, so that no single huge request reaches it.
    static constexpr std::size_t kReadBlockSize = 1048576;

private:
    std::size_t buffered() const { return m_end - m_begin; }
    void dropBuffer();
    std::size_t readFromFile(void* buffer, std::size_t count);
    void fillBuffer();

    ZubFile* m_file;
    bool m_mode;
    std::unique_ptr<std::uint8_t[]> m_buffer; // allocated on the first buffered read
    std::size_t m_capacity = 0;
    std::size_t m_begin = 0; // next unread byte of the buffer
    std::size_t m_end = 0;   // end of the valid bytes of the buffer
    std::uint64_t m_filePos; // position of the file itself (just after the buffered bytes)
    std::uint64_t m_length = 0;
    bool m_lengthKnown = false;
};
