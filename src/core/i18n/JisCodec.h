#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// ISO 2022 JIS (JIS X 0208 kanji after ESC $ B, JIS X 0201 katakana after ESC ) I) to and from
// Shift_JIS (code page 932) by the standard arithmetic. The system conversion does the rest of
// the way to internal text; it knows neither the katakana designation nor the lenient forms
// that DICOM values carry. Every routine returns false when the input was malformed (a cut-off
// double-byte code, bytes outside the JIS range in a kanji run, a Shift_JIS character with no
// JIS X 0208 code): such a character becomes '?' and the walk goes on.

namespace i18n {

inline constexpr char kEsc = '\x1b';

/// Shift_JIS lead byte: 81 to 9F and E0 to FC.
inline bool isSjisLeadByte(unsigned char c) {
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

/// The first and last byte of a JIS X 0208 row or cell.
inline constexpr unsigned char kFirstJisByte = 0x21;
inline constexpr unsigned char kLastJisByte = 0x7E;

/// A byte of a JIS X 0208 row or cell: 21 to 7E.
inline bool isJisByte(unsigned char c) {
    return c >= kFirstJisByte && c <= kLastJisByte;
}

/// Half-width katakana in Shift_JIS and in G1 of ISO 2022 JIS: A1 to DF.
inline bool isKatakanaByte(unsigned char c) {
    return c >= 0xA1 && c <= 0xDF;
}

/// The Shift_JIS bytes of a JIS X 0208 code (row and cell 21 to 7E), without a check that the
/// code is assigned.
inline void jisToSjis(unsigned char row, unsigned char cell, unsigned char& lead, unsigned char& trail) {
    unsigned l = (static_cast<unsigned>(row) - 0x21) / 2 + 0x81;
    if (l > 0x9F) {
        l += 0x40;
    }
    const unsigned t = (row & 1) != 0 ? cell + 0x1Fu + (cell >= 0x60 ? 1u : 0u) : cell + 0x7Eu;
    lead = static_cast<unsigned char>(l);
    trail = static_cast<unsigned char>(t);
}

/// The JIS X 0208 code of a Shift_JIS character; false when the character lies outside
/// JIS X 0208 (the extensions of code page 932: NEC row 13, the IBM extensions and the
/// user-defined area), whose codes would not be valid JIS.
bool sjisToJis(unsigned char lead, unsigned char trail, unsigned char& row, unsigned char& cell);

/// The decoder used without a converter: ESC $ B starts a kanji run, ESC ) I, ESC ( I,
/// ESC ( B and ESC ( J end it (compared case-insensitively); in a run a space stays a space
/// and every other pair of bytes is a JIS X 0208 code. Other bytes are copied.
bool decodeJisBuiltIn(std::string_view jis, std::string& sjis);

/// The converter's decoder: like the built-in one, but escape sequences are compared exactly
/// and a kanji run ends at the first byte outside 21 to 7F (a space included).
bool decodeIso2022Jp(std::string_view jis, std::string& sjis);

/// Shift_JIS to ISO 2022 JIS: each run of double-byte characters between ESC $ B and ESC ( B,
/// each run of half-width katakana between ESC ) I and ESC ( B, other bytes as they are. A
/// pure ASCII text comes out unchanged.
bool encodeIso2022Jp(std::string_view sjis, std::string& jis);

/// The JIS escape sequences: ESC $ B, ESC ) I, ESC ( I, ESC ( B or ESC ( J, or another one.
enum class JisEscape { Kanji, KatakanaG1, KatakanaG0, Ascii, Other };

/// Classifies the escape sequence at pos (ESC with two bytes after it), exactly or ignoring
/// the case of its final byte.
JisEscape classifyJisEscape(std::string_view text, std::size_t pos, bool anyCase);

/// Length of the ISO 2022 escape sequence at pos (ESC, intermediate bytes 20 to 2F, a final
/// byte 30 to 7E), or 1 when the bytes there form none (a lone ESC).
inline std::size_t escapeSequenceLength(std::string_view text, std::size_t pos) {
    std::size_t end = pos + 1;
    while (end < text.size() && static_cast<unsigned char>(text[end]) >= 0x20 &&
           static_cast<unsigned char>(text[end]) <= 0x2F) {
        ++end;
    }
    if (end < text.size() && static_cast<unsigned char>(text[end]) >= 0x30 &&
        static_cast<unsigned char>(text[end]) <= 0x7E) {
        return end + 1 - pos;
    }
    return 1;
}

} // namespace i18n

/// Removes the kanji and/or the half-width katakana of an ISO 2022 JIS text: kanji runs with
/// their escape sequences, katakana bytes, and the designations that only they needed.
std::string filterJisText(std::string_view text, bool keepKanji, bool keepKatakana);
