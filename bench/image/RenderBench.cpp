// The hot paths from pixels to picture against real peers in the same run:
// - windowing a 3000×3000 12-bit image to 8 bits through renderToDIB (the ramp in registers
//   where the machine has AVX2, else the table), against a memcpy of the input's 18 MB (read
//   18 MB, write 18 MB, where the render reads 18 MB and writes 9 MB; both count the input bytes,
//   so bytes_per_second of ours over memcpy's is the share of memcpy bandwidth) and against
//   DCMTK's DicomImage::setWindow + getOutputData(8);
// - area resampling 3000² → 128², against OpenCV's cv::resize with INTER_AREA;
// - the median of a 512² image, radius 1 and 2 against cv::medianBlur with a 3 × 3 and 5 × 5
//   window, every radius against a per-pixel partial sort.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "BenchPixels.h"
#include "core/system/SyncDataBuffer.h"
#include "image/ImageFilter.h"
#include "image/Resample.h"
#include "image/ZubImage.h"

namespace {

constexpr int kSide = 3000;

void windowOurs(benchmark::State& state) {
    const auto& v = kybench::rampPixels(kSide);
    auto image = ZubImage::create(2, {kSide, kSide}, 1, 12, 16, false, false, 0, 0, 1,
                                  reinterpret_cast<const std::uint8_t*>(v.data()), 2 * v.size(), nullptr, 8,
                                  nullptr, 0, true);
    image->setRescaleOffset(1024);
    util::SyncDataBuffer target;
    double centre = 40;
    for (auto _ : state) {
        image->setWindow(400, centre);
        centre = centre == 40 ? 41 : 40;
        benchmark::DoNotOptimize(image->renderToDIB(target, false, 0, false, {}));
        benchmark::DoNotOptimize(target.getData());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 2 *
                            static_cast<std::int64_t>(v.size()));
}
BENCHMARK(windowOurs)->Name("Window3000/ours_renderToDIB")->Unit(benchmark::kMillisecond);

void windowMemcpy(benchmark::State& state) {
    const auto& v = kybench::rampPixels(kSide);
    std::vector<std::uint16_t> copy(v.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), v.data(), 2 * v.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 2 *
                            static_cast<std::int64_t>(v.size()));
}
BENCHMARK(windowMemcpy)->Name("Window3000/memcpy_same_bytes")->Unit(benchmark::kMillisecond);

void windowDcmtk(benchmark::State& state) {
    const auto& v = kybench::rampPixels(kSide);
    const auto image = kybench::makeDcmtkImage(v, kSide, "-1024");
    if (!image) {
        state.SkipWithError("DCMTK cannot read the image");
        return;
    }
    double centre = 40;
    for (auto _ : state) {
        image->setWindow(centre, 400);
        centre = centre == 40 ? 41 : 40;
        benchmark::DoNotOptimize(image->getOutputData(8));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 2 *
                            static_cast<std::int64_t>(v.size()));
}
BENCHMARK(windowDcmtk)->Name("Window3000/dcmtk_setWindow_getOutputData8")->Unit(benchmark::kMillisecond);

void areaOurs(benchmark::State& state) {
    const auto& v = kybench::rampPixels(kSide);
    std::vector<std::uint16_t> out(128 * 128);
    for (auto _ : state) {
        resampleImage(v.data(), kSide, kSide, kSide, 128.0 / kSide, out.data(), 0, 0, 128, 128, 128, 1, 0,
                      false);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(areaOurs)->Name("Area3000to128/ours_resampleImage")->Unit(benchmark::kMillisecond);

void areaOpenCv(benchmark::State& state) {
    const auto& v = kybench::rampPixels(kSide);
    const cv::Mat source(kSide, kSide, CV_16UC1, const_cast<std::uint16_t*>(v.data()));
    cv::Mat out;
    for (auto _ : state) {
        cv::resize(source, out, cv::Size(128, 128), 0, 0, cv::INTER_AREA);
        benchmark::DoNotOptimize(out.data);
    }
}
BENCHMARK(areaOpenCv)->Name("Area3000to128/opencv_resize_INTER_AREA")->Unit(benchmark::kMillisecond);

void medianOurs(benchmark::State& state) {
    const auto& v = kybench::rampPixels(512);
    std::vector<std::uint16_t> out(v.size());
    const int radius = static_cast<int>(state.range(0));
    for (auto _ : state) {
        medianFilter(512, 512, 1, v.data(), out.data(), radius, false);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(medianOurs)->Name("Median512/ours_medianFilter")->DenseRange(1, 3)->Unit(benchmark::kMillisecond);

/// The plain form: each window gathered and partly sorted (std::nth_element), for every radius.
void medianPerPixelSort(benchmark::State& state) {
    const auto& v = kybench::rampPixels(512);
    std::vector<std::uint16_t> out(v.size());
    const int r = static_cast<int>(state.range(0));
    std::vector<std::uint16_t> window(static_cast<std::size_t>((2 * r + 1) * (2 * r + 1)));
    const auto middle = window.begin() + static_cast<std::ptrdiff_t>(window.size() / 2);
    for (auto _ : state) {
        for (int y = r; y < 512 - r; ++y)
            for (int x = r; x < 512 - r; ++x) {
                auto it = window.begin();
                for (int dy = -r; dy <= r; ++dy)
                    for (int dx = -r; dx <= r; ++dx)
                        *it++ = v[static_cast<std::size_t>((y + dy) * 512 + x + dx)];
                std::nth_element(window.begin(), middle, window.end());
                out[static_cast<std::size_t>(y * 512 + x)] = *middle;
            }
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(medianPerPixelSort)
    ->Name("Median512/per_pixel_nth_element")
    ->DenseRange(1, 3)
    ->Unit(benchmark::kMillisecond);

void medianOpenCv(benchmark::State& state) {
    const auto& v = kybench::rampPixels(512);
    const cv::Mat source(512, 512, CV_16UC1, const_cast<std::uint16_t*>(v.data()));
    cv::Mat out;
    const int side = 2 * static_cast<int>(state.range(0)) + 1;
    for (auto _ : state) {
        cv::medianBlur(source, out, side);
        benchmark::DoNotOptimize(out.data);
    }
}
// OpenCV takes 16-bit images up to a 5 × 5 window.
BENCHMARK(medianOpenCv)->Name("Median512/opencv_medianBlur")->DenseRange(1, 2)->Unit(benchmark::kMillisecond);

} // namespace
BENCHMARK_MAIN();
