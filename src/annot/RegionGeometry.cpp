/*
 * Does the integer and angle arithmetic behind the hit tests, drags and transforms of regions. The
 * functions keep no state and work on their arguments alone. Moves by a vector are summed in 64
 * bits and clamped, so coordinates near the 32-bit limits stick there instead of wrapping. Shifts
 * of point lists and boxes go through offsetPoint, and the circle search divides through
 * roundedQuotient.
 */
#include "annot/RegionGeometry.h"

#include <cmath>
#include <cstdint>

#include "annot/HandleCode.h"
#include "core/geometry/Geometry.h"
#include "core/geometry/GeometryMath.h"
#include "core/geometry/LineSegment.h"
#include "image/RegionUtil.h"

namespace gfx = platform::gfx;

namespace {

using Wide = __int128;

/// n / d rounded half away from zero, d not 0, held to the 32-bit range.
std::int32_t roundedQuotient(Wide n, Wide d) {
    if (d < 0)
        n = -n, d = -d;
    const Wide magnitude = n < 0 ? -n : n;
    // Adding half the divisor before dividing rounds halves up in magnitude: 7 / 2 gives (14 + 2)
    // / 4 = 4, and with the sign put back -7 / 2 gives -4.
    Wide q = (2 * magnitude + d) / (2 * d);
    if (n < 0)
        q = -q;
    if (q > INT32_MAX)
        return INT32_MAX;
    if (q < INT32_MIN)
        return INT32_MIN;
    return static_cast<std::int32_t>(q);
}

} // namespace

std::optional<gfx::Point> findCircumcenter(gfx::Point a, gfx::Point b, gfx::Point c) {
    const Wide ax = a.x, ay = a.y, bx = b.x, by = b.y, cx = c.x, cy = c.y;
    // Twice the signed area of the triangle, so zero means there is no circle. For (0, 0), (4, 0),
    // (0, 4) it is 16; nx and ny are both 64, and 64 / 32 puts the centre at (2, 2).
    const Wide d = ax * (by - cy) + bx * (cy - ay) + cx * (ay - by);
    if (d == 0)
        return std::nullopt;
    const Wide a2 = ax * ax + ay * ay, b2 = bx * bx + by * by, c2 = cx * cx + cy * cy;
    const Wide nx = (ay - by) * c2 + (cy - ay) * b2 + (by - cy) * a2;
    const Wide ny = -((bx - cx) * a2 + (cx - ax) * b2 + (ax - bx) * c2);
    return gfx::Point{roundedQuotient(nx, 2 * d), roundedQuotient(ny, 2 * d)};
}

gfx::Point circumcenter(gfx::Point a, gfx::Point b, gfx::Point c) {
    return findCircumcenter(a, b, c).value_or(gfx::Point{0, 0});
}

bool ptInEllipse(gfx::Point point, const gfx::Rect& box) {
    RegionUtil region;
    return region.makeEllipseFromRect(box, 0, {0, 0}) && region.contains(point.x, point.y);
}

bool snapToEllipse(gfx::Point& point, const gfx::Rect& box, int w) {
    // With w = 4 the box grows and shrinks by 3: edges 0 and 10 give -3 and 13 outside, 3 and 7
    // inside. Edges 0 and 4 give an inner 3 and 1, turned over, so the inner test is skipped.
    const std::int64_t grow = w / 2 + 1;
    const auto inflated = [&](std::int64_t by) {
        return gfx::Rect{geometry::clampToInt(box.left - by), geometry::clampToInt(box.top - by),
                         geometry::clampToInt(box.right + by), geometry::clampToInt(box.bottom + by)};
    };
    const gfx::Rect outer = inflated(grow), inner = inflated(-grow);
    bool inBand = ptInEllipse(point, outer);
    if (inBand && inner.bottom >= inner.top && inner.right >= inner.left)
        inBand = !ptInEllipse(point, inner);
    if (!inBand)
        return false;
    const gfx::Point c{geometry::clampToInt((std::int64_t{box.left} + box.right) / 2),
                       geometry::clampToInt((std::int64_t{box.top} + box.bottom) / 2)};
    // The radius comes from the width alone; the height affects the centre and the band but not
    // the circle snapped to.
    const double r = (double(box.right) - box.left) * 0.5;
    const double a = LineSegment(c, point).getAngle();
    point = {geometry::clampToInt(std::int64_t{geometry::truncateToInt(std::cos(a) * r)} + c.x),
             geometry::clampToInt(std::int64_t{geometry::truncateToInt(std::sin(a) * r)} + c.y)};
    return true;
}

int turnFromDegree(double angle, double degree) {
    // The remainder keeps its sign and lies in -359 .. 359, so one correction is enough: 270
    // becomes -90, and -180 becomes 180.
    int d = geometry::roundToInt(angle - degree) % 360;
    if (d > 180)
        d -= 360;
    else if (d < -179)
        d += 360;
    return d;
}

gfx::Point offsetPoint(gfx::Point p, gfx::Point d) {
    return {geometry::clampToInt(std::int64_t{p.x} + d.x), geometry::clampToInt(std::int64_t{p.y} + d.y)};
}

void offsetPoints(std::span<gfx::Point> points, gfx::Point d) {
    for (gfx::Point& p : points)
        p = offsetPoint(p, d);
}

void turnPoints(std::span<gfx::Point> points, gfx::Point about, int turn) {
    for (gfx::Point& p : points)
        p = ::rotatePoint(p, about, turn);
}

void reflectPointsX(std::span<gfx::Point> points, int w) {
    for (gfx::Point& p : points)
        p.x = geometry::reflect(w, p.x);
}

void reflectBoxX(gfx::Rect& box, int w) {
    const int left = box.left;
    box.left = geometry::reflect(w, box.right);
    box.right = geometry::reflect(w, left);
}

// The two corners are clamped separately, so a box pushed against the range limit shrinks rather
// than wraps.
gfx::Rect offsetRect(const gfx::Rect& box, gfx::Point d) {
    const gfx::Point a = offsetPoint({box.left, box.top}, d), b = offsetPoint({box.right, box.bottom}, d);
    return {a.x, a.y, b.x, b.y};
}

gfx::Point offsetByDrag(gfx::Point p, const LineSegment& drag) {
    return {geometry::clampToInt(std::int64_t{p.x} + drag.x2 - drag.x1),
            geometry::clampToInt(std::int64_t{p.y} + drag.y2 - drag.y1)};
}

gfx::Rect boxAround(gfx::Point p, int half) {
    return offsetRect({-half, -half, half, half}, p);
}

gfx::Point middleOf(const gfx::Rect& box) {
    return {geometry::middle(box.left, box.right), geometry::middle(box.top, box.bottom)};
}

gfx::Rect boxInEffect(const gfx::Rect& stored, int dragKind, const LineSegment& drag, double degree) {
    const gfx::Point start = drag.firstEnd(), current = drag.secondEnd();
    const int kind = handleKind(dragKind);
    if (kind == handle::kBody) {
        const gfx::Point a = offsetByDrag({stored.left, stored.top}, drag);
        const gfx::Point b = offsetByDrag({stored.right, stored.bottom}, drag);
        return gfx::Rect{a.x, a.y, b.x, b.y}.normalized();
    }
    if (kind >= handle::kCornerX1Y1 && kind <= handle::kCornerX2Y2) {
        // Turning both drag ends back about their middle gives the unrotated corners; the stored
        // box plays no part. With degree 90, a drag from (0, 0) to (10, 4) has its middle at (5,
        // 2) and yields x 3 .. 7, y -3 .. 7. Doubles keep a half in the middle from being lost
        // before the turn.
        const DoublePoint c{(double(start.x) + current.x) / 2, (double(start.y) + current.y) / 2};
        const DoublePoint a = rotateDoublePoint({double(start.x), double(start.y)}, c, -degree);
        const DoublePoint b = rotateDoublePoint({double(current.x), double(current.y)}, c, -degree);
        return gfx::Rect{geometry::roundToInt(a.x), geometry::roundToInt(a.y), geometry::roundToInt(b.x),
                         geometry::roundToInt(b.y)}
            .normalized();
    }
    return stored.normalized();
}
