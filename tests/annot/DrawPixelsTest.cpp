/*
 * Draws lines, text, fills, bitmaps and shutters into a white 120 by 120 bitmap and checks single
 * pixels of the outcome. The fixture gives each test a new bitmap and a memory Dc on it, so tests
 * share no pixels. Reads flush the Dc first, because drawing may still be pending there. In the
 * line and fill calls the leading bool picks the anti-aliased renderer when true and the plain one
 * when false; exact edges are checked on the plain one.
 */
#include <gtest/gtest.h>

#include <set>

#include "annot/DrawPrimitives.h"
#include "image/DIBBuffer.h"
#include "platform/gfx/Bitmap.h"
#include "support/UiTestApp.h"

namespace gfx = platform::gfx;

namespace {

const bool registered = kytest::registerUiEnvironment();

constexpr ColorRef kWhite = gfx::makeRgb(255, 255, 255);
constexpr ColorRef kRed = gfx::makeRgb(255, 0, 0);
constexpr ColorRef kBlue = gfx::makeRgb(0, 0, 255);

/// A white picture and a memory Dc on it; the anti-aliased renderer runs.
class DrawPixels : public ::testing::Test {
protected:
    void SetUp() override {
        startGdiplus(true);
        dc = gfx::createMemoryDc(surface);
        // A fatal failure in SetUp makes gtest skip the test body, so the tests may use dc without
        // a null check.
        ASSERT_TRUE(dc);
    }
    void TearDown() override { stopGdiplus(); }

    ColorRef at(int x, int y) {
        dc->flush();
        return surface.pixel(x, y);
    }

    // Declared before dc and so destroyed after it: the Dc draws into this bitmap.
    gfx::Bitmap surface{120, 120, kWhite};
    std::unique_ptr<gfx::Dc> dc;
};

TEST_F(DrawPixels, DashesAreFourWidthsOnAndOffAndTheLastWholeStepIsDrawn) {
    drawDashedLine(dc.get(), LineSegment(10, 50, 110, 50), kRed, 2, 0, {});
    // Dashes 0..8, 16..24, ... 80..88 and 96..100 from the first end.
    for (const int on : {1, 4, 7, 17, 20, 23, 81, 87, 97, 99}) {
        EXPECT_EQ(at(10 + on, 50), kRed) << on;
    }
    for (const int off : {10, 12, 14, 26, 90, 92, 94, 103}) {
        EXPECT_EQ(at(10 + off, 50), kWhite) << off;
    }
}

TEST_F(DrawPixels, ShadowOutlineAndTheLeftOutLastPixel) {
    drawLine(false, dc.get(), LineSegment(10, 10, 50, 10), false, kRed, 1, shadow, kBlue, 0, 0, {});
    EXPECT_EQ(at(10, 10), kRed);
    EXPECT_EQ(at(49, 10), kRed);
    EXPECT_EQ(at(50, 10), kWhite); // the plain renderer leaves out the last pixel
    // The shadow is the same line moved one pixel right and down, so it covers x 11 to 50 on row
    // 11.
    EXPECT_EQ(at(11, 11), kBlue);
    EXPECT_EQ(at(50, 11), kBlue);
    EXPECT_EQ(at(51, 11), kWhite);
    EXPECT_EQ(at(10, 11), kWhite);

    drawLine(false, dc.get(), LineSegment(10, 40, 50, 40), false, kRed, 1, outline, kBlue, 0, 0, {});
    EXPECT_EQ(at(30, 40), kRed);
    EXPECT_EQ(at(30, 39), kBlue); // two pixels wider underneath
    EXPECT_EQ(at(30, 41), kBlue);
    EXPECT_EQ(at(30, 38), kWhite);
    EXPECT_EQ(at(30, 42), kWhite);
}

TEST_F(DrawPixels, HandlesAreWhiteSquaresFramedInBlack) {
    drawLine(false, dc.get(), LineSegment(10, 10, 50, 10), true, kRed, 1, plain, 0, 0, 0, {});
    // A handle reaches 6 pixels to either side of its end: 10 - 6 = 4 to 16, and 50 - 6 = 44 to
    // 56.
    for (const int left : {4, 44}) {
        EXPECT_EQ(at(left, 4), 0u) << left;
        EXPECT_EQ(at(left + 12, 16), 0u) << left;
        EXPECT_EQ(at(left + 1, 5), kWhite) << left;
        EXPECT_EQ(at(left + 11, 15), kWhite) << left;
        EXPECT_EQ(at(left + 13, 17), kWhite) << left; // outside the 13-pixel square
        EXPECT_EQ(at(left - 1, 3), kWhite) << left;
    }
}

TEST_F(DrawPixels, RotationTurnsTheAntiAliasedRendererOnly) {
    // A quarter turn about the origin takes the line to (0, 10)-(0, 20). Smoothing may blend the
    // red, hence a test for not white.
    drawLine(true, dc.get(), LineSegment(10, 0, 20, 0), false, kRed, 3, plain, 0, 0, 90, {0, 0});
    EXPECT_NE(at(0, 15), kWhite);
    EXPECT_EQ(at(15, 1), kWhite);
    drawLine(false, dc.get(), LineSegment(30, 60, 40, 60), false, kRed, 1, plain, 0, 0, 90, {0, 0});
    EXPECT_EQ(at(35, 60), kRed);
}

TEST_F(DrawPixels, InvertedTextIsBlackOnWhiteAndKeepsTheSurfaceOpaque) {
    gfx::LOGFONT font{};
    font.lfHeight = -20;
    drawTextInRect(true, dc.get(), {10, 10, 110, 50}, &font, "WWW", kAnchorCentre | kAnchorMiddle, false,
                   kRed, inverted, 0, 0, {});
    dc->flush();
    int black = 0;
    for (int y = 10; y < 50; ++y) {
        for (int x = 10; x < 110; ++x) {
            // The top byte is the alpha; an inversion of all 32 bits would turn it from 0xFF to 0.
            EXPECT_EQ(surface.row(y)[x] >> 24, 0xFFu);
            black += surface.pixel(x, y) == 0;
        }
    }
    EXPECT_GT(black, 20);
    EXPECT_EQ(at(5, 5), kWhite);
}

TEST_F(DrawPixels, InvertedTextBoxPartlyOutsideTheSurface) {
    gfx::LOGFONT font{};
    font.lfHeight = -20;
    // A box from a file that reaches far beyond the surface: only the visible part is made.
    drawTextInRect(true, dc.get(), {-1000000, 10, 1000000, 50}, &font, "WWW", kAnchorCentre | kAnchorMiddle,
                   false, kRed, inverted, 0, 0, {});
    EXPECT_EQ(at(5, 5), kWhite);
}

TEST_F(DrawPixels, ZeroOpacityFillIsInvisibleSmoothAndSolidPlain) {
    const PointList square = {{20, 20}, {60, 20}, {60, 60}, {20, 60}};
    fillClosedCurve(true, dc.get(), square, false, kRed, 0, 0, {});
    EXPECT_EQ(at(40, 40), kWhite);
    fillClosedCurve(false, dc.get(), square, false, kRed, 0, 0, {});
    EXPECT_EQ(at(40, 40), kRed);
    EXPECT_EQ(at(21, 21), kRed);
}

TEST_F(DrawPixels, BitmapQualityKeysChooseNearestOrSmooth) {
    DIBBuffer dib(2, 2, 8, 3, nullptr);
    std::uint8_t* rows = dib.getBitmap();
    ASSERT_NE(rows, nullptr);
    // Black and white corners.
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 2; ++x) {
            // Equal bytes make the channel order irrelevant, and rows are stride() apart, which
            // may exceed the 6 bytes of two pixels.
            std::fill_n(rows + y * dib.stride() + x * 3, 3, (x + y) % 2 ? 255 : 0);
        }
    }
    // Counts the distinct colours of a box, leaving out a border of 2 pixels so that its edges
    // don't matter.
    const auto colours = [&](const gfx::Rect& box) {
        std::set<ColorRef> seen;
        dc->flush();
        for (int y = box.top + 2; y < box.bottom - 2; ++y) {
            for (int x = box.left + 2; x < box.right - 2; ++x) {
                seen.insert(surface.pixel(x, y));
            }
        }
        return seen.size();
    };
    // Enlarging 20 times by nearest pixel keeps the two source colours; smoothing adds greys
    // between them.
    drawBitmap(dc.get(), &dib, {0, 0, 40, 40}, 0, nullptr, false, 0, 6);
    EXPECT_EQ(colours({0, 0, 40, 40}), 2u);
    drawBitmap(dc.get(), &dib, {60, 60, 100, 100}, 0, nullptr, false, 0, 42);
    EXPECT_GT(colours({60, 60, 100, 100}), 2u);
}

TEST_F(DrawPixels, RectangleShutterBlacksOutWhatLiesOutsideAndPastTheImage) {
    const gfx::Rect image{10, 10, 100, 100};
    drawRectShutter(false, dc.get(), {50, 50, 110, 110}, false, kRed, 1, image, plain);
    // A pixel turns black when it lies in exactly one of the two boxes.
    EXPECT_EQ(at(20, 20), 0u);     // image outside the inner box
    EXPECT_EQ(at(70, 70), kWhite); // inside both
    EXPECT_EQ(at(105, 105), 0u);   // inner box past the image
    EXPECT_EQ(at(5, 5), kWhite);   // outside both
}

TEST_F(DrawPixels, InvertedDrawTypeInvertsWhatItCovers) {
    dc->fillRect({0, 0, 120, 120}, 0);
    // The result depends on what was there, not on the red passed in: black turns white.
    drawLine(false, dc.get(), LineSegment(10, 10, 50, 10), false, kRed, 1, inverted, 0, 0, 0, {});
    EXPECT_EQ(at(30, 10), kWhite);
    EXPECT_EQ(at(30, 11), 0u);
}

} // namespace
