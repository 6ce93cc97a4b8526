// The line profile: sampling over one frame and over tiled frames, the graph in its box, the
// STRESS marker, the mirrored box, the stored form and lines from a file far beyond the image.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "annot/AntLineMap.h"
#include "annot/DrawPrimitives.h"
#include "annot/HandleCode.h"
#include "annot/TestAnt.h"
#include "core/settings/IniFileManager.h"
#include "image/Phantom.h"
#include "support/RecordingDc.h"

namespace gfx = platform::gfx;

namespace AntLineMapTest {

/// An image of width × height 16-bit pixels of value(x, y), shown at zoom 1.
std::unique_ptr<ImageInfo> rampImage(int width, int height, const std::function<int(int, int)>& value) {
    auto image = annottest::imageAt(1.0, 1.0, 0, false, width, height);
    image->setPixelImage(
        kytest::makePhantom(width, height, 1, 16, false, [&](int x, int y, int) { return value(x, y); }));
    return image;
}

/// The open polyline of the graph: the polygon call with as many points as samples.
std::vector<gfx::PointF> graphOf(const kytest::RecordingDc& dc, std::size_t samples) {
    // The graph is recognised by its point count alone and the first match wins, so the sample
    // count must differ from the point count of any path drawn earlier. No match gives an empty
    // list, which callers check before using front() or back().
    for (const auto& call : dc.calls) {
        const auto points = kytest::RecordingDc::pointsOf(call.path);
        if (points.size() == samples) {
            return points;
        }
    }
    return {};
}

class AntLineMapDraw : public ::testing::Test {
protected:
    void SetUp() override { startGdiplus(true); }
    void TearDown() override { stopGdiplus(); }
};

TEST_F(AntLineMapDraw, OneSampleAPixelTheLastAtTheBoxsRightEdge) {
    // The ramp climbs 3 per column, so a sample's value tells which column it came from: 160 is
    // column 20 and 457 is column 119.
    const auto image = rampImage(200, 100, [](int x, int) { return 100 + 3 * x; });
    AntLineMap map;
    map.beginCreate(image.get(), {20, 50}, 0, 0);
    // A return of 2 means the object is complete: a single drag gives the line, and the graph's
    // box is placed without a second step.
    ASSERT_EQ(map.endCreateStep(image.get(), {120, 50}, 0), 2);
    EXPECT_EQ(map.getGraphRect(), (gfx::Rect{100, 140, 180, 180})) << "50-90 % across, 70-90 % down";
    kytest::RecordingDc dc;
    map.draw(true, &dc, image.get(), nullptr, 0, false, 0, -1);
    // The line runs from column 20 to 120, but its end pixel is not sampled, so 100 samples cover
    // columns 20 to 119.
    ASSERT_EQ(map.getSamples().size(), 100u);
    EXPECT_DOUBLE_EQ(map.getSamples().front(), 160);
    EXPECT_DOUBLE_EQ(map.getSamples().back(), 100 + 3 * 119);
    const auto graph = graphOf(dc, 100);
    ASSERT_EQ(graph.size(), 100u);
    EXPECT_DOUBLE_EQ(graph.front().x, 100);
    EXPECT_DOUBLE_EQ(graph.front().y, 180) << "the smallest value on the bottom edge";
    // 100 samples leave 99 gaps across the 80-wide box. Spacing them by 80/100 would stop the last
    // one at 179.2.
    EXPECT_DOUBLE_EQ(graph.back().x, 180) << "the last sample at the right edge";
    EXPECT_DOUBLE_EQ(graph.back().y, 140) << "the largest on the top edge";
}

TEST_F(AntLineMapDraw, ConstantValuesLieFlatOnTheBottomEdge) {
    // With equal values the range between smallest and largest is 0, so scaling by it would divide
    // by zero. The graph has to settle on the box's bottom, y = 60, instead.
    const auto image = rampImage(100, 100, [](int, int) { return 700; });
    AntLineMap map;
    map.setSegment(image.get(), {10, 10}, {60, 60});
    map.setGraphRect({10, 20, 90, 60});
    kytest::RecordingDc dc;
    map.draw(true, &dc, image.get(), nullptr, 0, false, 0, -1);
    const auto graph = graphOf(dc, map.getSamples().size());
    ASSERT_FALSE(graph.empty());
    for (const gfx::PointF& p : graph) {
        EXPECT_DOUBLE_EQ(p.y, 60);
    }
}

TEST_F(AntLineMapDraw, StressMarksTheMiddleOfLineAndBox) {
    const auto image = rampImage(200, 100, [](int x, int y) { return x + y; });
    AntLineMap map;
    map.setSegment(image.get(), {20, 20}, {120, 20});
    map.setGraphRect({100, 40, 180, 90});
    // 0.5 is halfway from x = 20 to 120, so 70 on the line, and halfway from 100 to 180, so 140 in
    // the box. The cross reaches 6 pixels each way, hence the stroke from (64, 14) to x = 76.
    map.setStress(0.5);
    kytest::RecordingDc dc;
    map.draw(true, &dc, image.get(), nullptr, 0, false, 0, -1);
    bool cross = false, dotted = false;
    for (const auto& call : dc.calls) {
        const auto points = kytest::RecordingDc::pointsOf(call.path);
        for (std::size_t i = 0; i + 1 < points.size(); ++i) {
            cross = cross || (points[i].x == 64 && points[i].y == 14 && points[i + 1].x == 76);
            // One segment must run down the box's whole height, 40 to 90, with a pixel of slack at
            // either end. A line drawn from bottom to top would not match.
            dotted = dotted || (points[i].x == 140 && points[i + 1].x == 140 && points[i].y <= 41 &&
                                points[i + 1].y >= 89);
        }
    }
    EXPECT_TRUE(cross) << "an X cross centred at (70, 20)";
    EXPECT_TRUE(dotted) << "a vertical line at the box's middle";
    // Outside (0, 1) the marker is neither shown nor written.
    for (double stress : {0.0, 1.0, -0.5, 1.5}) {
        map.setStress(stress);
        // A fresh store for each value keeps an entry written for an earlier one from being read
        // back.
        IniFileManager ini;
        map.saveIni(ini, "M");
        EXPECT_EQ(ini.getString("M", "STRESS", "none"), "none") << stress;
    }
    map.setStress(0.25);
    IniFileManager ini;
    map.saveIni(ini, "M");
    EXPECT_EQ(ini.getString("M", "STRESS", ""), "0.25");
    EXPECT_EQ(ini.getString("M", "GRAPH", ""), "100,40,180,90");
}

TEST_F(AntLineMapDraw, SamplesRunOverTwoTiledFrames) {
    auto image = rampImage(50, 40, [](int x, int) { return 10 * x; });
    auto* frame = new ImageInfo(nullptr, false, 0);
    frame->setStoredSize(50, 40);
    frame->setPixelImage(kytest::makePhantom(50, 40, 1, 16, false, [](int x, int, int) { return 1000 + x; }));
    image->addFrame(frame);
    image->setTileLayout(1);
    AntLineMap map;
    // A tile is 50 wide, so x = 30 to 49 lies in the first frame (300 to 490), and x = 50 to 69
    // becomes columns 0 to 19 of the second (1000 to 1019).
    map.setSegment(image.get(), {30, 10}, {70, 10});
    map.sample(image.get());
    const std::vector<double>& samples = map.getSamples();
    ASSERT_EQ(samples.size(), 40u) << "20 in each frame";
    EXPECT_DOUBLE_EQ(samples[0], 300);
    EXPECT_DOUBLE_EQ(samples[19], 490);
    EXPECT_DOUBLE_EQ(samples[20], 1000);
    EXPECT_DOUBLE_EQ(samples[39], 1019);
}

TEST_F(AntLineMapDraw, TheBoxIsDrawnMirroredWithinTheShownWidth) {
    auto image = rampImage(200, 100, [](int x, int) { return x; });
    image->setRotation(0, true);
    AntLineMap map;
    map.setSegment(image.get(), {20, 20}, {120, 20});
    map.setGraphRect({10, 40, 60, 90});
    kytest::RecordingDc dc;
    map.draw(true, &dc, image.get(), nullptr, 0, false, 0, -1);
    // The box's own mirror (to 140..190) taken back across the shown width: 10..60 again.
    const auto graph = graphOf(dc, map.getSamples().size());
    ASSERT_FALSE(graph.empty());
    EXPECT_DOUBLE_EQ(graph.front().x, 10);
    EXPECT_DOUBLE_EQ(graph.back().x, 60);
}

TEST(AntLineMapFiles, LinesFarBeyondTheImageAndBoxHits) {
    const auto image = rampImage(64, 64, [](int x, int y) { return x * y; });
    // Only the part inside the image counts: 64 columns for the first line, 64 * sqrt(2) or about
    // 91 for the diagonal, and nothing for a line without length or wholly outside. In the second
    // case END minus START is 4294967295, more than a 32-bit int holds.
    const struct {
        const char* start;
        const char* end;
        std::size_t samples;
    } cases[] = {{"0,10", "2147483647,10", 64},
                 {"-2147483648,-2147483648", "2147483647,2147483647", 91},
                 {"5,5", "5,5", 0},
                 {"-100,-100", "-50,-50", 0}};
    for (const auto& c : cases) {
        IniFileManager ini;
        ini.setString("ANT:1", "START", c.start);
        ini.setString("ANT:1", "END", c.end);
        // Every ordered comparison with NaN is false, so a check for "at or below 0, or at or
        // above 1" would let it through. The value must be required to lie inside the range.
        ini.setString("ANT:1", "STRESS", "nan");
        ini.setString("ANT:1", "GRAPH", "0,0,40,40");
        AntLineMap map;
        ASSERT_TRUE(map.loadIni(ini, "ANT:1"));
        EXPECT_FALSE(map.hasStressMarker());
        kytest::RecordingDc dc;
        map.draw(false, &dc, image.get(), nullptr, 0, true, 0, -1);
        EXPECT_NEAR(static_cast<double>(map.getSamples().size()), static_cast<double>(c.samples), 2) << c.end;
    }
    AntLineMap map;
    map.setSegment(image.get(), {0, 0}, {10, 0});
    map.setGraphRect({20, 20, 60, 60});
    EXPECT_EQ(map.hitTest(image.get(), {21, 19}, 0, -1), handle::kCornerX1Y1);
    EXPECT_EQ(map.hitTest(image.get(), {40, 40}, 0, -1), makeHandleCode(handle::kBody, 1));
    ASSERT_TRUE(map.beginDrag(image.get(), {40, 40}, makeHandleCode(handle::kBody, 1)));
    // The end position is applied even without a drag() before it: the box moves by (5, 10), the
    // distance from the grab point.
    map.endDrag(image.get(), {45, 50});
    EXPECT_EQ(map.getGraphRect(), (gfx::Rect{25, 30, 65, 70}));
    EXPECT_EQ(map.getLine(), LineSegment(0, 0, 10, 0)) << "the box moves alone";
}

} // namespace AntLineMapTest
