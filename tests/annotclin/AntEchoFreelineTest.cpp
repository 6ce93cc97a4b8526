// The Doppler velocity trace: thinning with the peak kept, the baseline analysis, point drags
// of a thinned trace only, the stored points, and the measured velocity-time integral, peak
// and mean velocity against a numpy brute force over the same pixels and calibration.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "annot/AnnotationSets.h"
#include "annot/HandleCode.h"
#include "annotclin/AntEchoFreeline.h"
#include "core/settings/IniFileManager.h"
#include "core/system/BufferPtr.h"
#include "image/ZubImage.h"
#include "measure/MeasureROI.h"
#include "records/study/ImageInfo.h"
#include "support/RecordingDc.h"
#include "support/TestSupport.h"

namespace gfx = platform::gfx;

namespace AntEchoFreelineTest {

/// A record shown at zoom 1 over a flat 8-bit picture (the walks need pixels).
std::unique_ptr<ImageInfo> imageOf(int width, int height) {
    auto image = std::make_unique<ImageInfo>(nullptr, false, 0);
    image->setStoredSize(width, height);
    image->setZoom(0, 1.0, true);
    auto pixels = ZubImage::create(2, {width, height}, 1, 8, 8, false, false, 0, 0, 1, nullptr, 0, nullptr, 8,
                                   nullptr, 0, false);
    image->setPixelImage(std::move(pixels));
    return image;
}

/// A straight trace of n points 1 apart along x at height y, for thinning.
std::vector<gfx::Point> flatTrace(int n, int y) {
    std::vector<gfx::Point> points;
    for (int x = 0; x < n; ++x)
        points.push_back({x, y});
    return points;
}

TEST(AntFreeDopplerThinning, AHundredLongTraceKeepsFivePointsAndItsPeak) {
    const struct {
        const char* what;
        std::vector<gfx::Point> points;
        std::vector<gfx::Point> thinned;
    } cases[] = {
        // 101 points 1 apart: 100 long, five points at 0, 25, 50, 75, 100.
        {"flat", flatTrace(101, 50), {{0, 50}, {25, 50}, {50, 50}, {75, 50}, {100, 50}}},
        // The same with its peak (one pixel up: still about 100 long) at index 60, kept before
        // the next chosen point.
        {"peak between",
         [] {
             auto p = flatTrace(101, 50);
             p[60].y = 49;
             return p;
         }(),
         {{0, 50}, {25, 50}, {50, 50}, {60, 49}, {75, 50}, {100, 50}}},
        // A peak on a chosen index is taken as that point.
        {"peak chosen",
         [] {
             auto p = flatTrace(101, 50);
             p[75].y = 51;
             return p;
         }(),
         {{0, 50}, {25, 50}, {50, 50}, {75, 51}, {100, 50}}},
    };
    for (const auto& c : cases) {
        AntFreeDoppler trace;
        trace.setPoints(c.points);
        ASSERT_TRUE(trace.resample(true, 0)) << c.what;
        EXPECT_EQ(trace.getPoints(), c.thinned) << c.what;
    }
    AntFreeDoppler tooShort;
    tooShort.setPoints(flatTrace(39, 50));
    EXPECT_FALSE(tooShort.resample(true, 0));
    EXPECT_EQ(tooShort.getPoints().size(), 39u);
}

TEST(AntFreeDopplerAnalysis, AFlatTraceHasAZeroPeakAndAnEnvelopeItsHighestPoint) {
    AntFreeDoppler flat;
    flat.setPoints(flatTrace(5, 70));
    flat.analyzeDopplerTrace();
    ASSERT_TRUE(flat.isGeometryValid());
    EXPECT_EQ(flat.getAxis().getLength(), 0);
    EXPECT_EQ(flat.getBaseLine(), LineSegment(0, 70, 4, 70));
    AntFreeDoppler envelope;
    envelope.setPoints({{10, 100}, {20, 60}, {30, 40}, {40, 40}, {50, 100}});
    envelope.analyzeDopplerTrace();
    EXPECT_EQ(envelope.getAxis(), LineSegment(30, 100, 30, 40));
    EXPECT_EQ(envelope.getBaseLine(), LineSegment(10, 100, 50, 100));
}

TEST(AntFreeDopplerDrag, OnlyAGrabbedPointOfAThinnedTraceMoves) {
    auto image = imageOf(200, 200);
    AntFreeDoppler trace;
    trace.beginCreate(image.get(), {0, 100}, 0, 0);
    for (int x = 4; x <= 96; x += 4)
        trace.dragCreate(image.get(), {x, 100}, 0);
    ASSERT_EQ(trace.endCreateStep(image.get(), {100, 100}, 0), 2);
    // 100 long: five of the 26 traced points.
    const std::vector<gfx::Point> thinned = trace.getPoints();
    ASSERT_EQ(thinned, (std::vector<gfx::Point>{{0, 100}, {24, 100}, {52, 100}, {76, 100}, {100, 100}}));
    // Near point 1: only it follows the mouse.
    ASSERT_TRUE(trace.beginDrag(image.get(), {thinned[1].x + 3, thinned[1].y}, handle::kBody));
    EXPECT_EQ(trace.getGrabbedIndex(), 1);
    trace.drag(image.get(), {thinned[1].x, 130});
    trace.endDrag(image.get(), {thinned[1].x + 2, 140});
    std::vector<gfx::Point> expected = thinned;
    expected[1] = {thinned[1].x + 2, 140};
    EXPECT_EQ(trace.getPoints(), expected);
    EXPECT_EQ(trace.getGrabbedIndex(), -1);
    // Elsewhere on the trace, 14 from the nearest point: nothing moves.
    ASSERT_TRUE(trace.beginDrag(image.get(), {38, 100}, handle::kBody));
    EXPECT_EQ(trace.getGrabbedIndex(), -1);
    trace.drag(image.get(), {60, 160});
    trace.endDrag(image.get(), {60, 160});
    EXPECT_EQ(trace.getPoints(), expected);

    // A loaded trace, not yet thinned, has no point to grab.
    IniFileManager ini;
    for (std::size_t i = 0; i < thinned.size(); ++i)
        ini.setPoint("S", "PT:" + std::to_string(i + 1), thinned[i]);
    AntFreeDoppler loaded;
    ASSERT_TRUE(loaded.loadIni(ini, "S"));
    ASSERT_TRUE(loaded.beginDrag(image.get(), thinned[0], handle::kBody));
    loaded.endDrag(image.get(), {5, 5});
    EXPECT_EQ(loaded.getPoints(), thinned);
}

TEST(AntFreeDopplerFiles, PointsStopAtTheFirstEmptyKeyAndSaveBackWithoutADraw) {
    installAnnotationSets();
    registerEchoTraceAnnotations();
    IniFileManager ini;
    ini.setValue("S", "PT:1", "10,20");
    ini.setValue("S", "PT:3", "30,40");
    AntFreeDoppler gap;
    ASSERT_TRUE(gap.loadIni(ini, "S"));
    EXPECT_EQ(gap.getPoints(), (std::vector<gfx::Point>{{10, 20}}));

    // A loaded trace saves what it read; the first draw thins it again.
    IniFileManager full;
    for (int i = 0; i < 30; ++i)
        full.setPoint("T", "PT:" + std::to_string(i + 1), {10 + 3 * i, 100 - (i % 7) * 5});
    AntFreeDoppler loaded;
    ASSERT_TRUE(loaded.loadIni(full, "T"));
    IniFileManager out;
    loaded.saveIni(out, "T");
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(out.getValue("T", "PT:" + std::to_string(i + 1), ""),
                  full.getValue("T", "PT:" + std::to_string(i + 1), ""));
    auto image = imageOf(200, 200);
    kytest::RecordingDc dc;
    loaded.draw(false, &dc, image.get(), nullptr, 0, false, 0, -1);
    EXPECT_TRUE(loaded.isResampled());
    EXPECT_LT(loaded.getPoints().size(), 30u);
}

TEST(AntFreeDopplerFiles, A70000PointTraceIsCutToWhatHandleCodesAddressAndDrawsOnce) {
    std::string text = "[S]\n";
    for (int i = 1; i <= 70000; ++i)
        text += "PT:" + std::to_string(i) + "=" + std::to_string(i % 500) + "," +
                std::to_string(100 + i % 7) + "\n";
    IniFileManager ini;
    ini.parseText(text.data(), static_cast<int>(text.size()));
    AntFreeDoppler trace;
    ASSERT_TRUE(trace.loadIni(ini, "S"));
    EXPECT_EQ(trace.getPoints().size(), std::size_t{handle::kMaxPart} + 1);
    auto image = imageOf(600, 200);
    kytest::RecordingDc dc;
    trace.draw(false, &dc, image.get(), nullptr, 0, true, 0, -1);
    EXPECT_TRUE(trace.isResampled());
    EXPECT_FALSE(dc.callsOf("strokePath").empty());
}

TEST(AntFreeDopplerMeasure, IntegralPeakAndMeanAgreeWithNumpyOnASyntheticTrace) {
    auto image = imageOf(300, 300);
    // A trace up from a baseline at y 200 and back, as the thinned points of an envelope.
    const std::vector<gfx::Point> trace = {{20, 200},  {50, 120},  {80, 90},
                                           {110, 130}, {150, 170}, {190, 200}};
    AntFreeDoppler doppler;
    doppler.setPoints(trace);
    auto* result = dynamic_cast<MeasureROI*>(doppler.getMeasureResult(image.get(), 0));
    ASSERT_NE(result, nullptr);
    ASSERT_TRUE(result->isValid());
    std::ostringstream ours;
    ours << result->getArea() << ' ' << result->getPeakVelocity() << ' ' << result->getMeanVelocity();
    // The brute force: pixels whose centres the closed outline holds (even-odd), the peak as the
    // highest point's height, and the mean height of the trace over the inner columns of the
    // baseline (a column the trace misses counts 0), all in pixels at spacing 1.
    const auto expected = kytest::runPython(R"(import numpy as np
t = [(20, 200), (50, 120), (80, 90), (110, 130), (150, 170), (190, 200)]
px = np.array([p[0] for p in t], float); py = np.array([p[1] for p in t], float)
ys, xs = np.mgrid[0:300, 0:300]
inside = np.zeros(xs.shape, bool)
for i in range(len(t)):
    ax, ay, bx, by = px[i], py[i], px[i - 1], py[i - 1]
    cross = ((ay > ys) != (by > ys)) & (xs < (bx - ax) * (ys - ay) / (by - ay + 1e-300) + ax)
    inside ^= cross
area = inside.sum()
peak = max(abs(y - 200) for _, y in t)
total = 0.0
for x in range(21, 190):
    for i in range(1, len(t)):
        (x0, y0), (x1, y1) = t[i - 1], t[i]
        if min(x0, x1) <= x <= max(x0, x1) and x0 != x1:
            y = y0 + (y1 - y0) * (x - x0) / (x1 - x0)
            total += abs(200 - round(y))
            break
print(area, peak, total / (190 - 20 - 1))
)");
    std::istringstream theirs(expected.out);
    double area = 0, peak = 0, mean = 0;
    theirs >> area >> peak >> mean;
    ASSERT_EQ(expected.err, "");
    // The walk's pixel rule may differ from the centre test on the edge pixels only.
    EXPECT_NEAR(result->getArea(), area, 0.03 * area) << ours.str();
    EXPECT_DOUBLE_EQ(result->getPeakVelocity(), peak) << ours.str();
    EXPECT_NEAR(result->getMeanVelocity(), mean, 0.5) << ours.str();
}

} // namespace AntEchoFreelineTest
