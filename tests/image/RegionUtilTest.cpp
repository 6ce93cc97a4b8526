/*
 * Checks how RegionUtil turns rectangles, ellipses and polygons, optionally rotated about a pivot,
 * into covered points. A make call that succeeds sets the figure, and the queries for bounds,
 * rows, single points and rotation then answer for the figure made last. Expected values are
 * worked out by hand or, for the turned ellipse, from its equation. One helper supplies a polygon
 * that crosses itself; the other flattens the spans of a row into columns, so that row and point
 * membership can be compared.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "image/RegionUtil.h"

using platform::gfx::Point;
using platform::gfx::Rect;

namespace {

std::vector<RegionUtil::Vertex> starTips(double cx, double cy, double radius) {
    // Tips in the order that draws the star with one closed line: every second tip.
    std::vector<RegionUtil::Vertex> tips;
    for (int i = 0; i < 5; ++i) {
        // The first tip is at -90 degrees, straight up when y grows downwards; 144 is two steps of
        // 72, so the next tips lie at 54, 198, 342 and 486 degrees.
        const double angle = (-90.0 + 144.0 * i) * 3.14159265358979323846 / 180.0;
        tips.push_back({cx + radius * std::cos(angle), cy + radius * std::sin(angle)});
    }
    return tips;
}

std::vector<int> rowOf(const RegionUtil& region, int y) {
    std::vector<RegionUtil::Span> spans;
    region.rowSpans(y, spans);
    std::vector<int> columns;
    // Spans are half-open: left 2 and right 6 give columns 2, 3, 4 and 5.
    for (const auto& span : spans)
        for (int x = span.left; x < span.right; ++x)
            columns.push_back(x);
    return columns;
}

} // namespace

TEST(RegionUtil, BoundsAreFloorAndCeilingOfTheCoveredArea) {
    const struct {
        const char* name;
        std::function<bool(RegionUtil&)> build;
        Rect bounds;
    } cases[] = {
        {"fractional rectangle",
         [](RegionUtil& r) { return r.makeRectangle(2.5, 3.0, 7.25, 9.0, 0, {}); },
         {2, 3, 8, 9}},
        {"ellipse 10 x 4",
         [](RegionUtil& r) { return r.makeEllipse(10, 20, 10, 4, 0, {}); },
         {10, 20, 20, 24}},
        {"ellipse turned 90 about its centre",
         [](RegionUtil& r) {
             // The pivot is the centre, so the half extents 5 and 2 swap: 15 ± 2 across and 22 ± 5
             // down.
             return r.makeEllipse(10, 20, 10, 4, 90, {15, 22});
         },
         {13, 17, 17, 27}},
        {"square turned 45 about its centre",
         [](RegionUtil& r) {
             // Half the diagonal is about 7.07, so each axis runs from -2.07 to 12.07, which floor
             // and ceiling widen to -3 and 13.
             return r.makeRectangle(0, 0, 10, 10, 45, {5, 5});
         },
         {-3, -3, 13, 13}},
        {"rectangle turned -90 about the origin",
         [](RegionUtil& r) {
             // Turning by -90 takes (x, y) to (y, -x): x becomes 2 to 8 and y becomes -4 to -1. A
             // change of the rotation's sign would show here.
             return r.makeRectangleFromRect({1, 2, 4, 8}, -90, {0, 0});
         },
         {2, -4, 8, -1}},
        {"degenerate polygon",
         [](RegionUtil& r) {
             // Three points on one line are accepted but cover nothing, unlike two points, which
             // are refused.
             return r.makePolygon({{0, 0}, {5, 5}, {10, 10}}, 0, {});
         },
         {0, 0, 0, 0}},
        {"zero-width ellipse", [](RegionUtil& r) { return r.makeEllipse(3, 3, 0, 8, 0, {}); }, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        RegionUtil region;
        ASSERT_TRUE(c.build(region)) << c.name;
        EXPECT_EQ(region.getBounds(), c.bounds) << c.name;
    }
}

TEST(RegionUtil, ClippedBoundsAndMissingShapes) {
    RegionUtil region;
    EXPECT_EQ(region.getBounds(), Rect{});
    EXPECT_FALSE(region.contains(0, 0));
    EXPECT_FALSE(region.makePolygon({{0, 0}, {4, 0}}, 0, {})) << "two vertices make no polygon";
    EXPECT_FALSE(region.makeEllipse(NAN, 0, 4, 4, 0, {}));
    EXPECT_EQ(region.getBounds(), Rect{}) << "a refused first figure leaves no region";
    ASSERT_TRUE(region.makeRectangle(-5, -5, 20, 120, 0, {}));
    // Each side is limited separately: left and top rise from -5 to 0, right stays at 20, and
    // bottom drops from 120 to 99.
    EXPECT_EQ(region.getClippedBounds(0, 0, 99, 99), (Rect{0, 0, 20, 99}));
    EXPECT_FALSE(region.makeRectangle(0, 0, INFINITY, 4, 0, {}));
    EXPECT_EQ(region.getBounds(), (Rect{-5, -5, 20, 120})) << "a refused figure keeps the previous one";
}

TEST(RegionUtil, OnlyAnAngleOfExactlyZeroLeavesTheShapeUnturned) {
    RegionUtil region;
    ASSERT_TRUE(region.makeEllipse(0, 0, 8, 4, 0.0, {4, 2}));
    EXPECT_FALSE(region.isRotated());
    // A tolerance around zero would treat this tiny angle as unturned and fail the check.
    ASSERT_TRUE(region.makeEllipse(0, 0, 8, 4, 1e-300, {4, 2}));
    EXPECT_TRUE(region.isRotated());
    ASSERT_TRUE(region.makeEllipse(0, 0, 8, 4, -0.0001, {4, 2}));
    EXPECT_TRUE(region.isRotated());
}

TEST(RegionUtil, RectangleHoldsLeftAndTopEdgesNotRightAndBottom) {
    RegionUtil region;
    ASSERT_TRUE(region.makeRectangleFromRect({2, 3, 6, 5}, 0, {}));
    EXPECT_EQ(rowOf(region, 2), std::vector<int>{});
    EXPECT_EQ(rowOf(region, 3), (std::vector<int>{2, 3, 4, 5}));
    EXPECT_EQ(rowOf(region, 4), (std::vector<int>{2, 3, 4, 5}));
    EXPECT_EQ(rowOf(region, 5), std::vector<int>{});
    EXPECT_TRUE(region.contains(2, 3));
    EXPECT_FALSE(region.contains(6, 3));
    EXPECT_FALSE(region.contains(2, 5));
    EXPECT_TRUE(region.contains(5.999, 4.999));
}

TEST(RegionUtil, StarDrawnThroughItsTipsLeavesItsCentreOut) {
    RegionUtil region;
    ASSERT_TRUE(region.makePolygon(starTips(50, 50, 40), 0, {}));
    EXPECT_FALSE(region.contains(50, 50)) << "the pentagon is crossed twice: even-odd leaves it out";
    EXPECT_TRUE(region.contains(50, 15)) << "inside the upper point";
    EXPECT_FALSE(region.contains(5, 5));
}

TEST(RegionUtil, TurnedEllipseCountsOnlyPointsInsideTheCurve) {
    // An ellipse 40 x 10 turned 30 degrees: a point lies inside when its coordinates in the
    // ellipse's own axes satisfy the equation.
    RegionUtil region;
    ASSERT_TRUE(region.makeEllipse(30, 45, 40, 10, 30, {50, 50}));
    const double c = std::cos(30 * 3.14159265358979323846 / 180),
                 s = std::sin(30 * 3.14159265358979323846 / 180);
    const Rect bounds = region.getBounds();
    int inside = 0;
    for (int y = bounds.top; y < bounds.bottom; ++y) {
        const std::vector<int> row = rowOf(region, y);
        for (int x = bounds.left; x < bounds.right; ++x) {
            const double dx = x - 50.0, dy = y - 50.0;
            // Turns the offset back by 30 degrees into the ellipse's axes, whose half lengths are
            // 20 and 5.
            const double u = c * dx + s * dy, v = -s * dx + c * dy;
            const double level = (u / 20) * (u / 20) + (v / 5) * (v / 5);
            const bool member = std::find(row.begin(), row.end(), x) != row.end();
            EXPECT_EQ(member, region.contains(x, y)) << x << "," << y;
            // Points practically on the curve are left out, because rounding may put them on
            // either side.
            if (std::fabs(level - 1) > 1e-9) {
                EXPECT_EQ(member, level < 1) << x << "," << y;
            }
            inside += member;
        }
    }
    // The area, about 314, approximates the number of integer points inside; the tolerance of 20
    // allows for the jagged edge.
    EXPECT_NEAR(inside, 3.14159265358979323846 * 20 * 5, 20);
    EXPECT_FALSE(region.contains(bounds.left, bounds.top)) << "the corner of the bounds is outside";
}
