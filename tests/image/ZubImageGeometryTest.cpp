// Square-pixel expansion, rotated extraction, in-place rotation and cropping.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/system/BufferPtr.h"
#include "core/system/SyncDataBuffer.h"
#include "image/ZubImage.h"

namespace {

/// A one-sample image of the given stored rows (8 bits, or 16 unsigned with bitsStored).
std::unique_ptr<ZubImage> grey(int width, int height, const std::vector<int>& values, int bitsStored = 8) {
    const int bytes = bitsStored > 8 ? 2 : 1;
    // The values are packed rows without padding: a 3 x 2 image passes 6 bytes although its own
    // pitch is 4. They must fill width * height, because the factory returns null for raw data
    // that is too short.
    std::vector<std::uint8_t> raw(values.size() * static_cast<std::size_t>(bytes));
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (bytes == 1) {
            raw[i] = static_cast<std::uint8_t>(values[i]);
        } else {
            const auto v = static_cast<std::uint16_t>(values[i]);
            // Copies both bytes in the order of the machine, which is how the 16-bit pixels are
            // read back.
            std::memcpy(&raw[2 * i], &v, 2);
        }
    }
    return ZubImage::create(2, {width, height}, 1, bitsStored, bytes * 8, false, false, 0, 0, 1, raw.data(),
                            raw.size(), nullptr, 8, nullptr, 0, false);
}

/// The stored pixels without row padding.
std::vector<int> stored(ZubImage& image) {
    std::vector<int> values;
    const int spp = image.samplesPerPixel();
    const int pitch = image.bytesPerRow();
    util::IBufferObject* buffer = image.pixelBuffer(true);
    // The data pointer is fetched and read only between lock and unlock.
    buffer->lock();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width() * spp; ++x) {
            // The pitch counts samples for both widths, so it indexes the 16-bit pointer directly.
            // Since x stops at width * samples, the padding is never collected.
            const std::size_t at = static_cast<std::size_t>(y) * pitch + x;
            if (image.bitsAllocated() > 8)
                values.push_back(static_cast<const std::uint16_t*>(buffer->getData())[at]);
            else
                values.push_back(static_cast<const std::uint8_t*>(buffer->getData())[at]);
        }
    buffer->unlock();
    return values;
}

std::vector<int> extracted(ZubImage& image, int angle, bool mirror, platform::gfx::RECT rect = {},
                           bool invert = false) {
    // The default rectangle, all zero, takes the whole image. The output has no row padding, so
    // its byte count alone gives the number of values.
    util::SyncDataBuffer out;
    // EXPECT rather than ASSERT, because a fatal GoogleTest assertion can only stand in a function
    // that returns void.
    EXPECT_TRUE(image.extractRotated(out, invert, angle, mirror, rect));
    std::vector<int> values;
    const bool wide = image.bitsAllocated() > 8;
    for (int i = 0; i < out.getCount() / (wide ? 2 : 1); ++i)
        values.push_back(wide ? reinterpret_cast<const std::uint16_t*>(out.getData())[i] : out.getData()[i]);
    return values;
}

} // namespace

TEST(ZubImageGeometryTest, ExtractRotatedMapsEveryAngleAndMirror) {
    // [a b c / d e f] = [1 2 3 / 4 5 6]; the pitch of 4 is not copied.
    auto image = grey(3, 2, {1, 2, 3, 4, 5, 6});
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->bytesPerRow(), 4);
    // The rectangle is cut from the unturned image, then turned clockwise, and mirrored last: {1,
    // 0, 3, 2} selects [2 3 / 5 6], which turned by 90 reads [5 2 / 6 3]. Right and bottom are
    // exclusive. Sides outside the image are clamped, so {-5, -5, 2, 1} gives [1 2], and an empty
    // range of columns, as in {5, 1, 5, 2}, counts as the full width.
    const struct {
        int angle;
        bool mirror;
        platform::gfx::RECT rect;
        std::vector<int> values;
    } cases[] = {
        {0, false, {}, {1, 2, 3, 4, 5, 6}},      {0, true, {}, {3, 2, 1, 6, 5, 4}},
        {90, false, {}, {4, 1, 5, 2, 6, 3}},     {90, true, {}, {1, 4, 2, 5, 3, 6}},
        {180, false, {}, {6, 5, 4, 3, 2, 1}},    {180, true, {}, {4, 5, 6, 1, 2, 3}},
        {270, false, {}, {3, 6, 2, 5, 1, 4}},    {270, true, {}, {6, 3, 5, 2, 4, 1}},
        {0, false, {-5, -5, 2, 1}, {1, 2}},      {0, false, {5, 1, 5, 2}, {4, 5, 6}},
        {90, false, {1, 0, 3, 2}, {5, 2, 6, 3}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(extracted(*image, c.angle, c.mirror, c.rect), c.values) << c.angle << c.mirror;
    // 8-bit values are inverted as 255 - v, so 1 gives 254.
    EXPECT_EQ(extracted(*image, 0, false, {}, true), (std::vector<int>{254, 253, 252, 251, 250, 249}));

    // 12 bits stored: inverted within 0..4095, values above it give 0.
    auto twelve = grey(3, 1, {0, 4095, 5000}, 12);
    ASSERT_NE(twelve, nullptr);
    EXPECT_EQ(extracted(*twelve, 0, false, {}, true), (std::vector<int>{4095, 0, 0}));
}

TEST(ZubImageGeometryTest, ExtractRotatedReversesTheSamplesOfAPixel) {
    const std::uint8_t rgb[] = {10, 20, 30, 40, 50, 60};
    auto colour = ZubImage::create(2, {2, 1}, 3, 8, 8, false, false, 0, 0, 2, rgb, sizeof rgb, nullptr, 8,
                                   nullptr, 0, false);
    ASSERT_NE(colour, nullptr);
    // The expected values are built from what the buffer holds, so the test does not depend on the
    // order in which the factory stores the samples of a pixel.
    const std::vector<int> inBuffer = stored(*colour);
    EXPECT_EQ(extracted(*colour, 0, false), (std::vector<int>{inBuffer[2], inBuffer[1], inBuffer[0],
                                                              inBuffer[5], inBuffer[4], inBuffer[3]}));
    // In place by 180: whole pixels swap, their samples keep their order.
    colour->flipRotate(180, false);
    EXPECT_EQ(stored(*colour), (std::vector<int>{inBuffer[3], inBuffer[4], inBuffer[5], inBuffer[0],
                                                 inBuffer[1], inBuffer[2]}));
}

TEST(ZubImageGeometryTest, FlipRotateAndCropChangeTheSizeAndDropDerivedBuffers) {
    auto image = grey(3, 2, {1, 2, 3, 4, 5, 6});
    // Taken before the image is turned, as the reference for flipRotate: with one sample a pixel,
    // extraction and turning in place must give the same pixels.
    const std::vector<int> turned = extracted(*image, 90, false);
    image->setWindow(256, 128);
    // The derived buffer has to exist before the turn, or its absence afterwards would prove
    // nothing. 6 x 4 is the 3 x 2 image at zoom 2.
    ASSERT_TRUE(image->buildSecondary(2.0, 6, 4, 0));
    ASSERT_TRUE(image->hasSecondary());
    image->flipRotate(90, false);
    EXPECT_EQ(image->width(), 2);
    EXPECT_EQ(image->height(), 3);
    EXPECT_EQ(stored(*image), turned);
    EXPECT_FALSE(image->hasSecondary());
    // An angle that is no multiple of 90 leaves the pixels alone.
    image->flipRotate(45, false);
    EXPECT_EQ(stored(*image), turned);

    auto wide = grey(3, 2, {1, 2, 3, 4, 5, 6});
    // The arguments are the columns and rows to cut off, starting with left, top and right: 1 + 2
    // takes all three columns. Negative amounts are refused too, and a refusal keeps the size.
    EXPECT_FALSE(wide->crop(1, 0, 2, 0)); // nothing would remain
    EXPECT_FALSE(wide->crop(-1, 0, 1, 0));
    EXPECT_EQ(wide->width(), 3);
    ASSERT_TRUE(wide->buildSecondary(2.0, 6, 4, 0));
    // One column goes on either side, so the middle one, 2 over 5, remains. The next crop works on
    // that result and takes its top row.
    ASSERT_TRUE(wide->crop(1, 0, 1, 0));
    EXPECT_EQ(wide->width(), 1);
    EXPECT_EQ(stored(*wide), (std::vector<int>{2, 5}));
    EXPECT_FALSE(wide->hasSecondary());
    ASSERT_TRUE(wide->crop(0, 1, 0, 0));
    EXPECT_EQ(stored(*wide), (std::vector<int>{5}));
}

TEST(ZubImageGeometryTest, SquarePixelExpansionInterpolatesAlongTheLongerSide) {
    auto row = grey(3, 1, {0, 30, 60});
    // Three columns of width 1.5 give 4.5, rounded up to 5. Column x reads the source at x / 1.5:
    // column 1 at 0.67 gives 20, column 2 at 1.33 gives 40, and column 4 at 2.67 lies past the
    // last source column and repeats its 60.
    row->expandToSquarePixels(1.5, 1.0);
    EXPECT_TRUE(row->isAspectExpanded());
    EXPECT_EQ(row->width(), 5);
    EXPECT_EQ(stored(*row), (std::vector<int>{0, 20, 40, 60, 60}));
    // The image is already expanded, so this call must do nothing; otherwise the five columns
    // would grow again.
    row->expandToSquarePixels(3.0, 1.0); // once per geometry
    EXPECT_EQ(row->width(), 5);

    // Doubled in height, output row y reads source row y / 2. The odd rows therefore fall halfway
    // between two source rows, where the rounding shows.
    std::vector<int> column(100, 0);
    column[1] = 3;
    column[3] = 3;
    auto tall = grey(1, 100, column);
    tall->expandToSquarePixels(1.0, 2.0);
    EXPECT_EQ(tall->height(), 200);
    const std::vector<int> values = stored(*tall);
    EXPECT_EQ(values[1], 2); // halfway from 0 to 3
    EXPECT_EQ(values[2], 3);
    // The difference is rounded, half away from zero, and then added: 3 - 2 = 1. Rounding the
    // interpolated 1.5 itself would give 2.
    EXPECT_EQ(values[3], 1); // halfway from 3 to 0: 3 + round(-1.5)
    EXPECT_EQ(values[5], 2); // halfway from 0 up to 3 again

    // Pixels that are square already, or a side of 0 that gives no ratio, leave the image as it
    // was and not marked as expanded.
    for (const auto& [w, h] : {std::pair{1.0, 1.0}, std::pair{0.0, 2.0}, std::pair{2.0, 0.0}}) {
        auto same = grey(3, 1, {0, 30, 60});
        same->expandToSquarePixels(w, h);
        EXPECT_FALSE(same->isAspectExpanded());
        EXPECT_EQ(same->width(), 3);
    }
}

namespace {

/// The pixels (S samples each, packed rows) turned clockwise by the angle, then mirrored left
/// to right: one pixel at a time, the reference of the tiled turns.
std::vector<int> turnedReference(const std::vector<int>& pixels, int width, int height, int samples,
                                 int angle, bool mirror, bool reverseSamples) {
    const bool quarter = angle == 90 || angle == 270;
    // A quarter turn swaps the sides, so rows of the result are as long as the source is high.
    // Both the mirroring and the output index depend on this width.
    const int outWidth = quarter ? height : width;
    std::vector<int> out(pixels.size());
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c) {
            // Where (r, c) lands after the turn, in an image outWidth wide.
            int row = r, col = c;
            // Clockwise, the top row becomes the last column: in a 3 x 2 image the pixel at row 0,
            // column 0 goes to row 0, column 1. At 270 the same pixel goes to row 2, column 0.
            if (angle == 90) {
                row = c;
                col = height - 1 - r;
            } else if (angle == 180) {
                row = height - 1 - r;
                col = width - 1 - c;
            } else if (angle == 270) {
                row = width - 1 - c;
                col = r;
            }
            // Mirrors the turned image, so it has to follow the turn and use its width; mirroring
            // first would give another picture for quarter turns.
            if (mirror)
                col = outWidth - 1 - col;
            // Extraction reverses the samples inside each pixel while flipRotate keeps them, so
            // the caller says which of the two it checks.
            for (int k = 0; k < samples; ++k)
                out[(static_cast<std::size_t>(row) * outWidth + col) * samples + k] =
                    pixels[(static_cast<std::size_t>(r) * width + c) * samples +
                           (reverseSamples ? samples - 1 - k : k)];
        }
    return out;
}

/// An image of the kind with values that differ from pixel to pixel.
std::unique_ptr<ZubImage> numbered(int width, int height, int samples, int bitsStored) {
    const int bytes = bitsStored > 8 ? 2 : 1;
    std::vector<std::uint8_t> raw(static_cast<std::size_t>(width) * height * samples * bytes);
    for (std::size_t i = 0; i < raw.size() / bytes; ++i) {
        // The product is shifted before the remainder is taken, so neighbours jump instead of
        // counting up: sample 0 is 0 and sample 1 is 324027 % 256 = 187 at 8 bits. A pixel moved
        // to a wrong place is then likely to show.
        const auto v = static_cast<std::uint16_t>((i * 2654435761u >> 13) % (1u << bitsStored));
        // For 8 bits only the first byte of v is copied, which on a little-endian machine is the
        // one that holds the value.
        std::memcpy(&raw[i * bytes], &v, bytes);
    }
    return ZubImage::create(2, {width, height}, samples, bitsStored, bytes * 8, false, false, 0, 0,
                            samples == 3 ? 2 : 1, raw.data(), raw.size(), nullptr, 8, nullptr, 0, false);
}

} // namespace

TEST(ZubImageGeometryTest, TurnsOfLargeImagesMatchThePixelByPixelReference) {
    // Sizes around the tile sides, odd and even, square (turned in place) and not.
    const struct {
        int width, height, samples, bitsStored;
    } images[] = {
        {67, 45, 1, 8},
        {45, 67, 1, 12},
        {67, 67, 1, 12},
        {64, 64, 1, 8},
        {33, 70, 3, 8},
        {65, 65, 3, 8},
        {1, 40, 1, 12},
        {1, 1, 1, 8},
        // Across the sides of the large tiles: copies by 512, squares turned in place by 256.
        {515, 260, 1, 8},
        {260, 515, 1, 12},
        {515, 515, 1, 8},
        {259, 259, 3, 8},
    };
    for (const auto& i : images) {
        for (int angle : {0, 90, 180, 270})
            for (bool mirror : {false, true}) {
                // A fresh image for each turn, because flipRotate below changes it in place.
                auto image = numbered(i.width, i.height, i.samples, i.bitsStored);
                ASSERT_NE(image, nullptr);
                const std::vector<int> before = stored(*image);
                const std::string label = std::to_string(i.width) + "x" + std::to_string(i.height) + " spp " +
                                          std::to_string(i.samples) + " at " + std::to_string(angle) +
                                          (mirror ? " mirrored" : "");
                // The extraction is checked first, while the image is still unturned. Both checks
                // compare with the same pixels saved before, with the samples reversed here and in
                // order for flipRotate.
                EXPECT_EQ(extracted(*image, angle, mirror),
                          turnedReference(before, i.width, i.height, i.samples, angle, mirror, true))
                    << label;
                image->flipRotate(angle, mirror);
                const bool quarter = angle == 90 || angle == 270;
                EXPECT_EQ(image->width(), quarter ? i.height : i.width) << label;
                EXPECT_EQ(stored(*image),
                          turnedReference(before, i.width, i.height, i.samples, angle, mirror, false))
                    << label;
            }
    }
}

TEST(ZubImageGeometryTest, TurnedExtractionOfARegionInverts) {
    auto image = numbered(70, 50, 1, 12);
    ASSERT_NE(image, nullptr);
    const std::vector<int> all = stored(*image);
    // The region of columns 3..60 and rows 5..44, inverted within 12 bits.
    const int left = 3, top = 5, width = 57, height = 39;
    std::vector<int> region;
    // The reference is cut out and inverted before it is turned. The row length is 70 because
    // stored() has dropped the padding, and since all values are within 4095 the difference cannot
    // fall below 0.
    for (int r = top; r < top + height; ++r)
        for (int c = left; c < left + width; ++c)
            region.push_back(4095 - all[static_cast<std::size_t>(r) * 70 + c]);
    for (int angle : {90, 270})
        for (bool mirror : {false, true})
            EXPECT_EQ(extracted(*image, angle, mirror, {left, top, left + width, top + height}, true),
                      turnedReference(region, width, height, 1, angle, mirror, false))
                << angle << mirror;
}
