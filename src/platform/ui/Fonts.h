#pragma once

#include <QFont>
#include <string>

#include "platform/gfx/WinTypes.h"

namespace platform::ui {

/// The installed family that draws a Windows face: the Japanese system faces ("MS UI Gothic",
/// "MS Gothic", "MS PGothic", "Meiryo", ...) and the common Latin ones map onto Noto Sans CJK
/// JP, which holds both scripts; any other face is used as it is named.
QString familyFor(const std::string& faceName);

/// A QFont for a LOGFONT: a negative height is the character height in pixels, a positive one
/// the cell height (character plus internal leading), 0 the default size; weight, italic,
/// underline, strike-out and the anti-aliasing quality carry over.
QFont toQFont(const gfx::LOGFONT& font);

/// A LOGFONT for a QFont: the pixel height as a character height (negative), weight, italic,
/// underline, strike-out and the family as the face name.
gfx::LOGFONT toLogFont(const QFont& font);

} // namespace platform::ui
