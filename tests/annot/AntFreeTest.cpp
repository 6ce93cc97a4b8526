// The free-outline annotations: thinning while tracing, the outer rectangle and its corner
// scaling of a turned outline, the mirror, hits of lines and areas, and the perimeter's
// vertices, a short one from a file keeping its points.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "annot/AntFree.h"
#include "annot/HandleCode.h"
#include "annot/TestAnt.h"
#include "core/settings/IniFileManager.h"
#include "support/RecordingDc.h"

namespace gfx = platform::gfx;

namespace ant_free_test {

/// A square outline traced point by point along its sides, every 5 pixels.
std::vector<gfx::Point> tracedSquare(int left, int top, int side) {
    std::vector<gfx::Point> points;
    // Each loop stops one step short of the far corner because the next side starts on it: a side
    // of 40 gives 8 points a side, 32 in all, none repeated. The last point lies 5 pixels below
    // the first.
    for (int i = 0; i < side; i += 5)
        points.push_back({left + i, top});
    for (int i = 0; i < side; i += 5)
        points.push_back({left + side, top + i});
    for (int i = 0; i < side; i += 5)
        points.push_back({left + side - i, top + side});
    for (int i = 0; i < side; i += 5)
        points.push_back({left, top + side - i});
    return points;
}

} // namespace ant_free_test

TEST(AntFreeTracing, MovesOfTwoPixelsOrLessAddNothingAndAReleaseReplacesTheLast) {
    const auto image = annottest::imageAt(1.0);
    AntFreeLine line;
    line.beginCreate(image.get(), {10, 10}, 0, 0);
    // Seen from the kept point {10,10}, {11,11} is one pixel off in each direction and {12,10} two
    // along x, so both are dropped; {20,10} is ten away and is kept.
    for (const gfx::Point p : {gfx::Point{11, 11}, gfx::Point{12, 10}, gfx::Point{20, 10}})
        line.dragCreate(image.get(), p, 0);
    EXPECT_EQ(line.getPoints(), (std::vector<gfx::Point>{{10, 10}, {20, 10}}));
    // {21,11} lies within two pixels of {20,10}, yet a release is not thinned away: it overwrites
    // the last kept point. The step returns 2 here and 0 for the press and release on one spot
    // below.
    EXPECT_EQ(line.endCreateStep(image.get(), {21, 11}, 0), 2);
    EXPECT_EQ(line.getPoints().back(), (gfx::Point{21, 11}));
    // Under three points: no outer rectangle, nothing hit.
    EXPECT_EQ(line.getOuterRect(), (gfx::Rect{0, 0, 0, 0}));
    EXPECT_EQ(line.hitTest(image.get(), {15, 10}, 0, -1), handle::kNone);
    AntFreeLine lone;
    lone.beginCreate(image.get(), {5, 5}, 0, 0);
    EXPECT_EQ(lone.endCreateStep(image.get(), {5, 5}, 0), 0);
}

TEST(AntFreeEditing, ACornerDragOfATurnedOutlineScalesItAndDraggingBackRestoresIt) {
    const auto image = annottest::imageAt(1.0);
    AntFreeLine line;
    line.setPoints(ant_free_test::tracedSquare(40, 30, 40));
    line.transform(30, 0, 0);
    line.updateBounds(image.get());
    const std::vector<gfx::Point> before = line.getPoints();
    const gfx::Rect box = line.getOuterRect();
    // The outline is turned, so the box corner goes through rotatePoint to get the place to press;
    // both drags below are given relative to it.
    const gfx::Point corner = line.rotatePoint({box.right, box.bottom}, false);
    ASSERT_TRUE(line.beginDrag(image.get(), corner, handle::kCornerX2Y2));
    line.drag(image.get(), {corner.x + 20, corner.y + 10});
    const std::vector<gfx::Point> scaled = line.getPointsInEffect(image.get());
    EXPECT_NE(scaled, before);
    // The same drag returns to its start without ending. One pixel per coordinate is allowed for
    // rounding, which leaves no room for errors that pile up from step to step.
    line.drag(image.get(), corner);
    const std::vector<gfx::Point> back = line.getPointsInEffect(image.get());
    ASSERT_EQ(back.size(), before.size());
    for (std::size_t i = 0; i < back.size(); ++i) {
        EXPECT_NEAR(back[i].x, before[i].x, 1);
        EXPECT_NEAR(back[i].y, before[i].y, 1);
    }
}

TEST(AntFreeEditing, MirrorTurnsTheOuterRectangleAndTheNextUseRecomputesIt) {
    const auto image = annottest::imageAt(1.0);
    AntFreeLine line;
    line.setPoints(ant_free_test::tracedSquare(20, 20, 40));
    line.updateBounds(image.get());
    EXPECT_EQ(line.getOuterRect(), (gfx::Rect{20, 20, 60, 60}));
    // x becomes 200 - x, so left 20 turns into 180 and right 60 into 140, and left exceeds right.
    // The rectangle is back in order, 140 to 180, once the points in effect have been fetched.
    line.mirror(200);
    EXPECT_GT(line.getOuterRect().left, line.getOuterRect().right);
    line.getPointsInEffect(image.get());
    EXPECT_EQ(line.getOuterRect(), (gfx::Rect{140, 20, 180, 60}));
}

TEST(AntFreeHits, AreasAreHitInsideLinesOnlyNearTheirCurve) {
    const auto image = annottest::imageAt(1.0);
    AntFreeArea area;
    area.setPoints(ant_free_test::tracedSquare(20, 20, 60));
    area.updateBounds(image.get());
    AntFreeLine line;
    line.setPoints(ant_free_test::tracedSquare(20, 20, 60));
    line.updateBounds(image.get());
    // {50,50} is the middle of a square from 20 to 80, 30 pixels from each side, while {50,21} is
    // one pixel off the top side. At {80,80} the corner handle wins over the body.
    EXPECT_EQ(area.hitTest(image.get(), {50, 50}, 0, -1), handle::kBody);
    EXPECT_EQ(line.hitTest(image.get(), {50, 50}, 0, -1), handle::kNone);
    EXPECT_EQ(line.hitTest(image.get(), {50, 21}, 0, -1), handle::kBody);
    EXPECT_EQ(area.hitTest(image.get(), {80, 80}, 0, -1), handle::kCornerX2Y2);
}

TEST(AntPerimeter, AHundredLongTraceGivesFiveVerticesAndAShortLoadedOneKeepsItsPoints) {
    const auto image = annottest::imageAt(1.0);
    AntPerimeterROI perimeter;
    perimeter.beginCreate(image.get(), {0, 50}, 0, 0);
    // The press and these moves make 21 points, 5 pixels apart; ending the trace replaces them
    // with five vertices.
    for (int x = 5; x <= 100; x += 5)
        perimeter.dragCreate(image.get(), {x, 50}, 0);
    EXPECT_EQ(perimeter.endCreateStep(image.get(), {100, 50}, 0), 2);
    EXPECT_EQ(perimeter.getPoints().size(), 5u);
    EXPECT_TRUE(perimeter.isVertexEdit());

    IniFileManager ini;
    ini.setValue("S", "PT:1", "10,10");
    ini.setValue("S", "PT:2", "20,10");
    ini.setValue("S", "PT:3", "20,20");
    AntPerimeterROI loaded;
    ASSERT_TRUE(loaded.loadIni(ini, "S"));
    kytest::RecordingDc dc;
    // Drawing must leave the three loaded points alone, or the save below would write other
    // coordinates than the section held.
    loaded.draw(false, &dc, image.get(), nullptr, 0, false, 0, -1);
    EXPECT_TRUE(dc.calls.empty());
    EXPECT_EQ(loaded.getPoints().size(), 3u);
    IniFileManager saved;
    loaded.saveIni(saved, "S");
    EXPECT_EQ(saved.getValue("S", "PT:3", ""), "20,20");
}
