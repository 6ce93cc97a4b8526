/*
 * Checks how annotation objects react to being drawn, pressed, dragged and moved, and the plain
 * geometry behind their hit tests. The fixture tests follow one object through a drag or a draw
 * and read its state afterwards; where a text is placed, a recording device shows whether a leader
 * was stroked. Result rectangles exist only after a draw, so those tests draw before they press.
 * Shift and Ctrl are set through a scoped helper, because the key state is shared by whatever runs
 * next. The geometry tests call static functions without an image and compare the polygon test
 * with shapely where that is installed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>

#include "annot/AntObject.h"
#include "annot/DrawPrimitives.h"
#include "annot/HandleCode.h"
#include "annot/TestAnt.h"
#include "measure/MeasureDistance.h"
#include "platform/desktop/Desktop.h"
#include "support/PeerSkip.h"
#include "support/RecordingDc.h"
#include "support/TestSupport.h"

using annottest::imageAt;
using annottest::TestAnt;
namespace gfx = platform::gfx;

namespace {

/// A line that measures itself: the segment is stored, the result a distance.
class MeasuredLine : public TestAnt {
public:
    explicit MeasuredLine(LineSegment segment) : TestAnt("line"), segment(segment) {}
    MeasureResult* getMeasureResult(ImageInfo* image, int) override {
        // The image is checked first because measureLine takes it by reference. The result is
        // measured once and kept while it is valid, so changing the segment afterwards does not by
        // itself cause a new measurement.
        if (!image) {
            return nullptr;
        }
        if (!m_result.isValid()) {
            m_result.measureLine(*image, segment, getScaleRate(), 0);
        }
        return &m_result;
    }
    LineSegment segment;

private:
    MeasureDistance m_result;
};

/// Shift and Ctrl as the test sets them, whatever back end the program installed.
class HeldKeys {
public:
    HeldKeys(bool shift, bool ctrl) {
        platform::desktop::setKeyState(nullptr);
        platform::desktop::setHeldKeys(shift, ctrl);
    }
    // Runs at the end of the scope, also when a failed ASSERT leaves the test early, so held keys
    // do not reach the next test.
    ~HeldKeys() { platform::desktop::setHeldKeys(false, false); }
};

class AntInteraction : public ::testing::Test {
protected:
    void SetUp() override { startGdiplus(true); }
    void TearDown() override { stopGdiplus(); }
};

TEST_F(AntInteraction, AutomaticResultTextOfALineSitsBeyondItsFirstEnd) {
    // The reference point lies four pixels beyond the first end, on the side away from the second:
    // x is 96 for a line going right from 100 and 204 for one going left from 200. A line of no
    // length has no direction, so its text stays on the point itself.
    const struct {
        LineSegment segment;
        gfx::Point reference;
        int flags;
    } cases[] = {
        {LineSegment(100, 100, 200, 100), {96, 100}, 6}, // right-aligned, vertically centred
        {LineSegment(200, 100, 100, 100), {204, 100}, 4}, {LineSegment(100, 100, 100, 200), {100, 96}, 9},
        {LineSegment(100, 200, 100, 100), {100, 204}, 1}, {LineSegment(100, 100, 100, 100), {100, 100}, 5},
    };
    auto image = imageAt(1.0, 1.0, 0, false, 400, 400);
    for (const auto& c : cases) {
        MeasuredLine line(c.segment);
        line.onZoomChanged(image.get());
        kytest::RecordingDc dc;
        line.drawResultForLine(&dc, image.get(), 0, nullptr, c.segment, false, true, 0);
        ASSERT_FALSE(line.getResultText().empty());
        EXPECT_EQ(line.getResultAlign(), c.flags);
        EXPECT_EQ(line.getResultAnchor(), c.segment.firstEnd());
        const gfx::Rect box = line.getResultRect();
        // The expected box comes from the same text measuring on the same device, so the
        // comparison does not depend on the font's sizes.
        const gfx::Rect expected =
            measureText(true, &dc, c.reference, nullptr, line.getResultText(), c.flags, 0, {});
        EXPECT_EQ(box, expected);
        EXPECT_TRUE(dc.callsOf("strokePath").empty()) << "no leader for automatic placement";
    }
}

TEST_F(AntInteraction, ResultTextDragWithCtrlBecomesAbsoluteAndAHitMakesItAutomaticAgain) {
    auto image = imageAt(1.0, 1.0, 0, false, 400, 400);
    MeasuredLine line(LineSegment(100, 100, 200, 100));
    kytest::RecordingDc dc;
    line.drawResultForLine(&dc, image.get(), 0, nullptr, line.segment, false, true, 0);
    const gfx::Rect box = line.getResultRect();
    ASSERT_FALSE(box.isEmpty());
    EXPECT_EQ(line.hitTest(image.get(), {box.left + 1, box.top + 1}, 0, -1), handle::kResultText);
    {
        // Ctrl is held for the press alone: the mode is chosen when the drag begins, and the
        // release below happens with the keys up.
        HeldKeys keys(false, true);
        ASSERT_TRUE(line.beginDrag(image.get(), {box.left + 1, box.top + 1}, handle::kResultText));
    }
    EXPECT_TRUE(line.isResultLeave());
    // The offset now holds the position of the box's top right corner, not a distance from the
    // line. The drag from (left + 1, top + 1) to (left + 11, top + 51) then adds 10 and 50 to it.
    EXPECT_EQ(line.getResultOffset(), (gfx::Point{box.right, box.top}));
    line.endDrag(image.get(), {box.left + 11, box.top + 51});
    EXPECT_EQ(line.getResultOffset(), (gfx::Point{box.right + 10, box.top + 50}));
    line.drawResultForLine(&dc, image.get(), 0, nullptr, line.segment, false, true, 0);
    const gfx::Rect moved = line.getResultRect();
    EXPECT_EQ(line.getResultAlign(), kAnchorRight);
    EXPECT_EQ(moved.right, box.right + 10);
    EXPECT_FALSE(dc.callsOf("strokePath").empty()) << "a leader to the anchor";

    // This hit test changes the object: finding the text gives up the fixed position and clears
    // the offset.
    EXPECT_TRUE(line.hitResultText(image.get(), {moved.left + 1, moved.top + 1}));
    EXPECT_FALSE(line.isResultLeave());
    EXPECT_EQ(line.getResultOffset(), (gfx::Point{0, 0}));
}

TEST_F(AntInteraction, ShiftHoldsADragToTheObjectsOwnAxes) {
    auto image = imageAt(1.0, 1.0, 0, false, 400, 400);
    TestAnt ant;
    ant.setDegree(30);
    ant.setCenter(100, 100);
    HeldKeys keys(true, false);
    const struct { gfx::Point to; } cases[] = {{{160, 120}}, {{120, 170}}, {{40, 90}}};
    for (const auto& c : cases) {
        ASSERT_TRUE(ant.beginDrag(image.get(), {100, 100}, makeHandleCode(handle::kFirstEnd, 1)));
        ant.drag(image.get(), c.to);
        const gfx::Point got = ant.getDragSegment().secondEnd();
        // The movement runs along 30° or 120°: its cross product with one axis is about 0.
        const double dx = got.x - 100.0, dy = got.y - 100.0;
        // 30 / 57.29577951308232 is 30° in radians. This value is the distance of the movement
        // from the 30° line, 0 when it runs exactly along it, and the next one is the distance
        // from the 120° line. The smaller of the two therefore tells which axis was used, and 1.5
        // allows for rounding to whole pixels.
        const double along =
            std::fabs(dx * std::sin(30 / 57.29577951308232) - dy * std::cos(30 / 57.29577951308232));
        const double across =
            std::fabs(dx * std::cos(30 / 57.29577951308232) + dy * std::sin(30 / 57.29577951308232));
        EXPECT_LT(std::min(along, across), 1.5) << got.x << "," << got.y;
        // The axis the mouse moved more along wins.
        const double mx = c.to.x - 100.0, my = c.to.y - 100.0;
        // For the mouse these are lengths along the two axes, so here the larger value names the
        // axis. Moving to {120,170} is a step of (20,70): 52.3 along 30° against 50.6 along 120°,
        // so the 30° axis wins narrowly.
        const double mouseAlong =
            std::fabs(mx * std::cos(30 / 57.29577951308232) + my * std::sin(30 / 57.29577951308232));
        const double mouseAcross =
            std::fabs(-mx * std::sin(30 / 57.29577951308232) + my * std::cos(30 / 57.29577951308232));
        EXPECT_EQ(along < across, mouseAlong >= mouseAcross) << c.to.x << "," << c.to.y;
        ant.endDrag(image.get(), c.to);
    }
}

TEST_F(AntInteraction, MoveByDrivesADragOnlyForAWholePixel) {
    auto image = imageAt(1.0);
    TestAnt ant;
    ant.setCenter(10.0, 10.0);
    // 10.4 still rounds to pixel 10, so the centre moves without a drag; the second step reaches
    // 10.8, which rounds to 11, and the call returns true. The centre keeps its fraction, so small
    // moves add up.
    EXPECT_FALSE(ant.moveBy(image.get(), 0.4, 0.4));
    EXPECT_DOUBLE_EQ(ant.getCenterD().x, 10.4);
    EXPECT_TRUE(ant.moveBy(image.get(), 0.4, 0.4));
    EXPECT_DOUBLE_EQ(ant.getCenterD().x, 10.8);
    EXPECT_EQ(ant.getDragKind(), 0);
    EXPECT_FALSE(ant.beginDrag(nullptr, {0, 0}, handle::kBody)) << "no drag without an image";
}

TEST_F(AntInteraction, NewObjectsStartUprightInTheView) {
    // The start angle cancels the view's rotation: 90 gives -90, and 270 gives 90 rather than
    // -270. A mirror reverses the sense of turning, so a mirrored 90 stays 90.
    const struct {
        int rotation;
        bool mirrored;
        double degree;
    } cases[] = {{0, false, 0}, {90, false, -90}, {270, false, 90}, {90, true, 90}, {180, false, 180}};
    for (const auto& c : cases) {
        auto image = imageAt(1.0, 1.0, c.rotation, c.mirrored);
        TestAnt ant;
        ant.beginCreate(image.get(), {5, 5}, 0, 0);
        EXPECT_DOUBLE_EQ(ant.getDegree(), c.degree) << c.rotation << " " << c.mirrored;
    }
}

TEST(AntGeometry, HitTestsOfLinesAndCorners) {
    const LineSegment s(0, 0, 100, 0);
    // A point near an end counts as that end although it is close to the line as well, so the ends
    // take precedence over the body.
    EXPECT_EQ(AntObject::hitTestLine(s, {2, 1}, 10), handle::kFirstEnd);
    EXPECT_EQ(AntObject::hitTestLine(s, {99, 0}, 10), handle::kSecondEnd);
    EXPECT_EQ(AntObject::hitTestLine(s, {50, 2}, 10), handle::kBody);
    EXPECT_EQ(AntObject::hitTestLine(s, {50, 30}, 10), handle::kNone);
    const gfx::Rect box{10, 10, 50, 60};
    EXPECT_EQ(AntObject::hitTestCorners(box, {12, 12}), handle::kCornerX1Y1);
    EXPECT_EQ(AntObject::hitTestCorners(box, {10, 58}), handle::kCornerX1Y2);
    EXPECT_EQ(AntObject::hitTestCorners(box, {49, 11}), handle::kCornerX2Y1);
    EXPECT_EQ(AntObject::hitTestCorners(box, {50, 60}), handle::kCornerX2Y2);
    EXPECT_EQ(AntObject::hitTestCorners(box, {30, 30}), handle::kNone);
    // The distances are taken from the first point: {3,4} and {5,0} are both 5 away, giving 0,
    // while 6 against 5 gives 1.
    EXPECT_EQ(compareDistances({0, 0}, {3, 4}, {5, 0}), 0);
    EXPECT_EQ(compareDistances({0, 0}, {6, 0}, {5, 0}), 1);
}

TEST(AntGeometry, InsidePolygonAgreesWithShapelyOnConcaveShapes) {
    if (kytest::runPython("import shapely").exitCode != 0) {
        KY_SKIP_WITHOUT_PEER("python3-shapely is not installed");
    }
    std::mt19937 random(47);
    std::uniform_int_distribution<int> coordinate(0, 60);
    std::ostringstream cases;
    std::vector<std::pair<std::vector<gfx::Point>, gfx::Point>> samples;
    // Star-shaped concave polygons round a centre, and an L shape with its notch.
    for (int shape = 0; shape < 40; ++shape) {
        std::vector<gfx::Point> polygon;
        const int n = 5 + shape % 6;
        for (int i = 0; i < n; ++i) {
            const double a = 6.283185307179586 * i / n;
            // Even vertices lie 25 to 29 from the centre and odd ones 8 to 12, which makes the
            // notches. With the centre at 30, coordinates stay between 1 and 59, within the 0 to
            // 60 from which the test points are drawn.
            const double r = (i % 2 ? 8 : 25) + coordinate(random) % 5;
            polygon.push_back({30 + static_cast<int>(std::lround(r * std::cos(a))),
                               30 + static_cast<int>(std::lround(r * std::sin(a)))});
        }
        for (int k = 0; k < 25; ++k) {
            samples.push_back({polygon, {coordinate(random), coordinate(random)}});
        }
    }
    const std::vector<gfx::Point> ell = {{0, 0}, {40, 0}, {40, 10}, {10, 10}, {10, 40}, {0, 40}};
    samples.push_back({ell, {5, 30}});
    samples.push_back({ell, {30, 30}});
    for (const auto& [polygon, point] : samples) {
        for (const gfx::Point& p : polygon) {
            // The last pair ends in a semicolon too; the script drops the empty piece this leaves.
            cases << p.x << "," << p.y << ";";
        }
        cases << "|" << point.x << "," << point.y << "\n";
    }
    const kytest::RunResult r = kytest::runPython(R"(
import sys
from shapely.geometry import Polygon, Point
for line in sys.stdin:
    poly, point = line.strip().split('|')
    pts = [tuple(map(int, p.split(','))) for p in poly.split(';') if p]
    x, y = map(int, point.split(','))
    print(1 if Polygon(pts).contains(Point(x, y)) else 0)
)",
                                                  cases.str());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::istringstream answers(r.out);
    int disagreements = 0;
    for (const auto& [polygon, point] : samples) {
        int expected = 0;
        // The answers come in the order of the samples, so one is read even if the point is then
        // left out; skipping it would shift the later ones.
        answers >> expected;
        // A point on the outline is neither inside nor outside for shapely; leave those out.
        bool onEdge = false;
        for (std::size_t i = 0; i < polygon.size(); ++i) {
            const gfx::Point a = polygon[i], b = polygon[(i + 1) % polygon.size()];
            // A cross product of 0 puts the point on the edge's line, and the range checks then
            // keep it between the two ends.
            const long long cross =
                (long long)(b.x - a.x) * (point.y - a.y) - (long long)(b.y - a.y) * (point.x - a.x);
            onEdge |= cross == 0 && point.x >= std::min(a.x, b.x) && point.x <= std::max(a.x, b.x) &&
                      point.y >= std::min(a.y, b.y) && point.y <= std::max(a.y, b.y);
        }
        if (!onEdge && AntObject::isInsidePolygon(point, polygon) != (expected == 1)) {
            ++disagreements;
            ADD_FAILURE() << "point " << point.x << "," << point.y;
        }
    }
    EXPECT_EQ(disagreements, 0);
    EXPECT_TRUE(AntObject::isInsidePolygon({5, 30}, ell));
    EXPECT_FALSE(AntObject::isInsidePolygon({30, 30}, ell));
}

TEST(AntGeometry, InsidePolygonCountsOneTurnAndTheOutlineItself) {
    const std::vector<gfx::Point> square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    const std::vector<gfx::Point> turned(square.rbegin(), square.rend());
    // A pentagram: its centre is wound twice, its points once.
    const std::vector<gfx::Point> star = {{50, 0}, {79, 90}, {2, 35}, {98, 35}, {21, 90}};
    constexpr int kBig = 2147483647;
    // Differences between these corners reach 4294967295, too wide for 32 bits, and a product of
    // two such differences, about 1.8e19, is beyond a signed 64-bit integer as well.
    const std::vector<gfx::Point> huge = {{-kBig - 1, -kBig - 1}, {kBig, -kBig - 1}, {kBig, kBig}};
    // Points on the outline count as inside in both orientations. The cases in a corner's row and
    // column lie one pixel past it, where counting crossed edges can easily take a vertex twice.
    const struct {
        const char* name;
        const std::vector<gfx::Point>* polygon;
        gfx::Point point;
        bool inside;
    } cases[] = {
        {"inside", &square, {5, 5}, true},
        {"inside, other orientation", &turned, {5, 5}, true},
        {"outside on a corner's row", &square, {11, 10}, false},
        {"outside on a corner's column", &square, {0, 11}, false},
        {"on a corner", &square, {10, 10}, true},
        {"on a corner, other orientation", &turned, {0, 0}, true},
        {"on a level edge", &square, {4, 0}, true},
        {"on a level edge, other orientation", &turned, {4, 10}, true},
        {"on an upright edge", &turned, {10, 3}, true},
        {"past a level edge's end", &square, {-1, 0}, false},
        {"star's point", &star, {50, 10}, true},
        {"star's centre, wound twice", &star, {50, 50}, false},
        {"outside the star", &star, {5, 80}, false},
        {"huge triangle, inside", &huge, {kBig - 2, -kBig}, true},
        {"huge triangle, just outside", &huge, {-kBig, kBig - 1}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AntObject::isInsidePolygon(c.point, *c.polygon), c.inside) << c.name;
    }
    EXPECT_FALSE(AntObject::isInsidePolygon({0, 0}, {{0, 0}, {10, 0}})) << "two points are no outline";
}

} // namespace
