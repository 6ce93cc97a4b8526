#pragma once

#include <cstddef>
#include <string_view>

// Character classes that the person name rules test on internal text. They stand for the
// byte tests of a double-byte code page: a half-width katakana byte (A1 to DF) and a
// double-byte character.

namespace i18n {

inline constexpr char32_t kNoCharacter = 0xFFFFFFFF;

/// The code point of the well-formed UTF-8 character at pos and its byte length in length;
/// kNoCharacter with length 1 for a byte that starts no character, 0 at the end.
char32_t codePointAt(std::string_view text, std::size_t pos, std::size_t& length);

/// U+FF61 to U+FF9F, the half-width katakana (single bytes A1 to DF in code page 932).
inline bool isHalfWidthKatakana(char32_t c) {
    return c >= 0xFF61 && c <= 0xFF9F;
}

/// A character of the East Asian wide and full-width classes (kanji, kana, hangul, full-width
/// forms): those that a double-byte code page writes as two bytes.
bool isWideCharacter(char32_t c);

/// Whether the text holds a half-width katakana character.
bool containsHalfWidthKatakana(std::string_view text);

} // namespace i18n
