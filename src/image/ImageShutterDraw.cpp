// Painting the masked area of a display shutter at the view's zoom and mirror.

#include <algorithm>
#include <cmath>
#include <vector>

#include "image/ImageShutter.h"
#include "image/ImageView.h"
#include "platform/gfx/Dc.h"

namespace {

using platform::gfx::Rect;

int roundHalfAway(double v) {
    return static_cast<int>(std::lround(v));
}

/// The x positions where a row's centre line crosses the polygon's edges, sorted: inside
/// between each pair (alternate fill).
std::vector<double> polygonCrossings(const std::vector<platform::gfx::Point>& points, double y) {
    std::vector<double> crossings;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const platform::gfx::Point& a = points[i];
        // The index wraps so that the last vertex joins the first and the outline is closed.
        const platform::gfx::Point& b = points[(i + 1) % points.size()];
        // Each edge counts with one end at or above the line and the other below it. Horizontal
        // edges are skipped, so the division below cannot be by zero, and a vertex lying on the
        // line is not counted twice where the outline passes through. A closed outline therefore
        // gives an even number of crossings.
        if ((a.y <= y) == (b.y <= y))
            continue;
        // For the edge (10, 0) to (20, 10) at y 4.5 this gives 10 + 4.5 * 10 / 10 = 14.5.
        crossings.push_back(a.x + (y - a.y) * (b.x - a.x) / static_cast<double>(b.y - a.y));
    }
    std::sort(crossings.begin(), crossings.end());
    return crossings;
}

} // namespace

void ImageShutter::draw(platform::gfx::Dc* dc, const ImageView& view, int x, int y) const {
    // A presentation value of 0x8000 gives grey 128 in the three channels.
    const std::uint8_t grey = getPresentationGrey();
    drawWithColor(dc, view, platform::gfx::makeRgb(grey, grey, grey), x, y);
}

Rect ImageShutter::outerRect(const ImageView& view, int x, int y) {
    const platform::gfx::Size size = view.getImageSize(true);
    Rect outer{x, y, x + size.cx, y + size.cy};
    // The position is scaled along with the size: x 10 and width 100 at zoom 2 give 20 to 220.
    // Rounding edges rather than sizes lets neighbouring images that share an edge meet without a
    // gap. A zoom within 0.01 of 1 is taken as 1.
    const double zoom = view.getZoom(false);
    if (std::fabs(zoom - 1) > 0.01)
        outer = {roundHalfAway(outer.left * zoom), roundHalfAway(outer.top * zoom),
                 roundHalfAway(outer.right * zoom), roundHalfAway(outer.bottom * zoom)};
    return outer;
}

// The template's body is in this source file, so only drawing code here can use it with a new kind
// of span function.
template <typename Spans>
void ImageShutter::fillOutside(platform::gfx::Dc* dc, const Rect& outer, platform::gfx::ColorRef colour,
                               Spans spans) {
    if (!dc)
        return;
    for (int row = outer.top; row < outer.bottom; ++row) {
        const std::vector<double> crossings = spans(row + 0.5);
        // Start of the stretch not yet dealt with; it moves right as spans are passed.
        int from = outer.left;
        // A pixel is inside when its centre lies between a pair of crossings.
        for (std::size_t i = 0; i + 1 < crossings.size(); i += 2) {
            // With outer 0 to 100 and crossings 14.5 and 40.2, enter is 14 and leave is 40, so 0
            // to 14 and 40 to 100 are filled. Clamping keeps a shape that reaches past the image
            // from painting outside it.
            const int enter =
                std::clamp(static_cast<int>(std::ceil(crossings[i] - 0.5)), outer.left, outer.right);
            const int leave =
                std::clamp(static_cast<int>(std::ceil(crossings[i + 1] - 0.5)), outer.left, outer.right);
            if (enter > from)
                dc->fillRect({from, row, enter, row + 1}, colour);
            from = std::max(from, leave);
        }
        // Fills what remains right of the last span, which is the whole row when the shape does
        // not touch it.
        if (from < outer.right)
            dc->fillRect({from, row, outer.right, row + 1}, colour);
    }
}

void ImageShutterRectangle::drawWithColor(platform::gfx::Dc* dc, const ImageView& view,
                                          platform::gfx::ColorRef colour, int x, int y) const {
    if (!dc)
        return;
    const platform::gfx::Size size = view.getImageSize(true);
    // A negative edge means no limit on that side: the image's own border is used, so no band
    // appears there.
    Rect inner{m_left < 0 ? x : x + m_left, m_top < 0 ? y : y + m_top,
               m_right < 0 ? x + size.cx : x + m_right, m_bottom < 0 ? y + size.cy : y + m_bottom};
    const Rect outer = outerRect(view, x, y);
    inner = view.mapRectToZoom(1.0, inner);
    // Top, left, bottom and right bands, each only when it has a size.
    const Rect bands[] = {{outer.left, outer.top, outer.right, inner.top},
                          {outer.left, outer.top, inner.left, outer.bottom},
                          {outer.left, inner.bottom, outer.right, outer.bottom},
                          {inner.right, outer.top, outer.right, outer.bottom}};
    // An inner edge on or beyond the image border gives an empty or reversed band, which must not
    // be painted. The bands overlap in the corners, where both paint the same colour.
    for (const Rect& band : bands)
        if (band.right > band.left && band.bottom > band.top)
            dc->fillRect(band, colour);
}

void ImageShutterCircular::drawWithColor(platform::gfx::Dc* dc, const ImageView& view,
                                         platform::gfx::ColorRef colour, int x, int y) const {
    const Rect outer = outerRect(view, x, y);
    // The bounding box is mapped instead of centre and radius, so mirror and zoom are applied in
    // one place; rounding may leave its sides unequal, hence separate half widths and heights.
    const Rect box = view.mapRectToZoom(1.0, Rect{x + m_centreX - m_radius, y + m_centreY - m_radius,
                                                  x + m_centreX + m_radius, y + m_centreY + m_radius});
    const double cx = (box.left + box.right) / 2.0;
    const double cy = (box.top + box.bottom) / 2.0;
    const double rx = (box.right - box.left) / 2.0;
    const double ry = (box.bottom - box.top) / 2.0;
    fillOutside(dc, outer, colour, [&](double rowY) {
        std::vector<double> crossings;
        // A circle without extent has no inside, so every row is masked; this also protects the
        // division by ry.
        if (rx <= 0 || ry <= 0)
            return crossings;
        const double t = (rowY - cy) / ry;
        if (t * t >= 1)
            return crossings;
        // Ellipse equation solved for x: a row at 0.6 of ry from the centre has half = 0.8 * rx.
        const double half = rx * std::sqrt(1 - t * t);
        crossings = {cx - half, cx + half};
        return crossings;
    });
}

void ImageShutterPolygonal::drawWithColor(platform::gfx::Dc* dc, const ImageView& view,
                                          platform::gfx::ColorRef colour, int x, int y) const {
    const platform::gfx::Size size = view.getImageSize(true);
    std::vector<platform::gfx::Point> points;
    points.reserve(m_vertices.size());
    for (const platform::gfx::Point& vertex : m_vertices) {
        // Vertices outside the image are moved to its border before mapping: in an image 512 wide,
        // a vertex at x 600 is drawn at 512.
        const platform::gfx::Point moved{std::clamp(vertex.x + x, x, x + size.cx),
                                         std::clamp(vertex.y + y, y, y + size.cy)};
        points.push_back(view.mapPointToZoom(1.0, moved));
    }
    const Rect outer = outerRect(view, x, y);
    fillOutside(dc, outer, colour, [&](double rowY) { return polygonCrossings(points, rowY); });
}
