// The resampling kernels, the zoom caches and the filters, on their worked examples.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <type_traits>
#include <vector>

#include "core/system/BufferPtr.h"
#include "core/system/SyncDataBuffer.h"
#include "image/ImageFilter.h"
#include "image/Resample.h"
#include "image/ZubImage.h"

namespace {

template <typename T>
std::vector<T> resample(const std::vector<T>& src, int w, int h, double zoom, int outW, int outH, int type,
                        bool fill = false, T init = T(0)) {
    const int pitch = (w + 3) / 4 * 4, outPitch = (outW + 3) / 4 * 4;
    std::vector<T> padded(static_cast<std::size_t>(pitch * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            padded[static_cast<std::size_t>(y * pitch + x)] = src[static_cast<std::size_t>(y * w + x)];
    std::vector<T> out(static_cast<std::size_t>(outPitch * outH), init);
    resampleImage(padded.data(), w, h, pitch, zoom, out.data(), 0, 0, outW, outH, outPitch, 1, type, fill);
    std::vector<T> packed;
    for (int y = 0; y < outH; ++y)
        for (int x = 0; x < outW; ++x)
            packed.push_back(out[static_cast<std::size_t>(y * outPitch + x)]);
    return packed;
}

template <typename T> std::vector<T> filter(const std::vector<T>& src, int w, int h, int type) {
    const int pitch = (w + 3) / 4 * 4;
    std::vector<T> padded(static_cast<std::size_t>(pitch * h)), out(padded.size(), T(77));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            padded[static_cast<std::size_t>(y * pitch + x)] = src[static_cast<std::size_t>(y * w + x)];
    if (!filterImage(padded.data(), out.data(), w, h, 1, type))
        return {};
    std::vector<T> packed;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            packed.push_back(out[static_cast<std::size_t>(y * pitch + x)]);
    return packed;
}

} // namespace

TEST(ResampleTest, KernelExamples) {
    using V = std::vector<std::uint8_t>;
    // Zoom exactly 1 copies whatever the type.
    EXPECT_EQ(resample<std::uint8_t>({1, 2, 3, 4}, 2, 2, 1.0, 2, 2, 4), (V{1, 2, 3, 4}));
    // Nearest from a 1-pixel-wide source writes nothing.
    EXPECT_EQ(resample<std::uint8_t>({9, 9}, 1, 2, 2.0, 2, 4, 1, false, 7), V(8, 7));
    // Nearest 2 × 2 at zoom 4, 8 columns: 0 and 1 from column 0, the rest from column 1.
    EXPECT_EQ(resample<std::uint8_t>({10, 20, 10, 20}, 2, 2, 4.0, 8, 1, 1),
              (V{10, 10, 20, 20, 20, 20, 20, 20}));
    // Bilinear at zoom 2 from rows [0, 100].
    EXPECT_EQ(resample<std::uint8_t>({0, 100, 0, 100}, 2, 2, 2.0, 4, 1, 2), (V{0, 50, 100, 100}));
    // Area averaging of 15 tens and one eleven.
    V block(16, 10);
    block[5] = 11;
    EXPECT_EQ(resample<std::uint8_t>(block, 4, 4, 0.25, 1, 1, 0), (V{10}));
    // Bicubic at whole positions reproduces the source; left of the image the fill flag shows.
    const V ramp = {10, 20, 30, 40, 10, 20, 30, 40, 10, 20, 30, 40, 10, 20, 30, 40};
    EXPECT_EQ(resample<std::uint8_t>(ramp, 4, 4, 2.0, 8, 1, 4)[2], 20);
    const auto cleared = resample<std::uint8_t>(ramp, 4, 4, 2.0, 8, 1, 4, false);
    const auto filled = resample<std::uint8_t>(ramp, 4, 4, 2.0, 8, 1, 4, true);
    EXPECT_NE(cleared[1], filled[1]);
    // Type 7 behaves as bicubic.
    EXPECT_EQ(resample<std::uint8_t>(ramp, 4, 4, 2.0, 8, 1, 7), cleared);
    // Signed 16-bit never goes below -32766.
    const std::vector<std::int16_t> low(16, -32768);
    for (int type : {0, 4})
        for (std::int16_t v : resample<std::int16_t>(low, 4, 4, 0.5, 2, 2, type))
            EXPECT_GE(v, -32766) << type;
}

TEST(ResampleTest, ReadsStayInsideTheSource) {
    using V = std::vector<std::uint8_t>;
    // An area output past the source is written 0, not left as it was.
    EXPECT_EQ(resample<std::uint8_t>({5, 5, 5, 5}, 2, 2, 0.5, 3, 1, 0, false, 99), (V{5, 0, 0}));
    // Zoom 1 with a window larger than the source copies only what is there.
    EXPECT_EQ(resample<std::uint8_t>({1, 2, 3, 4}, 2, 2, 1.0, 3, 1, 0, false, 99), (V{1, 2, 0}));
    // Bilinear positions past the last column take the last column.
    EXPECT_EQ(resample<std::uint8_t>({0, 100, 0, 100}, 2, 2, 0.5, 3, 1, 2), (V{0, 100, 100}));
}

TEST(ResampleTest, ZoomCacheKeyedBySizeAndFilterSource) {
    std::vector<std::uint8_t> pixels(16);
    std::iota(pixels.begin(), pixels.end(), 0);
    auto image = ZubImage::create(2, {4, 4}, 1, 8, 8, false, false, 0, 0, 1, pixels.data(), 16, nullptr, 8,
                                  nullptr, 0, false);
    ASSERT_TRUE(image->buildZoomCache(0.5, 2, 2, 1));
    EXPECT_TRUE(image->hasZoomCache());
    image->setWindow(255, 127.5);
    util::SyncDataBuffer target;
    ASSERT_TRUE(image->renderToDIB(target, false, 0, false, {}));
    EXPECT_EQ(target.getCount(), 2 * 4);
    const int first = target.getData()[0];
    // Same size, another zoom: the old pixels stay until the cache is dropped.
    image->dropZoomCache(false);
    ASSERT_TRUE(image->buildZoomCache(0.25, 2, 2, 0));
    ASSERT_TRUE(image->renderToDIB(target, false, 0, false, {}));
    EXPECT_EQ(target.getData()[0], first);
    image->dropZoomCache(true);
    ASSERT_TRUE(image->buildZoomCache(0.5, 2, 2, 0));
    ASSERT_TRUE(image->renderToDIB(target, false, 0, false, {}));
    EXPECT_NE(target.getData()[0], first);

    // 8-bit: the zoom cache shows the filtered pixels, the secondary image the raw ones.
    std::vector<std::uint8_t> spike(16, 100);
    spike[5] = 200;
    auto filtered = ZubImage::create(2, {4, 4}, 1, 8, 8, false, false, 0, 0, 1, spike.data(), 16, nullptr, 8,
                                     nullptr, 0, false);
    filtered->setFilter(1);
    ASSERT_TRUE(filtered->buildZoomCache(2.0, 8, 8, 1));
    ASSERT_TRUE(filtered->buildSecondary(2.0, 8, 8, 1));
    filtered->setWindow(255, 127.5);
    ASSERT_TRUE(filtered->renderToDIB(target, false, 0, false, {}));
    EXPECT_EQ(target.getData()[2 * 8 + 2], 100); // median removed the spike
}

TEST(FilterTest, Examples) {
    using V = std::vector<std::uint8_t>;
    // Sharpening a spike of 110 in 100: 150 at the spike, 90 around it, by mode.
    V flat(25, 100);
    flat[12] = 110;
    const auto full = filter(flat, 5, 5, 8);
    EXPECT_EQ(full[12], 150);
    EXPECT_EQ(full[7], 90);
    EXPECT_EQ(full[0], 100); // corner: weights -5, 1, 1 sum to -3
    EXPECT_EQ(filter(flat, 5, 5, 7)[12], 130);
    EXPECT_EQ(filter(flat, 5, 5, 9)[12], 190);
    EXPECT_EQ(filter(V(25, 100), 5, 5, 8), V(25, 100));
    // Box radius 1: the corner averages its 4 pixels, an edge pixel its 6.
    const V grid = {0, 30, 0, 60, 90, 0, 0, 0, 0};
    const auto box = filter(grid, 3, 3, 10);
    EXPECT_EQ(box[0], (0 + 30 + 60 + 90) / 4);
    EXPECT_EQ(box[1], (0 + 30 + 0 + 60 + 90 + 0) / 6);
    // Median edge enhancement of 10 under a median of 200 clamps at 0.
    V bright(9, 200);
    bright[4] = 10;
    EXPECT_EQ(filter(bright, 3, 3, 4)[4], 0);
    // The median's border band keeps its unfiltered pixels; a 7 × 7 radius 3 writes the centre.
    V noise(49);
    std::iota(noise.begin(), noise.end(), 0);
    const auto median = filter(noise, 7, 7, 3);
    EXPECT_EQ(median[0], 0);
    EXPECT_EQ(median[48], 48);
    EXPECT_EQ(median[24], 24);
    EXPECT_EQ(filter(V{5, 9, 1, 7}, 2, 2, 1), (V{5, 9, 1, 7}));
    EXPECT_TRUE(filter(noise, 7, 7, 13).empty());
    // Signed 16-bit sharpening clamps at -32766.
    std::vector<std::int16_t> deep(9, 0);
    deep[4] = -20000;
    EXPECT_EQ(filter(deep, 3, 3, 9)[4], -32766);
}

TEST(FilterTest, FilteredBufferFollowsTheChosenFilter) {
    std::vector<std::uint8_t> spike(16, 100);
    spike[5] = 200;
    auto image = ZubImage::create(2, {4, 4}, 1, 8, 8, false, false, 0, 0, 1, spike.data(), 16, nullptr, 8,
                                  nullptr, 0, false);
    util::IBufferObject* raw = image->pixelBuffer(true);
    EXPECT_EQ(image->pixelBuffer(false), raw);
    EXPECT_TRUE(image->setFilter(1));
    util::IBufferObject* filtered = image->pixelBuffer(false);
    ASSERT_NE(filtered, raw);
    {
        util::BufferPtr<std::uint8_t> f(filtered), r(raw);
        EXPECT_EQ(f.get()[5], 100);
        EXPECT_EQ(r.get()[5], 200); // the raw pixels never change
    }
    image->setFilter(13);
    EXPECT_EQ(image->pixelBuffer(false), raw); // a failed run drops the old result and shows raw pixels
    image->setFilter(0);
    EXPECT_EQ(image->pixelBuffer(false), raw);
}

/// Runs the median over full-range noise (interleaved samples, padded rows) and checks every
/// sample against a sort of its window: the border band unfiltered, the edge form clamped.
template <typename T> void expectMedianAsSorting(int w, int h, int samples, int radius, bool edge) {
    const auto pitch = static_cast<std::size_t>((samples * w + 3) / 4 * 4);
    std::vector<T> src(pitch * static_cast<std::size_t>(h)), out(src.size());
    std::uint32_t seed = static_cast<std::uint32_t>(w * 131 + samples * 17 + radius);
    for (auto& v : src) {
        seed = seed * 1103515245u + 12345u;
        v = static_cast<T>(seed >> 13); // every bit pattern, the extremes included
    }
    ASSERT_TRUE(medianFilter(w, h, samples, src.data(), out.data(), radius, edge));
    const std::int64_t low = std::is_same_v<T, std::int16_t> ? -32766 : 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int s = 0; s < samples; ++s) {
                const std::size_t at =
                    static_cast<std::size_t>(y) * pitch + static_cast<std::size_t>(x * samples + s);
                std::int64_t expected = src[at];
                if (y >= radius && y < h - radius && x >= radius && x < w - radius) {
                    std::vector<T> window;
                    for (int dy = -radius; dy <= radius; ++dy)
                        for (int dx = -radius; dx <= radius; ++dx)
                            window.push_back(src[at + static_cast<std::size_t>(dy) * pitch +
                                                 static_cast<std::size_t>(dx * samples)]);
                    std::sort(window.begin(), window.end());
                    const std::int64_t median = window[window.size() / 2];
                    expected = edge ? std::clamp<std::int64_t>(2 * expected - median, low,
                                                               std::numeric_limits<T>::max())
                                    : median;
                }
                ASSERT_EQ(out[at], expected) << "x " << x << " y " << y << " sample " << s;
            }
}

TEST(FilterTest, MedianAgreesWithSortingOnNoise) {
    struct Case {
        int w, h, samples;
    };
    // Widths that leave whole registers and ragged ends, grey and colour, windows wider than
    // the image.
    const Case cases[] = {{41, 9, 1}, {23, 17, 3}, {7, 7, 1}, {5, 4, 1}, {2, 9, 3}};
    for (const Case& c : cases)
        for (int radius : {1, 2, 3})
            for (bool edge : {false, true}) {
                SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << "x" << c.samples << " radius "
                                                << radius << (edge ? " edge" : ""));
                expectMedianAsSorting<std::uint8_t>(c.w, c.h, c.samples, radius, edge);
                expectMedianAsSorting<std::int16_t>(c.w, c.h, c.samples, radius, edge);
                expectMedianAsSorting<std::uint16_t>(c.w, c.h, c.samples, radius, edge);
            }
    std::vector<std::uint16_t> any(64), out(64);
    EXPECT_FALSE(medianFilter(8, 8, 1, any.data(), out.data(), 4, false));
}

TEST(ResampleTest, AreaAveragingOfLargeReductions) {
    // Reductions by uneven factors: a flat image keeps its value exactly, and a varied one
    // gives each output pixel the weighted mean of the source cells its square covers.
    const struct {
        int width, height, outWidth, outHeight;
    } cases[] = {{750, 600, 128, 102}, {333, 91, 17, 5}, {64, 64, 7, 7}};
    for (const auto& c : cases) {
        const double zoom = static_cast<double>(c.outWidth) / c.width;
        const std::vector<std::uint16_t> flat(static_cast<std::size_t>(c.width) * c.height, 1000);
        for (std::uint16_t v :
             resample<std::uint16_t>(flat, c.width, c.height, zoom, c.outWidth, c.outHeight, 0))
            ASSERT_EQ(v, 1000) << c.width << "x" << c.height;

        std::vector<std::uint16_t> varied(flat.size());
        for (std::size_t i = 0; i < varied.size(); ++i)
            varied[i] = static_cast<std::uint16_t>((i * 2654435761u >> 11) % 4096);
        const std::vector<std::uint16_t> out =
            resample<std::uint16_t>(varied, c.width, c.height, zoom, c.outWidth, c.outHeight, 0);
        const double step = 1.0 / zoom;
        for (int i = 0; i < c.outHeight; ++i)
            for (int j = 0; j < c.outWidth; ++j) {
                double sum = 0, weights = 0;
                for (int y = static_cast<int>(i * step);
                     y < std::min(std::ceil((i + 1) * step), 1.0 * c.height); ++y)
                    for (int x = static_cast<int>(j * step);
                         x < std::min(std::ceil((j + 1) * step), 1.0 * c.width); ++x) {
                        const double w = (std::min(y + 1.0, (i + 1) * step) - std::max(1.0 * y, i * step)) *
                                         (std::min(x + 1.0, (j + 1) * step) - std::max(1.0 * x, j * step));
                        sum += w * varied[static_cast<std::size_t>(y) * c.width + x];
                        weights += w;
                    }
                EXPECT_NEAR(out[static_cast<std::size_t>(i) * c.outWidth + j], sum / weights, 1.0)
                    << c.width << "x" << c.height << " at " << j << "," << i;
            }
    }
}
