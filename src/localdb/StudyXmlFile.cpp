/*
 * Converts UTF-8 lines to code page 932 bytes and gathers them in memory before they go to the
 * SafeFileWriter. A line passes through toShiftJis, which tries the whole text first and falls
 * back to single characters, then gets its line ends in m_buffer. What is left in the buffer
 * reaches the writer in commit(), so that call must come after the last line.
 */
#include "localdb/StudyXmlFile.h"

#include "platform/os/CodePage.h"
#include "platform/os/SafeFile.h"
#include "platform/os/Utf8.h"

#include <cstdio>

namespace {

constexpr const char* kShiftJis = "CP932";
// A threshold, not a cap: the buffer is handed over after the line that brings it to 65536 bytes
// or more.
constexpr size_t kFlushSize = 1 << 16;

// The code point of the well-formed UTF-8 character at pos (length bytes).
unsigned codePointAt(const std::string& text, size_t pos, size_t length) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[pos + i]); };
    if (length == 1) {
        return byte(0);
    }
    // The mask keeps the payload bits of the lead byte. For the bytes E3 81 82 it is 0xFF >> 4 =
    // 0x0F, and the code grows from 3 to 0xC1 to 0x3042.
    unsigned code = byte(0) & (0xFFu >> (length + 1));
    for (size_t i = 1; i < length; ++i) {
        code = (code << 6) | (byte(i) & 0x3Fu);
    }
    return code;
}

// One character: its Shift_JIS bytes when it survives the way there and back, else a
// character reference (U+FFFD for a malformed byte).
void appendCharacter(std::string& out, const std::string& text, size_t pos, size_t length) {
    const std::string_view character(text.data() + pos, length);
    if (platform::isValidUtf8(character)) {
        std::string converted;
        std::string back;
        if (platform::convertCodePage(character, "UTF-8", kShiftJis, converted,
                                      platform::Unconvertible::Fail) &&
            platform::convertCodePage(converted, kShiftJis, "UTF-8", back, platform::Unconvertible::Fail) &&
            back == character) {
            out += converted;
            return;
        }
    }
    const unsigned code = platform::isValidUtf8(character) ? codePointAt(text, pos, length) : 0xFFFDu;
    // The longest reference, &#x10FFFF;, takes 11 bytes with its terminator.
    char reference[16];
    std::snprintf(reference, sizeof reference, "&#x%X;", code);
    out += reference;
}

} // namespace

StudyXmlFile::StudyXmlFile(const std::string& path)
    : m_writer(std::make_unique<platform::SafeFileWriter>(path)) {}

StudyXmlFile::~StudyXmlFile() = default;

const std::string& StudyXmlFile::path() const {
    return m_writer->path();
}

std::string StudyXmlFile::toShiftJis(const std::string& utf8) {
    std::string converted;
    std::string back;
    // Most texts convert whole; one that does not exactly come back goes character by character.
    if (platform::convertCodePage(utf8, "UTF-8", kShiftJis, converted, platform::Unconvertible::Fail) &&
        platform::convertCodePage(converted, kShiftJis, "UTF-8", back, platform::Unconvertible::Fail) &&
        back == utf8) {
        return converted;
    }
    std::string out;
    for (size_t pos = 0; pos < utf8.size();) {
        const size_t length = platform::utf8CharLength(utf8, pos);
        appendCharacter(out, utf8, pos, length);
        pos += length;
    }
    return out;
}

void StudyXmlFile::writeLine(const std::string& utf8) {
    // Looking for LF after the conversion is sound because the second byte of a double-byte
    // character in code page 932 is 0x40 or above.
    for (const char c : toShiftJis(utf8)) {
        if (c == '\n') {
            m_buffer += '\r';
        }
        m_buffer += c;
    }
    m_buffer += "\r\n";
    if (m_buffer.size() >= kFlushSize) {
        m_writer->write(m_buffer);
        m_buffer.clear();
    }
}

void StudyXmlFile::commit() {
    m_writer->write(m_buffer);
    m_buffer.clear();
    m_writer->commit();
}
