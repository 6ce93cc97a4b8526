/*
 * Presents memory as a stream: its own m_buffer, or bytes borrowed through attach. place() gives
 * the base class a read window over the current bytes, and while there is one, its next pointer is
 * the position; m_position serves when there is none. Methods that change the bytes therefore take
 * getPosition() first and call place() afterwards, because the old window may point into storage
 * that has moved.
 */
#include "core/streams/MemZubStream.h"

#include <algorithm>
#include <cstring>

void MemZubStream::place(std::uint64_t position) {
    const std::uint64_t length = getLength();
    const std::uint8_t* base = bytes();
    // A position equal to the length gets an empty window at the end. One beyond it gets no window
    // but is remembered: at 10 in a stream of 4 bytes, getPosition() still says 10 and reads give
    // 0.
    if (base && position <= length) {
        setReadWindow(base, base + position, base + length);
    } else {
        setReadWindow(nullptr, nullptr, nullptr);
    }
    m_position = position;
}

std::uint64_t MemZubStream::getPosition() {
    // The window's pointer can have moved on since place() stored m_position, so it is asked
    // first.
    const std::uint8_t* next = readWindowNext();
    return next ? static_cast<std::uint64_t>(next - bytes()) : m_position;
}

void MemZubStream::setPosition(std::uint64_t position) {
    place(position);
}

std::size_t MemZubStream::read(void* buffer, std::size_t count) {
    const std::uint64_t length = getLength();
    const std::uint64_t position = getPosition();
    if (count == 0 || position >= length) {
        return 0;
    }
    // With 10 bytes and the position at 8, a request for 4 copies 2 and leaves the position at 10.
    std::uint64_t n = std::min<std::uint64_t>(count, length - position);
    std::memcpy(buffer, bytes() + position, n);
    place(position + n);
    return static_cast<std::size_t>(n);
}

std::string_view MemZubStream::lendBytes() {
    const std::uint64_t length = getLength();
    const std::uint64_t position = getPosition();
    if (position >= length)
        return {};
    const std::string_view lent(reinterpret_cast<const char*>(bytes() + position),
                                static_cast<std::size_t>(length - position));
    // The lent bytes count as read. Nothing was copied, so the view lasts only as long as the
    // bytes beneath it stay in place.
    place(length);
    return lent;
}

void MemZubStream::write(const void* buffer, std::size_t count) {
    if (count == 0) {
        return;
    }
    const std::uint64_t position = getPosition();
    const auto* p = static_cast<const std::uint8_t*>(buffer);
    // Bytes are appended whatever the read position is, and that position does not move: after 4
    // bytes are written to an empty stream without a view, it is still 0 and all 4 can be read.
    m_buffer.insert(m_buffer.end(), p, p + count);
    place(position); // the buffer may have moved and grown
}

std::uint64_t MemZubStream::getLength() {
    return m_view ? m_viewLength : m_buffer.size();
}

bool MemZubStream::seek(std::int64_t offset, int origin) {
    auto length = static_cast<std::int64_t>(getLength());
    auto position = static_cast<std::int64_t>(getPosition());
    switch (origin) {
    case 0:
        if (offset < 0 || offset > length) {
            return false;
        }
        place(static_cast<std::uint64_t>(offset));
        return true;
    case 1:
        // From position 3 of 10, offsets from -3 to 7 are accepted; others fail and leave the
        // position alone.
        if (offset >= 0 ? position + offset > length : position < -offset) {
            return false;
        }
        place(static_cast<std::uint64_t>(position + offset));
        return true;
    case 2:
        // Counts backwards from the end.
        if (offset < 0 || offset > length) {
            return false;
        }
        // Length 10 and offset 4 give position 6, the opposite sign to SEEK_END in lseek.
        place(static_cast<std::uint64_t>(length - offset));
        return true;
    default:
        return false;
    }
}

void MemZubStream::attach(const void* data, std::uint64_t length) {
    // Taken before m_view changes, since getPosition() measures the window's pointer from the
    // current base.
    const std::uint64_t position = getPosition();
    m_view = static_cast<const std::uint8_t*>(data);
    // Null data means no view, so the stream's own buffer shows again, as after detach().
    m_viewLength = m_view ? length : 0;
    place(position);
}

void MemZubStream::detach() {
    const std::uint64_t position = getPosition();
    m_view = nullptr;
    m_viewLength = 0;
    place(position);
}

bool MemZubStream::loadFromStream(ZubStream& source, std::uint64_t n) {
    const std::uint64_t position = getPosition();
    if (!source.isSeekable()) {
        return loadArriving(source, n, position);
    }
    m_buffer.assign(static_cast<std::size_t>(n), 0);
    // Set before the read, so that the window already covers the new storage if the load then
    // fails.
    place(position);
    std::size_t got = n > 0 ? source.read(m_buffer.data(), static_cast<std::size_t>(n)) : 0;
    if (got != n) {
        return false;
    }
    m_readOnly = source.isReadOnly();
    return true;
}

bool MemZubStream::loadArriving(ZubStream& source, std::uint64_t n, std::uint64_t position) {
    m_buffer.clear();
    std::uint64_t got = 0;
    while (got < n) {
        const auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(n - got, kArrivingPiece));
        // Memory grows with what arrives, not with the announced n. After a short read the next
        // piece starts right behind the bytes received, over the unfilled tail.
        m_buffer.resize(static_cast<std::size_t>(got) + piece);
        const std::size_t read = source.read(m_buffer.data() + got, piece);
        if (read == 0) {
            break;
        }
        got += read;
    }
    // Cuts off the tail no read filled; after a failed load the bytes that did arrive stay
    // readable.
    m_buffer.resize(static_cast<std::size_t>(got));
    place(position);
    if (got != n) {
        return false;
    }
    m_readOnly = source.isReadOnly();
    return true;
}
