/*
 * Checks dPoint's rotation, scaling and change reports, and the plane that dPain builds from a
 * start point and two axes, on numbers small enough to work out by hand. Results that pick up
 * rounding errors go through expectNear with a tolerance per coordinate; the others are compared
 * with EXPECT_EQ. The tests build their own values and share no state, so their order does not
 * matter.
 */
#include "core/geometry/dPoint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/geometry/dPain.h"

namespace {

void expectNear(const dPoint& actual, const dPoint& expected, double tolerance) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

TEST(dPointTest, RotateTurnsByMinusTheAngleAboutTheAxis) {
    struct Case {
        dPoint point;
        double angle;
        dPoint axis;
        dPoint expected;
        double tolerance;
    };
    // The first two rows differ only in the length of the axis, so only its direction may count.
    // The last row turns by minus 270 degrees, which equals plus 90, and so takes y to z about the
    // x axis.
    const Case cases[] = {
        // The short pi leaves an error of about 3e-10.
        {{1, 0, 0}, 90, {0, 0, 1}, {0, -1, 0}, 1e-9},
        {{1, 0, 0}, 90, {0, 0, 5}, {0, -1, 0}, 1e-9},
        {{1, 0, 0}, -90, {0, 0, 1}, {0, 1, 0}, 1e-9},
        {{1, 2, 3}, 30, {1, 1, 0}, {0.006327, 2.993673, 2.244523}, 1e-6},
        {{0, 1, 0}, 270, {1, 0, 0}, {0, 0, 1}, 1e-9},
    };
    for (const auto& c : cases) {
        dPoint p = c.point;
        p.rotate(c.angle, c.axis);
        expectNear(p, c.expected, c.tolerance);
    }
}

TEST(dPointTest, RotateAboutAnAxisWithoutDirectionKeepsThePoint) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (const dPoint& axis : {dPoint(0, 0, 0), dPoint(nan, 0, 0), dPoint(inf, 0, 0)}) {
        dPoint p(1, 2, 3);
        p.rotate(45, axis);
        EXPECT_EQ(p, dPoint(1, 2, 3));
    }
}

TEST(dPointTest, NormalizeScalesToUnitLengthAndKeepsZero) {
    dPoint p(3, 0, 4);
    EXPECT_EQ(p.normalize(), dPoint(0.6, 0, 0.8));
    dPoint zero;
    EXPECT_EQ(zero.normalize(), dPoint(0, 0, 0));
}

TEST(dPointTest, DifferenceAndDistance) {
    const dPoint a(1, 2, 3);
    const dPoint b(4, 6, 3);
    EXPECT_EQ(a - b, dPoint(-3, -4, 0));
    EXPECT_EQ(a.distanceTo(b), 5);
}

TEST(dPointTest, SetReportsWhetherAnyCoordinateChanged) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    dPoint p(1, 2, 3);
    EXPECT_FALSE(p.set(1, 2, 3));
    EXPECT_TRUE(p.set(1, 2, 4));
    EXPECT_EQ(p.z, 4);
    EXPECT_FALSE(p.setX(1));
    EXPECT_TRUE(p.setY(7));
    EXPECT_EQ(p.y, 7);
    EXPECT_TRUE(p.setZ(nan));
    EXPECT_TRUE(p.setZ(nan)); // a NaN never equals what was stored
}

TEST(dPainTest, SetDerivesTheNormalAndReportsChanges) {
    dPain plane;
    EXPECT_TRUE(plane.set({1, 2, 3}, {1, 0, 0}, {0, 1, 0}));
    expectNear(plane.normal, {0, 0, 1}, 1e-9);
    EXPECT_FALSE(plane.set({1, 2, 3}, {1, 0, 0}, {0, 1, 0}));
    EXPECT_TRUE(plane.set({1, 2, 3}, {0, 1, 0}, {0, 0, 2}));
    // The normal is not scaled to unit length: (0, 1, 0) cross (0, 0, 2) is (2, 0, 0). The point
    // below is (1, 2, 3) + 2 * (0, 1, 0) + 3 * (0, 0, 2) = (1, 4, 9).
    expectNear(plane.normal, {2, 0, 0}, 1e-8);
    EXPECT_EQ(plane.pointAt(2, 3), dPoint(1, 4, 9));
}

TEST(dPainTest, FirstAxisWithoutLengthGivesNoNormal) {
    dPain plane;
    EXPECT_TRUE(plane.set({1, 2, 3}, {0, 0, 0}, {0, 1, 0}));
    EXPECT_EQ(plane.normal, dPoint(0, 0, 0));
    EXPECT_EQ(plane.axis2, dPoint(0, 1, 0));
}

} // namespace
