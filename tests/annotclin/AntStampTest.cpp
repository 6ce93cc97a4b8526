// The stamp: its one-bit picture's rows and hexadecimal form, the sizes a file may not give,
// its rectangle under drags, its hits, and the pixels it draws.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "annot/DrawPrimitives.h"
#include "annot/HandleCode.h"
#include "annot/TestAnt.h"
#include "annotclin/AntStamp.h"
#include "annotclin/StampItem.h"
#include "core/geometry/Geometry.h"
#include "core/settings/IniFileManager.h"
#include "platform/gfx/Bitmap.h"

namespace gfx = platform::gfx;

namespace AntStampTest {

constexpr gfx::ColorRef kBlack = gfx::makeRgb(0, 0, 0);
constexpr gfx::ColorRef kWhite = gfx::makeRgb(255, 255, 255);
// The surface starts out in this grey, which differs from both black and white, so a pixel still
// grey was not painted by the stamp.
constexpr gfx::ColorRef kGrey = gfx::makeRgb(128, 128, 128);

/// A stamp of the size with a checkerboard of 2 × 2 cells, placed at the rectangle.
std::unique_ptr<AntStamp> stampOf(int width, int height, const gfx::Rect& rect) {
    // A pixel is set when x / 2 + y / 2 is even: (0, 0) gives 0 and is set, (2, 0) gives 1 and is
    // clear, (2, 2) gives 2 and is set. The pixel tests below choose their sample points from this
    // pattern.
    auto item = std::make_unique<StampItem>();
    EXPECT_TRUE(item->setSize(width, height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            item->setPixel(x, y, (x / 2 + y / 2) % 2 == 0);
        }
    }
    auto stamp = std::make_unique<AntStamp>();
    // The stamp takes over the picture here, so all pixels are filled in beforehand; item is null
    // afterwards.
    stamp->setItem(std::move(item));
    stamp->setRect(rect);
    return stamp;
}

// The rectangle is valid in each call, so a refused load must come from the size or the bits.
// Sizes are passed as text to allow values that do not fit an int, and an empty one.
bool loads(const std::string& width, const std::string& height, const std::string& bits) {
    IniFileManager ini;
    ini.setValue("S", "RECT", "0,0,10,10");
    ini.setValue("S", "CX", width);
    ini.setValue("S", "CY", height);
    ini.setValue("S", "STAMP", bits);
    AntStamp stamp;
    return stamp.loadIni(ini, "S");
}

// A row is rounded up to whole 32-bit words. 33 pixels need two words, hence 8 bytes; 65 need
// three, hence 12; 8192 need 256, hence 1024.
TEST(StampItem, RowsAreWholeWordsAndTheHexNeedsEveryByte) {
    const struct {
        int width, height;
        std::size_t stride;
    } cases[] = {{10, 3, 4}, {32, 1, 4}, {33, 1, 8}, {1, 1, 4}, {64, 2, 8}, {65, 2, 12}, {8192, 1, 1024}};
    for (const auto& c : cases) {
        StampItem item;
        ASSERT_TRUE(item.setSize(c.width, c.height));
        EXPECT_EQ(static_cast<std::size_t>(item.stride()), c.stride) << c.width;
        EXPECT_EQ(item.bits().size(), c.stride * c.height);
        // Each byte takes two digits, so 10 by 3 pixels need 4 * 3 * 2 = 24.
        const std::string digits(c.stride * c.height * 2, 'F');
        // One digit too few is refused, while a surplus character after the last needed digit is
        // accepted and ignored, as the unchanged text read back below shows.
        EXPECT_FALSE(item.fromHexText(digits.substr(1))) << c.width;
        EXPECT_TRUE(item.fromHexText(digits + "Z")) << c.width;
        EXPECT_EQ(item.toHexText(), digits);
    }
}

TEST(StampItem, HexRoundTripsByteForBytePaddingIncluded) {
    StampItem item;
    ASSERT_TRUE(item.setSize(10, 3));
    // Ten pixels fill one byte and two bits of the next, so the third and fourth byte of each row
    // hold no pixels. Their values must still survive the round trip.
    const std::string digits = "C04000FFC04000FF0A1B2C3D";
    ASSERT_TRUE(item.fromHexText(digits));
    EXPECT_EQ(item.bits()[3], 0xFF) << "padding bytes are kept";
    EXPECT_EQ(item.toHexText(), digits);
    // Only upper-case digits count: lower-case letters and anything else read as 0.
    ASSERT_TRUE(item.fromHexText("ffFafA9g" + std::string(16, '0')));
    EXPECT_EQ(item.bits()[0], 0x00);
    EXPECT_EQ(item.bits()[1], 0xF0);
    EXPECT_EQ(item.bits()[2], 0x0A);
    EXPECT_EQ(item.bits()[3], 0x90);
    EXPECT_EQ(item.clone()->toHexText(), item.toHexText());
}

// A side may be 1 to 8192. The largest int would overflow when rounded up to a whole word, and
// 65536 * 65536 is 2 to the power of 32, which wraps to 0 in 32 bits; both are refused. After a
// refusal the width is 0 and no digits are accepted.
TEST(StampItem, SizesOutsideTheLimitLeaveItEmpty) {
    for (const auto& size :
         {std::pair{0, 1}, std::pair{1, 0}, std::pair{-5, 4}, std::pair{8193, 1}, std::pair{1, 8193},
          std::pair{std::numeric_limits<int>::max(), 1}, std::pair{65536, 65536}}) {
        StampItem item;
        EXPECT_FALSE(item.setSize(size.first, size.second)) << size.first << "x" << size.second;
        EXPECT_TRUE(item.bits().empty());
        EXPECT_EQ(item.width(), 0);
        EXPECT_FALSE(item.fromHexText("FFFF"));
        EXPECT_EQ(item.toHexText(), "");
    }
}

TEST(AntStamp, HostileSizesAndShortBitsFailTheLoadCleanly) {
    // Exactly the digits for 10 by 3 pixels. The first check shows that these bits load, so the
    // cases below that reuse them with another size fail for that size.
    const std::string enough(24, '0');
    EXPECT_TRUE(loads("10", "3", enough));
    const struct {
        const char *width, *height;
        std::string bits;
    } cases[] = {
        {"0", "3", enough},
        {"10", "0", enough},
        {"-1", "3", enough},
        {"2147483648", "1", enough},
        {"2147483647", "2147483647", enough},
        {"65536", "65536", enough},
        {"8193", "1", std::string(2 * 1028, '0')},
        {"10", "3", std::string(23, '0')},
        {"8192", "8192", enough},
        {"", "3", enough},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(loads(c.width, c.height, c.bits)) << c.width << " x " << c.height;
    }
}

TEST(AntStamp, ALoadedStampKeepsItsRectangleAndCentre) {
    IniFileManager ini;
    ini.setValue("S", "RECT", "10,20,30,31");
    ini.setValue("S", "CX", "20");
    ini.setValue("S", "CY", "11");
    // Twenty pixels fit in one word, so 11 rows take 44 bytes, or 88 digits.
    ini.setValue("S", "STAMP", std::string(88, 'A'));
    AntStamp stamp;
    ASSERT_TRUE(stamp.loadIni(ini, "S"));
    EXPECT_EQ(stamp.getStoredRect(), (gfx::Rect{10, 20, 30, 31}));
    // The middle of 20 and 31 is 25.5, which is cut to 25.
    EXPECT_EQ(stamp.getCenterInt(), (gfx::Point{20, 25}));
    ASSERT_NE(stamp.getItem(), nullptr);
    EXPECT_EQ(stamp.getItem()->bits()[0], 0xAA);
}

TEST(AntStamp, CreationCentresThePictureAtNaturalSizeAndNeedsOne) {
    const auto image = annottest::imageAt(1.0);
    auto stamp = stampOf(20, 11, {});
    stamp->beginCreate(image.get(), {100, 50}, 0, 0);
    // Half of 20 by 11 is 10 by 5 in whole numbers, so the top left corner is 100 - 10, 50 - 5.
    // The odd row falls below the centre: 5 rows above it, 6 from it down.
    EXPECT_EQ(stamp->getStoredRect(), (gfx::Rect{90, 45, 110, 56}));
    stamp->dragCreate(image.get(), {61, 31}, 0);
    EXPECT_EQ(stamp->getStoredRect(), (gfx::Rect{51, 26, 71, 37}));
    EXPECT_EQ(stamp->endCreateStep(image.get(), {61, 31}, 0), 2);

    // Without a picture there is no natural size. The rectangle stays empty and the last step
    // answers 0 instead of 2.
    AntStamp empty;
    empty.beginCreate(image.get(), {100, 50}, 0, 0);
    EXPECT_EQ(empty.getStoredRect(), (gfx::Rect{}));
    EXPECT_EQ(empty.endCreateStep(image.get(), {100, 50}, 0), 0);
}

// The centre 110,105 stays fixed and the sides keep 2 to 1. Pulling to 130,112 gives distances 20
// and 7; the width asks for more, so the half sizes become 20 and 10. Pulling to 112,125 gives 2
// and 20, so the height leads and they become 40 and 20. Pulling onto the centre shrinks the
// rectangle to a point.
TEST(AntStamp, ACornerDragResizesAboutTheCentreKeepingTheRatio) {
    const auto image = annottest::imageAt(1.0);
    const struct {
        gfx::Point to;
        gfx::Rect expected;
    } cases[] = {
        {{130, 112}, {90, 95, 130, 115}},  // wider pull: height follows
        {{112, 125}, {70, 85, 150, 125}},  // taller pull: width follows
        {{80, 90}, {80, 90, 140, 120}},    // either corner, either side
        {{110, 105}, {110, 105, 110, 105}} // onto the centre
    };
    for (const auto& c : cases) {
        // A new stamp for each case, because a finished drag changes the stored rectangle and the
        // next case would start from that.
        auto stamp = stampOf(20, 10, {100, 100, 120, 110});
        ASSERT_EQ(stamp->hitTest(image.get(), {120, 110}, 0, -1), AntStamp::kAspectCorner);
        ASSERT_TRUE(stamp->beginDrag(image.get(), {120, 110}, AntStamp::kAspectCorner));
        stamp->drag(image.get(), c.to);
        // getRect follows the drag while it is running; the stored rectangle is checked once
        // endDrag has been called.
        EXPECT_EQ(stamp->getRect(), c.expected) << c.to.x << "," << c.to.y;
        EXPECT_TRUE(stamp->endDrag(image.get(), c.to));
        EXPECT_EQ(stamp->getStoredRect(), c.expected);
    }
    // A move carries the rectangle and the centre.
    auto stamp = stampOf(20, 10, {100, 100, 120, 110});
    ASSERT_EQ(stamp->hitTest(image.get(), {110, 105}, 0, -1), handle::kBody);
    ASSERT_TRUE(stamp->beginDrag(image.get(), {110, 105}, handle::kBody));
    // The pointer moves by 5, -5, so both the centre and each edge shift by that: left 100 to 105,
    // top 100 to 95.
    stamp->drag(image.get(), {115, 100});
    EXPECT_EQ(stamp->getCenterInt(), (gfx::Point{115, 100}));
    stamp->endDrag(image.get(), {115, 100});
    EXPECT_EQ(stamp->getStoredRect(), (gfx::Rect{105, 95, 125, 105}));
}

TEST(AntStamp, CornersAnswerTwelveAlsoWhenTurned) {
    const auto image = annottest::imageAt(1.0, 1.0, 0, false, 400, 400);
    for (const double degree : {0.0, 30.0, -120.0}) {
        auto stamp = stampOf(20, 10, {100, 100, 140, 120});
        stamp->transform(degree, 0, 0);
        const gfx::Point centre{120, 110};
        for (const gfx::Point corner :
             {gfx::Point{100, 100}, gfx::Point{140, 100}, gfx::Point{100, 120}, gfx::Point{140, 120}}) {
            // Turning the plain corner about the centre gives the place where the user sees it.
            // The test then points 3 pixels off in both directions, so a corner must answer near
            // its turned position and not only exactly on it.
            const gfx::Point seen = rotatePoint(corner, centre, static_cast<int>(degree));
            EXPECT_EQ(stamp->hitTest(image.get(), {seen.x + 3, seen.y - 3}, 0, -1), AntStamp::kAspectCorner)
                << degree;
        }
        EXPECT_EQ(stamp->hitTest(image.get(), centre, 0, -1), handle::kBody);
        EXPECT_EQ(stamp->hitTest(image.get(), {200, 200}, 0, -1), handle::kNone);
    }
}

// Mirroring maps x to 300 - x, so the edges 100 and 120 become 200 and 180 and are stored in
// rising order again. The turn changes sign and the heights stay as they were.
TEST(AntStamp, MirrorAndCopy) {
    auto stamp = stampOf(20, 10, {100, 100, 120, 110});
    stamp->transform(30, 0, 0);
    stamp->mirror(300);
    EXPECT_EQ(stamp->getStoredRect(), (gfx::Rect{180, 100, 200, 110}));
    EXPECT_EQ(stamp->getDegree(), -30);
    EXPECT_EQ(stamp->getCenterInt(), (gfx::Point{190, 105}));
    auto copied = stamp->clone();
    auto* copy = dynamic_cast<AntStamp*>(copied.get());
    ASSERT_NE(copy, nullptr);
    // The copy owns a picture of its own with equal bits, so editing one stamp's picture leaves
    // the other alone.
    EXPECT_NE(copy->getItem(), stamp->getItem());
    EXPECT_EQ(copy->getItem()->toHexText(), stamp->getItem()->toHexText());
    EXPECT_TRUE(copy->isStamp());
}

TEST(AntStamp, SavesWithoutAPictureOnlyItsPlace) {
    AntStamp stamp;
    stamp.setRect({1, 2, 3, 4});
    IniFileManager ini;
    stamp.saveIni(ini, "S");
    EXPECT_EQ(ini.getString("S", "RECT", ""), "1,2,3,4");
    // The default "none" comes back only if the key was not written, which tells a missing key
    // from an empty value.
    EXPECT_EQ(ini.getString("S", "CX", "none"), "none");
    EXPECT_EQ(ini.getString("S", "STAMP", "none"), "none");
}

/// A grey picture and a memory Dc on it; the anti-aliased renderer runs.
class StampPixels : public ::testing::Test {
protected:
    void SetUp() override {
        startGdiplus(true);
        dc = gfx::createMemoryDc(surface);
        // A fatal failure here keeps the test body from running, so no test draws through a null
        // Dc.
        ASSERT_TRUE(dc);
    }
    void TearDown() override { stopGdiplus(); }

    gfx::ColorRef at(int x, int y) {
        // Drawing may still be pending in the Dc, so it is flushed before the surface is read.
        dc->flush();
        return surface.pixel(x, y);
    }

    // Declared before the Dc that draws on it: members are destroyed in reverse order, so the
    // surface outlives the Dc.
    gfx::Bitmap surface{200, 200, kGrey};
    std::unique_ptr<gfx::Dc> dc;
};

// The picture of 20 by 10 fills 80 by 40, so each cell of 2 pixels covers 8. From 40,40 the first
// cell runs from 40 to 47 and the next from 48 to 55, which makes 44 and 52 fall well inside. The
// last two points lie outside the rectangle and must stay grey.
TEST_F(StampPixels, SetBitsShowTheColourAndClearBitsItsContrast) {
    const auto image = annottest::imageAt(1.0, 1.0, 0, false, 200, 200);
    for (const gfx::ColorRef colour : {gfx::makeRgb(0, 0, 200), gfx::makeRgb(250, 250, 0)}) {
        auto stamp = stampOf(20, 10, {40, 40, 120, 80}); // stretched four times
        AntStyle style;
        style.color = colour;
        stamp->setStyle(style);
        stamp->draw(true, dc.get(), image.get(), nullptr, 0, false, 0, -1);
        // Cell (0, 0) is set, cell (1, 0) clear; sample the middle of each stretched cell.
        EXPECT_EQ(at(44, 44), colour);
        EXPECT_EQ(at(52, 44), contrastColor(colour));
        EXPECT_EQ(at(52, 52), colour);
        EXPECT_EQ(at(30, 30), kGrey);
        EXPECT_EQ(at(125, 85), kGrey);
    }
}

// With no rectangle the picture lands at the origin in fixed white and black, whatever the style's
// colour. Pixel 19,9 lies in cell (9, 4), whose odd sum makes it clear and so black; 20,10 is just
// past the last pixel.
TEST_F(StampPixels, AnEmptyRectangleDrawsAtNaturalSizeWhiteOnBlack) {
    const auto image = annottest::imageAt(1.0, 1.0, 0, false, 200, 200);
    auto stamp = stampOf(20, 10, {});
    AntStyle style;
    style.color = gfx::makeRgb(200, 0, 0);
    stamp->setStyle(style);
    stamp->draw(true, dc.get(), image.get(), nullptr, 0, true, 0, -1);
    EXPECT_EQ(at(0, 0), kWhite);
    EXPECT_EQ(at(2, 0), kBlack);
    EXPECT_EQ(at(3, 3), kWhite);
    EXPECT_EQ(at(19, 9), kBlack);
    EXPECT_EQ(at(20, 10), kGrey);
    EXPECT_EQ(at(25, 5), kGrey) << "no handles";
}

TEST_F(StampPixels, TheColourChangesThePictureAndTheBitsTooAfterALoad) {
    const auto image = annottest::imageAt(1.0, 1.0, 0, false, 200, 200);
    auto stamp = stampOf(20, 10, {0, 0, 20, 10});
    stamp->draw(true, dc.get(), image.get(), nullptr, 0, false, 0, -1);
    EXPECT_EQ(at(0, 0), stamp->getColor());
    // Ten rows of 4 bytes take 80 digits, and all zeros clear each pixel. The stamp has already
    // been drawn once, so a picture kept from that first draw must not be used again.
    ASSERT_TRUE(stamp->getItem()->fromHexText(std::string(80, '0')));
    stamp->draw(true, dc.get(), image.get(), nullptr, 0, false, 0, -1);
    EXPECT_EQ(at(0, 0), contrastColor(stamp->getColor())) << "new bits make a new picture";
}

} // namespace AntStampTest
