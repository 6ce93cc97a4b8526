/*
 * Measures, reshapes, crosses and clips segments with whole-number ends. Coordinates are combined
 * in 64 bits or in doubles and narrowed at the end, so values near the 32-bit limits saturate
 * instead of wrapping. Crossings are found in two ways: normalised line equations give the
 * crossing of the infinite lines, while crossingParameters tells where it lies along each segment
 * and so whether it is within the ends. The clipping methods build on these and change the segment
 * in place, whereas the methods that return a segment leave this one as it is.
 */
#include "core/geometry/LineSegment.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/geometry/Geometry.h"
#include "core/geometry/GeometryMath.h"

using geometry::clampToInt;
using geometry::kPi;
using geometry::kTolerance;
using geometry::roundToInt;
using geometry::truncateToInt;
using Point = LineSegment::Point;
using Rect = LineSegment::Rect;

namespace {

using I64 = std::int64_t;

Point pointOf(I64 x, I64 y) {
    return {clampToInt(x), clampToInt(y)};
}

LineSegment segmentOf(I64 x1, I64 y1, I64 x2, I64 y2) {
    return {clampToInt(x1), clampToInt(y1), clampToInt(x2), clampToInt(y2)};
}

double radiansToDegrees(double radians) {
    return radians * 180 / kPi;
}

// Direction of the vector from the second end to the first, in degrees within [0, 360).
double directionDegrees(const LineSegment& s) {
    const double vx = static_cast<double>(I64{s.x1} - s.x2);
    const double vy = static_cast<double>(I64{s.y1} - s.y2);
    // The ratio can pass 1 by a rounding of the square root for very long vectors.
    const double ratio = std::clamp(vx / std::sqrt(vx * vx + vy * vy), -1.0, 1.0);
    // acos covers only 0 to 180, so the sign of vy picks the half of the circle: for the vector
    // (0, −5) alpha is 90 and the result 270. The two ends must differ, as the ratio divides by
    // the vector's length.
    const double alpha = radiansToDegrees(std::acos(ratio));
    return vy < 0 ? 360 - alpha : alpha;
}

// The line a·x + b·y + c = 0. With (a, b) of length 1, as getLineEquation makes it, the
// determinant of two lines is the sine of the angle between them, so the tolerance in crossLines
// is an angle and does not depend on how long the segments are.
struct Line {
    double a = 0;
    double b = 0;
    double c = 0;
};

// The crossing of two normalised lines; false when they are parallel within the tolerance.
bool crossLines(const Line& l1, const Line& l2, double& x, double& y) {
    const double det = l1.a * l2.b - l2.a * l1.b;
    if (std::fabs(det) < kTolerance)
        return false;
    x = (l1.b * l2.c - l2.b * l1.c) / det;
    y = (l2.a * l1.c - l1.a * l2.c) / det;
    return true;
}

bool lineOf(const LineSegment& s, Line& line) {
    return s.getLineEquation(line.a, line.b, line.c);
}

} // namespace

// The halves are truncated, and an odd extent puts its extra unit on the right and at the bottom:
// a width of 5 about x = 10 runs from 8 to 13.
LineSegment::LineSegment(const Point& centre, int w, int h) {
    const I64 left = I64{centre.x} - w / 2;
    const I64 top = I64{centre.y} - h / 2;
    *this = segmentOf(left, top, left + w, I64{centre.y} + h - h / 2);
}

// Each end is clamped by itself, so a shift past the 32-bit limits can shorten the segment.
void LineSegment::offset(std::int64_t dx, std::int64_t dy) {
    *this = segmentOf(I64{x1} + dx, I64{y1} + dy, I64{x2} + dx, I64{y2} + dy);
}

void LineSegment::swapEnds() {
    std::swap(x1, x2);
    std::swap(y1, y2);
}

int LineSegment::getSignedWidth() const {
    return clampToInt(-dx());
}
int LineSegment::getWidth() const {
    return clampToInt(std::llabs(dx()));
}
int LineSegment::getSignedHeight() const {
    return clampToInt(-dy());
}
int LineSegment::getHeight() const {
    return clampToInt(std::llabs(dy()));
}

// The half difference is truncated before the second end is added, so an odd extent rounds towards
// the second end: x from 0 to 5 gives 3, from 5 to 0 gives 2. Swapping the ends can therefore move
// the centre by one.
Point LineSegment::getCenter() const {
    return pointOf((I64{x1} - x2) / 2 + x2, (I64{y1} - y2) / 2 + y2);
}

// The fraction n/d counts from the second end: 0 gives the second end and n = d the first. The
// division truncates, so the point falls towards the second end; with x1 = 10, x2 = 0 and 1/4 it
// is x = 2.
Point LineSegment::pointAt(int n, int d) const {
    if (d == 0)
        return secondEnd();
    // |n × difference| stays below 2^63, so the products fit.
    return pointOf(n * (I64{x1} - x2) / d + x2, (I64{y1} - y2) * n / d + y2);
}

double LineSegment::lengthSquared() const {
    const double fx = static_cast<double>(dx());
    const double fy = static_cast<double>(dy());
    return fx * fx + fy * fy;
}

// The factors scale each axis before the length is taken; if either is 0, both are ignored. The
// tolerance applies to the squared sum, so a scaled length below 0.001 comes back as 0, which
// callers test for before dividing.
double LineSegment::getLength(double sx, double sy) const {
    double sum = lengthSquared();
    if (sx != 0 && sy != 0) {
        const double fx = static_cast<double>(dx()) * sx;
        const double fy = static_cast<double>(dy()) * sy;
        sum = fx * fx + fy * fy;
    }
    return sum < kTolerance ? 0 : std::sqrt(sum);
}

// The angle is in radians. Upright segments with falling y give 3π/2, while slanted ones take the
// −π to π range of atan2, so differences of two angles need wrapping, as angleToPoint does. Equal
// ends count as upright and also give 3π/2.
double LineSegment::getAngle() const {
    if (x1 == x2)
        return y1 < y2 ? kPi / 2 : 3 * kPi / 2;
    if (y1 == y2)
        return x1 < x2 ? 0 : kPi;
    return std::atan2(static_cast<double>(dy()), static_cast<double>(dx()));
}

// Replaces the 3π/2 of getAngle by −π/2, so that the result stays within −π to π throughout.
double LineSegment::getAngleSigned() const {
    if (x1 == x2 && !(y1 < y2))
        return -kPi / 2;
    return getAngle();
}

double LineSegment::angleTo(const LineSegment& other, bool acute) const {
    if (!isValid() || !other.isValid())
        return 0;
    if (!acute) {
        // Both directions are within 0 to 360, so one added turn is enough: 10 − 350 = −340
        // becomes 20.
        double angle = directionDegrees(other) - directionDegrees(*this);
        while (angle > 360)
            angle -= 360;
        while (angle < 0)
            angle += 360;
        return angle;
    }
    // Each segment points away from its end nearer to the other one.
    const bool thisFromFirst = other.distanceTo(firstEnd()) < other.distanceTo(secondEnd());
    const bool otherFromFirst = distanceTo(other.firstEnd()) < distanceTo(other.secondEnd());
    const double ux = static_cast<double>(thisFromFirst ? dx() : -dx());
    const double uy = static_cast<double>(thisFromFirst ? dy() : -dy());
    const double vx = static_cast<double>(otherFromFirst ? other.dx() : -other.dx());
    const double vy = static_cast<double>(otherFromFirst ? other.dy() : -other.dy());
    const double c = (ux * vx + uy * vy) / (std::sqrt(ux * ux + uy * uy) * std::sqrt(vx * vx + vy * vy));
    // Rounding can push the cosine of parallel segments just past 1 or −1, where acos gives NaN.
    // Both cases mean 0 after the fold to an acute angle below, so 0 is returned directly.
    if (!(c >= -1 && c <= 1))
        return 0;
    double angle = radiansToDegrees(std::acos(c));
    while (angle > 180)
        angle -= 180;
    return angle > 90 ? 180 - angle : angle;
}

// When angleTo turns down an invalid segment its 0 is used like a real angle, so the supplement is
// then 180.
double LineSegment::angleBetween(const LineSegment& other, bool supplement) const {
    const double angle = angleTo(other, true);
    return supplement ? 180 - angle : angle;
}

// The corner of the angle is the second end, between the first end and p. For (10, 0) to (0, 0)
// and p = (0, 10) the difference is 180 − 270 = −90, wrapped to 270 and folded to 90. The wrap
// also evens out the mixed ranges of getAngle.
double LineSegment::angleToPoint(const Point& p, bool fold) const {
    double angle = radiansToDegrees(getAngle() - LineSegment(p, secondEnd()).getAngle());
    while (angle < 0)
        angle += 360;
    while (angle > 360)
        angle -= 360;
    return fold && angle > 180 ? 360 - angle : angle;
}

LineSegment LineSegment::centeredAt(const Point& c, double length) const {
    const double len = getLength();
    // Equal ends give no direction to lay the length along, so both ends fall on c.
    if (len == 0)
        return {c, c};
    const double fx = static_cast<double>(-dx()) * (length / len);
    const double fy = static_cast<double>(-dy()) * (length / len);
    const I64 startX = I64{roundToInt(fx * 0.5)} + c.x;
    const I64 startY = I64{roundToInt(fy * 0.5)} + c.y;
    // The far end is the start less the whole rounded extent, so the extent is rounded just once.
    // An extent of 5 about 10 runs from 13 to 8; rounding each half by itself would make it 6.
    return segmentOf(startX, startY, startX - roundToInt(fx), startY - roundToInt(fy));
}

// The first end stays and the second moves along the same direction: (0, 0) to (3, 4) resized to
// 10 has k = 2 and ends at (6, 8). A negative length puts the second end on the opposite side.
LineSegment LineSegment::resizeFromStart(double length) const {
    const double len = getLength();
    if (len == 0)
        return *this;
    const double k = length / len;
    return segmentOf(x1, y1, I64{roundToInt(static_cast<double>(dx()) * k)} + x1,
                     I64{roundToInt(static_cast<double>(dy()) * k)} + y1);
}

LineSegment LineSegment::resizeFromEnd(double length) const {
    const double len = getLength();
    if (len == 0)
        return *this;
    const double k = length / len;
    return segmentOf(I64{roundToInt(static_cast<double>(-dx()) * k)} + x2,
                     I64{roundToInt(static_cast<double>(-dy()) * k)} + y2, x2, y2);
}

LineSegment LineSegment::offsetParallel(double d, bool side) const {
    const double len = getLength();
    if (len == 0)
        return *this;
    const I64 s = side ? -1 : 1;
    // The amounts are worked out from absolute values and get their sign afterwards, so truncation
    // shortens the shift equally on both sides. For (0, 0) to (10, 0) and d = 3 the segment moves
    // to y = −3, or to y = 3 with side set.
    const I64 hx = truncateToInt(static_cast<double>(std::llabs(dy())) * d / len) * (y2 < y1 ? -s : s);
    const I64 hy = truncateToInt(static_cast<double>(std::llabs(dx())) * d / len) * (x1 < x2 ? -s : s);
    return segmentOf(x1 + hx, y1 + hy, x2 + hx, y2 + hy);
}

// Gives this segment turned by a quarter about c, with its extents swapped and its length kept:
// (0, 0) to (10, 0) at c = (5, 0) becomes (5, −5) to (5, 5).
LineSegment LineSegment::perpendicularAt(const Point& c) const {
    const I64 startX = c.x - (I64{y1} - y2) / 2;
    const I64 startY = c.y + (I64{x1} - x2) / 2;
    return segmentOf(startX, startY, startX + y1 - y2, startY + x2 - x1);
}

LineSegment LineSegment::perpendicularOfLength(const Point& c, int n) const {
    const double len = getLength();
    if (len < kTolerance)
        return {};
    const double ux = static_cast<double>(dx()) / len;
    const double uy = static_cast<double>(dy()) / len;
    // The start is half of n from c and the end a full n from the start. For (0, 0) to (10, 0), c
    // = (5, 0) and n = 4 the result is (5, −2) to (5, 2).
    const I64 startX = c.x - I64{truncateToInt(n * -0.5 * uy)};
    const I64 startY = c.y - I64{truncateToInt(n * 0.5 * ux)};
    return segmentOf(startX, startY, startX - truncateToInt(n * uy), startY + truncateToInt(ux * n));
}

// The circle has its centre at the first end and passes through the second: (10, 10) to (13, 14)
// has radius 5 and the box 5, 5, 15, 15.
Rect LineSegment::getCircleBounds() const {
    const double r = getLength();
    const Rect box{roundToInt(x1 - r), roundToInt(y1 - r), roundToInt(x1 + r), roundToInt(y1 + r)};
    return box.normalized();
}

// Each coordinate is rounded by itself, so unlike in scaleBox the width may not be the rounded
// scaled width.
void LineSegment::scale(double f) {
    x1 = roundToInt(x1 * f);
    y1 = roundToInt(y1 * f);
    x2 = roundToInt(x2 * f);
    y2 = roundToInt(y2 * f);
}

void LineSegment::rotateAboutCenter(double angle) {
    const double hx = static_cast<double>(dx()) * 0.5;
    const double hy = static_cast<double>(dy()) * 0.5;
    // rx and ry are how far the half vector moves when turned by angle, in radians. One end gets
    // them added and the other subtracted, so the centre does not drift. (0, 0) to (10, 0) turned
    // by π/2 has rx = −5 and ry = 5 and becomes (5, −5) to (5, 5).
    const I64 rx = roundToInt(std::cos(angle) * hx - std::sin(angle) * hy - hx);
    const I64 ry = roundToInt(std::sin(angle) * hx + std::cos(angle) * hy - hy);
    *this = segmentOf(x1 - rx, y1 - ry, x2 + rx, y2 + ry);
}

// The returned segment holds the outer ends of the two barbs, not a line to draw between them. A
// point the given length inward from the chosen end is turned about that end by plus and minus the
// angle. For (0, 0) to (10, 0) at the start, with length 4 and 45 degrees, the barbs end at (2, 2)
// and (2, −2).
LineSegment LineSegment::arrowHead(bool atStart, int length, int angleDegrees) const {
    const double len = getLength();
    if (len < kTolerance)
        return *this;
    const double lx = length * static_cast<double>(dx()) / len;
    const double ly = length * static_cast<double>(dy()) / len;
    const Point base = atStart ? firstEnd() : secondEnd();
    const Point tip = atStart ? pointOf(I64{truncateToInt(lx)} + x1, I64{y1} + truncateToInt(ly))
                              : pointOf(x2 - I64{truncateToInt(lx)}, y2 - I64{truncateToInt(ly)});
    const double vx = static_cast<double>(I64{tip.x} - base.x);
    const double vy = static_cast<double>(I64{tip.y} - base.y);
    const auto barb = [&](double b) {
        return Point{truncateToInt(base.x + (vx * std::cos(b) - vy * std::sin(b))),
                     truncateToInt(base.y + (vx * std::sin(b) + vy * std::cos(b)))};
    };
    const double b = angleDegrees * kPi / 180;
    return {barb(b), barb(-b)};
}

// The start lies halfway between this centre and the foot of the other centre on this line, and
// the end is the foot of that start on the other line. For (0, 0) to (10, 0) and (4, 6) to (14, 6)
// the foot is (9, 0) and the result (7, 0) to (7, 6). Both lengths are checked first, so neither
// foot search can fail.
LineSegment LineSegment::perpendicularBetween(const LineSegment& other) const {
    if (lengthSquared() < kTolerance || other.lengthSquared() < kTolerance)
        return {};
    const Point m = getCenter();
    const Point mo = other.getCenter();
    DoublePoint f;
    perpendicularFootD({double(x1), double(y1), double(x2), double(y2)}, {double(mo.x), double(mo.y)}, f);
    const DoublePoint start{(m.x + f.x) / 2, (m.y + f.y) / 2};
    DoublePoint end;
    perpendicularFootD({double(other.x1), double(other.y1), double(other.x2), double(other.y2)}, start, end);
    return {roundToInt(start.x), roundToInt(start.y), roundToInt(end.x), roundToInt(end.y)};
}

Point LineSegment::perpendicularFoot(const Point& p) const {
    int side = 0;
    return perpendicularFootWithSide(p, side);
}

Point LineSegment::perpendicularFootWithSide(const Point& p, int& side) const {
    // Without a length there is no foot: side keeps the caller's value, so a caller sets it
    // beforehand.
    if (lengthSquared() < kTolerance)
        return {};
    const double t = geometry::footParameter(x1, y1, x2, y2, p.x, p.y);
    // side tells where the foot fell: 1 before the first end, 2 past the second, 0 between them.
    // The foot itself is not moved back to an end.
    side = t < 0 ? 1 : (t > 1 ? 2 : 0);
    return {roundToInt(t * static_cast<double>(dx()) + x1), roundToInt(t * static_cast<double>(dy()) + y1)};
}

double LineSegment::distanceTo(const Point& p, double sx, double sy) const {
    // The first end stands for a segment without length and for feet before it (t < 0). The
    // nearest point is found in unscaled, whole coordinates; sx and sy scale just the final
    // distance.
    Point nearest = firstEnd();
    if (lengthSquared() >= kTolerance) {
        const double t = geometry::footParameter(x1, y1, x2, y2, p.x, p.y);
        if (t > 1)
            nearest = secondEnd();
        else if (t >= 0)
            nearest = perpendicularFoot(p);
    }
    return LineSegment(nearest, p).getLength(sx, sy);
}

// Lines and intersections.

bool LineSegment::getLineEquation(double& a, double& b, double& c) const {
    const double squared = lengthSquared();
    if (squared < geometry::kDoubleMin)
        return false;
    const double len = std::sqrt(squared);
    // Dividing all three values by the length gives the unit form that crossLines relies on. (0,
    // 5) to (10, 5) gives a = 0, b = 1 and c = −5, that is y = 5.
    a = static_cast<double>(-dy()) / len;
    b = static_cast<double>(dx()) / len;
    c = (double(y2) * x1 - double(x2) * y1) / len;
    return true;
}

// Crosses the infinite lines, so the point may lie outside both segments; out is written just on
// success.
bool LineSegment::intersectLine(const LineSegment& other, Point& out) const {
    Line mine;
    Line theirs;
    double x = 0;
    double y = 0;
    if (!lineOf(*this, mine) || !lineOf(other, theirs) || !crossLines(mine, theirs, x, y))
        return false;
    out = {roundToInt(x), roundToInt(y)};
    return true;
}

// t is the crossing's parameter along this segment and u along other.
bool LineSegment::crossingParameters(const LineSegment& other, double& t, double& u) const {
    const double fdx = static_cast<double>(dx());
    const double fdy = static_cast<double>(dy());
    const double odx = static_cast<double>(other.dx());
    const double ody = static_cast<double>(other.dy());
    // This determinant is not normalised and grows with both lengths, so long, nearly parallel
    // segments pass here while crossLines refuses them; clipToPolygon depends on that difference.
    // For (0, 0) to (10, 0) and (5, −5) to (5, 5) it is −100, and t and u are both 0.5.
    const double det = odx * fdy - ody * fdx;
    if (std::fabs(det) < kTolerance)
        return false;
    const double wx = static_cast<double>(I64{other.x1} - x1);
    const double wy = static_cast<double>(I64{other.y1} - y1);
    t = (wy * odx - wx * ody) / det;
    u = (wy * fdx - wx * fdy) / det;
    return true;
}

// Touching at an end counts, as 0 and 1 are included; parallel segments give false even when they
// overlap.
bool LineSegment::intersects(const LineSegment& other) const {
    double t = 0;
    double u = 0;
    return crossingParameters(other, t, u) && t >= 0 && t <= 1 && u >= 0 && u <= 1;
}

bool LineSegment::intersectWith(const LineSegment& other, Point& crossing, bool& beyondThis, Point& thisEnd,
                                bool& beyondOther, Point& otherEnd) const {
    double t = 0;
    double u = 0;
    if (!crossingParameters(other, t, u))
        return false;
    // An end is reported just for a segment whose crossing lies beyond it; otherwise that output
    // is a default point. For parallel segments none of the outputs is written.
    beyondThis = t < 0 || t > 1;
    thisEnd = t < 0 ? firstEnd() : (t > 1 ? secondEnd() : Point{});
    beyondOther = u < 0 || u > 1;
    otherEnd = u < 0 ? other.firstEnd() : (u > 1 ? other.secondEnd() : Point{});
    // The offset from the first end is truncated, whereas intersectLine rounds, so the two can
    // differ by one for the same crossing.
    crossing = pointOf(I64{truncateToInt(t * static_cast<double>(dx()))} + x1,
                       I64{truncateToInt(t * static_cast<double>(dy()))} + y1);
    return true;
}

// The ends are tried first because the distance to the whole segment is small there too. The
// comparisons are strict, so a zero tolerance hits nothing.
int LineSegment::hitTest(const Point& p, double tolerance) const {
    if (tolerance > getDistanceD(p.x, p.y, x1, y1))
        return 2;
    if (tolerance > getDistanceD(p.x, p.y, x2, y2))
        return 3;
    if (tolerance > distanceTo(p))
        return 1;
    return 0;
}

// The end of the chord on the side x = sideX, or on the top or bottom side when the line
// leaves the box there.
bool LineSegment::chordEnd(const Rect& box, std::int32_t sideX, Point& out) const {
    Line line;
    Line side;
    double x = 0;
    double y = 0;
    if (!lineOf(*this, line) || !lineOf(LineSegment(sideX, box.top, sideX, box.bottom), side) ||
        !crossLines(line, side, x, y))
        return false;
    const std::int32_t yOnSide = truncateToInt(y);
    if (yOnSide >= box.top && yOnSide <= box.bottom) {
        out = {sideX, yOnSide};
        return true;
    }
    // The line meets this side above or below the box, so it crosses the top or bottom edge first.
    // In a box from 0 to 10 the line through (4, 0) and (6, 10) has y = −20 at the left side, so
    // its end becomes (4, 0).
    const std::int32_t edgeY = yOnSide < box.top ? box.top : box.bottom;
    if (!lineOf(LineSegment(box.left, edgeY, box.right, edgeY), side) || !crossLines(line, side, x, y))
        return false;
    out = {truncateToInt(x), edgeY};
    return true;
}

bool LineSegment::extendToRect(const Rect& box) {
    if (lengthSquared() < geometry::kDoubleMin)
        return false;
    // An upright line is parallel to the left and right sides that chordEnd crosses it with, so it
    // is handled apart.
    if (x1 == x2) {
        *this = {x1, box.top, x1, box.bottom};
        return true;
    }
    Point start;
    Point end;
    // Both ends are found before the segment is replaced, so a failure leaves it unchanged. The
    // result runs from left to right whatever the direction was before.
    if (!chordEnd(box, box.left, start) || !chordEnd(box, box.right, end))
        return false;
    *this = {start, end};
    return true;
}

bool LineSegment::chordInRect(const Rect& box) {
    Line line;
    if (!lineOf(*this, line))
        return false;
    const auto [a, b, c] = line;
    const Rect r = box.normalized();
    // Level and upright lines are settled first because the general case divides by both a and b.
    if (std::fabs(a) < geometry::kDoubleMin) {
        const std::int32_t y = roundToInt(-c / b);
        if (y < r.top || y > r.bottom)
            return false;
        *this = {r.left, y, r.right, y};
        return true;
    }
    if (std::fabs(b) < geometry::kDoubleMin) {
        const std::int32_t x = roundToInt(-c / a);
        if (x < r.left || x > r.right)
            return false;
        *this = {x, r.top, x, r.bottom};
        return true;
    }
    std::vector<Point> crossings;
    // Structured bindings are captured by copy by name: clang 14 (the fuzz build) cannot capture
    // them implicitly.
    const auto onTopOrBottom = [&, a = a, b = b, c = c](std::int32_t y) {
        const std::int32_t x = roundToInt(-(y * b + c) / a);
        if (x >= r.left && x <= r.right)
            crossings.push_back({x, y});
    };
    const auto onLeftOrRight = [&, a = a, b = b, c = c](std::int32_t x) {
        const std::int32_t y = roundToInt(-(x * a + c) / b);
        if (y >= r.top && y <= r.bottom)
            crossings.push_back({x, y});
    };
    // The order of these calls sets the direction of the chord, as the first crossing becomes the
    // first end. For a box from 0 to 10 and the line through (0, 2) and (10, 7), top and bottom
    // are missed and the chord is (0, 2) to (10, 7).
    onTopOrBottom(r.top);
    onLeftOrRight(r.left);
    onLeftOrRight(r.right);
    onTopOrBottom(r.bottom);
    if (crossings.size() != 2)
        return false;
    *this = {crossings[0], crossings[1]};
    return true;
}

bool LineSegment::clipToRect(const Rect& box) {
    if (box.contains(firstEnd()) && box.contains(secondEnd()))
        return true;
    enum class Side { Left, Top, Right, Bottom };
    const struct {
        Side side;
        LineSegment edge;
    } sides[] = {
        {Side::Left, {box.left, box.top, box.left, box.bottom}},
        {Side::Top, {box.left, box.top, box.right, box.top}},
        {Side::Right, {box.right, box.top, box.right, box.bottom}},
        {Side::Bottom, {box.left, box.bottom, box.right, box.bottom}},
    };
    bool crossed = false;
    // Each side is tested against the segment as already shortened by the sides before it. In a
    // box from 0 to 10, (−5, 5) to (15, 5) gets its first end moved to (0, 5) at the left side and
    // its second to (10, 5) at the right.
    for (const auto& [side, edge] : sides) {
        Point crossing;
        Point thisEnd;
        Point edgeEnd;
        bool beyondThis = false;
        bool beyondEdge = false;
        if (!intersectWith(edge, crossing, beyondThis, thisEnd, beyondEdge, edgeEnd) || beyondThis ||
            beyondEdge)
            continue;
        crossed = true;
        bool moveFirst = false;
        // The end to move is the one lying further out past this side; at the left side that is
        // the end with the smaller x.
        switch (side) {
        case Side::Left:
            moveFirst = x1 < x2;
            break;
        case Side::Top:
            moveFirst = y1 < y2;
            break;
        case Side::Right:
            moveFirst = x2 < x1;
            break;
        case Side::Bottom:
            moveFirst = y2 < y1;
            break;
        }
        if (moveFirst) {
            x1 = crossing.x;
            y1 = crossing.y;
        } else {
            x2 = crossing.x;
            y2 = crossing.y;
        }
    }
    // Stays false for a segment that meets no side and has an end outside; its ends are then as
    // they were.
    return crossed;
}

namespace {

/// Up to this many crossings the longest pair is found among all pairs.
constexpr std::size_t kPairedCrossings = 64;

} // namespace

bool LineSegment::clipToPolygon(const std::vector<Point>& polygon) {
    std::vector<Point> crossings;
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        // The edge runs from the previous point, and the first point pairs with the last, which
        // closes the outline.
        const Point& from = polygon[(i + polygon.size() - 1) % polygon.size()];
        const Point& to = polygon[i];
        // An outline point equal to one of the ends is taken exactly as it is, without computing a
        // crossing that rounding could shift.
        if (to == firstEnd() || to == secondEnd()) {
            crossings.push_back(to);
            continue;
        }
        const LineSegment edge(from, to);
        // This test must come before intersectLine, which would also accept crossings outside the
        // edge.
        if (!intersects(edge))
            continue;
        Point crossing;
        if (!intersectLine(edge, crossing)) {
            // Long, nearly parallel lines can cross within both segments while their normalised
            // equations count as parallel; take the crossing from this segment's parameter.
            double t = 0;
            double u = 0;
            crossingParameters(edge, t, u);
            crossing = {roundToInt(x1 + t * static_cast<double>(dx())),
                        roundToInt(y1 + t * static_cast<double>(dy()))};
        }
        crossings.push_back(crossing);
    }
    if (crossings.size() < 2)
        return false;
    std::size_t from = 0;
    std::size_t to = 1;
    double longest = -1;
    if (crossings.size() > kPairedCrossings) {
        // Every crossing lies on this line: the two farthest apart are the first and the last
        // along it (an outline of many thousand points would take billions of pairs).
        const double ux = static_cast<double>(dx()), uy = static_cast<double>(dy());
        double low = 0, high = 0;
        for (std::size_t i = 0; i < crossings.size(); ++i) {
            // The projection on this segment's direction is left undivided by its length, since
            // just the order of the values matters.
            const double along = crossings[i].x * ux + crossings[i].y * uy;
            if (i == 0 || along < low)
                low = along, from = i;
            if (i == 0 || along > high)
                high = along, to = i;
        }
        *this = {crossings[from], crossings[to]};
        return true;
    }
    for (std::size_t i = 0; i < crossings.size(); ++i) {
        for (std::size_t j = i + 1; j < crossings.size(); ++j) {
            // The farthest pair is kept, so gaps of a concave outline between the two points stay
            // in the result. The ends come in outline order, which can reverse the segment.
            // Starting longest at −1 lets even two equal crossings be chosen.
            const double squared = LineSegment(crossings[i], crossings[j]).lengthSquared();
            if (squared > longest) {
                longest = squared;
                from = i;
                to = j;
            }
        }
    }
    *this = {crossings[from], crossings[to]};
    return true;
}
