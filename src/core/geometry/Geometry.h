#pragma once

#include <vector>

#include "core/geometry/LineSegment.h"
#include "platform/gfx/Point.h"
#include "platform/gfx/Rect.h"

/// A point in real image coordinates.
struct DoublePoint {
    double x = 0;
    double y = 0;

    friend bool operator==(const DoublePoint&, const DoublePoint&) = default;
};

/// A segment in real image coordinates, from (x1, y1) to (x2, y2).
struct DoubleSegment {
    double x1 = 0;
    double y1 = 0;
    double x2 = 0;
    double y2 = 0;

    friend bool operator==(const DoubleSegment&, const DoubleSegment&) = default;
};

// Free helpers on numbers, points, point lists and segments. "Round" is half away from zero.

/// 0 when tolerance > |a − b|; otherwise 1 when a > b and −1 when not.
int compareDouble(double a, double b, double tolerance);
/// True when tolerance > |v|.
bool isNearlyZero(double v, double tolerance);

/// x and y each become round(value × f).
void scalePoint(platform::gfx::Point& p, double f);
/// x and y each become round(value × (1/f)); a zero factor leaves the point as it is.
void unscalePoint(platform::gfx::Point& p, double f);
/// Every x becomes round(x × sx), every y round(y × sy).
void scalePoints(std::vector<platform::gfx::Point>& points, double sx, double sy);
void scalePointsUniform(std::vector<platform::gfx::Point>& points, double f);
/// Scales the corner and the extent of a box separately, so that its width and height are
/// rounded once: x1 = round(x1 × f), x2 = x1 + round((x2 − x1) × f), likewise for y.
void scaleBox(LineSegment& box, double f);

/// The distance, rounded to a whole number (plus 0.5, truncated).
int getDistance(const platform::gfx::Point& a, const platform::gfx::Point& b);
double getDistanceD(double x1, double y1, double x2, double y2);
/// True when n >= the distance between the two points.
bool isNear(double x1, double y1, double x2, double y2, int n);
/// The foot of the perpendicular from p on the segment's infinite line, unrounded; false
/// (foot unchanged) when the segment has no length.
bool perpendicularFootD(const DoubleSegment& segment, const DoublePoint& p, DoublePoint& foot);
/// The box's four corners, not repeating the first: (x1,y1), (x2,y1), (x2,y2), (x1,y2); with
/// turn (x1,y1), (x1,y2), (x2,y2), (x2,y1).
std::vector<platform::gfx::Point> rectCorners(const platform::gfx::Rect& box, bool turn);

/// hitTestSegmentXY on the coordinates as doubles; part is not used.
int hitTestSegment(const platform::gfx::Point& first, const platform::gfx::Point& second,
                   const platform::gfx::Point& p, int tolerance, int part = -1);
/// Which part of the segment p is on: 1 the first end, 2 the second end, 4 the midpoint (each
/// within the whole tolerance), else 3 the band of half-width tolerance about the segment,
/// limited to the segment's box, else 0. (LineSegment::hitTest numbers the ends otherwise.)
/// part is not used. A zero tolerance tests the ends and the midpoint only.
int hitTestSegmentXY(double x1, double y1, double x2, double y2, double px, double py, double tolerance,
                     int part = -1);

/// p turned about centre by whole degrees (counter-clockwise with y up), each coordinate rounded.
platform::gfx::Point rotatePoint(const platform::gfx::Point& p, const platform::gfx::Point& centre,
                                 int degrees);
/// Turns both ends of every segment in place as rotatePoint; null entries are skipped.
void rotateSegments(const std::vector<LineSegment*>& segments, const platform::gfx::Point& centre,
                    int degrees);
/// p turned about centre by degrees (brought into (−180, 180] first), unrounded.
DoublePoint rotateDoublePoint(const DoublePoint& p, const DoublePoint& centre, double degrees);
DoubleSegment rotateDoubleSegment(const DoubleSegment& segment, const DoublePoint& centre, double degrees);
