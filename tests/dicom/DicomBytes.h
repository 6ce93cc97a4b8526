#pragma once

// Builds DICOM byte streams by hand for the edge cases no tool writes.

#include <cstdint>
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

/// A read-only stream over the bytes (which must outlive it).
inline void view(MemZubStream& stream, const std::string& bytes) {
    stream.attach(bytes.data(), bytes.size());
    stream.setPosition(0);
}

inline std::string bytesOf(MemZubStream& s) {
    return std::string(reinterpret_cast<const char*>(s.getData()), s.getLength());
}

} // namespace dicombytes
