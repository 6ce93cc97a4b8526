/*
 * Converts font descriptions between gfx::LOGFONT and QFont. On the way to Qt a listed face name
 * is replaced by one CJK family, and the sign of the height decides whether it means character
 * size or line height. The way back reports the QFont's own family and a negative height, so a
 * round trip need not return the original values.
 */
#include "platform/ui/Fonts.h"

#include <QFontMetrics>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace platform::ui {
namespace {

constexpr const char* kCjkFamily = "Noto Sans CJK JP";
constexpr int kDefaultPixelHeight = 12;

// The comparison is exact, byte for byte and case-sensitive: "Arial" is replaced, while "arial" or
// "Arial Narrow" goes to Qt unchanged. The escaped entries are UTF-8, so face names must be UTF-8
// as well.
bool mapsToCjk(const std::string& face) {
    static const char* const kFaces[] = {
        "MS UI Gothic",
        "MS Gothic",
        "MS PGothic",
        "MS Mincho",
        "MS PMincho",
        "Meiryo",
        "Meiryo UI",
        "Yu Gothic",
        "Yu Gothic UI",
        "\xEF\xBC\xAD\xEF\xBC\xB3 \xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF",
        "\xEF\xBC\xAD\xEF\xBC\xB3 \xEF\xBC\xB0\xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF",
        "\xEF\xBC\xAD\xEF\xBC\xB3 \xE6\x98\x8E\xE6\x9C\x9D",
        "MS Shell Dlg",
        "MS Shell Dlg 2",
        "MS Sans Serif",
        "System",
        "Tahoma",
        "Arial",
        "Segoe UI",
        "Verdana",
        ""};
    for (const char* f : kFaces) {
        if (face == f) {
            return true;
        }
    }
    return false;
}

} // namespace

QString familyFor(const std::string& faceName) {
    return mapsToCjk(faceName) ? QString::fromLatin1(kCjkFamily) : QString::fromStdString(faceName);
}

QFont toQFont(const gfx::LOGFONT& lf) {
    // strnlen stops at the end of the array, so a name that fills it without a terminator is still
    // read within bounds.
    const std::string face(lf.lfFaceName, strnlen(lf.lfFaceName, gfx::LF_FACESIZE));
    QFont font(familyFor(face));
    font.setStyleStrategy(lf.lfQuality == gfx::NONANTIALIASED_QUALITY ? QFont::NoAntialias
                                                                      : QFont::PreferAntialias);
    if (lf.lfHeight < 0) {
        font.setPixelSize(-lf.lfHeight);
    } else if (lf.lfHeight > 0) {
        // The cell height holds the internal leading: scale the character size so that the
        // font's line height (ascent + descent) comes out at the asked height.
        font.setPixelSize(lf.lfHeight);
        // If a font set to 20 pixels measures a line height of 29, the new size is 20 · 20 / 29 =
        // 13.8, rounded to 14. The result is at least 1 because Qt refuses a pixel size of 0.
        const int cell = QFontMetrics(font).height();
        if (cell > 0 && cell != lf.lfHeight) {
            font.setPixelSize(
                std::max(1, static_cast<int>(std::lround(lf.lfHeight * double(lf.lfHeight) / cell))));
        }
    } else {
        font.setPixelSize(kDefaultPixelHeight);
    }
    // Weight 0 leaves the QFont's default in place; other positive weights are held within 1 to
    // 1000, the range Qt accepts.
    if (lf.lfWeight > 0) {
        font.setWeight(static_cast<QFont::Weight>(std::clamp<int>(lf.lfWeight, 1, 1000)));
    }
    font.setItalic(lf.lfItalic != 0);
    font.setUnderline(lf.lfUnderline != 0);
    font.setStrikeOut(lf.lfStrikeOut != 0);
    return font;
}

gfx::LOGFONT toLogFont(const QFont& font) {
    gfx::LOGFONT lf{};
    // pixelSize() is -1 for a font set in points, so its measured ascent plus descent stands in.
    const int pixels =
        font.pixelSize() > 0 ? font.pixelSize() : QFontMetrics(font).ascent() + QFontMetrics(font).descent();
    // Negative, so that toQFont takes the number as the pixel size directly, without the line
    // height scaling.
    lf.lfHeight = -pixels;
    lf.lfWeight = font.weight();
    lf.lfItalic = font.italic() ? 1 : 0;
    lf.lfUnderline = font.underline() ? 1 : 0;
    lf.lfStrikeOut = font.strikeOut() ? 1 : 0;
    const std::string family = font.family().toStdString();
    // Cuts a long family name to the array and always ends it with a terminator.
    std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", family.c_str());
    return lf;
}

} // namespace platform::ui
