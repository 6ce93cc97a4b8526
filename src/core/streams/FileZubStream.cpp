/*
 * Reads a borrowed file through a read-ahead buffer and keeps the caller's position apart from the
 * file's own. m_filePos is where the file stands, which is ahead of the caller by the bytes still
 * unread in the buffer. Small reads are served from the buffer and refill it when it runs out,
 * while a write first moves the file back to where the caller believes it is.
 */
#include "core/streams/FileZubStream.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr std::size_t kBufferSize = 65536;
}

FileZubStream::FileZubStream(ZubFile* file, bool mode, bool swap)
    : ZubStream(swap), m_file(file), m_mode(mode), m_filePos(file->getPosition()) {}

void FileZubStream::fillBuffer() {
    // A small file gets a buffer of its own size and is read with one request: opening many
    // small files is a hot path (folder scans).
    std::size_t want = kBufferSize;
    // Only mode 1 asks for the length. With 300 bytes left, 300 are requested; at the end the
    // lower bound of 1 still allocates a buffer and lets the file itself report that nothing is
    // left.
    if (m_mode) {
        std::uint64_t length = getLength();
        std::uint64_t left = length > m_filePos ? length - m_filePos : 0;
        want = static_cast<std::size_t>(std::clamp<std::uint64_t>(left, 1, kBufferSize));
    }
    // Old contents are not carried over, so this must run only when no unread bytes remain. Growth
    // at least doubles up to the limit: a capacity of 300 and a want of 400 give 600.
    if (!m_buffer || m_capacity < want) {
        m_capacity = std::max(want, std::min<std::size_t>(kBufferSize, m_capacity * 2));
        m_buffer = std::make_unique_for_overwrite<std::uint8_t[]>(m_capacity);
    }
    m_begin = 0;
    m_end = m_file->read(m_buffer.get(), want);
    m_filePos += m_end;
}

void FileZubStream::dropBuffer() {
    m_begin = 0;
    m_end = 0;
}

std::size_t FileZubStream::readFromFile(void* buffer, std::size_t count) {
    auto* p = static_cast<std::uint8_t*>(buffer);
    std::size_t total = 0;
    while (total < count) {
        // The file may return less than asked, so the loop goes on until the count is reached or a
        // read gives 0.
        std::size_t n = m_file->read(p + total, std::min(count - total, kReadBlockSize));
        if (n == 0) {
            break;
        }
        total += n;
        m_filePos += n;
    }
    return total;
}

std::size_t FileZubStream::read(void* buffer, std::size_t count) {
    if (count == 0) {
        return 0;
    }
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::size_t done = std::min(count, buffered());
    if (done > 0) {
        std::memcpy(out, m_buffer.get() + m_begin, done);
        m_begin += done;
    }
    if (done == count) {
        return done;
    }
    std::size_t rest = count - done;
    if (rest >= kBufferSize) {
        return done + readFromFile(out + done, rest);
    }
    fillBuffer();
    // There is one refill per call: if the file hands out less than requested, the result is short
    // without the end being reached.
    std::size_t more = std::min(rest, m_end);
    std::memcpy(out + done, m_buffer.get(), more);
    m_begin = more;
    return done + more;
}

std::string_view FileZubStream::lendBytes() {
    if (buffered() == 0)
        fillBuffer();
    // The view points into m_buffer and holds only until the buffer is next filled. An empty view
    // means the refill brought nothing.
    const std::string_view lent(reinterpret_cast<const char*>(m_buffer.get() + m_begin), buffered());
    m_begin = m_end;
    return lent;
}

void FileZubStream::write(const void* buffer, std::size_t count) {
    if (count == 0) {
        return;
    }
    if (buffered() > 0) {
        // The file stands ahead of the logical position by the read-ahead bytes.
        m_filePos = m_file->seek(static_cast<std::int64_t>(getPosition()), 0);
    }
    dropBuffer();
    m_file->write(buffer, count);
    m_filePos += count;
    // The write may have lengthened the file, so the next getLength must ask it again.
    m_lengthKnown = false;
}

std::uint64_t FileZubStream::getLength() {
    if (!m_lengthKnown) {
        m_length = m_file->getLength();
        m_lengthKnown = true;
    }
    return m_length;
}

std::uint64_t FileZubStream::getPosition() {
    // After a first read of 4 bytes from a file of 65536, the file stands at 65536 with 65532
    // bytes unread, which gives 4.
    return m_filePos - buffered();
}

void FileZubStream::setPosition(std::uint64_t position) {
    seek(static_cast<std::int64_t>(position), 0);
}

bool FileZubStream::seek(std::int64_t offset, int origin) {
    if (origin < 0 || origin > 2) {
        return false;
    }
    if (origin == 2) {
        dropBuffer();
        // The file interprets an offset from the end, and the position it returns is taken over.
        m_filePos = m_file->seek(offset, 2);
        return true;
    }
    // A relative offset counts from the caller's position, not from the file's, which may be
    // ahead.
    std::int64_t target = origin == 0 ? offset : static_cast<std::int64_t>(getPosition()) + offset;
    std::int64_t bufferStart = static_cast<std::int64_t>(m_filePos - m_end);
    if (m_end > 0 && target >= bufferStart && target <= static_cast<std::int64_t>(m_filePos)) {
        m_begin = static_cast<std::size_t>(target - bufferStart);
        return true;
    }
    dropBuffer();
    m_filePos = m_file->seek(target, 0);
    return true;
}
