#pragma once

#include <cstdint>
#include <string>

#include "platform/gfx/WinTypes.h"

/// A font description as kept in settings: "%d,%d,%d,%d,%d,%s" with the height in tenths of a
/// point, the weight (700 bold, 400 otherwise), the italic flag, the character set, the pitch
/// and family byte and the face name.
std::string makeFontDescription(int height, const std::string& faceName, bool bold, std::uint8_t italic,
                                std::uint8_t charSet, std::uint8_t pitchAndFamily);

/// Fills font (first zeroed) from a description; false with fewer than six parts or a part that
/// is not a whole decimal number (fields read so far keep their values). Parts after the face
/// name are ignored; a face name longer than 31 bytes is cut at a whole UTF-8 character.
bool parseFontDescription(platform::gfx::LOGFONT& font, const std::string& description);

/// A font made from a description as CreatePointFontIndirect makes it: the height in tenths of
/// a point becomes pixels at the screen's resolution (negative: a character height).
struct Font {
    platform::gfx::LOGFONT logFont;
};
bool createFont(Font& font, const std::string& description);
