// A 128 × 128 thumbnail of a 3000 × 3000 16-bit CR: ImageInfo::renderThumbnail (the picture
// saveThumbnail writes, kept in memory) against DCMTK's DicomImage::createScaledImage with
// getOutputData(8), both at the same window, from pixels already loaded. DCMTK's default takes
// one source pixel per output pixel (a small bright spot can vanish); its interpolation 2
// averages every pixel as ours does: both are measured.

#include <benchmark/benchmark.h>

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmimgle/dcmimage.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "image/DIBBuffer.h"
#include "image/ZubImage.h"
#include "records/study/ImageInfo.h"

namespace {

constexpr int kSide = 3000;
constexpr int kThumbnail = 128;
constexpr double kWindowWidth = 4096;
constexpr double kWindowCenter = 2048;

/// 12-bit values: a smooth exposure with some noise on it.
std::vector<std::uint16_t> crPixels() {
    std::vector<std::uint16_t> pixels(static_cast<std::size_t>(kSide) * kSide);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * kSide + x;
            const unsigned noise = static_cast<unsigned>((i * 2654435761u) >> 24) & 0x3F;
            pixels[i] = static_cast<std::uint16_t>(((x + y) * 3500 / (2 * kSide) + noise) & 0x0FFF);
        }
    return pixels;
}

void BM_Ours_Thumbnail(benchmark::State& state) {
    const std::vector<std::uint16_t> pixels = crPixels();
    ImageInfo record(nullptr, false, 0);
    record.setPixelImage(ZubImage::create(2, {kSide, kSide}, 1, 12, 16, false, false, 0, 0, 1,
                                          reinterpret_cast<const std::uint8_t*>(pixels.data()),
                                          pixels.size() * 2, nullptr, 8, nullptr, 0, false));
    ZubImage* image = record.getPixelImage();
    image->setWindow(kWindowWidth, kWindowCenter);
    for (auto _ : state) {
        // Each round renders anew: the image would otherwise draw the bitmap it keeps.
        image->invalidateRender();
        const std::unique_ptr<DIBBuffer> thumbnail = record.renderThumbnail(kThumbnail, 0);
        if (!thumbnail || thumbnail->width() != kThumbnail) {
            state.SkipWithError("no thumbnail");
            return;
        }
        benchmark::DoNotOptimize(thumbnail->pixels());
    }
}

void BM_Dcmtk_ScaledImage(benchmark::State& state) {
    const std::vector<std::uint16_t> pixels = crPixels();
    DcmDataset dataset;
    dataset.putAndInsertUint16(DCM_Rows, kSide);
    dataset.putAndInsertUint16(DCM_Columns, kSide);
    dataset.putAndInsertUint16(DCM_SamplesPerPixel, 1);
    dataset.putAndInsertString(DCM_PhotometricInterpretation, "MONOCHROME2");
    dataset.putAndInsertUint16(DCM_BitsAllocated, 16);
    dataset.putAndInsertUint16(DCM_BitsStored, 12);
    dataset.putAndInsertUint16(DCM_HighBit, 11);
    dataset.putAndInsertUint16(DCM_PixelRepresentation, 0);
    dataset.putAndInsertUint16Array(DCM_PixelData, pixels.data(), static_cast<unsigned long>(pixels.size()));
    DicomImage image(&dataset, EXS_LittleEndianExplicit);
    if (image.getStatus() != EIS_Normal) {
        state.SkipWithError("DCMTK cannot read the image");
        return;
    }
    image.setWindow(kWindowCenter, kWindowWidth);
    const int interpolation = static_cast<int>(state.range(0));
    for (auto _ : state) {
        const std::unique_ptr<DicomImage> scaled(image.createScaledImage(
            static_cast<unsigned long>(kThumbnail), static_cast<unsigned long>(kThumbnail), interpolation));
        if (!scaled) {
            state.SkipWithError("no scaled image");
            return;
        }
        scaled->setWindow(kWindowCenter, kWindowWidth);
        benchmark::DoNotOptimize(scaled->getOutputData(8));
    }
}

} // namespace

BENCHMARK(BM_Ours_Thumbnail)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Dcmtk_ScaledImage)->ArgName("interpolation")->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond);
