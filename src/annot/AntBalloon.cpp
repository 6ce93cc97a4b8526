/*
 * Turns an AntLine into a balloon by adding a caption box and one saved flag, while creation and
 * dragging stay with the line. Drawing goes from the line in the view to the caption anchor, the
 * measured text box and the balloon, and then keeps that box as the caption rectangle.
 */
#include "annot/AntBalloon.h"

#include "annot/DrawPrimitives.h"
#include "annot/HandleCode.h"
#include "core/settings/IniFile.h"
#include "core/streams/ZubStream.h"

namespace gfx = platform::gfx;

namespace {

constexpr const char* kTransparentKey = "TRANS";

} // namespace

void AntBalloon::copy(const AntBalloon& source, double factor, double dx, double dy) {
    AntLine::copy(source, factor, dx, dy);
    m_transparent = source.m_transparent;
}

void AntBalloon::saveIni(IniFile& ini, const std::string& section) const {
    AntLine::saveIni(ini, section);
    ini.setBool(section, kTransparentKey, m_transparent);
}

bool AntBalloon::loadIni(IniFile& ini, const std::string& section) {
    if (!AntLine::loadIni(ini, section))
        return false;
    m_transparent = ini.getBool(section, kTransparentKey, false);
    return true;
}

void AntBalloon::writeXml(ZubStream& stream) const {
    AntLine::writeXml(stream);
    // Written only when set, whereas the INI key is written either way; a missing element
    // therefore means not transparent.
    if (m_transparent)
        stream.writeXmlBool("transparent", true);
}

int AntBalloon::hitTest(ImageInfo* image, gfx::Point point, int extra, int step) {
    int code = handle::kNone;
    // Without an image only the caption is tested. The first end is returned at once, so it stays
    // draggable even where the caption covers it; other hits on the line become a body hit.
    if (image) {
        code = AntLine::hitTest(image, point, extra, step);
        if (code == handle::kFirstEnd)
            return code;
    }
    return hitsCaption(image, point) || code != handle::kNone ? handle::kBody : handle::kNone;
}

void AntBalloon::draw(bool antiAlias, gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter*, int,
                      bool handles, int, int) {
    const gfx::LOGFONT* font = getFont(image);
    int angle = 0;
    gfx::Point centre;
    const LineSegment view = viewLine(image, angle, centre);
    int flags = 0;
    const gfx::Point anchor = captionAnchor(view, getLineWidth(image), flags);
    const gfx::Rect box = measureText(antiAlias, dc, anchor, font, m_caption, flags, angle, centre);
    drawBalloon(antiAlias, dc, view, font, m_caption, box, handles, m_color, m_drawType, getContrastColor(),
                m_transparent, angle, centre);
    m_captionRect = storedCaptionRect(box, image, view);
}
