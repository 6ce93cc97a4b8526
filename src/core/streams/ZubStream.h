#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "core/system/TAppException.h"

class dPoint;
namespace platform::gfx {
struct Point;
struct Rect;
} // namespace platform::gfx

/// Byte reversal helpers shared by the stream and the DICOM value conversions.
namespace zubswap {
inline std::uint16_t swap16(std::uint16_t v) {
    return static_cast<std::uint16_t>((v >> 8) | (v << 8));
}
inline std::uint32_t swap32(std::uint32_t v) {
    return __builtin_bswap32(v);
}
inline std::uint64_t swap64(std::uint64_t v) {
    return __builtin_bswap64(v);
}
/// Reverses each unit of unitSize bytes (2, 4 or 8) in place; a trailing partial unit stays.
void swapUnits(void* data, std::size_t length, std::size_t unitSize);
} // namespace zubswap

/// Raised when a fixed-width read runs past the end of a stream: the caller gets a clear
/// failure instead of a value made of whatever bytes happened to be there.
class ZubReadException : public TAppException {
public:
    explicit ZubReadException(std::string message) : TAppException(std::move(message)) {}
};

/// The one byte-stream abstraction: DICOM data, server answers and PDUs are read from and written
/// to it. The swap flag makes every 16-, 32- and 64-bit helper byte-reverse its value, so one
/// parser serves little- and big-endian data (the host is little-endian).
class ZubStream {
public:
    explicit ZubStream(bool swap) : m_swap(swap) {}
    virtual ~ZubStream() = default;
    ZubStream(const ZubStream&) = delete;
    ZubStream& operator=(const ZubStream&) = delete;

    /// True when seeking, setting the position and the length may be relied on.
    virtual bool isSeekable() const { return true; }
    /// Reported for forward-only sources; no stream operation consults it.
    virtual bool isReadOnly() const { return false; }
    /// Copies up to count bytes from the position into buffer and advances; 0 at the end.
    virtual std::size_t read(void* buffer, std::size_t count) = 0;
    virtual void write(const void* buffer, std::size_t count) = 0;
    virtual std::uint64_t getLength() = 0;
    /// origin 0 from the start, 1 from the position, 2 from the end; false (no move) when refused.
    virtual bool seek(std::int64_t offset, int origin) = 0;
    virtual std::uint64_t getPosition() = 0;
    /// getPosition without a virtual call while the bytes lie in memory: a parse asks for the
    /// position at every element.
    std::uint64_t position() {
        return m_windowNext ? static_cast<std::uint64_t>(m_windowNext - m_windowBase) : getPosition();
    }
    virtual void setPosition(std::uint64_t position) = 0;
    /// The next bytes where the stream keeps them (in memory, in its read-ahead), taken as a
    /// read takes them: a reader with a read-ahead of its own parses them there instead of
    /// copying them first. Valid until the next call on the stream; empty at the end and where
    /// the stream lends nothing (read then).
    virtual std::string_view lendBytes() { return {}; }
    /// Where the next write lands (offsets written into DICOM directories are taken from it).
    virtual std::uint64_t getWritePosition() { return getPosition(); }

    bool getSwap() const { return m_swap; }
    void setSwap(bool swap) { m_swap = swap; }

    /// Reads exactly count bytes or throws ZubReadException (nothing is left half-defined).
    void readExact(void* buffer, std::size_t count) {
        if (count != 0 && count <= windowSize()) {
            std::memcpy(buffer, m_windowNext, count);
            m_windowNext += count;
            return;
        }
        readExactFromSource(buffer, count);
    }
    std::uint8_t readByte() {
        std::uint8_t b;
        readExact(&b, 1);
        return b;
    }
    std::uint16_t readUShort() { return readNumber<std::uint16_t>(); }
    /// The two bytes as stored, never swapped: the letters of a DICOM VR.
    std::uint16_t readVR() {
        std::uint16_t v;
        readExact(&v, 2);
        return v;
    }
    std::uint32_t readULong() { return readNumber<std::uint32_t>(); }
    /// The next count bytes where they lie, when the stream holds them in memory (the position
    /// moves past them); null, with the position unmoved, otherwise or when fewer remain. A
    /// parse takes its values straight from there, with one copy and no call.
    const std::uint8_t* takeInPlace(std::size_t count) {
        const std::uint8_t* bytes = peekInPlace(count);
        if (bytes != nullptr) {
            m_windowNext += count;
        }
        return bytes;
    }
    /// The same without moving the position.
    const std::uint8_t* peekInPlace(std::size_t count) const {
        return m_windowNext != nullptr && count <= windowSize() ? m_windowNext : nullptr;
    }
    /// A line ended by CR LF, with the run of CRs and LFs at its end removed; at the end of the
    /// stream whatever was collected, uncut.
    std::string readLine();
    /// Length minus position (0 when the position lies beyond the end).
    std::uint64_t getRemaining() { return m_windowNext ? windowSize() : remainingFromSource(); }

    void writeByte(std::uint8_t value);
    void writeUShort(std::uint16_t value);
    /// The two bytes of value as they are in memory, never swapped.
    void writeVR(std::uint16_t value);
    void writeULong(std::uint32_t value);
    /// The 8 bytes of an IEEE double; all eight reversed when swapping.
    void writeDouble(double value);
    void writeTag(std::uint16_t group, std::uint16_t element);
    void writeFill(std::size_t count, std::uint8_t byte);
    /// A 16-bit length prefix and the text; with padEven an odd text gets a trailing space.
    void writeString(const std::string& text, bool padEven);
    /// Exactly width bytes: the text cut to width or padded with spaces.
    void writeFixedString(const std::string& text, std::size_t width);

    // One-line XML leaf elements "<name>value</name>\n" for the annotation export; the name is
    // written as given, nested elements come from XMLGroup scopes.
    /// The text with the characters XML cannot hold dropped and & < > " ' escaped, as UTF-8.
    void writeXmlText(const char* name, const char* text);
    void writeXmlString(const char* name, const std::string& text);
    /// A Windows colour 0x00BBGGRR as "red,green,blue".
    void writeXmlColor(const char* name, std::uint32_t color);
    void writeXmlPoint(const char* name, const platform::gfx::Point& point);
    /// "left,top,right,bottom".
    void writeXmlRect(const char* name, const platform::gfx::Rect& rect);
    /// "x,y,z" with 16 decimals each.
    void writeXmlDPoint(const char* name, const dPoint& point);
    void writeXmlInt(const char* name, int value);
    /// The value as printf's %g prints it in the C locale (0.5, 1e+20), whatever the locale.
    void writeXmlDouble(const char* name, double value);
    /// "true" or "false".
    void writeXmlBool(const char* name, bool value);

protected:
    /// A stream whose bytes lie in memory shows them as a read window, [next, end): the fixed-width
    /// readers above then copy straight from it instead of calling read for every field, which
    /// is most of the cost of parsing from memory. base is the stream's first byte and end its
    /// end; the readers advance next, whose distance from base is then the position. Null for
    /// all (the default) sends every read through read.
    void setReadWindow(const std::uint8_t* base, const std::uint8_t* next, const std::uint8_t* end) {
        m_windowBase = base;
        m_windowNext = next;
        m_windowEnd = end;
    }
    const std::uint8_t* readWindowNext() const { return m_windowNext; }

private:
    // Inline at every call: the parse reads two or three numbers per element.
    template <typename T> [[gnu::always_inline]] T readNumber() {
        T v;
        readExact(&v, sizeof v);
        if (!m_swap) {
            return v;
        }
        if constexpr (sizeof v == 2) {
            return zubswap::swap16(v);
        } else {
            return zubswap::swap32(v);
        }
    }
    std::size_t windowSize() const { return static_cast<std::size_t>(m_windowEnd - m_windowNext); }
    void readExactFromSource(void* buffer, std::size_t count);
    std::uint64_t remainingFromSource();

    bool m_swap;
    const std::uint8_t* m_windowBase = nullptr;
    const std::uint8_t* m_windowNext = nullptr;
    const std::uint8_t* m_windowEnd = nullptr;
};

/// False when a file should be copied into memory before parsing instead of being read in place:
/// a UNC-style path ("\\\\host\\share"), or a file on removable optical media or a network file
/// system.
bool canReadFileInPlace(const std::string& path);
