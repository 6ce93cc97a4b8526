/*
 * Checks the pixel conversion routines on inputs of one to three pixels whose results were worked
 * out by hand. Each test passes a tiny source buffer through one routine, or one pair of routines,
 * and compares single output bytes or values. Colour output is expected in blue, green, red order,
 * and where a row is padded the spare bytes are filled or compared too. The tests share no state
 * and can run in any order.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "image/PixelConvert.h"

namespace {

struct YbrCase {
    const char* name;
    std::array<std::uint8_t, 3> ybr;
    std::array<std::uint8_t, 3> bgr;
};

} // namespace

TEST(PixelConvertTest, YbrFullConvertsTruncatesAndClamps) {
    // With Cb and Cr centred on 128, the second case gives R = 255 + 1.402 * 127 = 433, clamped to
    // 255, and G = 255 - 0.714 * 127 = 164.3, cut to 164. The last gives B = 51.77 and G = 48.94,
    // which rounding would turn into 52 and 49.
    const YbrCase cases[] = {
        {"grey stays grey", {100, 128, 128}, {100, 100, 100}},
        {"red past 255 is clamped, not wrapped", {255, 128, 255}, {255, 164, 255}},
        {"blue below 0 is clamped", {10, 0, 128}, {0, 54, 10}},
        {"fractions truncate towards zero", {50, 129, 129}, {51, 48, 51}},
    };
    for (const auto& c : cases) {
        // One pixel takes three bytes and its row is padded to four, so the 0xEE in the last byte
        // must survive.
        std::vector<std::uint8_t> out(4, 0xEE);
        ybrFullToBgr(out.data(), c.ybr.data(), 1, 1, false);
        EXPECT_EQ(out[0], c.bgr[0]) << c.name;
        EXPECT_EQ(out[1], c.bgr[1]) << c.name;
        EXPECT_EQ(out[2], c.bgr[2]) << c.name;
        EXPECT_EQ(out[3], 0xEE) << c.name << ": padding written";
    }
}

TEST(PixelConvertTest, PlanarInputTakesEachSampleFromItsPlane) {
    // Two pixels: R plane, G plane, B plane.
    const std::uint8_t rgb[] = {1, 2, 3, 4, 5, 6};
    std::vector<std::uint8_t> out(8, 0);
    // Read as planes, pixel 0 is R 1, G 3, B 5 and pixel 1 is R 2, G 4, B 6. The same bytes read
    // pixel by pixel below give (1, 2, 3) and (4, 5, 6).
    rgbToBgr(out.data(), rgb, 2, 1, true);
    EXPECT_EQ(out, (std::vector<std::uint8_t>{5, 3, 1, 6, 4, 2, 0, 0}));
    rgbToBgr(out.data(), rgb, 2, 1, false);
    EXPECT_EQ(out, (std::vector<std::uint8_t>{3, 2, 1, 6, 5, 4, 0, 0}));
}

TEST(PixelConvertTest, Ybr422OddWidthLeavesTheLastHalfGroupUnwritten) {
    // Width 3: two groups a row, Y0 Y1 Cb Cr; the fourth pixel does not exist.
    const std::uint8_t groups[] = {10, 20, 128, 128, 30, 40, 128, 128};
    // Three pixels fill 9 of the row's 12 bytes. A fourth pixel, from the luma value 40, would
    // land exactly in the three spare bytes, so they show whether it was written.
    std::vector<std::uint8_t> out(12, 0xEE);
    ybrFull422ToBgr(out.data(), groups, 3, 1, false);
    EXPECT_EQ(out, (std::vector<std::uint8_t>{10, 10, 10, 20, 20, 20, 30, 30, 30, 0xEE, 0xEE, 0xEE}));
}

// The inverse is G = Y - floor((Cb + Cr) / 4), B = Cb + G, R = Cr + G. In the third case G = 2 -
// 100 = -98 becomes 0 before it is added; clamping only at the end would give 102 for blue and red
// instead of 200.
TEST(PixelConvertTest, RctReconstructsGreenFirst) {
    const struct {
        std::array<std::uint8_t, 3> ycbcr;
        std::array<std::uint8_t, 3> bgr;
    } cases[] = {
        {{100, 0, 0}, {100, 100, 100}},
        {{100, 8, 4}, {105, 97, 101}},      // G = 100 - floor(12 / 4)
        {{2, 200, 200}, {200, 0, 200}},     // G clamps at 0 first
        {{250, 100, 100}, {255, 200, 255}}, // sums past 255 are clamped
    };
    for (const auto& c : cases) {
        std::uint8_t out[4] = {};
        ybrRctToBgr(out, c.ycbcr.data(), 1, 1, false);
        EXPECT_EQ(out[0], c.bgr[0]);
        EXPECT_EQ(out[1], c.bgr[1]);
        EXPECT_EQ(out[2], c.bgr[2]);
    }
}

TEST(PixelConvertTest, SignExtensionFollowsBitsStored) {
    // Bits above the stored ones are ignored, not trusted as a sign: 0xF7FF at 12 bits keeps 0x7FF
    // and gives 2047, and 0x3000 keeps 0. With a single stored bit that bit is the sign, so 1
    // reads as -1.
    const struct {
        int bits;
        std::uint16_t stored;
        std::int16_t value;
    } cases[] = {
        {12, 0x0800, -2048}, {12, 0x07FF, 2047},   {12, 0xF7FF, 2047}, {12, 0x0FFF, -1},
        {12, 0x3000, 0},     {16, 0x8000, -32768}, {1, 0x0001, -1},    {1, 0xFFFE, 0},
    };
    for (const auto& c : cases) {
        const auto in = static_cast<std::int16_t>(c.stored);
        std::int16_t out = 0;
        signExtend16(&in, 1, &out, 1, c.bits, 1);
        EXPECT_EQ(out, c.value) << c.bits << " bits of " << c.stored;
    }
}

TEST(PixelConvertTest, SignExtensionStepsSourceAndOutputRowsApart) {
    const std::int16_t source[] = {0x0FFF, 0x0001, 0x7777, 0x0800, 0x0002, 0x7777};
    std::int16_t out[4] = {};
    // Source rows are three values apart and output rows two. The 0x7777 at the end of each source
    // row must not reach the output, and row two has to start at 0x0800.
    signExtend16(source, 3, out, 2, 12, 2);
    EXPECT_EQ(out[0], -1);
    EXPECT_EQ(out[1], 1);
    EXPECT_EQ(out[2], -2048);
    EXPECT_EQ(out[3], 2);
}

TEST(PixelConvertTest, PaletteExpansionReadsEachTableByIndexWidth) {
    std::vector<std::uint8_t> small(3 * 256);
    small[7] = 0x11;       // red[7]
    small[256 + 7] = 0x22; // green[7]
    small[512 + 7] = 0x33; // blue[7]
    const std::uint8_t indices8[] = {7};
    std::uint8_t out[4] = {};
    paletteToBgr8(out, 1, 1, 4, indices8, small.data());
    EXPECT_EQ(out[0], 0x33);
    EXPECT_EQ(out[1], 0x22);
    EXPECT_EQ(out[2], 0x11);

    // The three tables lie one after another, 65536 entries each for 16-bit indexes. The highest
    // index catches a wrong table offset, since the other entries are zero.
    std::vector<std::uint8_t> wide(3 * 65536);
    wide[65535] = 1;
    wide[65536 + 65535] = 2;
    wide[2 * 65536 + 65535] = 3;
    const std::uint16_t indices16[] = {65535};
    paletteToBgr16(out, 1, 1, 4, indices16, wide.data());
    EXPECT_EQ(out[0], 3);
    EXPECT_EQ(out[1], 2);
    EXPECT_EQ(out[2], 1);
}

TEST(PixelConvertTest, SwapRedBlueOnlyForThreeSamples) {
    std::uint8_t rows[8] = {1, 2, 3, 4, 5, 6, 0, 0};
    // With one sample a pixel nothing may move. If this call did swap, the next would swap the
    // bytes back and the full comparison would fail as well.
    swapRedBlue8(rows, 2, 1, 1, 8);
    EXPECT_EQ(rows[0], 1);
    swapRedBlue8(rows, 2, 1, 3, 8);
    EXPECT_EQ((std::vector<std::uint8_t>(rows, rows + 8)),
              (std::vector<std::uint8_t>{3, 2, 1, 6, 5, 4, 0, 0}));
    std::uint16_t wide[6] = {100, 200, 300, 400, 500, 600};
    // The last argument counts 16-bit values, not bytes: the second row starts at wide[3], where
    // 400 and 600 change places.
    swapRedBlue16(wide, 1, 2, 3, 3);
    EXPECT_EQ(wide[0], 300);
    EXPECT_EQ(wide[3], 600);
}
