// The drawing set-up (the anti-aliased renderer's switch, draw types, colours) and the line
// primitives, the dotted frame and the grip handles.
#include "annot/DrawPrimitives.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "annot/internal/DrawFrame.h"

namespace gfx = platform::gfx;
using namespace annot::internal;

namespace {

/// Set while the anti-aliased renderer runs (the GDI+ token of the original).
std::atomic<bool> g_gdiplusRunning{false};

// Six pixels on either side of the centre pixel make the 13-pixel handle.
constexpr int kHandleHalf = 6;
constexpr ColorRef kDrawPrimitivesWhite = gfx::makeRgb(255, 255, 255);

// Tells a segment without length, which has no direction to stroke; drawDashedLine also relies on
// this test before it divides by the length.
bool coincide(const LineSegment& s) {
    return s.x1 == s.x2 && s.y1 == s.y2;
}

/// Strokes the path with the draw type's passes: shadow one pixel right and down, outline two
/// pixels wider, both in the second colour under the main figure, which follows in the
/// raster operation of the draw type.
template <typename Stroke> void withPasses(gfx::Dc& dc, int drawType, int width, Stroke stroke) {
    if (drawType == shadow) {
        // The shift lives only in this block, so the main figure below is stroked at its own
        // place.
        WindowOriginShift shift(dc, 1, 1);
        stroke(true, width);
    } else if (drawType == outline) {
        // Two pixels more leave a rim of one on each side: a width of 3 is underlaid with 5.
        stroke(true, width + 2);
    }
    // Set after the underlay, so the draw type's raster operation governs the main stroke alone.
    ScopedRop rop(dc, drawType);
    stroke(false, width);
}

/// One stroke of a figure in the renderer in use, turned in the anti-aliased one.
void strokeFigure(gfx::Dc& dc, bool smooth, const gfx::Path& path, const gfx::Pen& pen, int angle,
                  DcPoint centre) {
    ScopedAntiAlias aa(dc, smooth);
    ScopedRotation turn(dc, smooth ? angle : 0, toF(centre));
    dc.strokePath(path, pen);
}

/// A segment cut to what the Dc shows (plus the pen), so that long geometry from files stays
/// cheap to draw; false when none of it shows.
bool visiblePart(gfx::Dc& dc, const LineSegment& segment, double width, int angle, DcPoint centre,
                 gfx::PointF& a, gfx::PointF& b) {
    // Converted to floating point because clipSegment moves a and b in place to the cut ends,
    // which need not fall on whole pixels.
    a = {double(segment.x1), double(segment.y1)};
    b = {double(segment.x2), double(segment.y2)};
    return clipSegment(clipBoxOf(dc, width + 2, angle, centre), a, b);
}

gfx::Path segmentPath(gfx::PointF a, gfx::PointF b) {
    gfx::Path path;
    path.reserve(2);
    path.moveTo(a);
    path.lineTo(b);
    return path;
}

} // namespace

bool startGdiplus(bool enable) {
    // Passing false does not stop a running renderer; only stopGdiplus does. Starts are not
    // counted, so one stop ends them all.
    if (enable) {
        g_gdiplusRunning = true;
    }
    return true;
}

void stopGdiplus() {
    g_gdiplusRunning = false;
}

bool isGdiplusRunning() {
    return g_gdiplusRunning;
}

ColorRef contrastColor(ColorRef color) {
    // The channels are summed unweighted: (200, 54, 0) gives 254 and so white, while pure red
    // gives 255 and so black.
    const unsigned sum = gfx::redOf(color) + gfx::greenOf(color) + gfx::blueOf(color);
    return sum < 255 ? kDrawPrimitivesWhite : 0;
}

void drawLine(bool antiAlias, gfx::Dc* dc, const LineSegment& segment, bool handles, ColorRef color,
              int width, int drawType, ColorRef secondColor, int penStyle, int angle, DcPoint centre) {
    // A segment whose ends meet returns here, before the handles as well.
    if (!dc || coincide(segment)) {
        return;
    }
    const bool smooth = useAntiAlias(antiAlias);
    gfx::PointF a, b;
    // The extra 2 makes room for the wider outline pass; with visiblePart's own margin a width of
    // 3 clips with 7, the same as width + 4 in drawPolyline.
    if (!visiblePart(*dc, segment, width + 2, smooth ? angle : 0, centre, a, b)) {
        return;
    }
    withPasses(*dc, drawType, width, [&](bool pass, int w) {
        strokeFigure(*dc, smooth, segmentPath(a, b),
                     rendererPen(smooth, pass ? secondColor : color, w, penStyle), angle, centre);
    });
    if (handles) {
        // Takes the uncut segment, so the handles mark its real ends and not the points where
        // clipping cut it.
        drawSegmentHandles(dc, segment, angle, centre);
    }
}

void drawLineBetween(bool antiAlias, gfx::Dc* dc, DcPoint first, DcPoint second, bool handles, ColorRef color,
                     int width, int drawType, ColorRef secondColor, int penStyle, int angle, DcPoint centre) {
    drawLine(antiAlias, dc, LineSegment(first, second), handles, color, width, drawType, secondColor,
             penStyle, angle, centre);
}

void drawPolyline(bool antiAlias, gfx::Dc* dc, const PointList& points, ColorRef color, int width,
                  int drawType, ColorRef secondColor, int penStyle, int angle, DcPoint centre) {
    if (!dc || points.size() < 2) {
        return;
    }
    const bool smooth = useAntiAlias(antiAlias);
    const ClipBox box = clipBoxOf(*dc, width + 4, smooth ? angle : 0, centre);
    gfx::Path pairs;
    // Steps by pairs, so an odd last point is ignored: five points give two lines. Each pair is
    // clipped on its own, and one that is out of view adds nothing to the path.
    for (std::size_t i = 0; i + 1 < points.size(); i += 2) {
        gfx::PointF a = toF(points[i]), b = toF(points[i + 1]);
        if (clipSegment(box, a, b)) {
            pairs.moveTo(a);
            pairs.lineTo(b);
        }
    }
    // All pairs share one path, so a shadow or outline pass lies under every line and never over a
    // neighbouring one.
    withPasses(*dc, drawType, width, [&](bool pass, int w) {
        strokeFigure(*dc, smooth, pairs, rendererPen(smooth, pass ? secondColor : color, w, penStyle), angle,
                     centre);
    });
}

void drawPolygon(bool antiAlias, gfx::Dc* dc, const PointList& points, bool closed, bool handles,
                 ColorRef color, int width, int drawType, ColorRef secondColor, int penStyle, int angle,
                 DcPoint centre) {
    if (!dc || points.size() < 2) {
        return;
    }
    const bool smooth = useAntiAlias(antiAlias);
    // Built once and stroked by each pass, so the underlay and the main figure follow the same
    // geometry.
    const gfx::Path path = polylinePath(toF(points), closed);
    withPasses(*dc, drawType, width, [&](bool pass, int w) {
        const ColorRef c = pass ? secondColor : color;
        // A closed polygon takes the pen as made: flat caps, mitred joins.
        const gfx::Pen pen =
            smooth && closed ? smoothPen(c, w, penStyle, gfx::LineCap::Flat, gfx::LineJoin::Miter)
                             : rendererPen(smooth, c, w, penStyle, gfx::LineCap::Round, gfx::LineJoin::Miter);
        strokeFigure(*dc, smooth, path, pen, angle, centre);
    });
    if (handles) {
        drawHandles(dc, points, angle, centre);
    }
}

void drawCurve(bool antiAlias, gfx::Dc* dc, const PointList& points, bool closed, bool handles,
               ColorRef color, int width, int drawType, ColorRef secondColor, int penStyle, int angle,
               DcPoint centre) {
    if (!dc || points.size() < 2) {
        return;
    }
    const bool smooth = useAntiAlias(antiAlias);
    // Only the smoothed renderer gets the spline; the plain one joins the same points with
    // straight segments.
    const gfx::Path path =
        smooth ? gfx::cardinalSpline(toF(points), 0.5, closed) : polylinePath(toF(points), closed);
    withPasses(*dc, drawType, width, [&](bool pass, int w) {
        strokeFigure(*dc, smooth, path, rendererPen(smooth, pass ? secondColor : color, w, penStyle), angle,
                     centre);
    });
    if (handles) {
        // The handles go to the corners of the box around the given points, not onto the points:
        // (0, 5), (10, 0) and (4, 8) give the box from (0, 0) to (10, 8). The size check above
        // guarantees that both searches find an element.
        const auto [minX, maxX] = std::minmax_element(
            points.begin(), points.end(), [](const DcPoint& p, const DcPoint& q) { return p.x < q.x; });
        const auto [minY, maxY] = std::minmax_element(
            points.begin(), points.end(), [](const DcPoint& p, const DcPoint& q) { return p.y < q.y; });
        drawBoxHandles(dc, {minX->x, minY->y, maxX->x, maxY->y}, angle, centre);
    }
}

namespace {

/// A one-pixel-or-wider styled line of the anti-aliased renderer's auxiliary kind: drawn
/// unsmoothed, turned, nothing while the renderer does not run.
void auxiliaryLine(gfx::Dc* dc, const LineSegment& segment, ColorRef color, int width, int penStyle,
                   int angle, DcPoint centre) {
    if (!dc || !isGdiplusRunning() || coincide(segment)) {
        return;
    }
    gfx::PointF a, b;
    if (!visiblePart(*dc, segment, width, angle, centre, a, b)) {
        return;
    }
    // A width of zero or less is drawn as one pixel.
    gfx::Pen pen = smoothPen(color, std::max(width, 1), penStyle, gfx::LineCap::Flat, gfx::LineJoin::Miter);
    strokeFigure(*dc, false, segmentPath(a, b), pen, angle, centre);
}

} // namespace

void drawDashDotLine(gfx::Dc* dc, const LineSegment& segment, ColorRef color, int angle, DcPoint centre) {
    auxiliaryLine(dc, segment, color, 1, gfx::PS_DASHDOT, angle, centre);
}

void drawDottedLine(gfx::Dc* dc, const LineSegment& segment, ColorRef color, int width, int angle,
                    DcPoint centre) {
    auxiliaryLine(dc, segment, color, width, gfx::PS_DOT, angle, centre);
}

void drawDashedLine(gfx::Dc* dc, const LineSegment& segment, ColorRef color, int width, int angle,
                    DcPoint centre) {
    // Both the length and the width are divisors below, so a segment without length or a width
    // that is not positive must stop here.
    if (!dc || !isGdiplusRunning() || coincide(segment) || width <= 0) {
        return;
    }
    // Widened to double before subtracting, since the difference of two far-apart int coordinates
    // can overflow.
    const double dx = double(segment.x2) - segment.x1, dy = double(segment.y2) - segment.y1;
    const double length = std::hypot(dx, dy);
    // The vector of one step, as long as the line is wide.
    const double sx = dx / length * width, sy = dy / length * width;
    // Only the steps inside the visible part are walked: a line from a file may be 2^31 long.
    gfx::PointF a, b;
    double t0 = 0, t1 = 1;
    a = {double(segment.x1), double(segment.y1)};
    b = {double(segment.x2), double(segment.y2)};
    if (!clipSegment(clipBoxOf(*dc, width + 2, angle, centre), a, b, &t0, &t1)) {
        return;
    }
    const double steps = length / width;
    const long long first = std::max(0LL, static_cast<long long>(std::floor(t0 * steps)) - 1);
    const long long last = static_cast<long long>(std::ceil(t1 * steps)) + 1;
    // Tests against the direction of travel on each axis; an axis along which the line does not
    // move never triggers it.
    const auto beyond = [&](double x, double y) {
        return (dx > 0 && x > segment.x2) || (dx < 0 && x < segment.x2) || (dy > 0 && y > segment.y2) ||
               (dy < 0 && y < segment.y2);
    };
    gfx::Path path;
    for (long long k = first; k <= last; ++k) {
        // Steps are counted from the first end of the whole line, not from the visible part, so
        // the dashes keep their places when the clip changes.
        const gfx::PointF from{segment.x1 + k * sx, segment.y1 + k * sy};
        const gfx::PointF to{segment.x1 + (k + 1) * sx, segment.y1 + (k + 1) * sy};
        // With length 10 and width 4 the steps end at 4, 8 and 12; the third passes the end and is
        // dropped, so the line stops at 8.
        if (beyond(to.x, to.y)) {
            break;
        }
        // In each run of eight steps, 0 to 3 are drawn and 4 to 7 left open; at width 2 that is 8
        // pixels of each, before the round caps.
        if (k % 8 < 4) {
            path.moveTo(from);
            path.lineTo(to);
        }
    }
    // The pen is solid because the gaps are already in the path.
    gfx::Pen pen = smoothPen(color, width, gfx::PS_SOLID, gfx::LineCap::Round, gfx::LineJoin::Round);
    strokeFigure(*dc, false, path, pen, angle, centre);
}

void drawDottedFrame(gfx::Dc* dc, const DcRect& box, ColorRef color, int angle, DcPoint centre) {
    if (!dc || !isGdiplusRunning()) {
        return;
    }
    // Normalized so that a box given with swapped corners yields the same frame.
    const DcRect b = box.normalized();
    const gfx::Path path = polylinePath({{double(b.left), double(b.top)},
                                         {double(b.right), double(b.top)},
                                         {double(b.right), double(b.bottom)},
                                         {double(b.left), double(b.bottom)}},
                                        true);
    gfx::Pen pen = smoothPen(color, 1, gfx::PS_DOT, gfx::LineCap::Flat, gfx::LineJoin::Miter);
    strokeFigure(*dc, false, path, pen, angle, centre);
}

void drawHandles(gfx::Dc* dc, const PointList& points, int angle, DcPoint centre) {
    if (!dc || !isGdiplusRunning()) {
        return;
    }
    // Smoothing is off and the rotation is set once for the whole list of handles.
    ScopedAntiAlias aa(*dc, false);
    ScopedRotation turn(*dc, angle, toF(centre));
    const gfx::Pen frame = smoothPen(0, 1, gfx::PS_SOLID, gfx::LineCap::Flat, gfx::LineJoin::Miter);
    for (const DcPoint& p : points) {
        const double l = p.x - kHandleHalf, t = p.y - kHandleHalf;
        const double r = p.x + kHandleHalf, b = p.y + kHandleHalf;
        gfx::Path square;
        // The fill reaches one pixel further than the frame path because a fill leaves out its
        // right and bottom edges while a stroke covers them. For x = 100 the path runs from 94 to
        // 106 and the fill to 107. The fill comes first, or it would paint over the frame.
        square.addPolygon({{l, t}, {r + 1, t}, {r + 1, b + 1}, {l, b + 1}});
        dc->fillPath(square, gfx::Brush::solid(kDrawPrimitivesWhite), gfx::FillRule::Alternate);
        dc->strokePath(polylinePath({{l, t}, {r, t}, {r, b}, {l, b}}, true), frame);
    }
}

void drawSegmentHandles(gfx::Dc* dc, const LineSegment& segment, int angle, DcPoint centre) {
    drawHandles(dc, {segment.firstEnd(), segment.secondEnd()}, angle, centre);
}

void drawPointHandle(gfx::Dc* dc, DcPoint point, int angle, DcPoint centre) {
    drawHandles(dc, {point}, angle, centre);
}

void drawBoxHandles(gfx::Dc* dc, const DcRect& box, int angle, DcPoint centre) {
    drawHandles(dc,
                {{box.left, box.top}, {box.left, box.bottom}, {box.right, box.top}, {box.right, box.bottom}},
                angle, centre);
}

void drawInvertedOutline(gfx::Dc* dc, const PointList& points) {
    if (!dc || points.size() < 2) {
        return;
    }
    ScopedRop rop(*dc, inverted);
    // With a transparent background the gaps between the dots stay untouched; in opaque mode a
    // styled pen would paint them too. The caller's mode is put back afterwards.
    const int oldMode = dc->setBkMode(gfx::TRANSPARENT);
    strokeFigure(*dc, false, polylinePath(toF(points), false), plainPen(kDrawPrimitivesWhite, 1, gfx::PS_DOT),
                 0, {});
    dc->setBkMode(oldMode);
}
