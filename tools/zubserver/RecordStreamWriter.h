#pragma once

#include <cstdint>
#include <string>

#include "TextCodec.h"

namespace zub {

/// Builds an answer in the server's tagged record stream: one tag byte, a length of 1 to 5
/// bytes carrying 7 bits each (most significant group first, 0x80 on every byte but the
/// last), then the payload. Texts go out in the server's code page.
class RecordStreamWriter {
public:
    enum Tag : std::uint8_t {
        kResultBegin = 0x01,
        kResultEnd = 0x02,
        kRowBegin = 0x03,
        kRowEnd = 0x04,
        kField = 0x05,
        kHeaderData = 0x06,
        kLutData = 0x07,
        kAnnotationData = 0x08,
        kPixelData = 0x11,
        kFileNotFound = 0xF2,
        kError = 0xFF,
    };

    explicit RecordStreamWriter(const TextCodec& codec) : m_codec(codec) {}

    void resultBegin() { record(kResultBegin, {}); }
    void rowBegin() { record(kRowBegin, {}); }
    void rowEnd() { record(kRowEnd, {}); }
    /// A field whose UTF-8 text is converted to the server's code page.
    void field(const std::string& utf8) { record(kField, m_codec.fromUtf8(utf8)); }
    /// A field sent byte for byte (binary or already encoded values).
    void rawField(const std::string& bytes) { record(kField, bytes); }
    /// The end record: the tag alone, without length.
    void resultEnd() { m_bytes += static_cast<char>(kResultEnd); }
    void error(const std::string& utf8) { record(kError, m_codec.fromUtf8(utf8)); }
    void fileNotFound() { record(kFileNotFound, {}); }
    void record(std::uint8_t tag, const std::string& payload);

    const std::string& bytes() const { return m_bytes; }
    static void appendLength(std::string& out, std::uint32_t length);

private:
    const TextCodec& m_codec;
    std::string m_bytes;
};

} // namespace zub
