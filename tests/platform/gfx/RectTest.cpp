/*
 * Checks that a rectangle is half open: left and top belong to it, right and bottom do not. Equal
 * or reversed edges make it empty, until normalized puts them in order.
 */
#include "platform/gfx/Rect.h"

#include <gtest/gtest.h>

namespace {

using platform::gfx::Point;
using platform::gfx::Rect;

TEST(RectTest, ContainsExcludesTheRightAndBottomEdges) {
    const Rect box{0, 0, 100, 50};
    struct Case {
        Point p;
        bool inside;
    };
    const Case cases[] = {
        {{0, 0}, true}, {{99, 49}, true}, {{100, 10}, false}, {{10, 50}, false}, {{-1, 10}, false}};
    for (const auto& c : cases)
        EXPECT_EQ(box.contains(c.p), c.inside) << c.p.x << "," << c.p.y;
    EXPECT_FALSE((Rect{5, 5, 5, 9}).contains({5, 5}));
    EXPECT_FALSE((Rect{100, 50, 0, 0}).contains({10, 10})); // not ordered: holds nothing
}

TEST(RectTest, EmptyAndNormalized) {
    EXPECT_TRUE((Rect{5, 5, 5, 9}).isEmpty());
    // Right lies left of left, which counts as empty although the height is 9.
    EXPECT_TRUE((Rect{9, 0, 5, 9}).isEmpty());
    EXPECT_FALSE((Rect{0, 0, 1, 1}).isEmpty());
    EXPECT_EQ((Rect{100, 50, 0, 0}).normalized(), (Rect{0, 0, 100, 50}));
}

} // namespace
