#pragma once

#include <cstdint>
#include <vector>

#include "platform/gfx/Point.h"
#include "platform/gfx/Rect.h"

/// A segment between two integer points, from the first end (x1, y1) to the second end
/// (x2, y2); used just as often as a box, whose left, top, right and bottom are the same four
/// values. Annotations and measurements draw, hit-test and measure with it in image pixel
/// coordinates, with the y axis pointing down on screen: angles turn counter-clockwise in the
/// mathematical sense, so clockwise on screen.
///
/// Rounding is half away from zero ("round") or towards zero ("truncate") exactly as each
/// operation says, because the results are stored in annotation files and shown as measured
/// values. Sums and products are formed in 64-bit integers or doubles, and every result is
/// saturated to the 32-bit range, so extreme coordinates give defined values.
class LineSegment {
public:
    using Point = platform::gfx::Point;
    using Rect = platform::gfx::Rect;

    LineSegment() = default;
    LineSegment(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2)
        : x1(x1), y1(y1), x2(x2), y2(y2) {}
    LineSegment(const Point& first, const Point& second)
        : LineSegment(first.x, first.y, second.x, second.y) {}
    /// The box of width w and height h centred on centre; an odd extent puts the extra pixel on
    /// the right or at the bottom.
    LineSegment(const Point& centre, int w, int h);
    /// The box as a segment from its top-left to its bottom-right corner.
    explicit LineSegment(const Rect& box) : LineSegment(box.left, box.top, box.right, box.bottom) {}

    friend bool operator==(const LineSegment&, const LineSegment&) = default;

    Point firstEnd() const { return {x1, y1}; }
    Point secondEnd() const { return {x2, y2}; }
    /// The four values as a box (left, top, right, bottom).
    Rect asRect() const { return {x1, y1, x2, y2}; }

    void copyFrom(const LineSegment& other) { *this = other; }
    /// Both ends moved by (dx, dy), held to the 32-bit range; the offset may be any difference
    /// of two coordinates.
    void offset(std::int64_t dx, std::int64_t dy);
    void offsetBy(const Point& delta) { offset(delta.x, delta.y); }
    void swapEnds();
    /// True when the two ends differ.
    bool isValid() const { return x1 != x2 || y1 != y2; }

    int getSignedWidth() const;  ///< x1 − x2
    int getWidth() const;        ///< |x1 − x2|
    int getSignedHeight() const; ///< y1 − y2
    int getHeight() const;       ///< |y1 − y2|
    /// ((x1 − x2)/2 + x2, (y1 − y2)/2 + y2) in integer division: (0,0)-(5,5) gives (3,3) and
    /// (5,5)-(0,0) gives (2,2).
    Point getCenter() const;
    /// The point n/d of the way from the second end towards the first, in integer arithmetic.
    /// A zero denominator gives the second end.
    Point pointAt(int n, int d) const;

    // Measures, angles and transforms.

    /// The length with the pixel spacings sx and sy; when either is 0 the plain length. 0 when
    /// the squared length is below 1e-6.
    double getLength(double sx = 0, double sy = 0) const;
    /// The direction in radians: atan2(dy, dx), with pi/2 or 3·pi/2 for vertical segments
    /// (3·pi/2 also for a zero-length one) and 0 or pi for horizontal ones.
    double getAngle() const;
    /// getAngle with −pi/2 in place of 3·pi/2.
    double getAngleSigned() const;
    /// Without acute: the direction of other minus the direction of this segment (each taken
    /// from the second end to the first), in degrees within [0, 360]. With acute: the angle
    /// between the two lines, in [0, 90]. 0 when either segment has equal ends.
    double angleTo(const LineSegment& other, bool acute) const;
    /// angleTo with the acute flag; with supplement, 180 minus it.
    double angleBetween(const LineSegment& other, bool supplement) const;
    /// This direction minus that of the segment from p to the second end, in degrees within
    /// [0, 360]; with fold, a value above 180 becomes 360 minus it.
    double angleToPoint(const Point& p, bool fold) const;
    /// This direction with length L, centred on c. A zero-length segment gives (c, c).
    LineSegment centeredAt(const Point& c, double length) const;
    /// The same first end and direction with length L. A zero-length segment stays as it is.
    LineSegment resizeFromStart(double length) const;
    /// The same second end and direction with length L. A zero-length segment stays as it is.
    LineSegment resizeFromEnd(double length) const;
    /// Moved sideways by d: by the vector (dy, −dx) scaled to d with each component truncated,
    /// or the opposite way with side set. A zero-length segment stays as it is.
    LineSegment offsetParallel(double d, bool side) const;
    /// The same length turned by 90 degrees and centred on c, with integer halves.
    LineSegment perpendicularAt(const Point& c) const;
    /// A perpendicular of length n centred on c; all zero when this segment has no length.
    LineSegment perpendicularOfLength(const Point& c, int n) const;
    /// The box of the circle about the first end through the second, corners ordered.
    Rect getCircleBounds() const;
    /// Each of the four values becomes round(value × f).
    void scale(double f);
    /// Turns the segment about its midpoint by angle radians, each end's move rounded.
    void rotateAboutCenter(double angle);
    /// The two barb ends of an arrow head of length L and half-angle angleDegrees at the first
    /// end (atStart) or the second: the first barb in (x1, y1), the second in (x2, y2). A
    /// segment shorter than 1e-6 gives a copy of itself.
    LineSegment arrowHead(bool atStart, int length, int angleDegrees) const;
    /// A short segment across the gap to other, a nearly parallel line: from between this
    /// midpoint and its projection of other's midpoint, perpendicular onto other's line. All zero
    /// when either segment has no length.
    LineSegment perpendicularBetween(const LineSegment& other) const;

    // Projections of a point on the infinite line (parameter 0 at the first end, 1 at the second).

    /// The foot of the perpendicular from p, rounded; (0,0) when the segment has no length.
    Point perpendicularFoot(const Point& p) const;
    /// The same foot; side becomes 0 when it lies between the ends, 1 before the first end and
    /// 2 past the second. When the segment has no length side is left as it is.
    Point perpendicularFootWithSide(const Point& p, int& side) const;
    /// The distance from p to the nearest point of the segment (its rounded foot or an end),
    /// measured as getLength(sx, sy).
    double distanceTo(const Point& p, double sx = 0, double sy = 0) const;

    // Lines and intersections.

    /// The normalised line a·x + b·y + c = 0; false (outputs unchanged) without a length.
    bool getLineEquation(double& a, double& b, double& c) const;
    /// The crossing of the two infinite lines, rounded; false without a length or for parallel
    /// lines (out unchanged).
    bool intersectLine(const LineSegment& other, Point& out) const;
    /// True when the two segments cross or touch, ends included; false when parallel.
    bool intersects(const LineSegment& other) const;
    /// The crossing of the two lines with this segment's parameter truncated along it, and for
    /// each segment whether the crossing lies beyond it and which end it lies beyond ((0,0) when
    /// within). False with the outputs untouched when the lines are parallel.
    bool intersectWith(const LineSegment& other, Point& crossing, bool& beyondThis, Point& thisEnd,
                       bool& beyondOther, Point& otherEnd) const;
    /// 2 when p is nearer than tolerance to the first end, else 3 to the second end, else 1 to
    /// the segment, else 0.
    int hitTest(const Point& p, double tolerance) const;
    /// Replaces the segment by the chord of its line from the box's left side to its right side
    /// (an upright segment by the one from the top to the bottom). The box is not checked
    /// against the line: a line beside the box gives points on the lines of its sides. False,
    /// unchanged, without a length or when a side of the box has no extent.
    bool extendToRect(const Rect& box);
    /// Replaces the segment by the two crossings of its line with the box's sides; false,
    /// unchanged, unless there are exactly two (a line through a corner meets two sides there).
    bool chordInRect(const Rect& box);
    /// Moves each end that lies outside the box onto the side the segment crosses. True when
    /// both ends lie inside (left <= x < right, top <= y < bottom) or a side was crossed; false,
    /// unchanged, when none was.
    bool clipToRect(const Rect& box);
    /// Replaces the segment by the longest chord between its crossings with the closed polygon
    /// (the last vertex joined to the first); false, unchanged, with fewer than two crossings.
    bool clipToPolygon(const std::vector<Point>& polygon);

    std::int32_t x1 = 0;
    std::int32_t y1 = 0;
    std::int32_t x2 = 0;
    std::int32_t y2 = 0;

private:
    std::int64_t dx() const { return std::int64_t{x2} - x1; }
    std::int64_t dy() const { return std::int64_t{y2} - y1; }
    double lengthSquared() const;
    bool crossingParameters(const LineSegment& other, double& t, double& u) const;
    bool chordEnd(const Rect& box, std::int32_t sideX, Point& out) const;
};
