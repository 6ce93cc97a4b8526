/*
 * Checks drawing and text measuring through a memory Dc by comparing the results with exact or
 * nearly exact values. The drawing tests follow one path: make a bitmap, create a Dc over it,
 * draw, then read the pixels back from the bitmap. Settings such as the raster operation, clip and
 * font stay on the Dc between calls, so the order of steps within a test matters. The factory
 * behind createMemoryDc is shared by the tests, and the last one must put it back after removing
 * it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/gfx/Dc.h"
#include "platform/gfx/SystemColors.h"

namespace gfx = platform::gfx;

namespace {

constexpr gfx::ColorRef kRed = gfx::makeRgb(255, 0, 0);
constexpr gfx::ColorRef kBlue = gfx::makeRgb(0, 0, 255);
constexpr gfx::ColorRef kWhite = gfx::makeRgb(255, 255, 255);

// Every pixel of a row as a string of marks: '#' where the pixel has the colour, '.' elsewhere.
std::string rowMarks(const gfx::Bitmap& b, int y, gfx::ColorRef c) {
    std::string out;
    for (int x = 0; x < b.width(); ++x) {
        // The match is exact, so a blended pixel counts as '.', and a failed comparison shows at
        // which column the row differs.
        out += b.pixel(x, y) == c ? '#' : '.';
    }
    return out;
}

TEST(PainterDcTest, FillsFramesAndSetsPixelsExactly) {
    gfx::Bitmap b(8, 6, kWhite);
    auto dc = gfx::createMemoryDc(b);
    ASSERT_TRUE(dc);
    // Rectangles are left, top, right, bottom, with right and bottom left out: this one fills
    // columns 1 to 3 of rows 1 and 2. The frame after it is one pixel thick, on columns 4 and 7
    // and rows 0 and 5.
    dc->fillRect({1, 1, 4, 3}, kRed);
    dc->frameRect({4, 0, 8, 6}, kBlue);
    dc->setPixel(0, 5, kBlue);
    dc->flush();
    EXPECT_EQ(rowMarks(b, 0, kRed), "........");
    EXPECT_EQ(rowMarks(b, 1, kRed), ".###....");
    EXPECT_EQ(rowMarks(b, 2, kRed), ".###....");
    EXPECT_EQ(rowMarks(b, 0, kBlue), "....####");
    EXPECT_EQ(rowMarks(b, 3, kBlue), "....#..#");
    EXPECT_EQ(rowMarks(b, 5, kBlue), "#...####");
    EXPECT_EQ(dc->getPixel(2, 2), kRed);
    // Column 9, row 9 lies outside the 8 by 6 bitmap, which yields the invalid colour instead of a
    // pixel.
    EXPECT_EQ(dc->getPixel(9, 9), gfx::kInvalidColor);
}

TEST(PainterDcTest, ThinLinesLeaveOutTheLastPointAndHonourTheRasterOperation) {
    gfx::Bitmap b(6, 3, kWhite);
    auto dc = gfx::createMemoryDc(b);
    // From x = 0 to x = 5 paints columns 0 to 4; the end point stays white.
    dc->polyline({{0, 1}, {5, 1}}, kRed, 1);
    EXPECT_EQ(rowMarks(b, 1, kRed), "#####.");
    // R2_NOT inverts what is already there and ignores the pen's colour, so the red pen turns red
    // pixels to cyan.
    dc->setRop2(gfx::R2_NOT);
    dc->polyline({{0, 1}, {3, 1}}, kRed, 1);
    // NOT of red is cyan; the untouched pixels stay red and white.
    EXPECT_EQ(b.pixel(0, 1), gfx::makeRgb(0, 255, 255));
    EXPECT_EQ(b.pixel(3, 1), kRed);
    // The raster operation persists, so without this reset the next line would invert the white
    // row to black instead of painting it blue.
    dc->setRop2(gfx::R2_COPYPEN);
    // The clip keeps columns 2 and 3 of a line that would otherwise cover the whole row.
    dc->setClipRect({2, 0, 4, 3});
    dc->polyline({{0, 0}, {6, 0}}, kBlue, 1);
    EXPECT_EQ(rowMarks(b, 0, kBlue), "..##..");
}

TEST(PainterDcTest, ThinStrokesFarBeyondTheSurfaceDrawTheirVisiblePart) {
    gfx::Bitmap b(8, 8, kWhite);
    auto dc = gfx::createMemoryDc(b);
    // The largest 32-bit signed integer. The horizontal strokes run from the smallest to the
    // largest, a length of 4294967295, which a 32-bit signed difference cannot hold.
    constexpr double kFar = 2147483647.0;
    // Rows 1 and 2 across four thousand million columns, a diagonal of two thousand million
    // pixels and a segment wholly outside: each walks only what lies near the surface.
    gfx::Path across;
    // Each moveTo starts a separate piece, so the four segments are not joined. The second runs
    // right to left to cover the other direction.
    across.moveTo({-kFar - 1, 1});
    across.lineTo({kFar, 1});
    across.moveTo({kFar, 2});
    across.lineTo({-kFar - 1, 2});
    across.moveTo({-1e9, -1e9});
    across.lineTo({1e9, 1e9});
    across.moveTo({-kFar, -kFar});
    across.lineTo({-kFar, kFar});
    gfx::Pen pen;
    pen.color = kRed;
    pen.width = 1;
    dc->strokePath(across, pen);
    EXPECT_EQ(rowMarks(b, 1, kRed), "########");
    EXPECT_EQ(rowMarks(b, 2, kRed), "########");
    // The diagonal passes through the points where x equals y, so row 5 has its mark at column 5
    // and row 7 at column 7.
    EXPECT_EQ(rowMarks(b, 5, kRed), ".....#..");
    EXPECT_EQ(rowMarks(b, 7, kRed), ".......#");
    // The same through the integer polyline, and a point list that leaves the surface.
    gfx::Bitmap c(8, 8, kWhite);
    auto pdc = gfx::createMemoryDc(c);
    // The smallest int is written as a subtraction because 2147483648 does not fit an int. The
    // second segment climbs at the far right, wholly outside the bitmap.
    pdc->polyline({{-2147483647 - 1, 3}, {2147483647, 3}, {2147483647, -2147483647 - 1}}, kBlue, 1);
    EXPECT_EQ(rowMarks(c, 3, kBlue), "########");
}

TEST(PainterDcTest, EdgesUseTheSystemColours) {
    struct Case {
        unsigned edge;
        gfx::ColorRef outerTopLeft, outerBottomRight, innerTopLeft, innerBottomRight;
    };
    using platform::gfx::sysColor;
    // The two BDR_ kinds draw a single ring, so their inner colours are the red background. The
    // two EDGE_ kinds draw a second ring inside the first.
    const Case cases[] = {
        {gfx::BDR_RAISEDINNER, sysColor(gfx::COLOR_BTNHIGHLIGHT), sysColor(gfx::COLOR_BTNSHADOW), kRed, kRed},
        {gfx::BDR_SUNKENINNER, sysColor(gfx::COLOR_3DDKSHADOW), sysColor(gfx::COLOR_3DLIGHT), kRed, kRed},
        {gfx::EDGE_RAISED, sysColor(gfx::COLOR_3DLIGHT), sysColor(gfx::COLOR_3DDKSHADOW),
         sysColor(gfx::COLOR_BTNHIGHLIGHT), sysColor(gfx::COLOR_BTNSHADOW)},
        {gfx::EDGE_SUNKEN, sysColor(gfx::COLOR_BTNSHADOW), sysColor(gfx::COLOR_BTNHIGHLIGHT),
         sysColor(gfx::COLOR_3DDKSHADOW), sysColor(gfx::COLOR_3DLIGHT)},
    };
    for (const Case& c : cases) {
        gfx::Bitmap b(10, 8, kRed);
        auto dc = gfx::createMemoryDc(b);
        dc->drawEdge({0, 0, 10, 8}, c.edge, gfx::BF_RECT);
        // Samples lie away from the corners, where two sides meet. In the 10 by 8 rectangle the
        // outer ring is at x = 0 and 9 and y = 0 and 7, the inner one at x = 1 and 8, and (4, 4)
        // must stay untouched.
        EXPECT_EQ(b.pixel(0, 3), c.outerTopLeft) << c.edge;
        EXPECT_EQ(b.pixel(4, 0), c.outerTopLeft) << c.edge;
        EXPECT_EQ(b.pixel(9, 3), c.outerBottomRight) << c.edge;
        EXPECT_EQ(b.pixel(4, 7), c.outerBottomRight) << c.edge;
        EXPECT_EQ(b.pixel(1, 3), c.innerTopLeft) << c.edge;
        EXPECT_EQ(b.pixel(8, 3), c.innerBottomRight) << c.edge;
        EXPECT_EQ(b.pixel(4, 4), kRed) << c.edge;
    }
}

TEST(PainterDcTest, HorizontalGradientRunsFromLeftToRight) {
    // With 101 columns, column 50 is the exact middle: half of red 200 is 100 and half of green
    // 100 is 50. The tolerances leave room for rounding.
    gfx::Bitmap b(101, 2);
    auto dc = gfx::createMemoryDc(b);
    dc->gradientFill({0, 0, 101, 2}, gfx::makeRgb(0, 0, 0), gfx::makeRgb(200, 100, 0), 0);
    EXPECT_LE(gfx::redOf(b.pixel(0, 1)), 2u);
    EXPECT_GE(gfx::redOf(b.pixel(100, 1)), 198u);
    EXPECT_NEAR(static_cast<int>(gfx::redOf(b.pixel(50, 0))), 100, 3);
    EXPECT_NEAR(static_cast<int>(gfx::greenOf(b.pixel(50, 0))), 50, 3);
}

TEST(PainterDcTest, StretchCopiesNearestPixelsInColorOnColor) {
    gfx::Bitmap src(2, 1);
    src.setPixel(0, 0, kRed);
    src.setPixel(1, 0, kBlue);
    gfx::Bitmap b(8, 2, kWhite);
    auto dc = gfx::createMemoryDc(b);
    // This mode copies pixels without blending, so exact colours can be expected: two source
    // pixels over 8 columns give 4 columns each.
    dc->setStretchBltMode(gfx::COLORONCOLOR);
    EXPECT_TRUE(dc->stretchBlt({0, 0, 8, 2}, src, {0, 0, 2, 1}));
    EXPECT_EQ(rowMarks(b, 1, kRed), "####....");
    EXPECT_EQ(rowMarks(b, 1, kBlue), "....####");
    // An empty target is refused with false, and the rows checked around it keep their contents.
    EXPECT_FALSE(dc->stretchBlt({0, 0, 0, 2}, src, {0, 0, 2, 1}));
    // Copies just the blue source pixel to column 3 of row 0, which extends the blue half from
    // four columns to five.
    EXPECT_TRUE(dc->bitBlt(3, 0, src, {1, 0, 2, 1}));
    EXPECT_EQ(rowMarks(b, 0, kBlue), "...#####");
}

TEST(PainterDcTest, TextIsMeasuredAndDrawnInsideItsBox) {
    gfx::Bitmap b(200, 40, kWhite);
    auto dc = gfx::createMemoryDc(b);
    gfx::LOGFONT lf{};
    // A negative height asks for the character height without internal leading, so a line of this
    // font measures at least 16.
    lf.lfHeight = -16;
    std::strcpy(lf.lfFaceName, "MS UI Gothic");
    dc->setFont(lf);
    // DT_CALCRECT writes the text's extent into this rectangle, which starts empty at (10, 5). The
    // returned height must agree with it.
    gfx::Rect measured{10, 5, 10, 5};
    const int height =
        dc->drawText("\xE8\xA1\xA8\xE7\xA4\xBA Test", measured, gfx::DT_CALCRECT | gfx::DT_SINGLELINE);
    EXPECT_GT(measured.right - measured.left, 40);
    EXPECT_EQ(measured.bottom - measured.top, height);
    EXPECT_GE(height, 16);
    EXPECT_EQ(b.pixel(15, 15), kWhite) << "measuring draws nothing";

    dc->setBkMode(gfx::TRANSPARENT);
    dc->setTextColor(kBlue);
    gfx::Rect box{100, 0, 200, 40};
    dc->drawText("W", box, gfx::DT_CENTER | gfx::DT_VCENTER | gfx::DT_SINGLELINE);
    // The start values lie outside the bitmap's columns, so if nothing is drawn maxX stays -1 and
    // the assertion stops the test before the position is judged.
    int minX = 1000, maxX = -1;
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 200; ++x) {
            if (b.pixel(x, y) != kWhite) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
            }
        }
    }
    ASSERT_GE(maxX, 0) << "the text left marks";
    EXPECT_GE(minX, 100);
    // The box spans 100 to 200, so centred marks have their middle near 150.
    EXPECT_NEAR((minX + maxX) / 2.0, 150, 3);
}

TEST(PainterDcTest, TextsMeasuredAgainInAnyFontOrOrderGiveTheFirstMeasure) {
    const auto font = [](int height, bool bold) {
        gfx::LOGFONT lf{};
        lf.lfHeight = -height;
        lf.lfWeight = bold ? 700 : 400;
        std::strcpy(lf.lfFaceName, "DejaVu Sans");
        return lf;
    };
    const gfx::LOGFONT fonts[] = {font(12, false), font(24, false), font(12, true)};
    const char* const texts[] = {"D:10.82 mm", "EDA:4.1 cm2 EDV:6.7 ml", "W", "line one\nline two"};
    // What a Dc that measured nothing before finds for each font and text.
    std::vector<gfx::PointF> fresh;
    // Results are stored font by font, four texts each: index i is font i / 4 and text i % 4. So
    // fresh[4] is the first text at size 24, and fresh[8] is the same text in bold.
    for (const gfx::LOGFONT& lf : fonts)
        for (const char* text : texts) {
            gfx::Bitmap b(4, 4);
            fresh.push_back(gfx::createMemoryDc(b)->measureTextF(text, lf));
        }
    EXPECT_GT(fresh[1].x, fresh[0].x);
    EXPECT_GT(fresh[4].y, fresh[0].y) << "a larger font";
    EXPECT_GT(fresh[8].x, fresh[0].x) << "bold";
    EXPECT_GT(fresh[3].y, fresh[2].y) << "two lines";
    // One Dc measures them in turn, backwards, and after more texts than it keeps.
    gfx::Bitmap b(4, 4);
    auto dc = gfx::createMemoryDc(b);
    for (int pass = 0; pass < 3; ++pass) {
        for (std::size_t k = 0; k < fresh.size(); ++k) {
            // The middle pass runs backwards: k = 0 gives i = 11, the bold font with the two-line
            // text.
            const std::size_t i = pass == 1 ? fresh.size() - 1 - k : k;
            const gfx::PointF e = dc->measureTextF(texts[i % 4], fonts[i / 4]);
            EXPECT_EQ(e.x, fresh[i].x) << pass << " " << i;
            EXPECT_EQ(e.y, fresh[i].y) << pass << " " << i;
        }
        // The 5000 different strings come between the second and third pass, so the last pass
        // shows that crowding out earlier measures does not change them.
        if (pass == 1)
            for (int n = 0; n < 5000; ++n)
                dc->measureTextF(std::to_string(n), fonts[0]);
    }
}

TEST(PainterDcTest, WithoutTheFactoryNoMemoryDcIsMade) {
    // Setting a factory returns the one it replaces. It is kept and restored below, or later calls
    // in the same process would get no Dc.
    auto previous = gfx::setMemoryDcFactory({});
    gfx::Bitmap b(4, 4);
    EXPECT_EQ(gfx::createMemoryDc(b), nullptr);
    gfx::setMemoryDcFactory(previous);
    EXPECT_NE(gfx::createMemoryDc(b), nullptr);
    // A default-constructed bitmap gets no Dc even with the factory back in place.
    gfx::Bitmap null;
    EXPECT_EQ(gfx::createMemoryDc(null), nullptr);
}

} // namespace
