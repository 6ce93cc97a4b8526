// Arcs, rectangles and ellipses, arrows, point marks, fills, bitmaps and the shutter painters.
#include <algorithm>
#include <atomic>
#include <cmath>

#include "annot/DrawPrimitives.h"
#include "annot/internal/DrawFrame.h"
#include "core/geometry/GeometryMath.h"
#include "image/DIBBuffer.h"

namespace gfx = platform::gfx;
using namespace annot::internal;
using geometry::truncateToInt;

namespace {

// Paints shapes on a device context from corner boxes, segments and points in integer device
// coordinates. The painters check their input, resolve the caller's anti-alias wish through
// useAntiAlias, build an unturned path and hand it to stroke or fill, which turn it about the
// given centre. Shadow and outline passes in the second colour come before the figure, so the
// figure lies over them, and handles come last. Scoped guards change the origin, raster operation,
// smoothing and rotation, so the block in which a guard stands decides which strokes it affects.
// The shutter painters black out the image around a figure instead of turning one. The only state
// shared between calls is the shaft switch read by drawArrow.
constexpr double kDegrees = 180.0 / 3.141592653589793;
constexpr ColorRef kBlack = 0;

// One switch for the whole process: drawArrow reads it on each call and passes it to arrowGeometry
// as an argument, so the geometry itself depends on its parameters alone. It is atomic because the
// setter and a painter may run on different threads.
std::atomic<bool> g_extendShaft{false};

// True only when width and height are both zero. A box with zero width but some height passes, so
// a rectangle squeezed to a line still gets drawn.
bool sameCorners(const DcRect& box) {
    return box.left == box.right && box.top == box.bottom;
}

/// Draws a figure with the shadow and outline passes of the common frame (the pass drawn by
/// the figure itself in the second colour, plain, without handles), then the figure in the
/// draw type's raster operation.
template <typename Figure>
void passesThenFigure(gfx::Dc& dc, int drawType, int width, ColorRef color, ColorRef secondColor,
                      Figure figure) {
    // The shift ends with this block, so the origin is back in place before the figure itself is
    // drawn below.
    if (drawType == shadow) {
        WindowOriginShift shift(dc, 1, 1);
        figure(secondColor, width, true);
    } else if (drawType == outline) {
        // Two extra pixels of width leave one pixel of the second colour on either side once the
        // figure covers the middle: width 3 is underlaid with 5.
        figure(secondColor, width + 2, true);
    }
    // Created only after the passes, so the draw type's raster operation applies to the figure and
    // not to its shadow or outline.
    ScopedRop rop(dc, drawType);
    figure(color, width, false);
}

// The path must come in unturned, since the rotation is applied here. Without smoothing the angle
// is replaced by 0, so a plain figure is drawn upright whatever angle the caller passes.
void stroke(gfx::Dc& dc, bool smooth, const gfx::Path& path, const gfx::Pen& pen, int angle, DcPoint centre) {
    ScopedAntiAlias aa(dc, smooth);
    ScopedRotation turn(dc, smooth ? angle : 0, toF(centre));
    dc.strokePath(path, pen);
}

// Follows the same rotation rule as stroke, so a fill and its border stay aligned when both get
// the same angle and centre. The alternate rule leaves areas covered an even number of times
// unfilled.
void fill(gfx::Dc& dc, bool smooth, const gfx::Path& path, const gfx::Brush& brush, int angle,
          DcPoint centre) {
    ScopedAntiAlias aa(dc, smooth);
    ScopedRotation turn(dc, smooth ? angle : 0, toF(centre));
    dc.fillPath(path, brush, gfx::FillRule::Alternate);
}

gfx::Path rectPath(const DcRect& b) {
    gfx::Path path;
    path.addPolygon({{double(b.left), double(b.top)},
                     {double(b.right), double(b.top)},
                     {double(b.right), double(b.bottom)},
                     {double(b.left), double(b.bottom)}});
    return path;
}

gfx::Path ellipsePath(const DcRect& b) {
    gfx::Path path;
    path.addEllipse(b.left, b.top, b.right, b.bottom);
    return path;
}

/// Degrees of the direction from the centre to the point, clockwise on screen.
double directionOf(DcPoint p, double cx, double cy) {
    // The result lies between -180 and 180. Because y grows downwards, a point straight below the
    // centre gives 90 and one straight above gives -90.
    return std::atan2(p.y - cy, p.x - cx) * kDegrees;
}

/// A point turned about a centre, in real numbers, each coordinate truncated towards zero.
DcPoint turnTruncated(double x, double y, DcPoint about, double degrees) {
    // Here x and y are offsets from the centre, not positions. A positive angle turns clockwise on
    // screen: offset (10, 0) turned by 90 about (0, 0) gives (0, 10).
    const double r = degrees / kDegrees;
    const double c = std::cos(r), s = std::sin(r);
    return {truncateToInt(about.x + x * c - y * s), truncateToInt(about.y + x * s + y * c)};
}

} // namespace

void drawArc(bool antiAlias, gfx::Dc* dc, const DcRect& box, DcPoint start, DcPoint end,
             bool counterClockwise, ColorRef color, int width, int drawType, ColorRef secondColor,
             int penStyle, int angle, DcPoint centre) {
    // The start and end points only supply directions from the middle of the box, so they need not
    // lie on the arc.
    if (!dc || sameCorners(box)) {
        return;
    }
    const bool smooth = useAntiAlias(antiAlias);
    const int cx = geometry::middle(box.left, box.right), cy = geometry::middle(box.top, box.bottom);
    double startAngle = directionOf(start, cx, cy);
    double sweep = directionOf(end, cx, cy) - startAngle;
    // Brings the sweep to the sign of the wanted direction. From 170 to -170 the raw difference is
    // -340: clockwise it becomes 20, counter-clockwise it stays -340. Both directions come from
    // atan2, so one step of 360 is enough. Equal directions give a sweep of 0, not a full ellipse.
    if (counterClockwise) {
        while (sweep > 0) {
            sweep -= 360;
        }
    } else {
        while (sweep < 0) {
            sweep += 360;
        }
    }
    // After the turn the arc still starts towards the start point.
    startAngle -= smooth ? angle : 0;
    // Captures by reference, so it must be called after the start angle and sweep have their final
    // values. Each call builds a new path, which lets the passes use a different box and width
    // with the same angles.
    const auto arc = [&](const DcRect& b, ColorRef c, int w) {
        gfx::Path path;
        path.arcTo(b.left, b.top, b.right, b.bottom, startAngle, sweep);
        stroke(*dc, smooth, path, rendererPen(smooth, c, w, penStyle), angle, centre);
    };
    if (drawType == shadow) {
        {
            WindowOriginShift shift(*dc, 1, 1);
            arc(box, secondColor, width);
        }
        // The second shadow stroke is drawn at the unshifted origin, one pixel inside the box and
        // one pixel wider: a box from 10 to 50 with width 1 is stroked from 11 to 49 with width 2.
        arc({box.left + 1, box.top + 1, box.right - 1, box.bottom - 1}, secondColor, width + 1);
    } else if (drawType == outline) {
        arc(box, secondColor, width + 2);
        arc(box, secondColor, width + 1);
    }
    ScopedRop rop(*dc, drawType);
    arc(box, color, width);
}

void drawRect(bool antiAlias, gfx::Dc* dc, const DcRect& box, bool handles, ColorRef color, int width,
              int drawType, bool fillBox, ColorRef secondColor, int angle, DcPoint centre) {
    if (!dc || sameCorners(box)) {
        return;
    }
    const bool smooth = useAntiAlias(antiAlias);
    // The corners may arrive in any order; the path, the fill and the handles all use the ordered
    // box.
    const DcRect b = box.normalized();
    passesThenFigure(*dc, drawType, width, color, secondColor, [&](ColorRef c, int w, bool pass) {
        // The passes draw the border only. The fill uses the second colour and comes before the
        // stroke, so the border lies on top of it.
        if (fillBox && !pass) {
            fill(*dc, smooth, rectPath(b), gfx::Brush::solid(secondColor), angle, centre);
        }
        gfx::Pen pen = rendererPen(smooth, c, w, gfx::PS_SOLID, gfx::LineCap::Square, gfx::LineJoin::Miter);
        stroke(*dc, smooth, rectPath(b), pen, angle, centre);
    });
    if (handles) {
        drawBoxHandles(dc, b, angle, centre);
    }
}

void drawEllipse(bool antiAlias, gfx::Dc* dc, const DcRect& box, bool handles, ColorRef color, int width,
                 int drawType, bool fillBox, ColorRef secondColor, int penStyle, int angle, DcPoint centre) {
    if (!dc || sameCorners(box)) {
        return;
    }
    const bool smooth = useAntiAlias(antiAlias);
    // With a transparent background GDI leaves the gaps of a dashed pen unpainted. The old mode is
    // put back before the handles are drawn.
    const int oldMode = dc->setBkMode(gfx::TRANSPARENT);
    passesThenFigure(*dc, drawType, width, color, secondColor, [&](ColorRef c, int w, bool pass) {
        if (fillBox && !pass) {
            fill(*dc, smooth, ellipsePath(box), gfx::Brush::solid(secondColor), angle, centre);
        }
        stroke(*dc, smooth, ellipsePath(box), rendererPen(smooth, c, w, penStyle), angle, centre);
    });
    dc->setBkMode(oldMode);
    if (handles) {
        drawBoxHandles(dc, box, angle, centre);
    }
}

// Builds the ellipse from its major axis and the ratio of the minor to the major one, as 360
// points a degree apart, turned to the direction of the axis and truncated to whole pixels. For
// the axis (0, 0) to (100, 0) and ratio 0.5, the half axes are 50 and 25 and the point at 90
// degrees is (50, 25).
void drawAxisEllipse(bool antiAlias, gfx::Dc* dc, const LineSegment& axis, double ratio, ColorRef color,
                     int width, int drawType, int penStyle, int angle, DcPoint centre) {
    if (!dc || !axis.isValid()) {
        return;
    }
    const bool smooth = useAntiAlias(antiAlias);
    const double a = axis.getLength() / 2, b = a * ratio;
    // Widened to double before adding, because the sum of two large coordinates could overflow an
    // int.
    const double mx = (double(axis.x1) + axis.x2) / 2, my = (double(axis.y1) + axis.y2) / 2;
    const double phi = std::atan2(double(axis.y2) - axis.y1, double(axis.x2) - axis.x1);
    const double c = std::cos(phi), s = std::sin(phi);
    std::vector<gfx::PointF> points;
    points.reserve(360);
    for (int i = 0; i < 360; ++i) {
        const double x = a * std::cos(i / kDegrees), y = b * std::sin(i / kDegrees);
        points.push_back(
            {double(truncateToInt(mx + x * c - y * s)), double(truncateToInt(my + x * s + y * c))});
    }
    ScopedRop rop(*dc, drawType);
    // The smoothed form runs a closed spline through the points, the plain one joins them with
    // straight lines.
    const gfx::Path path = smooth ? gfx::cardinalSpline(points, 0.5, true) : polylinePath(points, true);
    stroke(*dc, smooth, path, rendererPen(smooth, color, width, penStyle), angle, centre);
}

void drawFourPointEllipse(bool antiAlias, gfx::Dc* dc, const DcPoint (&p)[4], bool handles, ColorRef color,
                          int width, int drawType, ColorRef secondColor, int penStyle, int angle,
                          DcPoint centre) {
    if (!dc) {
        return;
    }
    // Points 0 and 2 are the ends of one axis, 1 and 3 of the other. Only the length of the
    // shorter axis is used: the longer one alone sets the centre and the direction, even if the
    // two do not cross at right angles.
    const double first = std::hypot(double(p[2].x) - p[0].x, double(p[2].y) - p[0].y);
    const double second = std::hypot(double(p[3].x) - p[1].x, double(p[3].y) - p[1].y);
    // The longer axis is the major one; a tie takes p1 to p3.
    const bool majorFirst = second < first;
    const LineSegment axis = majorFirst ? LineSegment(p[0], p[2]) : LineSegment(p[1], p[3]);
    const double longer = std::max(first, second), shorter = std::min(first, second);
    // Stays between 0 and 1, for example 0.5 for axes of 80 and 40. When both lengths are zero the
    // ratio is set to 0, which avoids dividing by zero.
    const double ratio = longer > 0 ? shorter / longer : 0;
    passesThenFigure(*dc, drawType, width, color, secondColor, [&](ColorRef c, int w, bool pass) {
        // The callee sets a raster operation of its own from the type it is given, so a pass hands
        // it plain; passing the real draw type would apply the figure's operation to the shadow or
        // outline as well.
        drawAxisEllipse(antiAlias, dc, axis, ratio, c, w, pass ? plain : drawType, penStyle, angle, centre);
    });
    if (handles) {
        for (const DcPoint& q : p) {
            drawPointHandle(dc, q, angle, centre);
        }
    }
}

void setExtendShaft(bool extend) {
    g_extendShaft = extend;
}

// The tip is the first end of the segment and the tail the second. The two must differ, because
// the direction is divided by the length between them.
ArrowGeometry arrowGeometry(const LineSegment& segment, int headLength, int headAngle, bool extendShaft) {
    ArrowGeometry g;
    const DcPoint tip = segment.firstEnd(), tail = segment.secondEnd();
    const double dx = double(tail.x) - tip.x, dy = double(tail.y) - tip.y;
    const double length = std::hypot(dx, dy);
    // The point at the head length from the tip, its offsets truncated, turned both ways.
    const int hx = truncateToInt(dx / length * headLength), hy = truncateToInt(dy / length * headLength);
    // With the tip at (0, 0), the tail at (100, 0), head length 20 and head angle 45, the offset
    // is (20, 0) and the barbs fall on (14, 14) and (14, -14).
    g.firstBarb = turnTruncated(hx, hy, tip, headAngle);
    g.secondBarb = turnTruncated(hx, hy, tip, -headAngle);
    // The notch lies on the axis a quarter of the head length inside the line of the barbs.
    const double mx = (double(g.firstBarb.x) + g.secondBarb.x) / 2,
                 my = (double(g.firstBarb.y) + g.secondBarb.y) / 2;
    // Moves from the middle of the barbs towards the tip: in the same example 14 - 20 / 4 gives
    // the notch (9, 0).
    g.notch = {truncateToInt(mx - dx / length * headLength / 4.0),
               truncateToInt(my - dy / length * headLength / 4.0)};
    // Where the shaft meets the line through the barbs.
    const LineSegment barbs(g.firstBarb, g.secondBarb);
    // The middle of the barbs stands in when the lines have no single crossing, as with a head
    // angle of 0, where both barbs coincide and the determinant is zero.
    DcPoint base{truncateToInt(mx), truncateToInt(my)};
    const double bx = double(g.secondBarb.x) - g.firstBarb.x, by = double(g.secondBarb.y) - g.firstBarb.y;
    const double det = dx * by - dy * bx;
    if (std::fabs(det) > 1e-9) {
        // Solves for the position along the segment, 0 at the tip and 1 at the tail. In the
        // example t is 0.14, which puts the base at (14, 0).
        const double t = ((g.firstBarb.x - tip.x) * by - (g.firstBarb.y - tip.y) * bx) / det;
        base = {truncateToInt(tip.x + t * dx), truncateToInt(tip.y + t * dy)};
    }
    g.shaftBase = base;
    // The bounds may come in either order and are inclusive. An arrow shorter than its head fails
    // the segment test: with the tail at (10, 0) the base at 14 lies past it, so no shaft is set
    // unless it is extended.
    const auto within = [](int v, int a, int b) { return v >= std::min(a, b) && v <= std::max(a, b); };
    const bool onSegment = within(base.x, tip.x, tail.x) && within(base.y, tip.y, tail.y);
    const bool betweenBarbs =
        within(base.x, g.firstBarb.x, g.secondBarb.x) && within(base.y, g.firstBarb.y, g.secondBarb.y);
    if (extendShaft) {
        g.shaftDrawn = true;
        // Gives the shaft the full length of the segment, starting at the base, so it runs past
        // the tail: in the example from (14, 0) to (114, 0). The sum is made in 64 bits and
        // clamped, as it can leave the int range.
        g.shaft = LineSegment(base, {geometry::clampToInt(std::int64_t{base.x} + tail.x - tip.x),
                                     geometry::clampToInt(std::int64_t{base.y} + tail.y - tip.y)});
    } else if (onSegment && betweenBarbs) {
        g.shaftDrawn = true;
        g.shaft = LineSegment(tail, base);
    }
    return g;
}

namespace {

// The notch goes between the two barbs, which folds the back edge of the head inwards. A head kind
// other than kHeadNotched gives a plain triangle.
gfx::Path headPolygon(const ArrowGeometry& g, DcPoint tip, int headKind) {
    std::vector<gfx::PointF> points = {toF(tip), toF(g.firstBarb)};
    if (headKind == kHeadNotched) {
        points.push_back(toF(g.notch));
    }
    points.push_back(toF(g.secondBarb));
    points.push_back(toF(tip));
    return polylinePath(points, true);
}

// Draws the barbs through the tip and the shaft as one path with a single pen. The shaft is the
// whole segment, not the computed one, so the extend switch has no effect on an open head.
void drawOpenArrow(gfx::Dc& dc, bool smooth, const LineSegment& segment, const ArrowGeometry& g,
                   bool headOnly, ColorRef color, int width, int angle, DcPoint centre) {
    gfx::Path path = polylinePath({toF(g.firstBarb), toF(segment.firstEnd()), toF(g.secondBarb)}, false);
    if (!headOnly) {
        path.moveTo(toF(segment.firstEnd()));
        path.lineTo(toF(segment.secondEnd()));
    }
    stroke(dc, smooth, path, rendererPen(smooth, color, width, gfx::PS_SOLID), angle, centre);
}

} // namespace

void drawArrow(bool antiAlias, gfx::Dc* dc, const LineSegment& segment, int headKind, int headLength,
               int headAngle, bool headOnly, bool handles, ColorRef color, int width, int drawType,
               ColorRef secondColor, int angle, DcPoint centre) {
    if (!dc || !segment.isValid()) {
        return;
    }
    const bool smooth = useAntiAlias(antiAlias);
    // The shadow is the whole arrow drawn once more in the second colour. Passing plain stops the
    // recursion after one level, and passing false for the handles keeps them from being drawn
    // twice.
    if (drawType == shadow) {
        WindowOriginShift shift(*dc, 1, 1);
        drawArrow(antiAlias, dc, segment, headKind, headLength, headAngle, headOnly, false, secondColor,
                  width, plain, secondColor, angle, centre);
    }
    const ArrowGeometry g = arrowGeometry(segment, headLength, headAngle, g_extendShaft);
    if (headKind == kHeadOpen) {
        if (drawType == outline) {
            drawOpenArrow(*dc, smooth, segment, g, headOnly, secondColor, width + 2, angle, centre);
        }
        ScopedRop rop(*dc, drawType);
        drawOpenArrow(*dc, smooth, segment, g, headOnly, color, width, angle, centre);
    } else {
        const gfx::Path head = headPolygon(g, segment.firstEnd(), headKind);
        const gfx::Path shaft = polylinePath({toF(g.shaft.firstEnd()), toF(g.shaft.secondEnd())}, false);
        if (drawType == outline) {
            // The stroke straddles the edge of the head and the fill drawn afterwards covers its
            // inner half, leaving a rim outside. The shaft is underlaid with a pen wider by the
            // same 3 or 2 pixels.
            stroke(*dc, smooth, head,
                   rendererPen(smooth, secondColor, smooth ? 3 : 2, gfx::PS_SOLID, gfx::LineCap::Flat,
                               gfx::LineJoin::Miter),
                   angle, centre);
            if (!headOnly && g.shaftDrawn) {
                stroke(*dc, smooth, shaft,
                       rendererPen(smooth, secondColor, width + (smooth ? 3 : 2), gfx::PS_SOLID), angle,
                       centre);
            }
        }
        ScopedRop rop(*dc, drawType);
        // A filled head takes its size from the head length and angle alone; the line width
        // affects only the shaft.
        fill(*dc, smooth, head, gfx::Brush::solid(color), angle, centre);
        if (!headOnly && g.shaftDrawn) {
            stroke(*dc, smooth, shaft, rendererPen(smooth, color, width, gfx::PS_SOLID), angle, centre);
        }
    }
    if (handles) {
        drawSegmentHandles(dc, segment, angle, centre);
    }
}

void drawPointMark(bool antiAlias, gfx::Dc* dc, DcPoint p, int c, bool frame, ColorRef color, int width,
                   int drawType, ColorRef secondColor, int angle, DcPoint centre) {
    if (!dc) {
        return;
    }
    const bool smooth = useAntiAlias(antiAlias);
    passesThenFigure(*dc, drawType, width, color, secondColor, [&](ColorRef col, int w, bool) {
        gfx::Path cross;
        // GDI leaves out the last pixel of a line, so the plain cross reaches one pixel further.
        // In doubles: a point from a file may lie at the end of the int range.
        const double far = smooth ? 0 : 1, x = p.x, y = p.y, r = c;
        // Both strokes run downwards, so the extra pixel belongs at their lower ends. For a point
        // at (50, 50) and c of 4, the plain cross runs from (46, 46) to (55, 55) and from (54, 46)
        // to (45, 55).
        cross.moveTo({x - r, y - r});
        cross.lineTo({x + r + far, y + r + far});
        cross.moveTo({x + r, y - r});
        cross.lineTo({x - r - far, y + r + far});
        stroke(*dc, smooth, cross, rendererPen(smooth, col, w, gfx::PS_SOLID), angle, centre);
    });
    if (frame) {
        // The frame reaches twice as far as the cross: c of 4 around 50 gives 42 to 58. The 64-bit
        // value keeps the doubling and the sums from overflowing before the clamp.
        const std::int64_t r = 2 * std::int64_t{c};
        drawDottedFrame(dc,
                        {geometry::clampToInt(p.x - r), geometry::clampToInt(p.y - r),
                         geometry::clampToInt(p.x + r), geometry::clampToInt(p.y + r)},
                        color, angle, centre);
    }
}

void fillClosedCurve(bool antiAlias, gfx::Dc* dc, const PointList& points, bool handles, ColorRef color,
                     int opacity, int angle, DcPoint centre) {
    if (!dc || points.size() < 2) {
        return;
    }
    const bool smooth = useAntiAlias(antiAlias);
    // Starts from the first point rather than from zero, so the box is right for negative
    // coordinates too. It encloses the given points, not the spline, which may bulge beyond them.
    DcRect bounds{points[0].x, points[0].y, points[0].x, points[0].y};
    for (const DcPoint& p : points) {
        bounds = {std::min(bounds.left, p.x), std::min(bounds.top, p.y), std::max(bounds.right, p.x),
                  std::max(bounds.bottom, p.y)};
    }
    if (smooth) {
        const gfx::Path curve = gfx::cardinalSpline(toF(points), 0.5, true);
        // Clamped before the cast, since a value such as 256 would otherwise wrap to 0.
        fill(*dc, true, curve,
             gfx::Brush::solid(color, static_cast<std::uint8_t>(std::clamp(opacity, 0, 255))), angle, centre);
    } else {
        // The transparent mode lets the picture show between the lines of the hatch. This branch
        // tells only zero opacity from any other value.
        const int oldMode = dc->setBkMode(gfx::TRANSPARENT);
        const gfx::Brush brush = opacity == 0 ? gfx::Brush::solid(color) : gfx::Brush::crossHatch(color);
        fill(*dc, false, polylinePath(toF(points), true), brush, 0, centre);
        dc->setBkMode(oldMode);
    }
    if (handles) {
        drawBoxHandles(dc, bounds, angle, centre);
    }
}

void fillGradientRect(gfx::Dc* dc, const DcRect& box, ColorRef first, ColorRef second, int direction,
                      int angle, DcPoint centre) {
    // Draws nothing unless GDI+ is running. Smoothing is therefore requested unconditionally, and
    // the angle always applies.
    if (!dc || !isGdiplusRunning()) {
        return;
    }
    const DcRect b = box.normalized();
    fill(*dc, true, rectPath(b), gfx::Brush::gradient(b, first, second, direction), angle, centre);
}

namespace {

/// The interpolation of a quality key: key k selects the surface's mode k − 1, of which only
/// nearest neighbour (key 6) takes the nearest pixels; key 0 keeps the surface's default,
/// which smooths.
bool smoothFor(int quality) {
    constexpr int kNearestNeighbour = 6;
    return quality != kNearestNeighbour;
}

} // namespace

// Copies the pixels into a separate bitmap, returning an empty one when there are no rows or the
// surface cannot be made; callers test for that with isNull.
gfx::Bitmap pictureOfDib(DIBBuffer& dib) {
    const std::uint8_t* rows = dib.getBitmap();
    gfx::Bitmap out(dib.width(), dib.height());
    if (!rows || out.isNull()) {
        return {};
    }
    const gfx::BITMAPINFO* info = dib.bitmapInfo();
    // Reads the header without testing it, so it may be called only where the header is known to
    // exist. Palette entries must be taken by field name, as they are stored blue first.
    const auto paletteColour = [info](int index) {
        const gfx::RGBQUAD& q = info->bmiColors[index];
        return gfx::makeRgb(q.rgbRed, q.rgbGreen, q.rgbBlue);
    };
    if (dib.bitsPerSample() == 1) {
        const ColorRef clear = paletteColour(0), set = paletteColour(1);
        for (int y = 0; y < dib.height(); ++y) {
            const std::uint8_t* row = rows + static_cast<std::size_t>(y) * dib.stride();
            for (int x = 0; x < dib.width(); ++x) {
                // The leftmost pixel is the highest bit: x = 10 reads byte 1 with the mask 0x20.
                out.setPixel(x, y, (row[x >> 3] & (0x80 >> (x & 7))) ? set : clear);
            }
        }
        return out;
    }
    // Bytes from one pixel to the next; a depth below 8 bits counts as a whole byte. Three samples
    // of 8 bits give 3.
    const int bytes = dib.samplesPerPixel() * std::max(dib.bitsPerSample(), 8) / 8;
    for (int y = 0; y < dib.height(); ++y) {
        const std::uint8_t* row = rows + static_cast<std::size_t>(y) * dib.stride();
        for (int x = 0; x < dib.width(); ++x) {
            const std::uint8_t* px = row + static_cast<std::size_t>(x) * bytes;
            ColorRef c = 0;
            if (bytes >= 3) {
                // Colour samples are stored blue, green, red, hence the reversed indices; a fourth
                // byte is skipped.
                c = gfx::makeRgb(px[2], px[1], px[0]);
            } else if (info && info->bmiHeader.biClrUsed > 0) {
                c = paletteColour(px[0]);
            } else {
                // Without palette entries the sample itself is the grey level.
                c = gfx::makeRgb(px[0], px[0], px[0]);
            }
            out.setPixel(x, y, c);
        }
    }
    return out;
}

void drawBitmapPicture(gfx::Dc* dc, const gfx::Bitmap& picture, const DcRect& box, int angle,
                       const DcPoint* centre, bool handles, int quality) {
    if (!dc || !isGdiplusRunning()) {
        return;
    }
    // A null centre means turning about the middle of the box. The handles use the same point, so
    // they stay on the turned picture.
    const DcPoint about =
        centre ? *centre
               : DcPoint{geometry::middle(box.left, box.right), geometry::middle(box.top, box.bottom)};
    // An empty picture skips only the drawing; the handles still mark its box.
    if (!picture.isNull()) {
        ScopedAntiAlias aa(*dc, true);
        ScopedRotation turn(*dc, angle, toF(about));
        dc->drawPicture(box, picture, smoothFor(quality));
    }
    if (handles) {
        drawBoxHandles(dc, box, angle, about);
    }
}

// Converts the whole buffer on each call. A caller that paints the same image repeatedly can keep
// the result of pictureOfDib and use drawBitmapPicture. The checks come first so that nothing is
// converted in vain.
void drawBitmap(gfx::Dc* dc, DIBBuffer* bitmap, const DcRect& box, int angle, const DcPoint* centre,
                bool handles, ColorRef, int quality) {
    if (!dc || !bitmap || !isGdiplusRunning()) {
        return;
    }
    drawBitmapPicture(dc, pictureOfDib(*bitmap), box, angle, centre, handles, quality);
}

namespace {

/// Blacks out the symmetric difference of the image box and the figure.
void maskOutside(gfx::Dc& dc, bool smooth, const DcRect& imageBox, const gfx::Path& figure) {
    // Box and figure must share one path for the alternate rule to cut the hole. With an image
    // from 0 to 100 and a figure from 20 to 60, (10, 10) is covered once and turns black, while
    // (30, 30) is covered twice and stays. A part of the figure outside the image also turns
    // black.
    gfx::Path both = rectPath(imageBox.normalized());
    for (const gfx::Path::Element& e : figure.elements()) {
        switch (e.kind) {
        case gfx::Path::Element::Kind::Move:
            both.moveTo(e.points[0]);
            break;
        case gfx::Path::Element::Kind::Line:
            both.lineTo(e.points[0]);
            break;
        case gfx::Path::Element::Kind::Ellipse:
            both.addEllipse(e.left, e.top, e.right, e.bottom);
            break;
        case gfx::Path::Element::Kind::Close:
            both.closeFigure();
            break;
        // Other kinds of element are dropped, so a figure built from them needs its own case here
        // first.
        default:
            break;
        }
    }
    ScopedAntiAlias aa(dc, smooth);
    dc.fillPath(both, gfx::Brush::solid(kBlack), gfx::FillRule::Alternate);
}

} // namespace

void drawRectShutter(bool antiAlias, gfx::Dc* dc, const DcRect& inner, bool editing, ColorRef color,
                     int width, const DcRect& imageBox, int drawType) {
    if (!dc || sameCorners(inner)) {
        return;
    }
    const bool smooth = useAntiAlias(antiAlias);
    const DcRect b = inner.normalized();
    ScopedRop rop(*dc, drawType);
    // The mask goes first so that the border and handles drawn while editing lie on top of the
    // black.
    maskOutside(*dc, smooth, imageBox, rectPath(b));
    if (editing) {
        stroke(*dc, smooth, rectPath(b),
               rendererPen(smooth, color, width, gfx::PS_SOLID, gfx::LineCap::Square, gfx::LineJoin::Miter),
               0, {});
        drawBoxHandles(dc, b, 0, {});
    }
}

void drawEllipseShutter(bool antiAlias, gfx::Dc* dc, const DcRect& box, bool editing, ColorRef color,
                        int width, const DcRect& imageBox, int drawType, bool mask, ColorRef secondColor,
                        int penStyle) {
    if (!dc || sameCorners(box)) {
        return;
    }
    const bool smooth = useAntiAlias(antiAlias);
    if (drawType == shadow || drawType == outline) {
        // Held by pointer because the shift is needed for only one of the two types yet must last
        // until drawEllipse has run. It ends with the enclosing block, so the mask and the border
        // use the normal origin.
        std::unique_ptr<WindowOriginShift> shift;
        if (drawType == shadow) {
            shift = std::make_unique<WindowOriginShift>(*dc, 1, 1);
        }
        // Called as plain and without handles, so it adds no passes or handles of its own.
        drawEllipse(antiAlias, dc, box, false, secondColor, drawType == outline ? width + 2 : width, plain,
                    false, secondColor, gfx::PS_SOLID, 0, {});
    }
    ScopedRop rop(*dc, drawType);
    if (mask) {
        maskOutside(*dc, smooth, imageBox, ellipsePath(box));
    }
    if (editing) {
        stroke(*dc, smooth, ellipsePath(box), rendererPen(smooth, color, width, penStyle), 0, {});
        drawBoxHandles(dc, box, 0, {});
    }
}

void drawPolygonShutter(bool antiAlias, gfx::Dc* dc, const PointList& points, bool closed, bool editing,
                        ColorRef color, int width, const DcRect& imageBox, bool mask, int drawType,
                        ColorRef secondColor, int penStyle) {
    if (!dc || points.size() < 2) {
        return;
    }
    const bool smooth = useAntiAlias(antiAlias);
    if (drawType == shadow || drawType == outline) {
        std::unique_ptr<WindowOriginShift> shift;
        if (drawType == shadow) {
            shift = std::make_unique<WindowOriginShift>(*dc, 1, 1);
        }
        drawPolygon(antiAlias, dc, points, closed, false, secondColor,
                    drawType == outline ? width + 2 : width, plain, secondColor, gfx::PS_SOLID, 0, {});
    }
    ScopedRop rop(*dc, drawType);
    const gfx::Path outlinePath = polylinePath(toF(points), closed);
    // Only a closed figure can mask the image. An open one is just a line and is stroked even when
    // not editing, whereas the closed border appears only during editing.
    if (closed) {
        if (mask) {
            maskOutside(*dc, smooth, imageBox, outlinePath);
        }
        if (editing) {
            stroke(*dc, smooth, outlinePath,
                   rendererPen(smooth, color, width, penStyle, gfx::LineCap::Flat, gfx::LineJoin::Miter), 0,
                   {});
        }
    } else {
        stroke(*dc, smooth, outlinePath, rendererPen(smooth, color, width, penStyle), 0, {});
    }
    if (editing) {
        drawHandles(dc, points, 0, {});
    }
}
