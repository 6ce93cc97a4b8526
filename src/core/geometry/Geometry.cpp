/*
 * Moves, scales, measures, hit-tests and turns points and segments that are held as ints or as
 * doubles. Scaled and turned integer coordinates go through roundToInt, so they round half away
 * from zero and stop at the 32-bit limits instead of overflowing. The integer hit test hands its
 * coordinates to the double form, which tries the ends and the midpoint before the band between
 * them. Turning integer points rounds after each call, so repeated turns add up rounding that the
 * double forms avoid.
 */
#include "core/geometry/Geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/geometry/GeometryMath.h"

using geometry::roundToInt;
using platform::gfx::Point;
using platform::gfx::Rect;

namespace {

// Brings degrees into (−180, 180] the way the stored angles were, by steps of 360; a value
// too large for that to end is reduced first.
double normalizeDegrees(double degrees) {
    // The negated comparison is also true for NaN, for which both loops below end at once. Without
    // the reduction a value such as 1e300 would not change when 360 is subtracted, and the loop
    // would never end.
    if (!(std::fabs(degrees) <= 1e6))
        degrees = std::fmod(degrees, 360);
    while (degrees > 180)
        degrees -= 360;
    // The lower bound is excluded and the upper one kept, so −180 becomes 180, and 540 also ends
    // at 180.
    while (degrees <= -180)
        degrees += 360;
    return degrees;
}

bool bandContains(double x1, double y1, double x2, double y2, double px, double py, double t) {
    const double dx = x2 - x1;
    const double dy = y2 - y1;
    const double len = std::sqrt(dx * dx + dy * dy);
    // The band is bounded by the segment's line moved by +o and by −o.
    const double ox = dy * t / len;
    const double oy = -dx * t / len;
    const double yPlus = (y1 + oy) + (px - (x1 + ox)) * dy / dx;
    const double yMinus = (y1 - oy) + (px - (x1 - ox)) * dy / dx;
    const double xPlus = (x1 + ox) + (py - (y1 + oy)) * dx / dy;
    const double xMinus = (x1 - ox) + (py - (y1 - oy)) * dx / dy;
    // Which edge has the smaller value depends on the segment's direction, hence the inner min and
    // max; the outer ones cut the range to the segment's own box.
    const double xlo = std::max(std::min(xPlus, xMinus), std::min(x1, x2));
    const double xhi = std::min(std::max(xPlus, xMinus), std::max(x1, x2));
    const double ylo = std::max(std::min(yPlus, yMinus), std::min(y1, y2));
    const double yhi = std::min(std::max(yPlus, yMinus), std::max(y1, y2));
    return xlo <= px && px <= xhi && ylo <= py && py <= yhi;
}

} // namespace

// The tolerance test is strict, so with a tolerance of 0 equal values give −1, not 0.
int compareDouble(double a, double b, double tolerance) {
    if (tolerance > std::fabs(a - b))
        return 0;
    return a > b ? 1 : -1;
}

bool isNearlyZero(double v, double tolerance) {
    return tolerance > std::fabs(v);
}

void scalePoint(Point& p, double f) {
    p.x = roundToInt(p.x * f);
    p.y = roundToInt(p.y * f);
}

void unscalePoint(Point& p, double f) {
    // Callers divide sums by a count; a count of 0 has no mean, so keep the point.
    if (f == 0)
        return;
    scalePoint(p, 1 / f);
}

void scalePoints(std::vector<Point>& points, double sx, double sy) {
    for (Point& p : points) {
        p.x = roundToInt(p.x * sx);
        p.y = roundToInt(p.y * sy);
    }
}

void scalePointsUniform(std::vector<Point>& points, double f) {
    scalePoints(points, f, f);
}

void scaleBox(LineSegment& box, double f) {
    // The extent must be taken before the corner is overwritten. With x1 = 1, x2 = 4 and f = 0.5
    // the width is round(1.5) = 2 and the box runs from 1 to 3; rounding both corners alone would
    // give 1 to 2.
    const std::int64_t w = roundToInt((double(box.x2) - box.x1) * f);
    const std::int64_t h = roundToInt((double(box.y2) - box.y1) * f);
    box.x1 = roundToInt(box.x1 * f);
    box.y1 = roundToInt(box.y1 * f);
    box.x2 = geometry::clampToInt(box.x1 + w);
    box.y2 = geometry::clampToInt(box.y1 + h);
}

int getDistance(const Point& a, const Point& b) {
    return geometry::truncateToInt(getDistanceD(a.x, a.y, b.x, b.y) + 0.5);
}

double getDistanceD(double x1, double y1, double x2, double y2) {
    const double dx = x2 - x1;
    const double dy = y2 - y1;
    return std::sqrt(dx * dx + dy * dy);
}

bool isNear(double x1, double y1, double x2, double y2, int n) {
    return n >= getDistanceD(x1, y1, x2, y2);
}

bool perpendicularFootD(const DoubleSegment& s, const DoublePoint& p, DoublePoint& foot) {
    const double dx = s.x2 - s.x1;
    const double dy = s.y2 - s.y1;
    // Guards the division in footParameter, whose divisor is this same sum; written negated so
    // that NaN coordinates are refused too.
    if (!(dx * dx + dy * dy >= geometry::kDoubleMin))
        return false;
    const double t = geometry::footParameter(s.x1, s.y1, s.x2, s.y2, p.x, p.y);
    // t is not held to 0..1, so the foot may lie beyond either end. For (0, 0) to (10, 0) and p =
    // (3, 4), t is 0.3 and the foot (3, 0).
    foot = {t * dx + s.x1, t * dy + s.y1};
    return true;
}

std::vector<Point> rectCorners(const Rect& box, bool turn) {
    if (turn)
        return {{box.left, box.top}, {box.left, box.bottom}, {box.right, box.bottom}, {box.right, box.top}};
    return {{box.left, box.top}, {box.right, box.top}, {box.right, box.bottom}, {box.left, box.bottom}};
}

int hitTestSegment(const Point& first, const Point& second, const Point& p, int tolerance, int part) {
    return hitTestSegmentXY(first.x, first.y, second.x, second.y, p.x, p.y, tolerance, part);
}

int hitTestSegmentXY(double x1, double y1, double x2, double y2, double px, double py, double tolerance,
                     int /*part*/) {
    // The ends and the midpoint use the truncated tolerance and the band the full one: at 2.9, a
    // point 2.5 away from an end is not on that end but can still be in the band.
    const int n = geometry::truncateToInt(tolerance);
    if (getDistanceD(px, py, x1, y1) <= n)
        return 1;
    if (getDistanceD(px, py, x2, y2) <= n)
        return 2;
    if (getDistanceD(px, py, (x1 + x2) / 2, (y1 + y2) / 2) <= n)
        return 4;
    const double t = tolerance;
    const double dx = x2 - x1;
    const double dy = y2 - y1;
    if (!(std::sqrt(dx * dx + dy * dy) >= geometry::kDoubleEpsilon))
        return 0;
    bool inBand = false;
    // Level and upright segments would divide by zero in bandContains, so they get a plain box
    // that reaches t past the ends. Its long sides are excluded, so a zero tolerance hits nothing
    // here.
    if (std::fabs(dy) < geometry::kDoubleEpsilon)
        inBand = std::min(x1, x2) - t <= px && px <= std::max(x1, x2) + t && y1 - t < py && py < y1 + t;
    else if (std::fabs(dx) < geometry::kDoubleEpsilon)
        inBand = std::min(y1, y2) - t <= py && py <= std::max(y1, y2) + t && x1 - t < px && px < x1 + t;
    else if (t != 0)
        inBand = bandContains(x1, y1, x2, y2, px, py, t);
    return inBand ? 3 : 0;
}

Point rotatePoint(const Point& p, const Point& centre, int degrees) {
    // The remainder keeps the sign, so −450 turns by −90, and whole turns give an angle of exactly
    // 0 that leaves the point where it was.
    const double r = (degrees % 360) * geometry::kDegreesToRadians;
    const double vx = double(p.x) - centre.x;
    const double vy = double(p.y) - centre.y;
    return {roundToInt(vx * std::cos(r) - vy * std::sin(r) + centre.x),
            roundToInt(vy * std::cos(r) + vx * std::sin(r) + centre.y)};
}

void rotateSegments(const std::vector<LineSegment*>& segments, const Point& centre, int degrees) {
    for (LineSegment* s : segments) {
        if (s == nullptr)
            continue;
        *s = {rotatePoint(s->firstEnd(), centre, degrees), rotatePoint(s->secondEnd(), centre, degrees)};
    }
}

DoublePoint rotateDoublePoint(const DoublePoint& p, const DoublePoint& centre, double degrees) {
    const double r = normalizeDegrees(degrees) * geometry::kDegreesToRadians;
    const double vx = p.x - centre.x;
    const double vy = p.y - centre.y;
    return {vx * std::cos(r) - vy * std::sin(r) + centre.x, vy * std::cos(r) + vx * std::sin(r) + centre.y};
}

DoubleSegment rotateDoubleSegment(const DoubleSegment& s, const DoublePoint& centre, double degrees) {
    const DoublePoint first = rotateDoublePoint({s.x1, s.y1}, centre, degrees);
    const DoublePoint second = rotateDoublePoint({s.x2, s.y2}, centre, degrees);
    return {first.x, first.y, second.x, second.y};
}
