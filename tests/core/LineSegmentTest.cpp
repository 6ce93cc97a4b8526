/*
 * Pins down the integer geometry of LineSegment: construction, measures, angles, derived segments,
 * crossings and clipping. The cases are mostly tables of input and exact expected output, because
 * results are whole pixels and the methods differ in whether they round or cut off. Three rules
 * come back throughout: coordinates stop at the 32-bit limits instead of wrapping, a segment whose
 * ends coincide has no direction and gets a special result, and the checked operations that fail
 * leave their outputs or the segment unchanged.
 */
#include "core/geometry/LineSegment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/GeometryPrinters.h"

namespace line_segment_test {

using Point = LineSegment::Point;
using Rect = LineSegment::Rect;

constexpr double kPi = 3.141592653589793;
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

TEST(LineSegmentTest, BoxAroundCentrePutsTheOddPixelRightAndBelow) {
    // Half the size is cut to a whole number for the left and top sides: 10 - 5/2 = 8, and 8 + 5 =
    // 13 on the right. In the last line the right side would pass kMax and stops there.
    EXPECT_EQ(LineSegment(Point{10, 10}, 5, 4), LineSegment(8, 8, 13, 12));
    EXPECT_EQ(LineSegment(Point{10, 10}, 4, 5), LineSegment(8, 8, 12, 13));
    EXPECT_EQ(LineSegment(Point{kMax, 0}, 4, 0), LineSegment(kMax - 2, 0, kMax, 0));
}

TEST(LineSegmentTest, CenterAndPointAtUseIntegerDivisionFromTheSecondEnd) {
    struct Case {
        LineSegment s;
        Point center;
    };
    // The centre is the second end plus half the way back, cut toward zero: for 0 to 5 it is 5 +
    // (0 - 5)/2 = 5 - 2 = 3, and for 5 to 0 it is 0 + 5/2 = 2. Swapping the ends can therefore
    // move the centre by a pixel. The last case needs a difference wider than 32 bits.
    const Case cases[] = {
        {{0, 0, 5, 5}, {3, 3}},
        {{5, 5, 0, 0}, {2, 2}},
        {{-5, -5, 0, 0}, {-2, -2}},
        {{0, 0, -5, -5}, {-3, -3}},
        {{kMin, kMin, kMax, kMax}, {0, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.s.getCenter(), c.center) << testing::PrintToString(c.s);

    const LineSegment s(0, 0, 10, 0);
    // The fraction also counts from the second end: 10 + (0 - 10) * 1/3 is 10 - 3 = 7, and 3/3
    // arrives at the first end.
    EXPECT_EQ(s.pointAt(1, 3), (Point{7, 0}));
    EXPECT_EQ(s.pointAt(3, 3), (Point{0, 0}));
    EXPECT_EQ(s.pointAt(5, 0), (Point{10, 0})); // no fraction without a denominator
}

TEST(LineSegmentTest, WidthsAndHeightsSaturateAtTheIntegerLimits) {
    const LineSegment s(1, 2, 4, 8);
    EXPECT_EQ(s.getSignedWidth(), -3);
    EXPECT_EQ(s.getWidth(), 3);
    EXPECT_EQ(s.getSignedHeight(), -6);
    EXPECT_EQ(s.getHeight(), 6);
    const LineSegment wide(kMin, kMax, kMax, kMin);
    // The signed width is the first x minus the second, here far below kMin, so it stops at kMin.
    // That value has no positive counterpart in 32 bits, hence kMax for the plain width.
    EXPECT_EQ(wide.getSignedWidth(), kMin);
    EXPECT_EQ(wide.getWidth(), kMax);
    EXPECT_EQ(wide.getSignedHeight(), kMax);
    EXPECT_EQ(wide.getHeight(), kMax);
}

TEST(LineSegmentTest, OffsetSwapAndValidity) {
    LineSegment s(1, 2, 3, 4);
    s.offset(10, -10);
    EXPECT_EQ(s, LineSegment(11, -8, 13, -6));
    s.offsetBy({-11, 8});
    EXPECT_EQ(s, LineSegment(0, 0, 2, 2));
    s.swapEnds();
    EXPECT_EQ(s, LineSegment(2, 2, 0, 0));
    EXPECT_TRUE(s.isValid());
    EXPECT_FALSE(LineSegment(3, 3, 3, 3).isValid());
    // The ends are limited one by one: the first stops at kMax while the second moves the full 5,
    // so the segment changes its length.
    LineSegment edge(kMax - 1, 0, 0, 0);
    edge.offset(5, 0);
    EXPECT_EQ(edge, LineSegment(kMax, 0, 5, 0));
}

TEST(LineSegmentTest, LengthWithAndWithoutPixelSpacing) {
    struct Case {
        LineSegment s;
        double sx;
        double sy;
        double length;
    };
    // Spacing counts when both values are set: 3 * 0.5 = 1.5 and 4 * 2 = 8 give the root of 66.25.
    // With 1e-4 the squared length is 1e-8, which is treated as zero.
    const Case cases[] = {
        {{0, 0, 3, 4}, 0, 0, 5},
        {{0, 0, 3, 4}, 0.5, 0, 5}, // one spacing 0: both ignored
        {{0, 0, 3, 4}, 0, 2, 5},
        {{0, 0, 3, 4}, 0.5, 2, std::sqrt(1.5 * 1.5 + 8.0 * 8.0)},
        {{7, 7, 7, 7}, 0, 0, 0},
        {{0, 0, 1, 0}, 1e-4, 1e-4, 0}, // squared length below 1e-6
        {{kMin, 0, kMax, 0}, 0, 0, 4294967295.0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(c.s.getLength(c.sx, c.sy), c.length) << testing::PrintToString(c.s);
}

TEST(LineSegmentTest, AnglesOfDirections) {
    struct Case {
        LineSegment s;
        double angle;
        double signedAngle;
    };
    // The two methods differ here when x does not change and y does not grow: getAngle gives 3π/2
    // and getAngleSigned -π/2, also for a single point. On the diagonal to (-10, -10) both are
    // negative, so a caller must not take getAngle to be 0 or more.
    const Case cases[] = {
        {{0, 0, 10, 0}, 0, 0},
        {{10, 0, 0, 0}, kPi, kPi},
        {{0, 0, 0, 10}, kPi / 2, kPi / 2},
        {{0, 10, 0, 0}, 3 * kPi / 2, -kPi / 2},
        {{0, 0, 0, 0}, 3 * kPi / 2, -kPi / 2},
        {{0, 0, 10, 10}, kPi / 4, kPi / 4},
        {{0, 0, -10, -10}, -3 * kPi / 4, -3 * kPi / 4},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(c.s.getAngle(), c.angle) << testing::PrintToString(c.s);
        EXPECT_DOUBLE_EQ(c.s.getAngleSigned(), c.signedAngle) << testing::PrintToString(c.s);
    }
}

TEST(LineSegmentTest, AnglesBetweenSegmentsInDegrees) {
    struct Case {
        LineSegment a;
        LineSegment b;
        double plain;
        double acute;
    };
    // The plain angle is the other direction minus this one, brought into 0 to 360: 0 - 90 becomes
    // 270, and -45 becomes 315. The acute form treats the segments as undirected lines, so 315
    // turns into 45 and 180 into 0.
    const Case cases[] = {
        {{0, 0, 10, 0}, {0, 0, 0, 10}, 90, 90},    {{0, 0, 0, 10}, {0, 0, 10, 0}, 270, 90},
        {{0, 0, 10, 0}, {20, 5, 30, -5}, 315, 45}, {{0, 0, 10, 0}, {30, 0, 20, 0}, 180, 0},
        {{0, 0, 10, 0}, {5, 5, 5, 5}, 0, 0},       {{kMin, 0, kMax, 0}, {kMax, 0, kMin, 0}, 180, 0},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(c.a.angleTo(c.b, false), c.plain, 1e-9) << testing::PrintToString(c.b);
        EXPECT_NEAR(c.a.angleTo(c.b, true), c.acute, 1e-9) << testing::PrintToString(c.b);
    }
    const LineSegment a(0, 0, 10, 0);
    const LineSegment b(20, 5, 30, -5);
    EXPECT_NEAR(a.angleBetween(b, false), 45, 1e-9);
    EXPECT_NEAR(a.angleBetween(b, true), 135, 1e-9);
}

TEST(LineSegmentTest, AngleToPointFoldsAbove180) {
    const LineSegment s(0, 0, 10, 0);
    // The angle lies at the second end, between the way back to the first end and the way to the
    // point. For (20, -5) that is 180 - (-26.565) = 206.565, and folding gives 360 - 206.565 =
    // 153.435.
    EXPECT_NEAR(s.angleToPoint({10, -10}, false), 270, 1e-9);
    EXPECT_NEAR(s.angleToPoint({10, -10}, true), 90, 1e-9);
    EXPECT_NEAR(s.angleToPoint({20, -5}, false), 206.565051, 1e-6);
    EXPECT_NEAR(s.angleToPoint({20, -5}, true), 153.434949, 1e-6);
}

TEST(LineSegmentTest, DerivedSegments) {
    struct Case {
        std::string what;
        LineSegment actual;
        LineSegment expected;
    };
    const LineSegment flat(0, 0, 10, 0);
    const LineSegment slant(0, 0, -7, 7);
    // The single point tries the methods without a direction: some return it unchanged, centeredAt
    // moves both ends to the new centre, and the perpendiculars give all zeros.
    const LineSegment point(5, 5, 5, 5);
    // Fractions are not treated alike. resizeFromStart rounds 5/√2 = 3.54 to 4, while
    // offsetParallel cuts the same shift to 3 before adding it, so both ends move equally and the
    // length is kept. The arrow head cuts too: 10 * cos 30° = 8.66 becomes 8, and 10 * sin 30°
    // comes out just under 5 in floating point and becomes 4. perpendicularBetween runs from this
    // centre (50, 0) to its foot on the other line, (48.5, 14.9), rounded to (49, 15).
    const Case cases[] = {
        {"centeredAt", flat.centeredAt({100, 100}, 5), {97, 100, 102, 100}},
        {"centeredAt of a point", point.centeredAt({1, 2}, 5), {1, 2, 1, 2}},
        {"resizeFromStart", slant.resizeFromStart(5), {0, 0, -4, 4}},
        {"resizeFromEnd", slant.resizeFromEnd(5), {-3, 3, -7, 7}},
        {"resizeFromStart of a point", point.resizeFromStart(5), point},
        {"perpendicularAt", flat.perpendicularAt({100, 100}), {100, 95, 100, 105}},
        {"perpendicularOfLength", flat.perpendicularOfLength({100, 100}, 20), {100, 90, 100, 110}},
        {"perpendicularOfLength of a point", point.perpendicularOfLength({100, 100}, 20), {0, 0, 0, 0}},
        {"offsetParallel 3-4-5", LineSegment(0, 0, 3, 4).offsetParallel(5, false), {4, -3, 7, 1}},
        {"offsetParallel other side", LineSegment(0, 0, 3, 4).offsetParallel(5, true), {-4, 3, -1, 7}},
        {"offsetParallel diagonal", LineSegment(0, 0, 10, 10).offsetParallel(5, false), {3, -3, 13, 7}},
        {"offsetParallel flat", flat.offsetParallel(5, false), {0, -5, 10, -5}},
        {"offsetParallel of a point", point.offsetParallel(5, false), point},
        {"arrowHead at start", LineSegment(0, 0, 100, 0).arrowHead(true, 10, 30), {8, 4, 8, -4}},
        {"arrowHead at end", LineSegment(0, 0, 100, 0).arrowHead(false, 10, 30), {91, -4, 91, 4}},
        {"arrowHead of a point", point.arrowHead(true, 10, 30), point},
        {"perpendicularBetween",
         LineSegment(0, 0, 100, 0).perpendicularBetween({0, 10, 100, 20}),
         {50, 0, 49, 15}},
        {"perpendicularBetween a point", flat.perpendicularBetween(point), {0, 0, 0, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.actual, c.expected) << c.what;
}

TEST(LineSegmentTest, InPlaceTransforms) {
    LineSegment s(1, 3, 5, -5);
    // Halves round away from zero: 0.5 becomes 1, 2.5 becomes 3 and -2.5 becomes -3.
    s.scale(0.5);
    EXPECT_EQ(s, LineSegment(1, 2, 3, -3));
    LineSegment huge(1, 2, 3, 4);
    huge.scale(1e300);
    EXPECT_EQ(huge, LineSegment(kMax, kMax, kMax, kMax));
    huge.scale(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(huge, LineSegment(0, 0, 0, 0));

    LineSegment turned(0, 0, 10, 0);
    // The centre is (5, 0); a quarter turn takes the offset (-5, 0) to (0, -5), which puts the
    // first end at (5, -5).
    turned.rotateAboutCenter(kPi / 2);
    EXPECT_EQ(turned, LineSegment(5, -5, 5, 5));

    // The first end is the centre of the circle and the length, here 5, its radius.
    EXPECT_EQ(LineSegment(10, 10, 13, 14).getCircleBounds(), (Rect{5, 5, 15, 15}));
}

TEST(LineSegmentTest, PerpendicularFootAndSide) {
    EXPECT_EQ(LineSegment(0, 0, 100, 50).perpendicularFoot({10, 20}), (Point{16, 8}));
    struct Case {
        Point p;
        Point foot;
        int side;
    };
    // Side 0 means the foot lies on the segment, ends included, 1 before the first end and 2
    // beyond the second. The foot itself is not held to the segment.
    const Case cases[] = {
        {{50, 5}, {50, 0}, 0}, {{-10, 3}, {-10, 0}, 1}, {{110, -3}, {110, 0}, 2}, {{100, 9}, {100, 0}, 0}};
    const LineSegment s(0, 0, 100, 0);
    for (const auto& c : cases) {
        int side = -1;
        EXPECT_EQ(s.perpendicularFootWithSide(c.p, side), c.foot);
        EXPECT_EQ(side, c.side);
    }
    // Without a direction the foot is (0, 0) and side is not written, so a caller cannot rely on
    // it.
    int side = 7;
    EXPECT_EQ(LineSegment(5, 5, 5, 5).perpendicularFootWithSide({1, 1}, side), (Point{0, 0}));
    EXPECT_EQ(side, 7);
}

TEST(LineSegmentTest, DistanceToNearestPointOfTheSegment) {
    struct Case {
        LineSegment s;
        Point p;
        double sx;
        double sy;
        double distance;
    };
    const Case cases[] = {
        {{0, 0, 100, 0}, {50, 7}, 0, 0, 7},
        {{0, 0, 100, 0}, {-3, 4}, 0, 0, 5},
        {{0, 0, 100, 0}, {110, 0}, 0, 0, 10},
        {{0, 0, 100, 0}, {50, 7}, 0.5, 0.5, 3.5},
        {{5, 5, 5, 5}, {1, 1}, 0, 0, std::sqrt(32.0)},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(c.s.distanceTo(c.p, c.sx, c.sy), c.distance) << testing::PrintToString(c.p);
}

TEST(LineSegmentTest, HitTestNumbersTheEndsTwoAndThree) {
    const LineSegment s(0, 0, 100, 0);
    struct Case {
        Point p;
        int code;
    };
    // The ends are tried before the line, so (0, 3) gives 2 and not 1. A distance equal to the
    // tolerance is a miss: (50, 4) hits and (50, 5) does not.
    const Case cases[] = {{{0, 3}, 2},  {{100, 4}, 3}, {{50, 4}, 1},
                          {{50, 5}, 0}, {{-4, 0}, 2},  {{105, 0}, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(s.hitTest(c.p, 5), c.code) << testing::PrintToString(c.p);
}

TEST(LineSegmentTest, LineEquationIsNormalised) {
    double a = 9;
    double b = 9;
    double c = 9;
    ASSERT_TRUE(LineSegment(0, 0, 3, 4).getLineEquation(a, b, c));
    // The factors are -dy and dx divided by the length, -4/5 and 3/5, so that a*x + b*y + c is a
    // distance in pixels.
    EXPECT_DOUBLE_EQ(a, -0.8);
    EXPECT_DOUBLE_EQ(b, 0.6);
    EXPECT_DOUBLE_EQ(c, 0);
    ASSERT_TRUE(LineSegment(0, 10, 10, 10).getLineEquation(a, b, c));
    EXPECT_DOUBLE_EQ(a * 5 + b * 10 + c, 0); // (5, 10) lies on it
    a = b = c = 9;
    EXPECT_FALSE(LineSegment(2, 2, 2, 2).getLineEquation(a, b, c));
    EXPECT_EQ(a + b + c, 27);
}

TEST(LineSegmentTest, CrossingOfInfiniteLines) {
    const LineSegment s(0, 0, 10, 0);
    Point out{-1, -1};
    // The crossing at x = 50.5 is rounded to 51. It lies far beyond both ends of s, which does not
    // matter for infinite lines.
    EXPECT_TRUE(s.intersectLine({50, -10, 51, 10}, out));
    EXPECT_EQ(out, (Point{51, 0}));
    out = {-1, -1};
    EXPECT_FALSE(s.intersectLine({0, 5, 100, 5}, out));
    EXPECT_FALSE(s.intersectLine({3, 3, 3, 3}, out));
    EXPECT_EQ(out, (Point{-1, -1}));
}

TEST(LineSegmentTest, IntersectsIncludesTouchingEnds) {
    struct Case {
        LineSegment a;
        LineSegment b;
        bool crosses;
    };
    const Case cases[] = {
        {{0, 0, 100, 0}, {100, 0, 100, 10}, true},
        {{0, 0, 100, 100}, {0, 100, 100, 0}, true},
        {{0, 0, 100, 0}, {101, -5, 101, 5}, false},
        {{0, 0, 100, 0}, {50, 1, 60, 20}, false},
        {{0, 0, 100, 0}, {0, 5, 100, 5}, false},
        {{0, 0, 100, 0}, {50, 0, 150, 0}, false}, // overlapping but parallel
        {{0, 0, 100, 0}, {50, 0, 50, 0}, false},
    };
    // Both orders are tried because the answer must not depend on which segment asks.
    for (const auto& c : cases) {
        EXPECT_EQ(c.a.intersects(c.b), c.crosses) << testing::PrintToString(c.b);
        EXPECT_EQ(c.b.intersects(c.a), c.crosses) << testing::PrintToString(c.b);
    }
}

TEST(LineSegmentTest, IntersectWithTellsWhichEndTheCrossingLiesBeyond) {
    const LineSegment s(0, 0, 10, 0);
    Point crossing{-1, -1};
    Point thisEnd{-1, -1};
    Point otherEnd{-1, -1};
    // The flags start at the opposite of what is expected, so one that is not written shows. When
    // the crossing is not beyond an end, that end comes back as (0, 0).
    bool beyondThis = false;
    bool beyondOther = true;
    ASSERT_TRUE(s.intersectWith({20, -5, 20, 5}, crossing, beyondThis, thisEnd, beyondOther, otherEnd));
    EXPECT_EQ(crossing, (Point{20, 0}));
    EXPECT_TRUE(beyondThis);
    EXPECT_EQ(thisEnd, (Point{10, 0}));
    EXPECT_FALSE(beyondOther);
    EXPECT_EQ(otherEnd, (Point{0, 0}));

    ASSERT_TRUE(s.intersectWith({-3, 10, -3, 20}, crossing, beyondThis, thisEnd, beyondOther, otherEnd));
    EXPECT_EQ(crossing, (Point{-3, 0}));
    EXPECT_TRUE(beyondThis);
    EXPECT_EQ(thisEnd, (Point{0, 0}));
    EXPECT_TRUE(beyondOther);
    EXPECT_EQ(otherEnd, (Point{-3, 10}));

    // The crossing at x = 5/3 is truncated along this segment, where the line crossing rounds.
    const LineSegment slope(0, -1, 5, 2);
    ASSERT_TRUE(
        LineSegment(0, 0, 8, 0).intersectWith(slope, crossing, beyondThis, thisEnd, beyondOther, otherEnd));
    EXPECT_EQ(crossing, (Point{1, 0}));
    ASSERT_TRUE(LineSegment(0, 0, 8, 0).intersectLine(slope, crossing));
    EXPECT_EQ(crossing, (Point{2, 0}));

    crossing = {-1, -1};
    EXPECT_FALSE(s.intersectWith({0, 5, 10, 5}, crossing, beyondThis, thisEnd, beyondOther, otherEnd));
    EXPECT_EQ(crossing, (Point{-1, -1}));
}

// One call of an operation that changes a segment in place. In the cases with ok false, result
// repeats s, which pins that a failure changes nothing.
struct BoxCase {
    LineSegment s;
    Rect box;
    bool ok;
    LineSegment result; // what the segment holds afterwards
};

void checkBoxOperation(bool (LineSegment::*operation)(const Rect&), const std::vector<BoxCase>& cases) {
    for (const auto& c : cases) {
        LineSegment s = c.s;
        EXPECT_EQ((s.*operation)(c.box), c.ok) << testing::PrintToString(c.s);
        EXPECT_EQ(s, c.result) << testing::PrintToString(c.s);
    }
}

const Rect kBox{0, 0, 100, 50};

// The result does not follow the segment's own direction: (20, 10) to (10, 20) comes out from (0,
// 30) to (30, 0), and an upright line runs from top to bottom. Fractions are cut, so crossings at
// x = 4.76 and 28.57 become 4 and 28.
TEST(LineSegmentTest, ExtendToRectRunsFromTheLeftSideToTheRight) {
    checkBoxOperation(&LineSegment::extendToRect,
                      {
                          {{10, 10, 20, 20}, kBox, true, {0, 0, 49, 50}},
                          {{10, 10, 10, 20}, kBox, true, {10, 0, 10, 50}},
                          {{200, 10, 200, 20}, kBox, true, {200, 0, 200, 50}}, // beside the box: not checked
                          {{0, -10, 100, 200}, kBox, true, {4, 0, 28, 50}},
                          {{0, 100, 100, 0}, kBox, true, {50, 50, 100, 0}},
                          {{20, 10, 10, 20}, kBox, true, {0, 30, 30, 0}},
                          {{0, 60, 100, 60}, kBox, false, {0, 60, 100, 60}},
                          {{5, 5, 5, 5}, kBox, false, {5, 5, 5, 5}},
                          // The sides of a flat box have no direction.
                          {{10, 10, 20, 20}, {0, 30, 100, 30}, false, {10, 10, 20, 20}},
                      });
}

// The infinite line is used, so a segment far beside the box still gives a chord. Crossings are
// rounded here: 48.89 becomes 49 and 54.44 becomes 54. A line through a corner meets two sides
// there, which makes more than two crossings, and is refused although extendToRect accepts it.
TEST(LineSegmentTest, ChordInRectNeedsExactlyTwoCrossings) {
    checkBoxOperation(&LineSegment::chordInRect,
                      {
                          {{50, 10, 60, 100}, kBox, true, {49, 0, 54, 50}},
                          {{10, 10, 20, 21}, kBox, true, {1, 0, 46, 50}},
                          {{200, 10, 300, 10}, kBox, true, {0, 10, 100, 10}},
                          {{10, 200, 10, 300}, kBox, true, {10, 0, 10, 50}},
                          {{10, 200, 10, 300}, {100, 50, 0, 0}, true, {10, 0, 10, 50}}, // ordered first
                          {{0, 60, 100, 60}, kBox, false, {0, 60, 100, 60}},
                          {{10, 10, 20, 20}, kBox, false, {10, 10, 20, 20}}, // through a corner
                          {{0, 0, 100, 50}, kBox, false, {0, 0, 100, 50}},
                          {{3, 3, 3, 3}, kBox, false, {3, 3, 3, 3}},
                      });
}

// Ends inside the box stay, and the direction is kept, as the case from 110 to -10 shows.
// Fractions are cut: crossings at x = 7.14 and 92.86 become 7 and 92. A box without any extent is
// refused even when the segment passes through it.
TEST(LineSegmentTest, ClipToRectMovesTheOutsideEnds) {
    checkBoxOperation(&LineSegment::clipToRect, {
                                                    {{-10, -10, 110, 60}, kBox, true, {7, 0, 92, 50}},
                                                    {{110, 10, -10, 10}, kBox, true, {100, 10, 0, 10}},
                                                    {{10, 60, 10, -10}, kBox, true, {10, 50, 10, 0}},
                                                    {{50, 25, 150, 25}, kBox, true, {50, 25, 100, 25}},
                                                    {{200, 10, 300, 10}, kBox, false, {200, 10, 300, 10}},
                                                    {{10, 10, 20, 20}, kBox, true, {10, 10, 20, 20}},
                                                    {{-10, 0, 10, 0}, {0, 0, 0, 0}, false, {-10, 0, 10, 0}},
                                                });
}

TEST(LineSegmentTest, ClipToPolygonTakesTheLongestChord) {
    const std::vector<Point> square{{0, 0}, {100, 0}, {100, 100}, {0, 100}};
    // At y = 25 the outline is crossed at x = 0, 30, 70 and 100. The expected chord joins the
    // outermost two, so it also spans the notch, which lies outside the polygon.
    const std::vector<Point> notched{{0, 0},  {30, 0},  {30, 50},   {70, 50},
                                     {70, 0}, {100, 0}, {100, 100}, {0, 100}};
    // Long, nearly parallel: the edge from (610,377) to (2584,1597) crosses the segment at
    // (1597,987), where the normalised equations count the lines as parallel.
    const std::vector<Point> sliver{{610, 377}, {2584, 1597}, {1000, 2000}};
    struct Case {
        LineSegment s;
        // A reference, so the polygons are declared ahead of the table and have to outlive it.
        const std::vector<Point>& polygon;
        bool ok;
        LineSegment result;
    };
    const std::vector<Point> none;
    const Case cases[] = {
        {{-10, 50, 110, 50}, square, true, {0, 50, 100, 50}},
        {{110, 50, -10, 50}, square, true, {0, 50, 100, 50}}, // in the order the edges are walked
        {{0, 0, 100, 100}, square, true, {0, 0, 100, 100}},   // ends on vertices
        {{-10, 25, 110, 25}, notched, true, {0, 25, 100, 25}},
        {{0, 0, 3194, 1974}, sliver, true, {610, 377, 1597, 987}},
        {{200, 0, 300, 0}, square, false, {200, 0, 300, 0}},
        {{-10, 50, 110, 50}, none, false, {-10, 50, 110, 50}},
    };
    for (const auto& c : cases) {
        LineSegment s = c.s;
        EXPECT_EQ(s.clipToPolygon(c.polygon), c.ok) << testing::PrintToString(c.s);
        EXPECT_EQ(s, c.result) << testing::PrintToString(c.s);
    }
}

} // namespace line_segment_test
