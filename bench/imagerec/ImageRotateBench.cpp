// Turning a 3000 × 3000 16-bit CR by 90 degrees: our in-place flipRotate and the rotated
// extraction used when saving, against OpenCV's cv::rotate on the same pixels.

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>

#include <cstring>
#include <vector>

#include "core/system/SyncDataBuffer.h"
#include "image/ZubImage.h"

namespace {

// Times a quarter turn of one synthetic square image in three ways. Each benchmark makes its own
// copy of the same computed pixels before the loop, so only the turning is timed.
constexpr int kSide = 3000;

std::vector<std::uint16_t> crPixels() {
    std::vector<std::uint16_t> pixels(static_cast<std::size_t>(kSide) * kSide);
    // Keeps bits 20 to 31 of the product, a scattered but repeatable value from 0 to 4095: pixel 0
    // gets 0 and pixel 1 gets 2531.
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<std::uint16_t>((i * 2654435761u) >> 20 & 0x0FFF);
    return pixels;
}

std::unique_ptr<ZubImage> crImage(const std::vector<std::uint16_t>& pixels) {
    return ZubImage::create(2, {kSide, kSide}, 1, 12, 16, false, false, 0, 0, 1,
                            reinterpret_cast<const std::uint8_t*>(pixels.data()), pixels.size() * 2, nullptr,
                            8, nullptr, 0, false);
}

void BM_FlipRotate90(benchmark::State& state) {
    const std::vector<std::uint16_t> pixels = crPixels();
    auto image = crImage(pixels);
    for (auto _ : state) {
        // Each round turns the result of the round before; as the image is square, its size stays
        // the same.
        image->flipRotate(90, false);
        benchmark::ClobberMemory();
    }
}

void BM_ExtractRotated90(benchmark::State& state) {
    const std::vector<std::uint16_t> pixels = crPixels();
    auto image = crImage(pixels);
    util::SyncDataBuffer out;
    for (auto _ : state) {
        image->extractRotated(out, false, 90, false, {});
        benchmark::DoNotOptimize(out.getData());
    }
}

void BM_OpenCvRotate90(benchmark::State& state) {
    std::vector<std::uint16_t> pixels = crPixels();
    // The matrix uses the vector's memory without copying it, so the vector must outlive it. The
    // target is allocated by the first rotation and reused by the later ones.
    cv::Mat source(kSide, kSide, CV_16UC1, pixels.data());
    cv::Mat target;
    for (auto _ : state) {
        cv::rotate(source, target, cv::ROTATE_90_CLOCKWISE);
        benchmark::DoNotOptimize(target.data);
    }
}

} // namespace

BENCHMARK(BM_FlipRotate90)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExtractRotated90)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCvRotate90)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
