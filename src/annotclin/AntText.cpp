/*
 * Draws a caption at its anchor and answers hits, snapping and area tests from the box of the last
 * drawing. draw measures the trimmed caption and leaves its size, in stored units, in
 * m_captionRect. Until that has happened, or when the caption is blank, the rectangle is empty and
 * the three tests answer no. The anchor with any drag in progress comes from pointInEffect, while
 * m_point is the stored one.
 */
#include "annotclin/AntText.h"

#include <cstdint>
#include <string_view>

#include "annot/DrawPrimitives.h"
#include "annot/HandleCode.h"
#include "core/geometry/Geometry.h"
#include "core/geometry/GeometryMath.h"
#include "platform/gfx/Dc.h"

namespace gfx = platform::gfx;

namespace {

/// The text whose height places a new text's first line on the click.
constexpr const char* kLineProbe = "A";
/// How near a corner or an edge midpoint a point snaps.
constexpr double kSnapTolerance = 10;
/// The full-width space (U+3000) in UTF-8, which counts as white space at the end of a caption.
constexpr std::string_view kIdeographicSpace = "\xE3\x80\x80";

// Plain comparisons also hold for negative char values, which UTF-8 bytes can be; std::isspace
// would need a cast first.
bool isAsciiBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

/// The four corners and four edge midpoints of a closed corner list.
std::vector<gfx::Point> snapCandidates(const std::vector<gfx::Point>& polygon) {
    std::vector<gfx::Point> points;
    // The list repeats its first point at the end, so five points give four edges and eight
    // candidates. Writing i + 1 keeps an empty list from wrapping below zero.
    for (std::size_t i = 0; i + 1 < polygon.size(); ++i) {
        const gfx::Point a = polygon[i], b = polygon[i + 1];
        points.push_back(a);
        points.push_back({(a.x + b.x) / 2, (a.y + b.y) / 2});
    }
    return points;
}

} // namespace

std::string AntText::trimmedCaption(const std::string& caption) {
    std::string_view text = caption;
    for (;;) {
        // Blanks of both kinds can alternate, so each round removes one and looks again. The empty
        // check comes first because back() needs a character.
        if (!text.empty() && isAsciiBlank(text.back())) {
            text.remove_suffix(1);
        } else if (text.ends_with(kIdeographicSpace)) {
            text.remove_suffix(kIdeographicSpace.size());
        } else {
            return std::string(text);
        }
    }
}

int AntText::endCreateStep(ImageInfo* image, gfx::Point point, int step) {
    dragCreate(image, point, step);
    const gfx::Rect line = measureText(true, nullptr, {0, 0}, getFont(image), kLineProbe, 0, 0, {});
    // Lifts the anchor by half the probe's height: y 100 and a height of 20 give 90. Further lines
    // hang below.
    setPoint({m_point.x, m_point.y - (line.bottom - line.top) / 2});
    return 2;
}

std::vector<gfx::Point> AntText::cornerPolygon(ImageInfo* image) const {
    return getViewCorners(image, pointInEffect());
}

int AntText::hitTest(ImageInfo* image, gfx::Point point, int, int) {
    if (m_captionRect.isEmpty()) {
        return handle::kNone;
    }
    // The point is not turned, since the polygon already allows for the image.
    return isInsidePolygon(point, cornerPolygon(image)) ? handle::kBody : handle::kNone;
}

bool AntText::isInside(const gfx::Rect& area) const {
    if (m_captionRect.isEmpty()) {
        return false;
    }
    const std::vector<gfx::Point> polygon = rectCorners(area.normalized(), false);
    const std::vector<gfx::Point> corners = cornerPolygon(nullptr);
    // Stops before the last entry, which only repeats the first corner.
    for (std::size_t i = 0; i + 1 < corners.size(); ++i) {
        if (!isInsidePolygon(corners[i], polygon)) {
            return false;
        }
    }
    return true;
}

bool AntText::snapPoint(gfx::Point& point) const {
    if (m_captionRect.isEmpty()) {
        return false;
    }
    for (const gfx::Point candidate : snapCandidates(cornerPolygon(nullptr))) {
        if (isNearPoint(point, candidate, kSnapTolerance)) {
            return true;
        }
    }
    return false;
}

void AntText::draw(bool antiAlias, gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter*, int, bool handles,
                   int, int step) {
    // Steps from 0 up belong to creation; leaving here also keeps the box of the last drawing.
    if (step >= 0) {
        return;
    }
    int angle = 0;
    gfx::Point centre;
    const gfx::Point anchor = pointInEffect();
    const gfx::Point view = pointToView(anchor, image, angle, centre);
    // Cleared before the blank check, so a caption that has become blank leaves no box to hit.
    m_captionRect = {};
    const std::string text = trimmedCaption(m_caption);
    if (text.empty()) {
        return;
    }
    const gfx::LOGFONT* font = getFont(image);
    const gfx::Rect box = measureText(antiAlias, dc, view, font, text, 0, 0, {});
    const gfx::Point topLeft{box.left, box.top};
    if (isFilled()) {
        // Without a device the text is still measured, so the box below is filled in either way.
        if (dc) {
            dc->fillRect(box, getContrastColor());
        }
        drawText(antiAlias, dc, topLeft, font, text, 0, handles, m_color, plain, m_color, 0, topLeft);
    } else {
        drawText(antiAlias, dc, topLeft, font, text, 0, handles, m_color, m_drawType, getContrastColor(), 0,
                 topLeft);
    }
    // Only the size is taken from the view. At rate 2 a box of 200 x 40 becomes 100 x 20, and with
    // the anchor at (30, 50) the result is 30, 50, 130, 70.
    const gfx::Rect stored = scaleRect(box, 1 / getDisplayRate(image));
    m_captionRect = {anchor.x, anchor.y,
                     geometry::clampToInt(std::int64_t{anchor.x} + stored.right - stored.left),
                     geometry::clampToInt(std::int64_t{anchor.y} + stored.bottom - stored.top)};
}

void AntText::writeGraphic(SFElementSet& set) const {
    if (!m_caption.empty()) {
        // The caption goes out untrimmed and at the stored anchor, without a drag in progress.
        addTextGraphic(set, m_point, m_caption, 0);
    }
}
