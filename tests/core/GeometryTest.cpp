/*
 * Checks the geometry helpers on integer and floating-point values: comparison, scaling,
 * distances, perpendicular feet, hit tests and rotation. Several tests run a table of inputs and
 * expected results, chosen at ties, at the tolerance itself, at the ends of the 32-bit range and
 * at segments without length. Integer coordinates are expected rounded and clamped to their range,
 * while rotated double values are compared within a small error.
 */
#include "core/geometry/Geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/GeometryPrinters.h"

namespace geometry_test {

using platform::gfx::Point;
using platform::gfx::Rect;

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(GeometryTest, CompareDoubleAndNearlyZero) {
    struct Case {
        double a;
        double b;
        double tolerance;
        int result;
    };
    // The result is the sign of a - b, or 0 inside the tolerance. NaN on the left gives -1, not
    // equality.
    const Case cases[] = {
        {1.0, 1.0000001, 1e-6, 0}, {2, 1, 1e-6, 1},
        {1, 2, 1e-6, -1},          {1, 1.5, 0.5, -1}, // a difference equal to the tolerance is not inside
        {kNaN, 1, 1e-6, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(compareDouble(c.a, c.b, c.tolerance), c.result) << c.a << " " << c.b;
    EXPECT_TRUE(isNearlyZero(-0.5e-6, 1e-6));
    EXPECT_FALSE(isNearlyZero(1e-6, 1e-6));
}

TEST(GeometryTest, ScalingRoundsHalfAwayFromZero) {
    Point p{3, -5};
    scalePoint(p, 0.5);
    // 3 * 0.5 = 1.5 becomes 2, and -5 * 0.5 = -2.5 becomes -3.
    EXPECT_EQ(p, (Point{2, -3}));
    p = {7, -7};
    unscalePoint(p, 2);
    EXPECT_EQ(p, (Point{4, -4}));
    // A zero factor leaves the point alone instead of dividing by it.
    unscalePoint(p, 0);
    EXPECT_EQ(p, (Point{4, -4}));
    p = {2000000000, -2000000000};
    scalePoint(p, 2);
    // Four billion does not fit 32 bits, so both coordinates stop at the ends of the range instead
    // of wrapping.
    EXPECT_EQ(p, (Point{kMax, std::numeric_limits<std::int32_t>::min()}));

    std::vector<Point> points{{1, 1}, {-3, 5}};
    scalePoints(points, 2, 0.5);
    // x and y have their own factors: (-3,5) gives -6 and 2.5, which rounds to 3.
    EXPECT_EQ(points, (std::vector<Point>{{2, 1}, {-6, 3}}));
    scalePointsUniform(points, 1.5);
    EXPECT_EQ(points, (std::vector<Point>{{3, 2}, {-9, 5}}));

    // The extent is rounded on its own, so the box keeps its rounded size.
    LineSegment box(1, 1, 4, 4);
    // The corner 0.5 rounds to 1 and the extent 3 * 0.5 = 1.5 to 2, so the far corner is 3.
    // Scaling the far corner directly would give 2.
    scaleBox(box, 0.5);
    EXPECT_EQ(box, LineSegment(1, 1, 3, 3));
}

TEST(GeometryTest, Distances) {
    EXPECT_EQ(getDistance({0, 0}, {1, 1}), 1);
    EXPECT_EQ(getDistance({0, 0}, {3, 4}), 5);
    EXPECT_EQ(getDistance({0, 0}, {2, 3}), 4);
    EXPECT_DOUBLE_EQ(getDistanceD(1, 1, 4, 5), 5);
    // Here the limit itself counts as near, unlike the tolerance of compareDouble.
    EXPECT_TRUE(isNear(0, 0, 3, 4, 5));
    EXPECT_FALSE(isNear(0, 0, 3, 4, 4));
}

TEST(GeometryTest, PerpendicularFootUnrounded) {
    DoublePoint foot{-1, -1};
    EXPECT_TRUE(perpendicularFootD({0, 0, 10, 10}, {10, 0}, foot));
    EXPECT_EQ(foot, (DoublePoint{5, 5}));
    EXPECT_TRUE(perpendicularFootD({0, 0, 3, 0}, {1, 7}, foot));
    EXPECT_EQ(foot, (DoublePoint{1, 0}));
    foot = {-1, -1};
    // A segment without length has no direction to drop a perpendicular on, so the answer is false
    // and foot keeps its old value.
    EXPECT_FALSE(perpendicularFootD({2, 2, 2, 2}, {1, 7}, foot));
    EXPECT_EQ(foot, (DoublePoint{-1, -1}));
}

TEST(GeometryTest, RectCornersInBothTurns) {
    // Both turns start at the top left corner; false goes along the top edge first, true down the
    // left edge.
    EXPECT_EQ(rectCorners(Rect{1, 2, 3, 4}, false), (std::vector<Point>{{1, 2}, {3, 2}, {3, 4}, {1, 4}}));
    EXPECT_EQ(rectCorners(Rect{1, 2, 3, 4}, true), (std::vector<Point>{{1, 2}, {1, 4}, {3, 4}, {3, 2}}));
}

TEST(GeometryTest, HitTestSegmentCodes) {
    struct Case {
        Point first;
        Point second;
        Point p;
        int tolerance;
        int code;
    };
    // The codes are 1 at the first end, 2 at the second, 4 at the midpoint, 3 elsewhere along the
    // line and 0 for a miss. Along the line a distance equal to the tolerance misses, as with
    // (30,5), but at an end it still counts: (103,104) is exactly 5 away from (100,100).
    const Case cases[] = {
        {{0, 0}, {100, 0}, {0, 3}, 5, 1},
        {{0, 0}, {100, 0}, {100, 4}, 5, 2},
        {{0, 0}, {100, 0}, {50, 4}, 5, 4},
        {{0, 0}, {100, 0}, {30, 4}, 5, 3},
        {{0, 0}, {100, 0}, {30, 5}, 5, 0},
        {{0, 0}, {100, 0}, {-8, 0}, 5, 0},
        {{0, 0}, {100, 100}, {30, 33}, 5, 3},
        {{0, 0}, {100, 100}, {30, 38}, 5, 0},
        {{0, 0}, {100, 100}, {103, 104}, 5, 2},
        {{0, 0}, {100, 100}, {106, 106}, 5, 0}, // beyond the end: outside the segment's box
        {{0, 0}, {0, 100}, {4, 30}, 5, 3},
        {{0, 0}, {0, 100}, {5, 30}, 5, 0},
        {{0, 0}, {0, 100}, {0, -6}, 5, 0},
        {{0, 0}, {100, 100}, {30, 30}, 0, 0}, // no band without a tolerance
        {{0, 0}, {100, 100}, {50, 50}, 0, 4},
        {{7, 7}, {7, 7}, {9, 9}, 2, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hitTestSegment(c.first, c.second, c.p, c.tolerance, -1), c.code)
            << testing::PrintToString(c.second) << " " << testing::PrintToString(c.p);
    // A NaN coordinate has to end as a miss.
    EXPECT_EQ(hitTestSegmentXY(0, 0, 100, 100, kNaN, 30, 5), 0);
}

TEST(GeometryTest, RotatePointByWholeDegrees) {
    struct Case {
        Point p;
        Point centre;
        int degrees;
        Point result;
    };
    // Whole turns drop out, so 450 acts as 90. At 30 degrees x is 8.66 and rounds to 9. The last
    // case lands far beyond the 32-bit range and is clamped.
    const Case cases[] = {
        {{10, 0}, {0, 0}, 90, {0, 10}},
        {{10, 0}, {0, 0}, -90, {0, -10}},
        {{10, 0}, {0, 0}, 450, {0, 10}},
        {{10, 0}, {0, 0}, 30, {9, 5}},
        {{10, 0}, {0, 0}, 45, {7, 7}},
        {{3, 3}, {1, 1}, 180, {-1, -1}},
        {{std::numeric_limits<std::int32_t>::min(), 0}, {kMax, 0}, 180, {kMax, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rotatePoint(c.p, c.centre, c.degrees), c.result) << c.degrees;

    LineSegment a(10, 0, 20, 0);
    LineSegment b(0, -5, 0, 5);
    // A null entry in the list is skipped, and the segments around it still turn.
    rotateSegments({&a, nullptr, &b}, {0, 0}, 90);
    EXPECT_EQ(a, LineSegment(0, 10, 0, 20));
    EXPECT_EQ(b, LineSegment(5, 0, -5, 0));
}

TEST(GeometryTest, RotateDoublePointBringsTheAngleIntoAHalfTurn) {
    struct Case {
        double degrees;
        DoublePoint result;
    };
    // 270 is the same direction as -90, and 540 the same as 180.
    const Case cases[] = {
        {270, {0, -10}}, {540, {-10, 0}}, {-180, {-10, 0}}, {90.5, {-0.0872654, 9.9996192}}};
    for (const auto& c : cases) {
        const DoublePoint p = rotateDoublePoint({10, 0}, {0, 0}, c.degrees);
        EXPECT_NEAR(p.x, c.result.x, 1e-6) << c.degrees;
        EXPECT_NEAR(p.y, c.result.y, 1e-6) << c.degrees;
    }
    // Angles too large to step down still end, with a point on the circle.
    const DoublePoint far = rotateDoublePoint({10, 0}, {0, 0}, 1e300);
    EXPECT_NEAR(std::hypot(far.x, far.y), 10, 1e-9);
    EXPECT_TRUE(std::isnan(rotateDoublePoint({10, 0}, {0, 0}, std::numeric_limits<double>::infinity()).x));

    const DoubleSegment s = rotateDoubleSegment({1, 1, 3, 1}, {1, 1}, 90);
    EXPECT_NEAR(s.x1, 1, 1e-12);
    EXPECT_NEAR(s.y1, 1, 1e-12);
    EXPECT_NEAR(s.x2, 1, 1e-12);
    EXPECT_NEAR(s.y2, 3, 1e-12);
}

} // namespace geometry_test
