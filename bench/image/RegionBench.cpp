// Region statistics and the automatic window against real peers in the same run:
// - the values of a 200 × 200 ellipse turned 30° in a 512² 16-bit image (value list, mean and
//   standard deviation), against OpenCV drawing the same mask with cv::ellipse and taking
//   cv::meanStdDev through it; also a flatter 200 × 100 ellipse, and peak kind 2 (the largest
//   disc mean of radius 5 over the region) on the round one;
// - the automatic window of a 3000² 12-bit image: rectStats over the whole image, then
//   findPercentileRange (5 % .. 95 %, dominant values above 20 % left out), against DCMTK's
//   DicomImage::setHistogramWindow(0.05) on the same pixels.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "BenchPixels.h"
#include "image/ValueHistogram.h"
#include "image/ValueStatistics.h"
#include "image/ZubImage.h"

namespace {

using platform::gfx::Point;
using platform::gfx::Rect;

constexpr int kSmall = 512;
constexpr int kLarge = 3000;
constexpr int kAngle = 30;

std::unique_ptr<ZubImage> makeImage(int side) {
    const auto& v = kybench::rampPixels(side);
    return ZubImage::create(2, {side, side}, 1, 12, 16, false, false, 0, 0, 1,
                            reinterpret_cast<const std::uint8_t*>(v.data()), 2 * v.size(), nullptr, 8,
                            nullptr, 0, true);
}

/// The ellipse inscribed in the width × height box centred in the small image.
Rect ellipseBox(int width, int height) {
    const int left = (kSmall - width) / 2, top = (kSmall - height) / 2;
    return {left, top, left + width, top + height};
}

void ellipseOurs(benchmark::State& state, int width, int height, int peakKind) {
    auto image = makeImage(kSmall);
    const Rect box = ellipseBox(width, height);
    const Point centre{kSmall / 2, kSmall / 2};
    std::vector<double> values;
    double mean = 0, deviation = 0;
    for (auto _ : state) {
        values.clear();
        double sum = 0, peak = 0, maximum = 0, minimum = 0;
        image->collectEllipseValues(values, sum, peak, box, kAngle, centre, peakKind, 5, 10, false, 1);
        mean = values.empty() ? 0 : sum / double(values.size());
        calcMaxMinStdDev(values, mean, maximum, minimum, deviation);
        benchmark::DoNotOptimize(peak);
        benchmark::DoNotOptimize(deviation);
    }
    state.counters["pixels"] = double(values.size());
    state.counters["mean"] = mean;
    state.counters["sd"] = deviation;
}

void ellipseOpenCv(benchmark::State& state, int width, int height) {
    const auto& v = kybench::rampPixels(kSmall);
    const cv::Mat image(kSmall, kSmall, CV_16UC1, const_cast<std::uint16_t*>(v.data()));
    cv::Mat mask(kSmall, kSmall, CV_8UC1);
    cv::Mat mean, deviation;
    for (auto _ : state) {
        mask.setTo(0);
        cv::ellipse(mask, cv::Point(kSmall / 2, kSmall / 2), cv::Size(width / 2, height / 2), kAngle, 0, 360,
                    cv::Scalar(255), cv::FILLED);
        cv::meanStdDev(image, mean, deviation, mask);
        benchmark::DoNotOptimize(mean.data);
        benchmark::DoNotOptimize(deviation.data);
    }
    state.counters["pixels"] = double(cv::countNonZero(mask));
    state.counters["mean"] = mean.at<double>(0);
    state.counters["sd"] = deviation.at<double>(0);
}

BENCHMARK_CAPTURE(ellipseOurs, round, 200, 200, 0)
    ->Name("Ellipse200x200turned30/ours_collectEllipseValues")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ellipseOpenCv, round, 200, 200)
    ->Name("Ellipse200x200turned30/opencv_ellipse_meanStdDev")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ellipseOurs, flat, 200, 100, 0)
    ->Name("Ellipse200x100turned30/ours_collectEllipseValues")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ellipseOpenCv, flat, 200, 100)
    ->Name("Ellipse200x100turned30/opencv_ellipse_meanStdDev")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(ellipseOurs, peak2, 200, 200, 2)
    ->Name("Ellipse200x200turned30/ours_collectEllipseValues_peak2_r5")
    ->Unit(benchmark::kMillisecond);

void autoWindowOurs(benchmark::State& state) {
    auto image = makeImage(kLarge);
    ValueHistogram histogram;
    std::int32_t low = 0, high = 0;
    for (auto _ : state) {
        if (!image->rectStats(&histogram, false, Rect{}, 0, Point{}) ||
            !histogram.findPercentileRange(low, high, kLarge, kLarge, 0, 0.2, 0.05, 0.95)) {
            state.SkipWithError("no window");
            return;
        }
        benchmark::DoNotOptimize(low);
        benchmark::DoNotOptimize(high);
    }
    state.counters["low"] = low;
    state.counters["high"] = high;
}
BENCHMARK(autoWindowOurs)
    ->Name("AutoWindow3000/ours_rectStats_findPercentileRange")
    ->Unit(benchmark::kMillisecond);

void autoWindowDcmtk(benchmark::State& state) {
    const auto& v = kybench::rampPixels(kLarge);
    const auto image = kybench::makeDcmtkImage(v, kLarge);
    if (!image) {
        state.SkipWithError("DCMTK cannot read the image");
        return;
    }
    double centre = 0, width = 0;
    for (auto _ : state) {
        if (!image->setHistogramWindow(0.05)) {
            state.SkipWithError("no window");
            return;
        }
        image->getWindow(centre, width);
        benchmark::DoNotOptimize(centre);
    }
    state.counters["low"] = centre - width / 2;
    state.counters["high"] = centre + width / 2;
}
BENCHMARK(autoWindowDcmtk)->Name("AutoWindow3000/dcmtk_setHistogramWindow")->Unit(benchmark::kMillisecond);

} // namespace
BENCHMARK_MAIN();
