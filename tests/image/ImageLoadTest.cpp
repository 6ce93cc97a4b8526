/*
 * Builds images from a few hand-written bytes and checks the pixels, overlay bits or errors that
 * come back. The helpers prepare the input and copy the whole pixel buffer out, row padding
 * included, so the tests index rows by their padded length. Refusal shows in two ways: palette
 * data too short for its indices gives a null pointer, while an unsupported format throws
 * ZubReadException. The expected error texts are English, so that language has to be loaded first.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/streams/ZubStream.h"
#include "core/system/BufferPtr.h"
#include "core/system/IBufferObject.h"
#include "image/ImageOverlay.h"
#include "image/ImageOverlayList.h"
#include "image/ZubImageT.h"

namespace {

std::unique_ptr<ZubImage> loadRaw(int width, int height, int spp, int stored, int allocated, bool isSigned,
                                  int photometric, const std::vector<std::uint8_t>& data, int planar = 0,
                                  const ImageOverlay* overlay = nullptr, int bit = 0, bool mask = false,
                                  const std::uint8_t* palette = nullptr, int paletteBits = 8) {
    return ZubImage::create(2, {width, height}, spp, stored, allocated, isSigned, false, planar, 0,
                            photometric, data.data(), data.size(), palette, paletteBits, overlay, bit, mask);
}

// T must match the sample type of the image: 8-bit, signed 16-bit or unsigned 16-bit. The samples
// are copied while the guard holds the buffer, so the result stays usable after the guard and the
// image are gone.
template <typename T> std::vector<T> pixelsOf(ZubImage& image) {
    util::BufferPtr<T> guard(image.pixelBuffer());
    return std::vector<T>(guard.get(), guard.get() + guard.count());
}

// Writes each value low byte first, the order the loader reads: 0xF001 becomes 01 F0.
std::vector<std::uint8_t> words(std::initializer_list<std::uint16_t> values) {
    std::vector<std::uint8_t> bytes;
    for (std::uint16_t v : values) {
        bytes.push_back(static_cast<std::uint8_t>(v & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    return bytes;
}

} // namespace

TEST(ImageLoadTest, InterleavedRgbBecomesPaddedBgrRows) {
    auto image = loadRaw(2, 1, 3, 8, 8, false, 2, {1, 2, 3, 4, 5, 6});
    ASSERT_NE(image, nullptr);
    auto pixels = pixelsOf<std::uint8_t>(*image);
    // Two pixels need 6 bytes and the row is padded to 8. The content of the two padding bytes is
    // left open, so only the first 6 are compared.
    ASSERT_EQ(pixels.size(), 8u);
    EXPECT_EQ(std::vector<std::uint8_t>(pixels.begin(), pixels.begin() + 6),
              (std::vector<std::uint8_t>{3, 2, 1, 6, 5, 4}));
}

TEST(ImageLoadTest, PlanarRgbTakesRedGreenBlueFromTheirPlanes) {
    // 2 x 2: R plane 10.., G plane 20.., B plane 30..
    auto image = loadRaw(2, 2, 3, 8, 8, false, 2, {10, 11, 12, 13, 20, 21, 22, 23, 30, 31, 32, 33}, 1);
    auto pixels = pixelsOf<std::uint8_t>(*image);
    // Pixel 0 collects the first byte of each plane and is stored blue, green, red: 30, 20, 10.
    EXPECT_EQ(pixels[0], 30);
    EXPECT_EQ(pixels[1], 20);
    EXPECT_EQ(pixels[2], 10);
    EXPECT_EQ(pixels[8 + 3], 33); // second row starts at 8: (3 × 2 + 3) / 4 × 4
}

TEST(ImageLoadTest, GreyRowsArePaddedToFourSamples) {
    auto image = loadRaw(3, 2, 1, 8, 8, false, 1, {1, 2, 3, 4, 5, 6});
    auto pixels = pixelsOf<std::uint8_t>(*image);
    // Three samples are padded to four, so the second row starts at index 4 and its last sample,
    // 6, is at index 6. Index 3 is padding.
    EXPECT_EQ(pixels[4], 4);
    EXPECT_EQ(pixels[6], 6);
}

TEST(ImageLoadTest, SignedRawDataIsSignExtendedFromBitsStored) {
    // Bit 11 is the sign and the four bits above it are ignored: 0x0800 gives -2048, 0xF001 keeps
    // only 0x001 and gives 1, and 0x0FFF gives -1.
    auto image = loadRaw(4, 1, 1, 12, 16, true, 1, words({0x0800, 0x07FF, 0xF001, 0x0FFF}));
    ASSERT_NE(dynamic_cast<ZubImage16*>(image.get()), nullptr);
    EXPECT_EQ(pixelsOf<std::int16_t>(*image), (std::vector<std::int16_t>{-2048, 2047, 1, -1}));
}

TEST(ImageLoadTest, UnsignedRawDataIsMaskedUnlessAnOverlayLivesInTheHighBits) {
    const auto data = words({0xF123, 0x1FFF, 0x0001, 0x1000});
    // With the mask flag set, only the low 12 bits remain: 0xF123 becomes 0x0123 and 0x1000
    // becomes 0.
    auto masked = loadRaw(2, 2, 1, 12, 16, false, 1, data, 0, nullptr, 0, true);
    const auto m = pixelsOf<std::uint16_t>(*masked); // rows of 4 samples, 2 used
    EXPECT_EQ((std::vector<std::uint16_t>{m[0], m[1], m[4], m[5]}),
              (std::vector<std::uint16_t>{0x0123, 0x0FFF, 1, 0}));
    auto kept = loadRaw(2, 2, 1, 12, 16, false, 1, data, 0, nullptr, 0, false);
    EXPECT_EQ(pixelsOf<std::uint16_t>(*kept)[0], 0xF123);

    ImageOverlay overlay;
    overlay.setup("G", 1, 1, 2, 2, nullptr, 0);
    // The mask flag is set here too, but the overlay sits in bit 12, which masking to 12 bits
    // would wipe out. The overlay therefore wins and the samples keep their high bits.
    auto withOverlay = loadRaw(2, 2, 1, 12, 16, false, 1, data, 0, &overlay, 12, true);
    EXPECT_EQ(pixelsOf<std::uint16_t>(*withOverlay)[0], 0xF123) << "high bits stay with an overlay";
    ASSERT_NE(withOverlay->overlays(), nullptr);
    ASSERT_EQ(withOverlay->overlays()->size(), 1u);
    // Bit 12 is set in pixels 0, 1 and 3 (row 1, column 1): plane bits 0, 1 and 3.
    EXPECT_EQ(withOverlay->overlays()->at(0)->getBits()[0], 0x0B);
    EXPECT_EQ(overlay.getBits()[0], 0) << "the caller's overlay is not written";
}

TEST(ImageLoadTest, OverlayPartlyOutsideTheImageTakesOnlyInsidePixels) {
    ImageOverlay overlay;
    overlay.setup("G", 2, 2, 3, 3, nullptr, 0); // origin row 2, column 2: pixel (1, 1) is overlay (0, 0)
    // Only the last pixel has bit 15 set. The other eight cells of the 3 x 3 overlay lie outside
    // the 2 x 2 image and must stay zero.
    auto image = loadRaw(2, 2, 1, 12, 16, false, 1, words({0, 0, 0, 0x8000}), 0, &overlay, 15, false);
    EXPECT_EQ(image->overlays()->at(0)->getBits()[0], 0x01);
}

TEST(ImageLoadTest, PaletteIndicesOfBothWidthsExpand) {
    // The palette is three planes of 256 bytes, red, then green, then blue, so index 5 is looked
    // up at 5, 261 and 517.
    std::vector<std::uint8_t> palette8(3 * 256, 0);
    palette8[5] = 200;       // red
    palette8[256 + 5] = 100; // green
    palette8[512 + 5] = 50;  // blue
    // Three samples per pixel describe the expanded image; the data itself holds one index byte
    // per pixel.
    auto small = loadRaw(1, 1, 3, 8, 8, false, 2, {5}, 0, nullptr, 0, false, palette8.data(), 8);
    ASSERT_NE(small, nullptr);
    auto p = pixelsOf<std::uint8_t>(*small);
    EXPECT_EQ(p[0], 50);
    EXPECT_EQ(p[2], 200);

    std::vector<std::uint8_t> palette16(3 * 65536, 0);
    palette16[0x1234] = 9;
    palette16[2 * 65536 + 0x1234] = 7;
    // Two bytes a pixel: one byte is too short for a 16-bit index, two are enough.
    EXPECT_EQ(loadRaw(1, 1, 3, 8, 8, false, 2, {0x34}, 0, nullptr, 0, false, palette16.data(), 16), nullptr);
    // The index is read low byte first, so 34 12 selects entry 0x1234 in each plane of 65536
    // entries.
    auto wide = loadRaw(1, 1, 3, 8, 8, false, 2, {0x34, 0x12}, 0, nullptr, 0, false, palette16.data(), 16);
    ASSERT_NE(wide, nullptr);
    p = pixelsOf<std::uint8_t>(*wide);
    EXPECT_EQ(p[0], 7);
    EXPECT_EQ(p[2], 9);
}

TEST(ImageLoadTest, UnsupportedPhotometricCodesGetTheirTexts) {
    const struct {
        int code;
        const char* raw;
        const char* rle;
    } cases[] = {
        {3, "HSV image is not supported", "HSV image is not supported"},
        {4, "ARGB image is not supported", "ARGB image is not supported"},
        {5, "CMYK image is not supported", "CMYK image is not supported"},
        {8, "YBR (partial) image is not supported", "YBR (partial) image is not supported"},
        {9, "YBR (RCP) image is not supported", "YBR (RCP) image is not supported"},
        {10, "YBR (ICT) image is not supported", "YBR (ICT) image is not supported"},
        {12, "Incorrect image format", "Incorrect image format"},
        {0, "Incorrect image format", "Incorrect image format"},
    };
    // A complete 4 x 4 image of three 8-bit samples, so a refusal comes from the photometric code
    // and not from missing data.
    const std::vector<std::uint8_t> data(4 * 4 * 3, 0x80);
    for (const auto& c : cases) {
        try {
            loadRaw(4, 4, 3, 8, 8, false, c.code, data);
            // Reports the failure without leaving the test, so the remaining codes are still
            // tried.
            ADD_FAILURE() << "raw code " << c.code << " loaded";
        } catch (const ZubReadException& e) {
            EXPECT_STREQ(e.what(), c.raw) << c.code;
        }
        // Created with no pixel data and an accepted photometric code, so that creation succeeds
        // and the code under test first reaches loadEncapsulated.
        auto image = ZubImage::create(2, {4, 4}, 3, 8, 8, false, false, 0, 0, 1, nullptr, 0, nullptr, 8,
                                      nullptr, 0, false);
        try {
            image->loadEncapsulated(data.data(), data.size(), c.code, nullptr, 8, nullptr, 0, false);
            ADD_FAILURE() << "RLE code " << c.code << " loaded";
        } catch (const ZubReadException& e) {
            EXPECT_STREQ(e.what(), c.rle) << c.code;
        }
    }
}

TEST(ImageLoadTest, WideColourRawDataIsRefused) {
    // 24 bytes are exactly what 2 x 2 pixels of three 16-bit samples need, so the size cannot be
    // the reason for the refusal.
    const std::vector<std::uint8_t> data(2 * 2 * 3 * 2, 0);
    try {
        loadRaw(2, 2, 3, 16, 16, false, 2, data);
        FAIL() << "loaded";
    } catch (const ZubReadException& e) {
        EXPECT_STREQ(e.what(), "Unsupported image format (color image of 9 bit or more)");
    }
}

TEST(ImageLoadTest, UncompressedYbr422DecodesPairs) {
    // Width 3, one row: two groups Y0 Y1 Cb Cr.
    auto image = loadRaw(3, 1, 3, 8, 8, false, 7, {10, 20, 128, 128, 30, 40, 128, 128});
    ASSERT_NE(image, nullptr);
    auto p = pixelsOf<std::uint8_t>(*image);
    EXPECT_EQ((std::vector<std::uint8_t>(p.begin(), p.begin() + 9)),
              (std::vector<std::uint8_t>{10, 10, 10, 20, 20, 20, 30, 30, 30}));
}
