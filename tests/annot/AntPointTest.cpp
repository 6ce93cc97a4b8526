// The point annotations and the free arrow head: placement of the point arrow, mark sizes,
// numbers, density measuring, trails and their stored forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "annot/AntArrowHead.h"
#include "annot/AntPoint.h"
#include "annot/HandleCode.h"
#include "annot/TestAnt.h"
#include "core/settings/IniFileManager.h"
#include "core/streams/MemZubStream.h"
#include "image/Phantom.h"
#include "measure/MeasureDensity.h"
#include "support/RecordingDc.h"

namespace gfx = platform::gfx;

namespace ant_point_test {

// Makes the inherited markSize callable from the tests, which use it as a static function without
// an object.
class OpenPoint : public AntPoint {
public:
    using AntPoint::markSize;
};

std::string xmlOf(const AntObject& ant) {
    MemZubStream stream;
    ant.writeXml(stream);
    // The length comes from the write position because the buffer is raw bytes. A stream that was
    // never written gives an empty string, which the empty trail test relies on.
    return std::string(reinterpret_cast<const char*>(stream.getData()), stream.getWritePosition());
}

/// The smallest box around every point the calls drew.
gfx::Rect drawnBounds(const kytest::RecordingDc& dc) {
    // The box starts inside out, so the first point sets all four sides. If nothing was drawn it
    // stays that way, with right smaller than left. Floor and ceil round outwards, so the box can
    // be slightly wider than the drawing.
    gfx::Rect box{1 << 20, 1 << 20, -(1 << 20), -(1 << 20)};
    for (const auto& call : dc.calls)
        for (const gfx::PointF& p : kytest::RecordingDc::pointsOf(call.path)) {
            box.left = std::min(box.left, static_cast<int>(std::floor(p.x)));
            box.top = std::min(box.top, static_cast<int>(std::floor(p.y)));
            box.right = std::max(box.right, static_cast<int>(std::ceil(p.x)));
            box.bottom = std::max(box.bottom, static_cast<int>(std::ceil(p.y)));
        }
    return box;
}

// The arrow's tip is the stored point, and the way number sets where the tail goes: 30 pixels
// along an axis or 20 in both directions on a diagonal. Way 0 chooses by position, placing the
// tail on the side of the nearest edge or corner of the 300 by 300 image, so (150, 50) gets its
// tail above and (250, 250) below to the right.
TEST(AntPointArrow, TailsByWayAndByWhereThePointLies) {
    const auto image = annottest::imageAt(1.0, 1.0, 0, false, 300, 300);
    const struct {
        int way;
        gfx::Point at, tail;
    } cases[] = {
        {3, {100, 100}, {130, 100}}, {1, {100, 100}, {100, 70}},  {8, {100, 100}, {80, 80}},
        {0, {50, 50}, {30, 30}},     {0, {150, 50}, {150, 20}},   {0, {250, 250}, {270, 270}},
        {0, {50, 150}, {20, 150}},   {0, {150, 250}, {150, 280}}, {0, {250, 50}, {270, 30}},
    };
    for (const auto& c : cases) {
        AntPointArrow arrow(c.way);
        arrow.setPoint(c.at);
        const LineSegment s = arrow.arrowSegment(image.get());
        EXPECT_EQ(s.firstEnd(), c.at) << c.way;
        EXPECT_EQ(s.secondEnd(), c.tail) << c.way << " at " << c.at.x << "," << c.at.y;
    }
    AntPointArrow outside(9);
    outside.setPoint({100, 100});
    EXPECT_FALSE(outside.arrowSegment(image.get()).isValid());
    kytest::RecordingDc dc;
    outside.draw(false, &dc, image.get(), nullptr, 0, true, 0, -1);
    EXPECT_TRUE(dc.calls.empty()) << "a way outside 0 to 8 draws nothing";
}

TEST(AntPointArrow, KeepsThirtyPixelsAtAnyZoomAndItsHitBox) {
    for (const double zoom : {1.0, 2.0, 0.5}) {
        const auto image = annottest::imageAt(zoom, 1.0, 0, false, 300, 300);
        AntPointArrow arrow(3);
        arrow.setPoint({100, 100});
        kytest::RecordingDc dc;
        arrow.draw(false, &dc, image.get(), nullptr, 0, false, 0, -1);
        const gfx::Rect box = drawnBounds(dc);
        // The length is fixed on screen, so the tail's distance in image pixels has to shrink as
        // the zoom grows. The tolerance leaves room for the outward rounding in drawnBounds.
        EXPECT_NEAR(box.right - box.left, 30, 1.01) << "zoom " << zoom;
    }
    const auto image = annottest::imageAt(1.0, 1.0, 0, false, 300, 300);
    AntPointArrow arrow(3);
    arrow.setPoint({100, 100});
    // The box of 17 about the midpoint (115, 100): (98, 83) to (132, 117).
    EXPECT_EQ(arrow.hitTest(image.get(), {98, 83}, 0, -1), 1);
    EXPECT_EQ(arrow.hitTest(image.get(), {131, 116}, 0, -1), 1);
    EXPECT_EQ(arrow.hitTest(image.get(), {97, 100}, 0, -1), 0);
    EXPECT_EQ(arrow.hitTest(image.get(), {115, 118}, 0, -1), 0);
}

// The scale counts under kind 3 alone; kind 0 keeps the base sizes 6 and 1 even at scale 2.5. The
// line width is rounded up, as the last case shows: 1.1 gives 2, while the half size 6.6 gives 7.
TEST(AntPointMark, GrowsWithThePresentationScaleUnderKindThree) {
    const struct {
        int kind;
        double scale;
        int halfSize, width;
    } cases[] = {{0, 1, 6, 1}, {3, 1, 6, 1}, {3, 2.5, 15, 3}, {0, 2.5, 6, 1}, {3, 1.1, 7, 2}};
    for (const auto& c : cases) {
        auto image = annottest::imageAt(1.0);
        image->setPresentationKind(c.kind);
        image->setPresentationScale(c.scale);
        int halfSize = 0, width = 0;
        OpenPoint::markSize(image.get(), halfSize, width);
        EXPECT_EQ(halfSize, c.halfSize) << c.kind << " " << c.scale;
        EXPECT_EQ(width, c.width) << c.kind << " " << c.scale;
    }
}

// Zero and negative numbers are shown as a star. The text of the recorded calls is joined, so the
// check does not depend on which call carries it.
TEST(AntNumber, ShowsAStarOrItsNumberAndHitsInsideItsCircle) {
    const auto image = annottest::imageAt(1.0);
    for (const auto& [number, text] : {std::pair<int, std::string>{0, "*"}, {12, "12"}, {-3, "*"}}) {
        AntNumber mark(number);
        mark.setPoint({50, 50});
        kytest::RecordingDc dc;
        mark.draw(false, &dc, image.get(), nullptr, 0, false, 0, -1);
        std::string drawn;
        for (const auto& call : dc.calls)
            drawn += call.text;
        EXPECT_EQ(drawn, text);
        EXPECT_EQ(mark.hitTest(image.get(), {50, 50}, 0, -1), 1);
        EXPECT_EQ(mark.hitTest(image.get(), {90, 50}, 0, -1), 0);
    }
}

TEST(AntDensity, MeasuresAgainOnlyAfterTheResultIsCleared) {
    auto image = annottest::imageAt(1.0, 1.0, 0, false, 20, 20);
    // Each pixel holds x + 100 × y, so a reading tells where it was taken: 403 is (3, 4) and 605
    // is (5, 6).
    image->setPixelImage(
        kytest::makePhantom(20, 20, 1, 12, false, [](int x, int y, int) { return x + 100 * y; }));
    AntDensity density;
    density.setPoint({3, 4});
    auto* result = dynamic_cast<MeasureDensity*>(density.getMeasureResult(image.get(), 0));
    ASSERT_NE(result, nullptr);
    ASSERT_TRUE(result->isValid());
    EXPECT_EQ(result->getDensity(), 403);
    // Moving the point does not discard a valid result, so the old 403 is still returned. Code
    // that moves a density point has to call clearResultText to get a new reading.
    density.setPoint({5, 6});
    EXPECT_EQ(dynamic_cast<MeasureDensity*>(density.getMeasureResult(image.get(), 0))->getDensity(), 403)
        << "a valid result is kept";
    density.clearResultText();
    EXPECT_EQ(dynamic_cast<MeasureDensity*>(density.getMeasureResult(image.get(), 0))->getDensity(), 605);
}

TEST(AntPointFiles, KeysAndElementsByKind) {
    AntNumber number(7);
    number.setPoint({3, 4});
    AntPointArrow arrow(5);
    arrow.setPoint({8, 9});
    IniFileManager ini;
    number.saveIni(ini, "N");
    arrow.saveIni(ini, "W");
    EXPECT_EQ(ini.getString("N", "POINT", ""), "3,4");
    EXPECT_EQ(ini.getString("N", "NO", ""), "7");
    EXPECT_EQ(ini.getString("W", "WAY", ""), "5");
    EXPECT_NE(xmlOf(arrow).find("<way>5</way>"), std::string::npos) << xmlOf(arrow);
    // The object starts with way 0, so the 5 must come from the file. The loaded point also
    // becomes the centre.
    AntPointArrow loaded(0);
    ASSERT_TRUE(loaded.loadIni(ini, "W"));
    EXPECT_EQ(loaded.getWay(), 5);
    EXPECT_EQ(loaded.getPoint(), (gfx::Point{8, 9}));
    EXPECT_EQ(loaded.getCenterInt(), (gfx::Point{8, 9}));
    // The clone is used without a cast, so it comes back as its own type and keeps the number.
    const auto copy = number.clone();
    EXPECT_EQ(copy->getNumber(), 7);
}

// While dragging, the new place shows just in pointInEffect, and getPoint keeps the old one until
// release. The release position is what gets stored: the last drag was at (55, 35), but the point
// ends at (60, 30).
TEST(AntPointDrag, TheBodyMovesLiveAndCommitsOnRelease) {
    const auto image = annottest::imageAt(1.0);
    AntPoint point;
    point.beginCreate(image.get(), {40, 40}, 0, 0);
    EXPECT_EQ(point.endCreateStep(image.get(), {40, 40}, 0), 2) << "one click makes a point";
    ASSERT_TRUE(point.beginDrag(image.get(), {40, 40}, 1));
    point.drag(image.get(), {55, 35});
    EXPECT_EQ(point.pointInEffect(), (gfx::Point{55, 35}));
    EXPECT_EQ(point.getPoint(), (gfx::Point{40, 40}));
    point.endDrag(image.get(), {60, 30});
    EXPECT_EQ(point.getPoint(), (gfx::Point{60, 30}));
    EXPECT_EQ(point.pointInEffect(), (gfx::Point{60, 30}));
}

TEST(AntArrowHead, TheTrailKeepsSevenPointsAndTheHeadFollowsTheStroke) {
    AntArrowHead head;
    head.beginCreate(nullptr, {10, 10}, 0, 0);
    // The return value tells the caller how creation stands: 0 for a stroke too short to keep, 2
    // for a finished one.
    EXPECT_EQ(head.endCreateStep(nullptr, {10, 10}, 0), 0) << "one point is discarded";
    head.dragCreate(nullptr, {20, 10}, 0);
    head.dragCreate(nullptr, {30, 10}, 0);
    EXPECT_EQ(head.endCreateStep(nullptr, {30, 10}, 0), 2);
    // The head runs from the newest trail point back to the oldest one kept.
    EXPECT_EQ(head.headSegment(), LineSegment(30, 10, 10, 10));

    AntArrowHead stroke;
    // Ten points from x = 5 to x = 50 go in and the first three fall out, leaving 20 to 50.
    for (int i = 1; i <= 10; ++i)
        stroke.dragCreate(nullptr, {5 * i, 0}, 0);
    ASSERT_EQ(stroke.getTrail().size(), 7u);
    EXPECT_EQ(stroke.headSegment(), LineSegment(50, 0, 20, 0)) << "from the tenth back to the fourth";

    // Body drags: small steps carry the head, larger ones turn it.
    const auto image = annottest::imageAt(1.0);
    ASSERT_TRUE(stroke.beginDrag(image.get(), {50, 0}, 1));
    // A step of one pixel each way shifts the whole trail, so both ends move by (1, 1). The next
    // step, five pixels down, is added as a new point instead; the oldest, (21, 1), drops out, and
    // the head now starts at (26, 1) and has turned.
    stroke.drag(image.get(), {51, 1});
    EXPECT_EQ(stroke.headSegment(), LineSegment(51, 1, 21, 1));
    stroke.drag(image.get(), {51, 6});
    EXPECT_EQ(stroke.headSegment(), LineSegment(51, 6, 26, 1));
    stroke.endDrag(image.get(), {51, 6});
}

TEST(AntArrowHead, StoresItsTrailAndLoadsLongOnesQuickly) {
    AntArrowHead empty;
    IniFileManager none;
    empty.saveIni(none, "ANT:1");
    // The fallback "absent" coming back shows that not even the base keys were written, so an
    // empty trail leaves no half-filled section behind.
    EXPECT_EQ(none.getString("ANT:1", "COLOR", "absent"), "absent") << "an empty trail writes nothing";
    EXPECT_TRUE(xmlOf(empty).empty());

    AntArrowHead head;
    for (const gfx::Point p : {gfx::Point{1, 2}, gfx::Point{5, 6}, gfx::Point{9, 12}})
        head.dragCreate(nullptr, p, 0);
    IniFileManager ini;
    head.saveIni(ini, "ANT:1");
    // Trail points are numbered from 1, so three points end at PT:3.
    EXPECT_EQ(ini.getString("ANT:1", "PT:1", ""), "1,2");
    EXPECT_EQ(ini.getString("ANT:1", "PT:3", ""), "9,12");
    EXPECT_EQ(ini.getString("ANT:1", "PT:4", "none"), "none");
    AntArrowHead loaded;
    ASSERT_TRUE(loaded.loadIni(ini, "ANT:1"));
    EXPECT_EQ(loaded.headSegment(), head.headSegment());
    EXPECT_NE(xmlOf(loaded).find("<pointlist>"), std::string::npos);

    // A hostile section: 70,000 points load in one pass, not one search per point.
    IniFileManager hostile;
    hostile.setString("ANT:1", "TYPE", "arrowHead");
    for (int n = 1; n <= 70000; ++n)
        hostile.setString("ANT:1", "PT:" + std::to_string(n), std::to_string(n) + ",1");
    const auto start = std::chrono::steady_clock::now();
    AntArrowHead big;
    ASSERT_TRUE(big.loadIni(hostile, "ANT:1"));
    // The limit is generous for one pass but out of reach for a search through the section for
    // each of 70,000 keys.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    ASSERT_EQ(big.getTrail().size(), std::size_t{handle::kMaxPart} + 1) << "cut as the other point lists";
    // Numbering starts at 1, so the last of the 65,536 points kept is the one with x = 65536; the
    // later ones are cut.
    EXPECT_EQ(big.getTrail().back(), (gfx::Point{65536, 1}));
    // The first drag step drops what a drag keeps no more in one go, not a point at a time.
    const auto image = annottest::imageAt(1.0);
    ASSERT_TRUE(big.beginDrag(image.get(), {65536, 1}, 1));
    const auto stepStart = std::chrono::steady_clock::now();
    // The step of (10, 20) is large enough to add a point. Seven are kept, so the six newest old
    // ones, 65531 to 65536, stay in front of the new one.
    big.drag(image.get(), {65546, 21});
    EXPECT_LT(std::chrono::steady_clock::now() - stepStart, std::chrono::milliseconds(100));
    big.endDrag(image.get(), {65546, 21});
    ASSERT_EQ(big.getTrail().size(), AntArrowHead::kTrailLength);
    EXPECT_EQ(big.getTrail().front(), (gfx::Point{65531, 1}));
}

} // namespace ant_point_test
