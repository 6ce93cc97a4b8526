/*
 * Checks how pixel values are read, collected and summarised: single reads, disc means, ellipse,
 * rectangle and polygon regions, line profiles, real world mappings and their cache. Phantoms are
 * built from a formula of column, row and sample, so an expected number follows by arithmetic from
 * the coordinates. The region tests collect values together with a sum and a peak, then derive
 * mean and deviation from that list. One test compares the ellipse with a Python script that
 * applies the geometric rule independently, so it needs a Python with numpy.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numeric>
#include <sstream>
#include <vector>

#include "Phantom.h"
#include "core/system/SyncDataBuffer.h"
#include "image/RealWorldValueCache.h"
#include "image/RegionValueStats.h"
#include "image/ValueStatistics.h"
#include "image/ZubImage.h"
#include "support/TestSupport.h"

using platform::gfx::Point;
using platform::gfx::Rect;

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Collected {
    std::vector<double> values;
    double sum = 0;
    double peak = 0;
    // An empty list gives 0 instead of a division by zero.
    double mean() const { return values.empty() ? 0 : sum / double(values.size()); }
};

// Collects an ellipse without a factor. With the default peakKind 0 and r 0 the peak is not
// searched for. A refused region is reported with EXPECT_TRUE, since ASSERT_TRUE cannot be used in
// a function that returns a value; the caller then gets whatever was collected.
Collected ellipse(ZubImage& image, Rect rect, int angle, Point centre, int peakKind = 0, int r = 0,
                  int n = 0) {
    Collected c;
    EXPECT_TRUE(
        image.collectEllipseValues(c.values, c.sum, c.peak, rect, angle, centre, peakKind, r, n, false, 1));
    return c;
}

// Takes the mean from the caller, as calcMaxMinStdDev does not work it out itself, and drops the
// maximum and minimum.
double deviation(const std::vector<double>& values, double mean) {
    double max = 0, min = 0, sd = 0;
    calcMaxMinStdDev(values, mean, max, min, sd);
    return sd;
}

/// One mapping for stored values first..last: value × 2 + 1.
RealWorldValueMapping doubling(int first, int last) {
    // The range includes both ends: with doubling(0, 21) a stored 21 becomes 43 and a stored 22
    // has no real world value.
    RealWorldValueMapping mapping;
    mapping.first = first;
    mapping.last = last;
    mapping.slope = 2;
    mapping.intercept = 1;
    return mapping;
}

} // namespace

TEST(ZubImageValues, PixelReadsOfEachKind) {
    auto signed16 = kytest::makePhantom(4, 3, 1, 16, true, [](int x, int y, int) { return -100 * x - y; });
    // Outside the image a signed 16-bit read gives -32766, while the unsigned 8-bit image below
    // gives 0.
    EXPECT_EQ(signed16->pixelValue(-1, 0, 0), -32766);
    EXPECT_EQ(signed16->pixelValue(2, 1, 0), -201);
    EXPECT_EQ(signed16->pixelValueFast(3, 2, 0), -302);
    auto grey = kytest::makePhantom(4, 3, 1, 8, false, [](int x, int, int) { return 7 + x; });
    EXPECT_EQ(grey->pixelValue(-1, 0, 0), 0);
    // Row 3 is the first one below an image of three rows.
    EXPECT_EQ(grey->pixelValue(0, 3, 0), 0);
    EXPECT_EQ(grey->pixelValue(3, 2, 0), 10);
    auto colour = kytest::makePhantom(2, 2, 3, 8, false, [](int, int, int s) {
        return s == 0 ? 10 : s == 1 ? 20 : 31;
    });
    // Three samples of one pixel are averaged without rounding: (10 + 20 + 31) / 3 = 61 / 3.
    EXPECT_DOUBLE_EQ(colour->pixelValueMean(1, 1), 20.333333333333332);
    EXPECT_DOUBLE_EQ(colour->valueAt(1, 1, false, 1), 61.0 / 3);

    // With a value buffer attached the reads come from it, the mean from its first sample.
    util::SyncDataBuffer pixels, values;
    pixels.resize(16);
    values.resize(16);
    std::memset(pixels.getData(), 1, 16);
    // Byte i holds 50 + i, so a value that was read tells the offset it came from.
    for (int i = 0; i < 16; ++i)
        values.getData()[i] = static_cast<unsigned char>(50 + i);
    auto copy = kytest::makePhantom(1, 1, 3, 8, false, [](int, int, int) { return 0; });
    copy->copyFrom({1, 2}, *colour, &pixels, &values);
    // The copy is 1 wide and 2 high. Its rows of 3 bytes are padded to 4, so row 1 starts at byte
    // 4 and sample 2 is byte 6, value 56.
    EXPECT_EQ(copy->pixelValue(0, 1, 2), 50 + 4 + 2);
    // The first sample of row 1 is byte 4, value 54; averaging the three samples would give 55.
    EXPECT_EQ(copy->pixelValueMean(0, 1), 54);
}

TEST(ZubImageValues, DiscMeanWindows) {
    // 100 at (5, 3), the only pixel of row 3 that the disc at (5, 5), r 2, n 4 visits.
    const auto marker = [](int mx, int my) {
        // Builds a black image with one pixel of 100, so a disc mean is 100 / 17 when the disc
        // visits that pixel and 0 when it does not.
        return kytest::makePhantom(12, 12, 1, 8, false,
                                   [=](int x, int y, int) { return x == mx && y == my ? 100 : 0; });
    };
    EXPECT_DOUBLE_EQ(marker(5, 3)->discMean(5, 5, 2, 4, 1), 100.0 / 17) << "17 pixels: 1, 5, 5, 5, 1 per row";
    EXPECT_DOUBLE_EQ(marker(4, 3)->discMean(5, 5, 2, 4, 1), 0) << "row 3 holds column 5 only";
    EXPECT_DOUBLE_EQ(marker(5, 7)->discMean(5, 5, 2, 4, 1), 100.0 / 17);
    EXPECT_DOUBLE_EQ(marker(5, 3)->discMean(5, 5, 2, 4, 3), 300.0 / 17) << "the factor scales";
    auto image = marker(5, 3);
    // A disc with r 0 or n 0 has the mean 0; the real world variant below returns false for the
    // same input.
    EXPECT_EQ(image->discMean(5, 5, 2, 0, 1), 0);
    EXPECT_EQ(image->discMean(5, 5, 0, 4, 1), 0);
    image->setRealWorldMappings({doubling(0, 255)});
    RealWorldValueCache cache(image.get());
    double out = -1;
    EXPECT_FALSE(image->realWorldDiscMean(out, 5, 5, 2, 0, 12, 12, cache));
    EXPECT_FALSE(image->realWorldDiscMean(out, 5, 5, 0, 4, 12, 12, cache));
    ASSERT_TRUE(image->realWorldDiscMean(out, 5, 5, 2, 4, 12, 12, cache));
    // The mapping turns the marker into 201 and each of the 16 black pixels into 1, so the mean is
    // 217 / 17.
    EXPECT_DOUBLE_EQ(out, (201.0 + 16) / 17);
}

TEST(ZubImageValues, RegionWhollyInsideAConstantDiscHasItsValue) {
    const struct {
        const char* name;
        int bits;
        bool isSigned;
        int value;
    } kinds[] = {{"8-bit", 8, false, 77}, {"signed", 16, true, -1234}, {"unsigned", 16, false, 40000}};
    for (const auto& k : kinds) {
        // The constant disc has radius 25. The corners of the ellipse's box lie about 11.7 from
        // the centre and the peak's disc reaches 2 further, so neither region touches the 0 around
        // it at these angles.
        auto image = kytest::makePhantom(64, 64, 1, k.bits, k.isSigned, [&](int x, int y, int) {
            return (x - 32) * (x - 32) + (y - 32) * (y - 32) < 25 * 25 ? k.value : 0;
        });
        const Collected c = ellipse(*image, {22, 26, 42, 38}, 30, {32, 32}, 1, 2, 4);
        ASSERT_FALSE(c.values.empty()) << k.name;
        EXPECT_DOUBLE_EQ(c.mean(), k.value) << k.name;
        // Equal whole numbers add up exactly in a double, so the mean is the value itself and the
        // deviation can be compared with 0.
        EXPECT_DOUBLE_EQ(deviation(c.values, c.mean()), 0) << k.name;
        EXPECT_DOUBLE_EQ(c.peak, k.value) << k.name;
        Collected r;
        ASSERT_TRUE(image->collectRectangleValues(r.values, r.sum, r.peak, {25, 25, 39, 39}, 15, {32, 32}, 2,
                                                  2, 4, false, 1));
        EXPECT_DOUBLE_EQ(r.mean(), k.value) << k.name;
        EXPECT_DOUBLE_EQ(r.peak, k.value) << k.name;
    }
}

TEST(ZubImageValues, RampStatisticsAgreeWithABruteForceAndTheContinuousShape) {
    // Stored value 2x + 3y + 5 with slope 0.5 and offset 10: a rescaled value x + 1.5y - 7.5.
    auto image =
        kytest::makePhantom(200, 160, 1, 16, false, [](int x, int y, int) { return 2 * x + 3 * y + 5; });
    image->setRescaleSlope(0.5);
    // The offset is subtracted after the slope: pixel (0, 0) stores 5 and becomes 5 × 0.5 - 10 =
    // -7.5.
    image->setRescaleOffset(10);
    // The third box is turned about (70, 70), well away from its own middle (79.5, 82), so the
    // turn also moves the ellipse and not just its axes.
    const struct {
        Rect rect;
        int angle;
        Point centre;
    } shapes[] = {{{40, 30, 141, 91}, 0, {90, 60}},
                  {{40, 30, 141, 91}, 30, {90, 60}},
                  {{41, 33, 118, 131}, -65, {70, 70}}};
    std::ostringstream input;
    std::vector<Collected> ours;
    // Each shape becomes one input line of seven numbers. The script answers line by line, so the
    // answers come in the order of ours.
    for (const auto& s : shapes) {
        ours.push_back(ellipse(*image, s.rect, s.angle, s.centre));
        input << s.rect.left << ' ' << s.rect.top << ' ' << s.rect.right << ' ' << s.rect.bottom << ' '
              << s.angle << ' ' << s.centre.x << ' ' << s.centre.y << '\n';
    }
    // The rule written again: pixel (x, y) belongs when its point lies inside the turned curve.
    const char* reference = R"(import sys, numpy as np
for line in sys.stdin:
    l, t, r, b, angle, cx, cy = map(float, line.split())
    a, bb = (r - l) / 2, (b - t) / 2
    th = np.radians(angle)
    ex = cx + (l + a - cx) * np.cos(th) - (t + bb - cy) * np.sin(th)
    ey = cy + (l + a - cx) * np.sin(th) + (t + bb - cy) * np.cos(th)
    y, x = np.mgrid[0:160, 0:200].astype(float)
    u = (x - ex) * np.cos(th) + (y - ey) * np.sin(th)
    v = -(x - ex) * np.sin(th) + (y - ey) * np.cos(th)
    inside = (u / a) ** 2 + (v / bb) ** 2 < 1
    values = (2 * x + 3 * y + 5)[inside] * 0.5 - 10
    print(values.size, repr(values.mean()), repr(values.std()), repr(ex + 1.5 * ey - 7.5))
)";
    const kytest::RunResult result = kytest::runPython(reference, input.str());
    ASSERT_EQ(result.exitCode, 0) << result.err;
    std::istringstream answers(result.out);
    for (const Collected& c : ours) {
        // Zeros remain if the output is shorter than expected, and the count comparison then
        // fails.
        std::size_t count = 0;
        double mean = 0, sd = 0, analytic = 0;
        answers >> count >> mean >> sd >> analytic;
        // The counts must be equal, not just close: both sides take a pixel only when it lies
        // strictly inside the curve.
        EXPECT_EQ(c.values.size(), count);
        EXPECT_NEAR(c.mean(), mean, 1e-9);
        // The script's std divides by the number of values, as calcMaxMinStdDev does.
        EXPECT_NEAR(deviation(c.values, c.mean()), sd, 1e-9);
        // The mean of a plane over an ellipse is its value at the ellipse's centre. For the first
        // shape that is 90.5 + 1.5 × 60.5 - 7.5 = 173.75. Whole pixels only approximate the curve,
        // hence the half percent.
        EXPECT_NEAR(c.mean(), analytic, std::fabs(analytic) * 0.005);
    }
}

TEST(ZubImageValues, StarLeavesItsCentrePentagonOut) {
    const double R = 40;
    // The bright disc has radius 10. The star's edges pass the centre at 40 × cos 72°, about 12.4,
    // so the disc fits inside the inner pentagon.
    auto image = kytest::makePhantom(100, 100, 1, 8, false, [&](int x, int y, int) {
        return std::hypot(x - 50, y - 50) < 0.25 * R ? 200 : 10;
    });
    std::vector<Point> tips;
    for (int i = 0; i < 5; ++i) {
        // Steps of 144° join every second tip, which makes the outline cross itself and go round
        // the pentagon twice.
        const double a = (-90.0 + 144.0 * i) * kPi / 180;
        tips.push_back({static_cast<int>(std::lround(50 + R * std::cos(a))),
                        static_cast<int>(std::lround(50 + R * std::sin(a)))});
    }
    Collected c;
    std::int32_t count = 0;
    ASSERT_TRUE(image->collectPolygonValues(c.values, count, c.sum, tips, {0, 0}));
    // Without a minimum count, the check for no 200 would also pass on an empty list.
    ASSERT_GT(count, 300);
    EXPECT_EQ(std::count(c.values.begin(), c.values.end(), 200.0), 0);
    EXPECT_DOUBLE_EQ(c.mean(), 10);
}

TEST(ZubImageValues, PolygonCountsPixelsBesideTheImageButReadsNone) {
    auto image = kytest::makePhantom(10, 10, 1, 8, false, [](int x, int, int) { return x; });
    Collected c;
    // Starting at 5 shows that the polygon's pixels are added to the count and do not replace it.
    std::int32_t count = 5;
    ASSERT_TRUE(
        image->collectPolygonValues(c.values, count, c.sum, {{-5, 0}, {5, 0}, {5, 4}, {-5, 4}}, {0, 2}));
    EXPECT_EQ(count, 5 + 40) << "columns -5..4 of rows 2..5";
    // Only columns 0..4 of the four rows lie in the image, which gives 20 values out of 40 counted
    // pixels.
    EXPECT_EQ(c.values.size(), 20u);
    EXPECT_DOUBLE_EQ(c.sum, 4 * (0 + 1 + 2 + 3 + 4));
    // Two points enclose no area and are refused.
    EXPECT_FALSE(image->collectPolygonValues(c.values, count, c.sum, {{0, 0}, {4, 4}}, {0, 0}));
    // The ellipse has half axes of 12 around (-8, -8), so most of it lies beside the image and
    // just its edge reaches the corner pixel (0, 0).
    Collected e = ellipse(*image, {-20, -20, 4, 4}, 0, {});
    for (double v : e.values)
        EXPECT_GE(v, 0) << "pixels beside the image give no value";
}

TEST(ZubImageValues, RealWorldValuesReplaceOnlyWhenEveryPixelHasOne) {
    auto image = kytest::makePhantom(20, 20, 1, 16, false, [](int x, int y, int) { return x + y; });
    const Rect box{2, 2, 12, 12};
    for (const bool complete : {true, false}) {
        // The largest value in the box is 11 + 11 = 22. A mapping up to 100 covers it; one up to
        // 21 misses that single pixel.
        image->setRealWorldMappings({doubling(0, complete ? 100 : 21)});
        Collected c;
        ASSERT_TRUE(image->collectRectangleValues(c.values, c.sum, c.peak, box, 0, {}, 1, 1, 2, false, 1));
        const double largest = *std::max_element(c.values.begin(), c.values.end());
        if (complete) {
            EXPECT_DOUBLE_EQ(largest, 2 * 22 + 1) << "real world values";
            // The box holds 100 pixels whose x + y add up to 1300; each is doubled and gains 1.
            EXPECT_DOUBLE_EQ(c.sum, 2 * 1300.0 + 100);
            EXPECT_DOUBLE_EQ(c.peak, 2 * image->discMean(11, 11, 1, 2, 1) + 1)
                << "the peak's disc is about the largest real world value";
        } else {
            EXPECT_DOUBLE_EQ(largest, 22) << "(11, 11) has no real world value: all stay rescaled";
            EXPECT_DOUBLE_EQ(c.sum, 1300.0);
            EXPECT_DOUBLE_EQ(c.peak, image->discMean(11, 11, 1, 2, 1));
        }
    }
    double mean = 0;
    image->setRealWorldMappings({doubling(0, 100)});
    ASSERT_TRUE(image->realWorldMean(mean, 3, 4));
    EXPECT_DOUBLE_EQ(mean, 15);
    // The stored 3 + 4 = 7 is read as 2 × 7 + 1 while a mapping covers it. Without mappings, the
    // call below gives 7 × 3 = 21.
    EXPECT_DOUBLE_EQ(image->valueAt(3, 4, false, 1), 15);
    image->setRealWorldMappings({});
    EXPECT_FALSE(image->realWorldMean(mean, 3, 4));
    EXPECT_DOUBLE_EQ(image->valueAt(3, 4, true, 3), 21);
}

TEST(ZubImageValues, PeakKinds) {
    // Values 5, 9, 9 along a row: kind 1 centres its disc on the first 9.
    auto image = kytest::makePhantom(30, 30, 1, 8, false, [](int x, int y, int) {
        // The 9 at (11, 10) sits among 5s and the 9 at (20, 10) among 1s, so equal maxima have
        // different disc means.
        if (y == 10 && x == 11)
            return 9;
        if (y == 10 && x == 20)
            return 9;
        return x < 15 ? 5 : 1;
    });
    Collected kind1;
    ASSERT_TRUE(image->collectRectangleValues(kind1.values, kind1.sum, kind1.peak, {0, 0, 30, 30}, 0, {}, 1,
                                              1, 2, false, 1));
    EXPECT_DOUBLE_EQ(kind1.peak, image->discMean(11, 10, 1, 2, 1));
    EXPECT_GT(kind1.peak, image->discMean(20, 10, 1, 2, 1));
    // Kind 2 looks for the best disc mean, not the largest pixel, yet ends at the same place here
    // because the 5s lift that disc.
    Collected kind2;
    ASSERT_TRUE(image->collectRectangleValues(kind2.values, kind2.sum, kind2.peak, {0, 0, 30, 30}, 0, {}, 2,
                                              1, 2, false, 1));
    EXPECT_DOUBLE_EQ(kind2.peak, image->discMean(11, 10, 1, 2, 1))
        << "the best disc is around the 9 among 5s";
    Collected none;
    ASSERT_TRUE(image->collectRectangleValues(none.values, none.sum, none.peak, {0, 0, 30, 30}, 0, {}, 0, 1,
                                              2, false, 1));
    // This is the lowest finite double, the start from which a search for a maximum can only rise;
    // kind 0 does not search.
    EXPECT_EQ(none.peak, -1.7976931348623157e308) << "kind 0 keeps the start";
    ASSERT_TRUE(image->collectRectangleValues(none.values, none.sum, none.peak, {0, 0, 30, 30}, 0, {}, 0, 0,
                                              2, false, 1));
    EXPECT_EQ(none.peak, 0) << "without a disc the start is 0";
    EXPECT_FALSE(image->collectRectangleValues(none.values, none.sum, none.peak, {5, 5, 5, 30}, 0, {}, 0, 0,
                                               0, false, 1))
        << "a rectangle without width";
}

TEST(ZubImageValues, AccumulatesSlicesIntoOneRecord) {
    auto image = kytest::makePhantom(20, 20, 1, 8, false, [](int x, int, int) { return x; });
    std::vector<double> list;
    RegionValueStats stats;
    // The record only points to the list, which therefore has to outlive its use.
    stats.values = &list;
    ASSERT_TRUE(image->accumulateEllipseValues({4, 4, 14, 14}, 0, {}, false, 1, stats));
    const std::int32_t once = stats.count;
    ASSERT_GT(once, 50);
    ASSERT_TRUE(image->accumulateEllipseValues({4, 4, 14, 14}, 0, {}, true, 2, stats));
    EXPECT_EQ(stats.count, 2 * once);
    EXPECT_EQ(list.size(), static_cast<std::size_t>(2 * once));
    // The second pass adds the same pixels doubled, so the sum is 1 + 2 = 3 times that of the
    // first pass, whose values are the first entries of the list.
    EXPECT_DOUBLE_EQ(stats.sum, 3 * std::accumulate(list.begin(), list.begin() + once, 0.0));
    // Column 13 is the last one in the half-open box 4..14, and the doubled pass reads it as 26.
    EXPECT_DOUBLE_EQ(stats.maximum, 2 * 13);
    EXPECT_EQ(stats.maximumX, 13);
    EXPECT_EQ(stats.valid, 1);
}

TEST(ZubImageValues, LineProfileInterpolatesBetweenNeighbours) {
    auto image = kytest::makePhantom(10, 10, 1, 8, false, [](int x, int y, int) { return 10 * x + y; });
    std::vector<double> values;
    double sum = 0;
    ASSERT_TRUE(image->sampleLineProfile(values, sum, {1, 1}, {7, 9}, 1));
    ASSERT_EQ(values.size(), 10u) << "length 10, one sample a pixel";
    // On the plane 10x + y: the right column is interpolated in y, the left one is not, so a
    // sample reads 10 sx + row + fx × fy.
    double sx = 1, sy = 1;
    for (std::size_t i = 0; i < values.size(); ++i, sx += 0.6, sy += 0.8) {
        // Sample 1 lies at (1.6, 1.8): the left column gives 11, the right one 21.8, and 11 + 0.6
        // × 10.8 = 17.48 equals 16 + 1 + 0.48.
        const double fx = sx - std::trunc(sx), fy = sy - std::trunc(sy);
        EXPECT_NEAR(values[i], 10 * sx + std::trunc(sy) + fx * fy, 1e-9) << i;
    }
    // Cleared so that the size counts this line alone: samples at x = -3..5, of which 0..5 are in
    // the image.
    values.clear();
    ASSERT_TRUE(image->sampleLineProfile(values, sum, {-3, 2}, {6, 2}, 1));
    EXPECT_EQ(values.size(), 6u) << "samples beside the image are skipped";
    // A spacing of 0 is refused.
    EXPECT_FALSE(image->sampleLineProfile(values, sum, {0, 0}, {6, 8}, 0));
}

TEST(ValueStatistics, MaxMinDeviationAndVolumes) {
    double max = 0, min = 0, sd = 0;
    calcMaxMinStdDev({1, 2, 3, 4}, 2.5, max, min, sd);
    EXPECT_EQ(max, 4);
    EXPECT_EQ(min, 1);
    // The squared distances add up to 5, and the root of 5 / 4 is 1.118: divided by the count, not
    // by the count less one.
    EXPECT_DOUBLE_EQ(sd, 1.118033988749895);
    // The results of the call before are overwritten with zeros.
    calcMaxMinStdDev({}, 2.5, max, min, sd);
    EXPECT_EQ(max + min + sd, 0);

    const struct {
        const char* name;
        std::vector<double> values;
        // Each pair is the volume of one pixel and the number of pixels in the slice; the values
        // are listed slice after slice. {2, 2}, {3, 1} makes 2 × 2 + 3 × 1 = 7. Above 1.5 lie a 2
        // of volume 2 and a 3 of volume 3, so the part is 5 and the mean 2.5.
        std::vector<std::pair<double, double>> slices;
        // With false and threshold 0 the part equals the total and the mean stays 0. With true the
        // values are compared even at threshold 0.
        bool countAll;
        double threshold;
        double total, partTotal, mean;
    } cases[] = {
        {"no values read", {1, 2, 3}, {{2, 2}, {3, 1}}, false, 0, 7, 7, 0},
        {"above 1.5", {1, 2, 3}, {{2, 2}, {3, 1}}, false, 1.5, 7, 5, 2.5},
        {"all counted, threshold 0", {0, -1, 3}, {{1, 3}}, true, 0, 3, 1, 3},
        {"equal within the tolerance is not above", {1.5, 1.5 + 1e-17}, {{1, 2}}, true, 1.5, 2, 0, 0},
        {"list ends early", {5, 6}, {{1, 1}, {1, 5}}, true, 1, 6, 1, 0},
        {"empty list", {}, {{1, 4}}, false, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        // Starting at -1 makes an output that was not written show up, as no case expects -1.
        double total = -1, part = -1, meanTimesPart = -1, mean = -1;
        calcVolumeAboveThreshold(c.values, c.slices, c.countAll, c.threshold, total, part, meanTimesPart,
                                 mean);
        EXPECT_DOUBLE_EQ(total, c.total) << c.name;
        EXPECT_DOUBLE_EQ(part, c.partTotal) << c.name;
        EXPECT_DOUBLE_EQ(mean, c.mean) << c.name;
        EXPECT_DOUBLE_EQ(meanTimesPart, c.mean * c.partTotal) << c.name;
    }
}

TEST(RealWorldValueCache, RemembersValuesAndAsksAgainForMissingOnes) {
    auto image = kytest::makePhantom(4, 4, 1, 8, false, [](int x, int, int) { return x; });
    image->setRealWorldMappings({doubling(0, 2)});
    RealWorldValueCache cache(image.get());
    double out = 0;
    ASSERT_TRUE(cache.lookup(out, 1, 1));
    EXPECT_EQ(out, 3);
    // The wider range gives column 3 a real world value, 2 × 3 + 1 = 7, which 0..2 did not.
    image->setRealWorldMappings({doubling(0, 3)});
    ASSERT_TRUE(cache.lookup(out, 1, 1));
    EXPECT_EQ(out, 3) << "kept, not computed again";
    EXPECT_TRUE(cache.lookup(out, 3, 0)) << "a pixel without a value was not kept";
    // A cache without an image answers false to a lookup.
    RealWorldValueCache none(nullptr);
    EXPECT_FALSE(none.lookup(out, 0, 0));
}
