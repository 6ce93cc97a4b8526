// The hot paths from pixels to picture against real peers in the same run:
// - windowing a 3000×3000 12-bit image to 8 bits through renderToDIB (table path), against a
//   memcpy of the same input bytes and against DCMTK's DicomImage::setWindow + getOutputData(8);
// - area resampling 3000² → 128², against OpenCV's cv::resize with INTER_AREA;
// - the radius-1 median of a 512² image, against cv::medianBlur with a 3 × 3 window.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmimgle/dcmimage.h>
#include <opencv2/imgproc.hpp>

#include "core/system/SyncDataBuffer.h"
#include "image/ImageFilter.h"
#include "image/Resample.h"
#include "image/ZubImage.h"

namespace {

constexpr int kSide = 3000;

/// A 12-bit CT-like ramp with noise, the same bytes for every contender.
const std::vector<std::uint16_t>& pixels(int side) {
    static std::vector<std::uint16_t> big, small;
    std::vector<std::uint16_t>& v = side == kSide ? big : small;
    if (v.empty()) {
        v.resize(static_cast<std::size_t>(side) * side);
        std::uint32_t seed = 12345;
        for (std::size_t i = 0; i < v.size(); ++i) {
            seed = seed * 1103515245u + 12345u;
            v[i] = static_cast<std::uint16_t>((i % side) * 4095 / side + ((seed >> 16) & 63)) & 0xFFF;
        }
    }
    return v;
}

void windowOurs(benchmark::State& state) {
    const auto& v = pixels(kSide);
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
    const auto& v = pixels(kSide);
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
    const auto& v = pixels(kSide);
    auto* dataset = new DcmDataset();
    dataset->putAndInsertString(DCM_SOPClassUID, "1.2.840.10008.5.1.4.1.1.2");
    dataset->putAndInsertString(DCM_PhotometricInterpretation, "MONOCHROME2");
    dataset->putAndInsertUint16(DCM_SamplesPerPixel, 1);
    dataset->putAndInsertUint16(DCM_Rows, kSide);
    dataset->putAndInsertUint16(DCM_Columns, kSide);
    dataset->putAndInsertUint16(DCM_BitsAllocated, 16);
    dataset->putAndInsertUint16(DCM_BitsStored, 12);
    dataset->putAndInsertUint16(DCM_HighBit, 11);
    dataset->putAndInsertUint16(DCM_PixelRepresentation, 0);
    dataset->putAndInsertString(DCM_RescaleIntercept, "-1024");
    dataset->putAndInsertString(DCM_RescaleSlope, "1");
    dataset->putAndInsertUint16Array(DCM_PixelData, v.data(), static_cast<unsigned long>(v.size()));
    DicomImage image(dataset, EXS_LittleEndianExplicit, CIF_TakeOverExternalDataset);
    if (image.getStatus() != EIS_Normal) {
        state.SkipWithError("DCMTK cannot read the image");
        return;
    }
    double centre = 40;
    for (auto _ : state) {
        image.setWindow(centre, 400);
        centre = centre == 40 ? 41 : 40;
        benchmark::DoNotOptimize(image.getOutputData(8));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 2 *
                            static_cast<std::int64_t>(v.size()));
}
BENCHMARK(windowDcmtk)->Name("Window3000/dcmtk_setWindow_getOutputData8")->Unit(benchmark::kMillisecond);

void areaOurs(benchmark::State& state) {
    const auto& v = pixels(kSide);
    std::vector<std::uint16_t> out(128 * 128);
    for (auto _ : state) {
        resampleImage(v.data(), kSide, kSide, kSide, 128.0 / kSide, out.data(), 0, 0, 128, 128, 128, 1, 0,
                      false);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(areaOurs)->Name("Area3000to128/ours_resampleImage")->Unit(benchmark::kMillisecond);

void areaOpenCv(benchmark::State& state) {
    const auto& v = pixels(kSide);
    const cv::Mat source(kSide, kSide, CV_16UC1, const_cast<std::uint16_t*>(v.data()));
    cv::Mat out;
    for (auto _ : state) {
        cv::resize(source, out, cv::Size(128, 128), 0, 0, cv::INTER_AREA);
        benchmark::DoNotOptimize(out.data);
    }
}
BENCHMARK(areaOpenCv)->Name("Area3000to128/opencv_resize_INTER_AREA")->Unit(benchmark::kMillisecond);

void medianOurs(benchmark::State& state) {
    const auto& v = pixels(512);
    std::vector<std::uint16_t> out(v.size());
    for (auto _ : state) {
        medianFilter(512, 512, 1, v.data(), out.data(), 1, false);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(medianOurs)->Name("Median512/ours_medianFilter_r1")->Unit(benchmark::kMillisecond);

void medianOpenCv(benchmark::State& state) {
    const auto& v = pixels(512);
    const cv::Mat source(512, 512, CV_16UC1, const_cast<std::uint16_t*>(v.data()));
    cv::Mat out;
    for (auto _ : state) {
        cv::medianBlur(source, out, 3);
        benchmark::DoNotOptimize(out.data);
    }
}
BENCHMARK(medianOpenCv)->Name("Median512/opencv_medianBlur_3")->Unit(benchmark::kMillisecond);

} // namespace
BENCHMARK_MAIN();
