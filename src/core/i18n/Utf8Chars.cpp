/*
 * Decodes single UTF-8 characters and sorts them into the width classes of a double-byte code
 * page. codePointAt supplies the code points that the class tests take, while
 * containsHalfWidthKatakana works on the bytes directly.
 */
#include "core/i18n/Utf8Chars.h"

#include "platform/os/Utf8.h"

namespace i18n {

char32_t codePointAt(std::string_view text, std::size_t pos, std::size_t& length) {
    length = platform::utf8CharLength(text, pos);
    if (length == 0) {
        return kNoCharacter;
    }
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[pos + i]); };
    const unsigned char first = byte(0);
    if (length == 1) {
        return first < 0x80 ? first : kNoCharacter;
    }
    // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for 2, 3 or 4 bytes. EF
    // BD B1 gives 0xF, then 0x3FD, then U+FF71.
    char32_t c = first & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        c = (c << 6) | (byte(i) & 0x3F);
    }
    return c;
}

bool isWideCharacter(char32_t c) {
    struct Range {
        char32_t first;
        char32_t last;
    };
    static constexpr Range kWide[] = {
        {0x1100, 0x115F}, {0x2E80, 0x303E}, {0x3041, 0x33FF}, {0x3400, 0x4DBF},
        {0x4E00, 0x9FFF}, {0xA000, 0xA4CF}, {0xAC00, 0xD7A3}, {0xF900, 0xFAFF},
        {0xFE30, 0xFE4F}, {0xFF00, 0xFF60}, {0xFFE0, 0xFFE6}, {0x20000, 0x3FFFD},
    };
    // Both ends are inclusive. The range up to 0xFF60 stops just before the half-width katakana,
    // so no character is in both classes; kNoCharacter lies above all ranges.
    for (const Range& range : kWide) {
        if (c >= range.first && c <= range.last) {
            return true;
        }
    }
    return false;
}

bool containsHalfWidthKatakana(std::string_view text) {
    // U+FF61 to U+FF9F are EF BD A1 to EF BD BF and EF BE 80 to EF BE 9F.
    for (std::size_t pos = text.find('\xEF'); pos != std::string_view::npos && pos + 2 < text.size();
         pos = text.find('\xEF', pos + 1)) {
        const auto second = static_cast<unsigned char>(text[pos + 1]);
        const auto third = static_cast<unsigned char>(text[pos + 2]);
        if ((second == 0xBD && third >= 0xA1 && third <= 0xBF) ||
            (second == 0xBE && third >= 0x80 && third <= 0x9F)) {
            return true;
        }
    }
    return false;
}

} // namespace i18n
