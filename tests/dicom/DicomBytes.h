#pragma once

// Builds DICOM byte streams by hand for the edge cases no tool writes.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/streams/MemZubStream.h"

namespace dicombytes {

class Builder {
public:
    explicit Builder(bool bigEndian = false) : m_big(bigEndian) {}
    Builder& u16(std::uint16_t v) {
        if (m_big) {
            m_s.push_back(static_cast<char>(v >> 8));
            m_s.push_back(static_cast<char>(v & 0xFF));
        } else {
            m_s.push_back(static_cast<char>(v & 0xFF));
            m_s.push_back(static_cast<char>(v >> 8));
        }
        return *this;
    }
    Builder& u32(std::uint32_t v) {
        return m_big ? u16(static_cast<std::uint16_t>(v >> 16)).u16(static_cast<std::uint16_t>(v))
                     : u16(static_cast<std::uint16_t>(v)).u16(static_cast<std::uint16_t>(v >> 16));
    }
    Builder& tag(std::uint16_t g, std::uint16_t e) { return u16(g).u16(e); }
    Builder& raw(const std::string& bytes) {
        m_s += bytes;
        return *this;
    }
    /// Explicit short header: tag, VR, 2-byte length, value.
    Builder& shortElement(std::uint16_t g, std::uint16_t e, const char* vr, const std::string& value) {
        return tag(g, e).raw(std::string(vr, 2)).u16(static_cast<std::uint16_t>(value.size())).raw(value);
    }
    /// Explicit long header: tag, VR, two zero bytes, 4-byte length, value.
    Builder& longElement(std::uint16_t g, std::uint16_t e, const char* vr, const std::string& value) {
        return tag(g, e)
            .raw(std::string(vr, 2))
            .u16(0)
            .u32(static_cast<std::uint32_t>(value.size()))
            .raw(value);
    }
    /// Implicit header: tag, 4-byte length, value.
    Builder& implicitElement(std::uint16_t g, std::uint16_t e, const std::string& value) {
        return tag(g, e).u32(static_cast<std::uint32_t>(value.size())).raw(value);
    }
    const std::string& str() const { return m_s; }
    std::size_t size() const { return m_s.size(); }

private:
    std::string m_s;
    bool m_big;
};

/// A stream over bytes that it hands out only through read: every field of a parse is a call.
class CallStream : public ZubStream {
public:
    explicit CallStream(const std::string& bytes) : ZubStream(false), m_bytes(bytes) {}
    std::size_t read(void* buffer, std::size_t count) override {
        const std::size_t n = m_position < m_bytes.size() ? std::min(count, m_bytes.size() - m_position) : 0;
        std::memcpy(buffer, m_bytes.data() + m_position, n);
        m_position += n;
        return n;
    }
    void write(const void*, std::size_t) override {}
    std::uint64_t getLength() override { return m_bytes.size(); }
    bool seek(std::int64_t offset, int origin) override {
        const std::int64_t base[] = {0, static_cast<std::int64_t>(m_position),
                                     static_cast<std::int64_t>(m_bytes.size())};
        const std::int64_t target = base[origin] + offset;
        if (target < 0) {
            return false;
        }
        m_position = static_cast<std::size_t>(target);
        return true;
    }
    std::uint64_t getPosition() override { return m_position; }
    void setPosition(std::uint64_t position) override { m_position = static_cast<std::size_t>(position); }

private:
    const std::string& m_bytes;
    std::size_t m_position = 0;
};

/// A read-only stream over the bytes (which must outlive it).
inline void view(MemZubStream& stream, const std::string& bytes) {
    stream.attach(bytes.data(), bytes.size());
    stream.setPosition(0);
}

inline std::string bytesOf(MemZubStream& s) {
    return std::string(reinterpret_cast<const char*>(s.getData()), s.getLength());
}

} // namespace dicombytes
