/*
 * Stores, exports, hit-tests and draws an arrow on top of what the plain line already does. The
 * first end is the tip; the second end, the tail, carries either a numbered disc or a caption,
 * never both. draw() works out the view line once and passes it with its angle and centre to the
 * shaft and then to the tail. The kind read from settings is not range-checked on loading, so the
 * drawing code checks it before using it as an index.
 */
#include "annot/AntArrow.h"

#include <algorithm>
#include <cmath>

#include "annot/DrawPrimitives.h"
#include "annot/HandleCode.h"
#include "core/messages/Language.h"
#include "core/settings/IniFile.h"
#include "core/streams/ZubStream.h"
#include "records/study/ImageInfo.h"

namespace gfx = platform::gfx;

namespace {

constexpr const char* kArrowKey = "ARROW";
constexpr const char* kNumberedKey = "HASNO";
constexpr const char* kNumberKey = "NO";
constexpr const char* kPositionKey = "PTPOS";
/// The exported head: length and half-angle for every kind.
constexpr int kExportHeadLength = 20;
constexpr int kExportHeadAngle = 15;
constexpr int kJustifyLeft = 0;
constexpr int kJustifyRight = 1;
/// Pen styles of drawLine.
constexpr int kSolidPen = 0;
constexpr int kDottedPen = 2;

/// How each kind draws: head kind, large head, half-angle, head only; kinds 5 and 6 are plain
/// lines and others draw none.
struct HeadStyle {
    int head;
    bool large;
    int halfAngle;
    bool headOnly;
};
// Indexed directly by the arrow kind, which is also the value saved under ARROW; reordering the
// rows would change how saved arrows look. Kind 3, for instance, is a large triangle with a
// half-angle of 30, and kind 4 draws the head only.
constexpr HeadStyle kHeads[] = {
    {kHeadOpen, false, 30, false},    {kHeadNotched, true, 15, false}, {kHeadTriangle, true, 15, false},
    {kHeadTriangle, true, 30, false}, {kHeadNotched, true, 15, true},
};
constexpr int kSolidLineKind = 5;
constexpr int kDottedLineKind = 6;

} // namespace

std::unique_ptr<AntObject> AntArrow::clone() const {
    // Kind, numbering and number go through the constructor because copy() doesn't transfer them.
    auto copied = std::make_unique<AntArrow>(m_arrow, m_numbered, m_number);
    copied->copy(*this, 0, 0, 0);
    return copied;
}

void AntArrow::copy(const AntArrow& source, double factor, double dx, double dy) {
    AntLine::copy(source, factor, dx, dy);
    m_position = source.m_position;
}

bool AntArrow::setNumber(int number) {
    m_number = number;
    return true;
}

std::string AntArrow::numberText() const {
    return m_number > 0 ? util::getNumberLabel(m_number) : "*";
}

void AntArrow::saveIni(IniFile& ini, const std::string& section) const {
    AntLine::saveIni(ini, section);
    ini.setInt(section, kArrowKey, m_arrow);
    // An unnumbered arrow writes neither key, and loadIni then falls back to unnumbered with
    // number 0.
    if (m_numbered) {
        ini.setBool(section, kNumberedKey, true);
        ini.setInt(section, kNumberKey, m_number);
    }
}

bool AntArrow::loadIni(IniFile& ini, const std::string& section) {
    // When the line refuses the section, the arrow's own fields keep their former values.
    if (!AntLine::loadIni(ini, section))
        return false;
    m_arrow = ini.getInt(section, kArrowKey, 0);
    m_numbered = ini.getBool(section, kNumberedKey, false);
    m_number = ini.getInt(section, kNumberKey, 0);
    m_position = ini.getDPoint(section, kPositionKey, {0, 0, 0});
    return true;
}

void AntArrow::writeXml(ZubStream& stream) const {
    AntLine::writeXml(stream);
    stream.writeXmlInt("arrow", m_arrow);
    if (m_numbered)
        stream.writeXmlInt("number", m_number);
}

void AntArrow::writeGraphic(SFElementSet& set) const {
    if (!addLineGraphic(set, m_segment))
        return;
    const LineSegment barbs = m_segment.arrowHead(true, kExportHeadLength, kExportHeadAngle);
    // The head is one polyline from barb to tip to barb. Any element that can't be added ends the
    // export, and those added before it stay in the set.
    if (!addPolylineGraphic(set, {barbs.firstEnd(), m_segment.firstEnd(), barbs.secondEnd()}, false))
        return;
    const std::string text = m_numbered ? util::getNumberLabel(m_number) : m_caption;
    // The text is justified away from the shaft: with the tip at x 100 and the tail at x 40 it is
    // right-justified, so it ends at the tail rather than running over the line.
    if (!text.empty())
        addTextGraphic(set, m_segment.secondEnd(), text,
                       m_segment.x2 < m_segment.x1 ? kJustifyRight : kJustifyLeft);
}

// The line is tested first, so its handles win over the caption. Without an image only the caption
// can be hit, and a numbered arrow has no caption to hit.
int AntArrow::hitTest(ImageInfo* image, gfx::Point point, int extra, int step) {
    if (image) {
        const int code = AntLine::hitTest(image, point, extra, step);
        if (code != handle::kNone)
            return code;
    }
    return !m_numbered && hitsCaption(image, point) ? handle::kBody : handle::kNone;
}

void AntArrow::drawShaft(bool antiAlias, gfx::Dc* dc, ImageInfo* image, const LineSegment& view, int angle,
                         gfx::Point centre) const {
    const int w = getLineWidth(image);
    const gfx::ColorRef contrast = getContrastColor();
    if (m_arrow == kSolidLineKind || m_arrow == kDottedLineKind) {
        drawLine(antiAlias, dc, view, false, m_color, w, m_drawType, contrast,
                 m_arrow == kSolidLineKind ? kSolidPen : kDottedPen, angle, centre);
        return;
    }
    // Also rejects kinds outside the table, such as a negative or too large saved value; the
    // caption or disc is still drawn for them.
    if (m_arrow < 0 || m_arrow >= static_cast<int>(std::size(kHeads)))
        return;
    // Head sizes grow with the line width: width 2 gives 21 and 25. With an enlarging scale only
    // the fixed part is scaled, so width 1 at scale 0.5 gives 11 and 13 after rounding up. A scale
    // of 0 keeps the unscaled sizes.
    int small = 3 * w + 15, large = 5 * w + 15;
    if (const double s = image ? image->getEnlargingScale() : 0) {
        small = static_cast<int>(std::ceil(3 * w + 15 * s));
        large = static_cast<int>(std::ceil(5 * w + 15 * s));
    }
    const HeadStyle& style = kHeads[m_arrow];
    drawArrow(antiAlias, dc, view, style.head, style.large ? large : small, style.halfAngle, style.headOnly,
              false, m_color, w, m_drawType, contrast, angle, centre);
}

void AntArrow::drawNumberDisc(bool antiAlias, gfx::Dc* dc, const LineSegment& view, bool handles, int angle,
                              gfx::Point centre) {
    const std::string text = numberText();
    const gfx::LOGFONT* font = getFont(nullptr);
    const gfx::Point at = view.secondEnd();
    const int flags = kAnchorCentre | kAnchorMiddle;
    const gfx::Rect measured = measureText(antiAlias, dc, at, font, text, flags, angle, centre);
    // The larger text dimension becomes the diameter, so the disc stays round and holds the label.
    // Adding d to the left edge keeps the full width for odd values: 31 runs from 15 before the
    // tail to 16 after it.
    const int d = std::max(measured.right - measured.left, measured.bottom - measured.top);
    const gfx::Rect square{at.x - d / 2, at.y - d / 2, at.x - d / 2 + d, at.y - d / 2 + d};
    const gfx::ColorRef contrast = getContrastColor();
    drawEllipse(antiAlias, dc, square, false, m_color, 1, m_drawType, true, contrast, kSolidPen, angle,
                centre);
    drawTextInRect(antiAlias, dc, square, font, text, flags, false, m_color, plain, contrast, angle, centre);
    if (handles)
        drawDottedFrame(dc, square, m_color, angle, centre);
}

void AntArrow::drawCaptionText(bool antiAlias, gfx::Dc* dc, ImageInfo* image, const LineSegment& view,
                               bool handles, int angle, gfx::Point centre) {
    // Reset first, so that an emptied caption or a drawing without an image leaves no old
    // rectangle behind.
    m_captionRect = {};
    int flags = 0;
    const gfx::Point anchor = captionAnchor(view, getLineWidth(image), flags);
    const gfx::LOGFONT* font = getFont(image);
    const gfx::Rect box = measureText(antiAlias, dc, anchor, font, m_caption, flags, angle, centre);
    if (!box.isEmpty()) {
        const gfx::ColorRef contrast = getContrastColor();
        if (isFilled()) {
            drawRect(antiAlias, dc, box, false, contrast, 1, plain, true, contrast, angle, centre);
            // The measured box already accounts for the anchor flags, so the text is drawn from
            // its corner with flags 0; passing them again would shift it a second time.
            drawText(antiAlias, dc, {box.left, box.top}, font, m_caption, 0, handles, m_color, plain,
                     contrast, angle, centre);
        } else {
            drawText(antiAlias, dc, {box.left, box.top}, font, m_caption, 0, handles, m_color, m_drawType,
                     contrast, angle, centre);
        }
        if (image)
            m_captionRect = storedCaptionRect(box, image, view);
    }
    // With a caption present only the tip gets a point handle, and drawText is told to mark the
    // caption at the tail; without one, both ends get handles.
    if (handles) {
        if (box.isEmpty())
            drawSegmentHandles(dc, view, angle, centre);
        else
            drawPointHandle(dc, view.firstEnd(), angle, centre);
    }
}

void AntArrow::draw(bool antiAlias, gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter*, int, bool handles,
                    int, int) {
    int angle = 0;
    gfx::Point centre;
    const LineSegment view = viewLine(image, angle, centre);
    // The shaft comes first so that the disc or caption lies over its tail end.
    drawShaft(antiAlias, dc, image, view, angle, centre);
    if (m_numbered)
        drawNumberDisc(antiAlias, dc, view, handles, angle, centre);
    else
        drawCaptionText(antiAlias, dc, image, view, handles, angle, centre);
}
