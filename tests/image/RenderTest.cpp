// The worked examples of windowing, blanking, inversion, LUTs, colour maps, overlays and flips.

#include <gtest/gtest.h>

#include <cmath>

#include "core/system/BufferPtr.h"
#include "core/system/SyncDataBuffer.h"
#include "image/ColorRangeMap.h"
#include "image/ImageOverlay.h"
#include "image/OpacityData.h"
#include "image/PaletteTable.h"
#include "image/ZubImage.h"

namespace {

// Builds a test image whose allocated bits follow from the element type: 8 for one-byte elements,
// otherwise 16. The byte count comes from the vector, so v must hold width × height × samples
// elements. Many callers pass a temporary vector that is gone when the call returns.
template <typename T>
std::unique_ptr<ZubImage> makeImage(int width, int height, int samples, int bitsStored,
                                    const std::vector<T>& v, bool isSigned = false,
                                    bool monochrome1 = false) {
    const int bitsAllocated = sizeof(T) == 1 ? 8 : 16;
    return ZubImage::create(2, {width, height}, samples, bitsStored, bitsAllocated, isSigned, monochrome1, 0,
                            0, samples == 1 ? 1 : 2, reinterpret_cast<const std::uint8_t*>(v.data()),
                            v.size() * sizeof(T), nullptr, 8, nullptr, 0, false);
}

/// Renders and returns the first output sample of every pixel of row 0.
std::vector<int> row0(ZubImage& image, bool mirror = false) {
    util::SyncDataBuffer target;
    // A refused render gives an empty vector, which callers must rule out before they index the
    // result.
    if (!image.renderToDIB(target, false, 0, mirror, {}))
        return {};
    std::vector<int> out;
    // Steps by the samples of the last render rather than those of the image, because a colour map
    // can turn one sample into three. Row 0 starts at the buffer's first byte, so no stride is
    // needed.
    for (int x = 0; x < image.width(); ++x)
        out.push_back(target.getData()[x * image.lastRenderSamples()]);
    return out;
}

} // namespace

TEST(RenderTest, EightBitWindowTableAgainstDirect) {
    // 16 × 16 = 256 samples compute directly; 17 × 16 use the table.
    struct Case {
        const char* name;
        int width;
        // For 256 at 128 the window starts at 0, so 200 gives 200 × 255 / 256 = 199.2, cut to 199.
        // For 100.5 at 100 it starts at 49.75, cut to 49, and stored 100 gives 130 directly but
        // 129 through the table.
        double windowWidth, centre;
        std::vector<std::pair<int, int>> expected; // stored, gray
    } cases[] = {
        {"direct 256/128", 16, 256, 128, {{0, 0}, {1, 0}, {200, 199}, {255, 254}}},
        {"table 256/128", 17, 256, 128, {{0, 0}, {1, 0}, {200, 199}, {255, 254}}},
        // 100.5 wide: the direct path divides by 100, the table by 100.5.
        {"direct 100.5", 16, 100.5, 100, {{100, (100 - 49) * 255 / 100}}},
        {"table 100.5", 17, 100.5, 100, {{100, static_cast<int>((100 - 49) * 255 / 100.5)}}},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(c.width * 16));
        // The samples under test fill the start of row 0, the row that is read back; the rest stay
        // 0 and only bring the pixel count to the size that selects the path.
        for (std::size_t i = 0; i < c.expected.size(); ++i)
            pixels[i] = static_cast<std::uint8_t>(c.expected[i].first);
        auto image = makeImage<std::uint8_t>(c.width, 16, 1, 8, pixels);
        image->setWindow(c.windowWidth, c.centre);
        const std::vector<int> row = row0(*image);
        ASSERT_FALSE(row.empty()) << c.name;
        for (std::size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ(row[i], c.expected[i].second) << c.name << " stored " << c.expected[i].first;
    }
}

TEST(RenderTest, WindowFailuresWriteNothing) {
    auto image = makeImage<std::uint8_t>(4, 1, 1, 8, {1, 2, 3, 4});
    util::SyncDataBuffer target;
    // Zero, NaN and infinity must each be refused by both the 8-bit and the 12-bit render.
    for (double width : {0.0, double(NAN), double(INFINITY)}) {
        image->setWindow(width, 10);
        EXPECT_FALSE(image->renderToDIB(target, false, 0, false, {})) << width;
        EXPECT_FALSE(image->render12bit(target, 0, false)) << width;
    }
    // Still 0 because no render of this image has succeeded so far.
    EXPECT_EQ(image->lastRenderSamples(), 0);
    // A zero value scale fails the 16-bit kinds.
    auto wide = makeImage<std::uint16_t>(4, 1, 1, 12, {1, 2, 3, 4});
    wide->setWindow(100, 50);
    // The window is valid here, so the zero slope alone makes the render fail: the real window
    // cannot be divided by it to reach stored units.
    wide->setRescaleSlope(0);
    EXPECT_FALSE(wide->renderToDIB(target, false, 0, false, {}));
}

TEST(RenderTest, SixteenBitWindowsAreCarriedIntoStoredUnits) {
    // Slope 2: a real window of 400 at 100 is a stored window of 200 at 50.
    std::vector<std::uint16_t> v = {0, 50, 149, 150, 200};
    // With the stored window of 200 at 50, stored 149 gives 199 × 255 / 200 = 253.7, cut to 253,
    // while 150 reaches the top and 200 is held at 255.
    auto image = makeImage<std::uint16_t>(5, 1, 1, 12, v);
    image->setRescaleSlope(2);
    image->setWindow(400, 100);
    // low = trunc(50 - 100) = -50, so stored 0 is (0 + 50) × 255 / 200.
    EXPECT_EQ(row0(*image), (std::vector<int>{63, 127, 253, 255, 255}));
    // SIGMOID at the centre.
    image->setWindowFunction(1);
    // Stored 50 is real 100, the window centre, where the sigmoid is one half: 127.5, cut to 127.
    EXPECT_EQ(row0(*image)[1], 127);
}

TEST(RenderTest, BlankingUsesStoredUnitsAndFallbacks) {
    struct Case {
        const char* name;
        std::unique_ptr<ZubImage> image;
        double threshold;
        std::vector<int> blanked; // pixel indexes that show the fill value
    };
    // Filled by push_back because each case owns its image through a unique_ptr, which an
    // initializer list would have to copy.
    std::vector<Case> cases;
    cases.push_back(
        {"8-bit threshold 0.5 uses 0", makeImage<std::uint8_t>(4, 1, 1, 8, {0, 0, 1, 9}), 0.5, {0, 1}});
    // The threshold is inclusive: stored 5 is blanked and 6 is the first value shown.
    cases.push_back({"8-bit threshold 5", makeImage<std::uint8_t>(4, 1, 1, 8, {0, 5, 6, 9}), 5, {0, 1}});
    // -1e9 does not fit 16 signed bits. With the fallback, -32766 and everything below it is
    // blanked, while -32765 stays visible.
    cases.push_back({"signed out of range falls back to -32766",
                     makeImage<std::int16_t>(4, 1, 1, 16, {-32768, -32766, -32765, 0}, true),
                     -1e9,
                     {0, 1}});
    for (Case& c : cases) {
        c.image->setWindow(2, 1e6); // everything at or below the window: gray 0 unless blanked
        c.image->setInvert(true);   // so that unblanked pixels show 255
        // Blanked pixels show 0 even though the image is inverted, so the fill value is not
        // inverted along with the grays.
        c.image->setThreshold(true, c.threshold);
        const std::vector<int> row = row0(*c.image);
        ASSERT_EQ(row.size(), 4u) << c.name;
        for (int x = 0; x < 4; ++x) {
            const bool blanked = std::find(c.blanked.begin(), c.blanked.end(), x) != c.blanked.end();
            EXPECT_EQ(row[static_cast<std::size_t>(x)], blanked ? 0 : 255) << c.name << " x " << x;
        }
    }
}

TEST(RenderTest, InversionRules) {
    PaletteTable palette;
    for (int j = 0; j < 256; ++j)
        palette.setColour(j, {static_cast<std::uint8_t>(j), 0, 0, 0});
    struct Case {
        const char* name;
        // MONOCHROME1 and invert cancel each other. With a palette the invert request goes to the
        // palette's table, so MONOCHROME1 alone decides; palette mode suppresses the invert of
        // MONOCHROME2.
        bool monochrome1, invert, withPalette, paletteMode;
        bool inverted;
    } cases[] = {
        {"MONOCHROME1 plain", true, false, false, false, true},
        {"MONOCHROME1 with invert", true, true, false, false, false},
        {"MONOCHROME1 with a palette", true, true, true, false, true},
        {"MONOCHROME2 invert", false, true, false, false, true},
        {"MONOCHROME2 invert in palette mode", false, true, false, true, false},
    };
    for (const Case& c : cases) {
        auto image = makeImage<std::uint8_t>(4, 1, 1, 8, {0, 0, 0, 0}, false, c.monochrome1);
        image->setInvert(c.invert);
        if (c.withPalette)
            image->setPalette(&palette);
        // Palette mode is static and shared by every image, so it is put back to false after each
        // case; otherwise it would leak into later cases and tests.
        ZubImage::setPaletteMode(c.paletteMode);
        EXPECT_EQ(image->isInverted(), c.inverted) << c.name;
        ZubImage::setPaletteMode(false);
    }
    // With a palette, invert reverses the palette's table instead.
    auto image = makeImage<std::uint8_t>(4, 1, 1, 8, {0, 0, 0, 0});
    image->setPalette(&palette);
    image->setInvert(true);
    ASSERT_NE(image->getPaletteTable(), nullptr);
    // Entry j was given blue j, so a reversed table shows entry 255's blue at index 0.
    EXPECT_EQ(image->getPaletteTable()[0].rgbBlue, 255);
    // Palette mode on, MONOCHROME2, invert: values not inverted, blanked pixels 255.
    ZubImage::setPaletteMode(true);
    auto modeImage = makeImage<std::uint8_t>(4, 1, 1, 8, {0, 10, 255, 255});
    modeImage->setWindow(256, 128);
    modeImage->setInvert(true);
    modeImage->setThreshold(true, 5);
    // Stored 0 is at or below the threshold 5 and takes the fill value 255; 10 gives 10 × 255 /
    // 256 = 9.96, cut to 9, and 255 gives 254.
    EXPECT_EQ(row0(*modeImage), (std::vector<int>{255, 9, 254, 254}));
    ZubImage::setPaletteMode(false);
}

TEST(RenderTest, ColourPixelsAndPalette) {
    PaletteTable palette;
    for (int j = 0; j < 256; ++j)
        palette.setColour(j, {static_cast<std::uint8_t>(j), static_cast<std::uint8_t>(255 - j), 7, 0});
    // Two RGB pixels of a 3-sample image, stored blue, green, red.
    auto image = makeImage<std::uint8_t>(2, 1, 3, 8, {30, 60, 90, 0, 0, 255});
    // The window starts at 127.5 - 127.5 = 0 and spans 255, so v × 255 / 255 returns v unchanged.
    image->setWindow(255, 127.5); // identity
    util::SyncDataBuffer target;
    ASSERT_TRUE(image->renderToDIB(target, false, 0, false, {}));
    EXPECT_EQ(std::vector<int>(target.getData(), target.getData() + 6),
              (std::vector<int>{90, 60, 30, 255, 0, 0}));
    image->setPalette(&palette);
    // The mean of 30, 60 and 90 is 60, and that of 0, 0 and 255 is 85. Entry 60 holds 60, 255 - 60
    // = 195 and 7, written in blue, green, red order.
    ASSERT_TRUE(image->renderToDIB(target, false, 0, false, {}));
    // Means 60 and 85 index the palette.
    EXPECT_EQ(std::vector<int>(target.getData(), target.getData() + 6),
              (std::vector<int>{60, 195, 7, 85, 170, 7}));
}

TEST(RenderTest, ColourMapRanges) {
    ColorRangeMap map;
    map.ranges.push_back(
        {true, platform::gfx::makeRgb(0, 0, 0), platform::gfx::makeRgb(255, 255, 255), 100, 200, {}});
    std::uint8_t px[3] = {};
    // 150 lies halfway between 100 and 200, so each colour component is halfway between 0 and 255.
    ASSERT_TRUE(map.colorize(px, 0, 0, 1, 1, 150));
    EXPECT_EQ(px[0], 128); // 127.5 away from zero
    EXPECT_FALSE(map.colorize(px, 0, 0, 1, 1, 99));
    // The upper limit belongs to the range, and it gives the end colour exactly.
    EXPECT_TRUE(map.colorize(px, 0, 0, 1, 1, 200));
    EXPECT_EQ(px[2], 255);
    map.ranges.push_back(
        {true, platform::gfx::makeRgb(9, 9, 9), platform::gfx::makeRgb(9, 9, 9), 0, 1000, {}});
    ASSERT_TRUE(map.colorize(px, 0, 0, 1, 1, 150));
    EXPECT_EQ(px[0], 9); // the later range wins
    // A mask whose bit is clear skips the range.
    map.ranges[1].mask = {0x00, 0, 0, 0};
    // With the later range masked out, the earlier one applies again instead of the pixel staying
    // uncoloured.
    ASSERT_TRUE(map.colorize(px, 0, 0, 1, 1, 150));
    EXPECT_EQ(px[0], 128);

    // In a render, single-sample pixels come out coloured (24 bits).
    auto image = makeImage<std::uint8_t>(2, 1, 1, 8, {150, 50});
    image->setWindow(256, 128);
    image->setColorMap(&map);
    util::SyncDataBuffer target;
    ASSERT_TRUE(image->renderToDIB(target, false, 0, false, {}));
    EXPECT_EQ(image->lastRenderSamples(), 3);
    // The map is looked up with the stored 150. The windowed gray would be 149 and would give
    // about 125 instead of 128.
    EXPECT_EQ(target.getData()[0], 128);
    // The second pixel starts at byte 3. Its stored 50 is windowed to 50 × 255 / 256 = 49.8, cut
    // to 49.
    EXPECT_EQ(target.getData()[3], 49); // outside the map: the window's gray in every sample
    EXPECT_EQ(target.getData()[5], 49);
}

TEST(RenderTest, MirrorRectangleAndAttachedTarget) {
    auto image = makeImage<std::uint8_t>(4, 1, 1, 8, {10, 20, 30, 40});
    image->setWindow(255, 127.5);
    EXPECT_EQ(row0(*image, true), (std::vector<int>{40, 30, 20, 10}));
    util::SyncDataBuffer target;
    target.resize(4);
    // The marker 0xEE shows which bytes the render leaves alone; the buffer already has the size
    // of one row of four.
    std::fill(target.getData(), target.getData() + 4, 0xEE);
    // The right edge 3 is exclusive. Mirroring works across the full width of 4, not within the
    // rectangle: column x goes to 3 - x.
    ASSERT_TRUE(image->renderToDIB(target, false, 0, true, platform::gfx::RECT{1, 0, 3, 1}));
    // Source columns 1 and 2 land mirrored in output columns 2 and 1; the rest keeps its bytes.
    EXPECT_EQ(std::vector<int>(target.getData(), target.getData() + 4),
              (std::vector<int>{0xEE, 30, 20, 0xEE}));
}

TEST(RenderTest, LutsInTheRenderAndInTheStoredValues) {
    std::vector<std::uint16_t> data(256);
    for (int j = 0; j < 256; ++j)
        data[static_cast<std::size_t>(j)] = static_cast<std::uint16_t>(255 - j);
    OpacityData reverse;
    // 512 is the data size in bytes: 256 entries of two bytes each.
    ASSERT_TRUE(reverse.build(256, 0, 8, reinterpret_cast<const std::uint8_t*>(data.data()), 512, ""));
    auto image = makeImage<std::uint8_t>(4, 1, 1, 8, {0, 10, 200, 255});
    image->setWindow(255, 127.5);
    image->setOutputLut(&reverse);
    EXPECT_EQ(row0(*image), (std::vector<int>{255, 245, 55, 0}));
    // Each table is removed before the next is set, since two reversals in one render would cancel
    // out and give the original values.
    image->setOutputLut(nullptr);
    image->setVoiLut(&reverse);
    EXPECT_EQ(row0(*image), (std::vector<int>{255, 245, 55, 0}));
    image->setVoiLut(nullptr);
    image->applyLUT(nullptr);
    EXPECT_FALSE(image->isLutApplied());
    image->applyLUT(&reverse);
    EXPECT_TRUE(image->isLutApplied());
    // No output or VOI table is set any more, so the reversal seen through the identity window
    // comes from applyLUT alone.
    EXPECT_EQ(row0(*image), (std::vector<int>{255, 245, 55, 0}));
}

TEST(RenderTest, TwelveBitRender) {
    auto image = makeImage<std::uint16_t>(3, 1, 1, 12, {0, 2048, 4095});
    image->setWindow(4096, 2048);
    util::SyncDataBuffer target;
    ASSERT_TRUE(image->render12bit(target, 0, false));
    ASSERT_EQ(target.getCount(), 2 * 4); // stride rounds 3 up to 4 elements
    const auto* v = reinterpret_cast<const std::uint16_t*>(target.getData());
    EXPECT_EQ(v[0], 0);
    // The output scale ends at 4095 and fractions are cut: 2047.5 becomes 2047, and the top value
    // 4095 becomes 4094.
    EXPECT_EQ(v[1], 2048 * 4095 / 4096);
    EXPECT_EQ(v[2], 4095 * 4095 / 4096);
    image->setInvert(true);
    ASSERT_TRUE(image->render12bit(target, 0, true));
    // The pointer is fetched again because a render may resize the target and move its data.
    v = reinterpret_cast<const std::uint16_t*>(target.getData());
    EXPECT_EQ(v[2], 4095); // mirrored: stored 0, inverted
}

TEST(RenderTest, OverlayPlacementByAngle) {
    // A 3 × 2 plane at origin 1\1 with one bit at row 0, column 1.
    const int rows = 2, cols = 3;
    // Each case gets a fresh image, as the overlay is moved into it. The pixels are 0 and the
    // window is the identity, so a byte of 255 can only come from the overlay.
    auto make = [&]() {
        auto image = makeImage<std::uint8_t>(3, 3, 1, 8, std::vector<std::uint8_t>(9, 0));
        auto overlay = std::make_unique<ImageOverlay>();
        // Bits count from the least significant: 0x02 sets bit 1, which is row 0, column 1 of the
        // plane.
        const std::uint8_t bits[4] = {0x02, 0, 0, 0};
        overlay->setup("G", 1, 1, cols, rows, bits, 4);
        image->addOverlay(std::move(overlay), true);
        image->setWindow(255, 127.5);
        return image;
    };
    struct Case {
        int angle;
        bool mirror;
        // The plane turns within its own box, which keeps its top left corner in the 3 × 3 image.
        // At 90 degrees the box is 2 wide and 3 high, and the bit moves to row 1, column 2 - 1 - 0
        // = 1; mirroring then takes it to column 0. At 180 degrees it lands in row 1, not in the
        // image's last row.
        int row, col;
    } cases[] = {{0, false, 0, 1},   {0, true, 0, 1},    {90, false, 1, 1}, {90, true, 1, 0},
                 {180, false, 1, 1}, {270, false, 1, 0}, {270, true, 1, 1}};
    for (const Case& c : cases) {
        auto image = make();
        util::SyncDataBuffer target;
        ASSERT_TRUE(image->renderToDIB(target, false, c.angle, c.mirror, {}));
        // Rows of three pixels are padded to four bytes; the padding carries no pixel.
        std::vector<int> lit;
        for (int i = 0; i < 12; ++i)
            if (i % 4 != 3 && target.getData()[i] == 255)
                lit.push_back(i);
        // Comparing the whole list also catches a bit drawn twice or in an extra place.
        EXPECT_EQ(lit, std::vector<int>{c.row * 4 + c.col}) << c.angle << (c.mirror ? " mirrored" : "");
    }
    // Mode 0 draws no overlay, mode 2 only region-of-interest planes.
    for (int mode : {0, 2}) {
        // The plane is of type G, graphics, so mode 2 has to skip it just as mode 0 does.
        auto image = make();
        image->setOverlayDrawingMode(mode);
        util::SyncDataBuffer target;
        ASSERT_TRUE(image->renderToDIB(target, false, 0, false, {}));
        for (int i = 0; i < 12; ++i)
            EXPECT_TRUE(i % 4 == 3 || target.getData()[i] != 255) << mode << " byte " << i;
    }
}

TEST(RenderTest, FlipsAndRotations) {
    // [a b c / d e f]
    const std::vector<std::uint8_t> abc = {1, 2, 3, 4, 5, 6};
    auto read = [](ZubImage& image) {
        std::vector<int> out;
        util::BufferPtr<std::uint8_t> p(image.pixelBuffer(true));
        // Rows are addressed through bytesPerRow because it can exceed the width; padding bytes
        // are not collected.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                out.push_back(p.get()[y * image.bytesPerRow() + x]);
        return out;
    };
    struct Case {
        int angle;
        bool mirror;
        // A quarter turn swaps the sides, so 3 × 2 becomes 2 wide. Turned by 90 degrees clockwise,
        // the left column 1, 4 becomes the top row 4, 1. An angle of 45 leaves the image as it
        // was.
        int width;
        std::vector<int> pixels;
    } cases[] = {
        {90, false, 2, {4, 1, 5, 2, 6, 3}},  {90, true, 2, {1, 4, 2, 5, 3, 6}},
        {270, false, 2, {3, 6, 2, 5, 1, 4}}, {180, true, 3, {4, 5, 6, 1, 2, 3}},
        {180, false, 3, {6, 5, 4, 3, 2, 1}}, {0, true, 3, {3, 2, 1, 6, 5, 4}},
        {45, false, 3, {1, 2, 3, 4, 5, 6}},
    };
    for (const Case& c : cases) {
        auto image = makeImage<std::uint8_t>(3, 2, 1, 8, abc);
        image->flipRotate(c.angle, c.mirror);
        EXPECT_EQ(image->width(), c.width) << c.angle << c.mirror;
        EXPECT_EQ(read(*image), c.pixels) << c.angle << c.mirror;
    }
    // Colour pixels move whole (RGB in, stored blue, green, red).
    auto colour = makeImage<std::uint8_t>(2, 1, 3, 8, {1, 2, 3, 4, 5, 6});
    colour->flipRotate(180, false);
    util::BufferPtr<std::uint8_t> p(colour->pixelBuffer(true));
    // Stored as 3, 2, 1, 6, 5, 4, the two pixels change places but keep their sample order;
    // reversing single bytes would give 4, 5, 6, 1, 2, 3.
    EXPECT_EQ(std::vector<int>(p.get(), p.get() + 6), (std::vector<int>{6, 5, 4, 3, 2, 1}));
    // flip toggles marks and twice restores.
    auto image = makeImage<std::uint8_t>(3, 2, 1, 8, abc);
    // Flipping both ways equals a turn by 180 degrees, hence the fully reversed pixels.
    image->flip(true, true);
    EXPECT_TRUE(image->isFlippedHorizontally() && image->isFlippedVertically());
    EXPECT_EQ(read(*image), (std::vector<int>{6, 5, 4, 3, 2, 1}));
    image->flip(true, true);
    EXPECT_EQ(read(*image), (std::vector<int>(abc.begin(), abc.end())));
    // The first argument flips left to right and the second top to bottom, so here only the two
    // rows change places.
    image->flip(false, true);
    EXPECT_EQ(read(*image), (std::vector<int>{4, 5, 6, 1, 2, 3}));
}
