/*
 * Turns font settings into a comma-separated text and back. parseFontDescription splits the text
 * and fills a LOGFONT field by field; createFont builds on it and then converts the height to
 * pixels for the current screen.
 */
#include "core/desktop/FontDescription.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/desktop/Desktop.h"

namespace {

std::vector<std::string> splitAtCommas(const std::string& text) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        // For the last part comma is npos, and the huge count makes substr take the rest. Empty
        // text gives one empty part.
        parts.push_back(text.substr(start, comma - start));
        if (comma == std::string::npos) {
            return parts;
        }
        start = comma + 1;
    }
}

// The whole text must be the number: "-12" passes, while "12x", " 12" and "+12" fail.
bool toInt(const std::string& text, int& value) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end && !text.empty();
}

// How many bytes of a UTF-8 text fit in limit without splitting a character.
size_t wholeCharacters(const std::string& text, size_t limit) {
    if (text.size() <= limit) {
        return text.size();
    }
    // Steps back over UTF-8 continuation bytes to the start of a character. With limit 31 and a
    // three-byte character in bytes 30 to 32, cut moves from 31 to 30 and that character is left
    // out whole.
    size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    return cut;
}

} // namespace

std::string makeFontDescription(int height, const std::string& faceName, bool bold, std::uint8_t italic,
                                std::uint8_t charSet, std::uint8_t pitchAndFamily) {
    char numbers[80];
    std::snprintf(numbers, sizeof numbers, "%d,%d,%d,%d,%d,", height, bold ? 700 : 400, italic, charSet,
                  pitchAndFamily);
    // The face name is added outside the fixed buffer, so its length is not limited here.
    return numbers + faceName;
}

bool parseFontDescription(platform::gfx::LOGFONT& font, const std::string& description) {
    font = platform::gfx::LOGFONT{};
    const std::vector<std::string> parts = splitAtCommas(description);
    int values[5] = {};
    for (size_t i = 0; i < 5; ++i) {
        if (i >= parts.size() || !toInt(parts[i], values[i])) {
            return false;
        }
        switch (i) {
        case 0:
            font.lfHeight = values[i];
            break;
        case 1:
            font.lfWeight = values[i];
            break;
        case 2:
            font.lfItalic = static_cast<std::uint8_t>(values[i]);
            break;
        case 3:
            font.lfCharSet = static_cast<std::uint8_t>(values[i]);
            break;
        case 4:
            font.lfPitchAndFamily = static_cast<std::uint8_t>(values[i]);
            break;
        }
    }
    if (parts.size() < 6) {
        return false;
    }
    const std::string& face = parts[5];
    // The copy takes at most LF_FACESIZE - 1 bytes of a zeroed field, so a terminating zero
    // remains.
    std::memcpy(font.lfFaceName, face.data(), wholeCharacters(face, platform::gfx::LF_FACESIZE - 1));
    return true;
}

bool createFont(Font& font, const std::string& description) {
    if (!parseFontDescription(font.logFont, description)) {
        return false;
    }
    const int dpi = platform::desktop::display().dpi();
    // The sign of the height is ignored. For example, 110 tenths at 96 dpi give (10560 + 360) /
    // 720 = 15, stored as -15.
    const int tenths = font.logFont.lfHeight < 0 ? -font.logFont.lfHeight : font.logFont.lfHeight;
    // Tenths of a point to pixels, rounded: 720 tenths make an inch.
    font.logFont.lfHeight = -((tenths * dpi + 360) / 720);
    return true;
}
