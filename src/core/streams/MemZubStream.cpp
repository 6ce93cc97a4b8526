#include "core/streams/MemZubStream.h"

#include <algorithm>
#include <cstring>

std::size_t MemZubStream::read(void* buffer, std::size_t count) {
    std::uint64_t length = getLength();
    if (count == 0 || m_position >= length) {
        return 0;
    }
    std::uint64_t n = std::min<std::uint64_t>(count, length - m_position);
    std::memcpy(buffer, bytes() + m_position, n);
    m_position += n;
    return static_cast<std::size_t>(n);
}

void MemZubStream::write(const void* buffer, std::size_t count) {
    if (count == 0) {
        return;
    }
    const auto* p = static_cast<const std::uint8_t*>(buffer);
    m_buffer.insert(m_buffer.end(), p, p + count);
}

std::uint64_t MemZubStream::getLength() {
    return m_view ? m_viewLength : m_buffer.size();
}

bool MemZubStream::seek(std::int64_t offset, int origin) {
    auto length = static_cast<std::int64_t>(getLength());
    auto position = static_cast<std::int64_t>(m_position);
    switch (origin) {
    case 0:
        if (offset < 0 || offset > length) {
            return false;
        }
        m_position = static_cast<std::uint64_t>(offset);
        return true;
    case 1:
        if (offset >= 0 ? position + offset > length : position < -offset) {
            return false;
        }
        m_position = static_cast<std::uint64_t>(position + offset);
        return true;
    case 2:
        // Counts backwards from the end.
        if (offset < 0 || offset > length) {
            return false;
        }
        m_position = static_cast<std::uint64_t>(length - offset);
        return true;
    default:
        return false;
    }
}

void MemZubStream::attach(const void* data, std::uint64_t length) {
    m_view = static_cast<const std::uint8_t*>(data);
    m_viewLength = m_view ? length : 0;
}

void MemZubStream::detach() {
    m_view = nullptr;
    m_viewLength = 0;
}

bool MemZubStream::loadFromStream(ZubStream& source, std::uint64_t n) {
    m_buffer.assign(static_cast<std::size_t>(n), 0);
    std::size_t got = n > 0 ? source.read(m_buffer.data(), static_cast<std::size_t>(n)) : 0;
    if (got != n) {
        return false;
    }
    m_readOnly = source.isReadOnly();
    return true;
}
