/*
 * Checks what holds for images before any drawing: which pixel kind the factory picks, which input
 * it refuses, who owns the pixels after a clone or copy, and what the setters report. The factory
 * refuses in two ways, with null for data it cannot decode or that is too short, and with
 * ZubReadException for a geometry or palette that fits no kind. Most images come from makeImage,
 * which fixes the options these tests do not vary. The palette mode is shared by all images, so
 * the test that switches it on has to switch it off again.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/streams/ZubStream.h"
#include "core/system/BufferPtr.h"
#include "core/system/IBufferObject.h"
#include "core/system/SyncDataBuffer.h"
#include "image/ImageOverlay.h"
#include "image/ImageOverlayList.h"
#include "image/ZubImageT.h"

namespace {

std::unique_ptr<ZubImage> makeImage(int width, int height, int spp, int bitsStored, int bitsAllocated,
                                    bool isSigned, int compression = 0, int photometric = 1,
                                    const std::uint8_t* data = nullptr, std::size_t length = 0) {
    // With the default null data the factory still makes an image with a pixel buffer, which most
    // of these tests rely on.
    return ZubImage::create(2, {width, height}, spp, bitsStored, bitsAllocated, isSigned, false, 0,
                            compression, photometric, data, length, nullptr, 8, nullptr, 0, false);
}

} // namespace

TEST(ZubImageTest, FactoryChoosesKindAndRowStride) {
    // The samples of a row are rounded up to a multiple of four, and bytesPerRow counts samples: 5
    // pixels of 3 samples are 15, so 16. The buffer size is in bytes: 3 pixels of 16 bits give a
    // row of 4 samples, and 4 * 2 bytes * 2 rows = 16. Up to 8 bits give the 8-bit kind; above
    // that the sign decides between the two 16-bit kinds.
    const struct {
        int width, spp, stored, allocated;
        bool isSigned;
        const char* kind;
        int bytesPerRow;
        std::size_t bufferBytes; // height 2
    } cases[] = {
        {5, 3, 8, 8, false, "8", 16, 32},  {3, 1, 16, 16, false, "16u", 4, 16},
        {3, 1, 12, 12, true, "16", 4, 16}, {1, 1, 1, 1, false, "8", 4, 8},
        {4, 1, 8, 8, false, "8", 4, 8},    {7, 1, 12, 16, false, "16u", 8, 32},
    };
    for (const auto& c : cases) {
        auto image = makeImage(c.width, 2, c.spp, c.stored, c.allocated, c.isSigned);
        ASSERT_NE(image, nullptr);
        const char* kind = dynamic_cast<ZubImage8*>(image.get())     ? "8"
                           : dynamic_cast<ZubImage16*>(image.get())  ? "16"
                           : dynamic_cast<ZubImage16u*>(image.get()) ? "16u"
                                                                     : "?";
        EXPECT_STREQ(kind, c.kind) << c.width;
        EXPECT_EQ(image->bytesPerRow(), c.bytesPerRow) << c.width;
        EXPECT_EQ(image->bufferSize(), c.bufferBytes) << c.width;
        EXPECT_TRUE(image->hasPixels());
        EXPECT_EQ(image->creationCode(), 2);
    }
}

TEST(ZubImageTest, FactoryRefusesKindsWithoutDecoderAndShortRawData) {
    std::vector<std::uint8_t> data(3 * 2 * 2, 0);
    // The data is long enough for 3 x 2 pixels of 8 bits, so the compression alone causes the
    // refusal.
    EXPECT_EQ(makeImage(3, 2, 1, 8, 8, false, 7, 1, data.data(), data.size()), nullptr) << "MPEG2";
    EXPECT_EQ(makeImage(3, 2, 1, 8, 8, false, 4, 1, data.data(), data.size()), nullptr)
        << "hierarchical JPEG";
    // YBR_FULL_422 needs two bytes a pixel, an odd row a whole last pair: one byte less gives none.
    std::vector<std::uint8_t> ybr(16, 0x80);
    // 2 x 3 pixels at two bytes each need 12.
    EXPECT_NE(makeImage(2, 3, 3, 8, 8, false, 0, 7, ybr.data(), 12), nullptr);
    EXPECT_EQ(makeImage(2, 3, 3, 8, 8, false, 0, 7, ybr.data(), 11), nullptr);
    // A row of three pixels takes two whole pairs of 4 bytes, so two rows need 16, not 3 * 2 * 2 =
    // 12.
    EXPECT_NE(makeImage(3, 2, 3, 8, 8, false, 0, 7, ybr.data(), 16), nullptr);
    EXPECT_EQ(makeImage(3, 2, 3, 8, 8, false, 0, 7, ybr.data(), 15), nullptr);
    EXPECT_EQ(makeImage(3, 2, 1, 16, 16, false, 0, 1, data.data(), 11), nullptr);
    EXPECT_NE(makeImage(3, 2, 1, 16, 16, false, 0, 1, data.data(), 12), nullptr);
    EXPECT_EQ(makeImage(3, 2, 1, 8, 8, false, -1, 1, data.data(), 5), nullptr);
}

TEST(ZubImageTest, ExpectedRawSizeUsesIndexWidthForPalettesAndSixtyFourBits) {
    const std::uint8_t palette[1] = {};
    // With a palette a pixel is one index, whatever the number of samples: 10 * 10 * 2 bytes = 200
    // for 16-bit indices.
    EXPECT_EQ(ZubImage::expectedRawSize({10, 10}, 3, 8, 2, palette, 16), 200u);
    EXPECT_EQ(ZubImage::expectedRawSize({10, 10}, 3, 8, 2, palette, 8), 100u);
    // About 25.8 thousand million bytes, more than 32 bits can hold. The ull suffix makes the
    // expected product 64 bits wide as well.
    EXPECT_EQ(ZubImage::expectedRawSize({65535, 65535}, 3, 16, 2, nullptr, 8), 65535ull * 65535 * 3 * 2);
    EXPECT_EQ(ZubImage::expectedRawSize({0, 10}, 1, 8, 1, nullptr, 8), 0u);
}

TEST(ZubImageTest, GeometryOutsideWhatABufferCanHoldIsRefused) {
    // The sides must be positive, the stored bits between 1 and the allocated ones, and two
    // samples a pixel fit no kind. The last case would need 1,600,000,000 bytes, still below 2^31,
    // so the size limit is lower than what a signed 32-bit count can express.
    const struct {
        int width, height, spp, stored, allocated;
    } cases[] = {
        {0, 1, 1, 8, 8}, {1, -1, 1, 8, 8},          {4, 4, 1, 0, 8},
        {4, 4, 1, 9, 8}, {4, 4, 1, 12, 17},         {4, 4, 1, 32, 32},
        {4, 4, 2, 8, 8}, {65535, 65535, 3, 16, 16}, {40000, 40000, 1, 8, 8},
    };
    for (const auto& c : cases) {
        EXPECT_THROW(makeImage(c.width, c.height, c.spp, c.stored, c.allocated, false), ZubReadException)
            << c.width << "x" << c.height << " spp " << c.spp << " bits " << c.stored << "/" << c.allocated;
    }
    const std::uint8_t palette[3] = {};
    EXPECT_THROW(ZubImage::create(2, {1, 1}, 3, 8, 8, false, false, 0, 0, 2, nullptr, 0, palette, 32, nullptr,
                                  0, false),
                 ZubReadException);
    const std::uint8_t indices[3] = {};
    EXPECT_THROW(ZubImage::create(2, {3, 1}, 1, 1, 12, false, false, 0, 0, 1, indices, 3, palette, 8, nullptr,
                                  0, false),
                 ZubReadException)
        << "a palette on a 16-bit kind";
}

TEST(ZubImageTest, InversionCombinesUserInvertPaletteAndMonochrome1) {
    const int anyObject = 0;
    // Only whether the pointer is null matters here. It points to an int, so nothing called in
    // this test may read through it.
    const auto* palette = reinterpret_cast<const PaletteTable*>(&anyObject);
    // The user's inversion counts only without a palette and outside palette mode, and MONOCHROME1
    // then flips the outcome: both together cancel out, while with a palette MONOCHROME1 alone
    // still inverts.
    const struct {
        bool monochrome1, invert, withPalette, paletteMode, inverted;
    } cases[] = {
        {true, false, false, false, true},   {true, true, false, false, false},
        {false, true, false, false, true},   {false, true, true, false, false},
        {true, true, true, false, true},     {false, true, false, true, false},
        {false, false, false, false, false},
    };
    for (const auto& c : cases) {
        auto image = ZubImage::create(2, {2, 2}, 1, 8, 8, false, c.monochrome1, 0, 0, 1, nullptr, 0, nullptr,
                                      8, nullptr, 0, false);
        image->setInvert(c.invert);
        image->setPalette(c.withPalette ? palette : nullptr);
        ZubImage::setPaletteMode(c.paletteMode);
        EXPECT_EQ(image->isInverted(), c.inverted)
            << c.monochrome1 << c.invert << c.withPalette << c.paletteMode;
    }
    // The mode is static and would otherwise carry over into later tests.
    ZubImage::setPaletteMode(false);
}

TEST(ZubImageTest, SharedCloneUsesSourceStorageAndLeavesItIntactWhenDeleted) {
    auto source = makeImage(4, 2, 1, 16, 16, false);
    {
        util::BufferPtr<std::uint16_t> pixels(source->pixelBuffer());
        // Rows are 4 samples long, so index 5 is the second pixel of the second row.
        pixels.get()[5] = 4242;
    }
    source->setWindow(400, 40);
    auto overlay = std::make_unique<ImageOverlay>();
    overlay->setup("G", 1, 1, 4, 2, nullptr, 0);
    source->addOverlay(std::move(overlay), true);
    {
        auto shared = source->clone(true);
        EXPECT_EQ(shared->pixelBuffer()->getData(), source->pixelBuffer()->getData());
        EXPECT_EQ(shared->windowWidth(), 400);
        ASSERT_NE(shared->overlays(), nullptr);
        // Overlays are copied even when the pixels are shared, so changing the list of one image
        // cannot touch the other.
        EXPECT_NE(shared->overlays()->at(0).get(), source->overlays()->at(0).get());
        auto owned = source->clone(false);
        EXPECT_NE(owned->pixelBuffer()->getData(), source->pixelBuffer()->getData());
        util::BufferPtr<std::uint16_t> copy(owned->pixelBuffer());
        EXPECT_EQ(copy.get()[5], 4242);
        EXPECT_NE(dynamic_cast<ZubImage16u*>(owned.get()), nullptr);
    }
    util::BufferPtr<std::uint16_t> pixels(source->pixelBuffer());
    ASSERT_NE(pixels.get(), nullptr);
    EXPECT_EQ(pixels.get()[5], 4242);
}

TEST(ZubImageTest, CopyFromTakesGeometryDisplayStateAndPixelBytes) {
    auto source = makeImage(3, 3, 1, 12, 16, true);
    source->setWindow(80, 40);
    source->setValueFactor(2.0);
    source->setRescaleOffset(-1024);
    source->setMask(true, 7);
    // Starts with another size, depth and sign than the source, so that the values checked below
    // cannot have been there before.
    auto target = makeImage(1, 1, 1, 8, 8, false);
    util::SyncDataBuffer pixels;
    pixels.resize(8);
    std::memcpy(pixels.getData(), "\x01\x00\x02\x00\x03\x00\x04\x00", 8);
    target->copyFrom({2, 2}, *source, &pixels, nullptr);
    EXPECT_EQ(target->width(), 2);
    EXPECT_EQ(target->bitsStored(), 12);
    EXPECT_TRUE(target->isSigned());
    EXPECT_EQ(target->windowCenter(), 40);
    EXPECT_EQ(target->valueFactor(), 2.0);
    EXPECT_EQ(target->previousValueFactor(), 1.0);
    EXPECT_EQ(target->rescaleOffset(), -1024);
    EXPECT_TRUE(target->maskEnabled());
    // The size comes from the new geometry, 2 x 2 pixels of 2 bytes, not from the 3 x 3 source.
    ASSERT_EQ(target->bufferSize(), 8u);
    EXPECT_EQ(std::memcmp(target->pixelBuffer()->getData(), pixels.getData(), 8), 0);
    // No value buffer was passed, so the target has none.
    EXPECT_EQ(target->valueBuffer(), nullptr);
}

TEST(ZubImageTest, SettersReportWhetherTheyChangedAnything) {
    auto image = makeImage(2, 2, 1, 8, 8, false);
    EXPECT_TRUE(image->setWindow(10, 5));
    EXPECT_FALSE(image->setWindow(10, 5));
    EXPECT_TRUE(image->setInvert(true));
    EXPECT_FALSE(image->setInvert(true));
    EXPECT_TRUE(image->setValueFactor(3));
    EXPECT_FALSE(image->setValueFactor(3));
    // The repeated call changed nothing, so the previous factor is still the one from before the
    // 3. Had the repeat been recorded, it would be 3.
    EXPECT_EQ(image->previousValueFactor(), 1.0);
    EXPECT_TRUE(image->setPalette(nullptr)); // always true
    // No colour map was set, so setting none is no change. setPalette above reports a change in
    // the same situation.
    EXPECT_FALSE(image->setColorMap(nullptr));
    EXPECT_TRUE(image->setThreshold(true, 0));
    EXPECT_FALSE(image->setThreshold(true, 0));
}

TEST(ZubImageTest, ZoomCacheDropKeepsOrFreesTheBuffer) {
    auto image = makeImage(2, 2, 1, 8, 8, false);
    EXPECT_FALSE(image->hasZoomCache());
    // Dropping must also be harmless when no cache was ever built, as here.
    image->dropZoomCache(true);
    EXPECT_FALSE(image->hasZoomCache());
    EXPECT_FALSE(image->hasSecondary());
}
