/*
 * Drives CProgressBarEx without showing it and pins the caption strings it builds and the pixels
 * it paints. Range, position, colours and text mode go in first; caption() is then compared as
 * text, while the painting tests call render() on a memory device context whose output lands in a
 * gfx::Bitmap read back pixel by pixel. Bar, background and caption can be told apart there only
 * because their colours differ.
 */
#include <gtest/gtest.h>

#include "controls/CProgressBarEx.h"
#include "platform/gfx/SystemColors.h"

namespace gfx = platform::gfx;

namespace {

constexpr gfx::ColorRef kBar = gfx::makeRgb(0, 0, 160);
constexpr gfx::ColorRef kCaption = gfx::makeRgb(0, 0, 0);

TEST(CProgressBarExTest, CaptionTexts) {
    // Percentages are cut, not rounded: 3 of 7 is 42.86 and shows as 42. A position above the
    // maximum is not clamped, so 9 of 7 gives 128 %. With a maximum of 0 only the title is left,
    // and the last row needs more than 32 bits, because 2000000000 * 100 overflows an int.
    const struct {
        int maximum, position, mode;
        const char* text;
        std::string expected;
    } cases[] = {
        {7, 2, 3, "Importing", "Importing 2/7(28 %)"},
        {7, 3, 3, "Importing", "Importing 3/7(42 %)"},
        {7, 9, 2, "", "128 %"},
        {7, 2, 1, "", "2/7"},
        {7, 2, 0, "", ""},
        {0, 2, 3, "Idle", "Idle"},
        {2000000000, 2000000000, 3, "", "2000000000/2000000000(100 %)"},
    };
    for (const auto& c : cases) {
        QWidget parent;
        CProgressBarEx bar(&parent);
        bar.setWindowTitle(c.text);
        bar.setTextMode(c.mode);
        bar.setRange(c.maximum);
        bar.setPos(c.position, false);
        EXPECT_EQ(bar.caption(), c.expected);
    }
}

TEST(CProgressBarExTest, CaptionStandsRightOfTheBarThenOverIt) {
    for (int position : {2, 3}) {
        QWidget parent;
        CProgressBarEx bar(&parent);
        bar.setGeometry(0, 0, 300, 24);
        bar.setWindowTitle("Importing");
        // Equal start and end colours make the gradient flat, so a bar pixel can be compared with
        // kBar exactly.
        bar.setBarColors(kBar, kBar);
        bar.setCaptionColor(kCaption);
        bar.setBorderStyle(1);
        bar.setTextMode(3);
        bar.setRange(7);
        bar.setPos(position, false);
        gfx::Bitmap surface(300, 24);
        auto dc = gfx::createMemoryDc(surface);
        // The background colour is the system's button face; draw over a known one.
        bar.render(*dc);
        // Integer division gives 85 for position 2 and 128 for position 3. The value is the first
        // column past the bar, which is why end - 1 must still be bar colour.
        const int end = position * 300 / 7;
        EXPECT_EQ(surface.pixel(0, 0), gfx::sysColor(gfx::COLOR_WINDOWFRAME)) << "flat frame";
        EXPECT_EQ(surface.pixel(299, 23), gfx::sysColor(gfx::COLOR_WINDOWFRAME));
        EXPECT_EQ(surface.pixel(end - 1, 2), kBar);
        int first = -1, last = -1;
        for (int x = 1; x < 299; ++x) {
            for (int y = 1; y < 23; ++y) {
                const gfx::ColorRef c = surface.pixel(x, y);
                // At position 2 the caption lies on the button face, so both known colours are
                // excluded. At position 3 only columns inside the bar count, as the background to
                // its right also differs from kBar.
                const bool text = position == 2 ? (c != kBar && c != gfx::sysColor(gfx::COLOR_BTNFACE))
                                                : (c != kBar && x < end);
                if (text) {
                    first = first < 0 ? x : first;
                    last = x;
                    break;
                }
            }
        }
        ASSERT_GE(first, 0) << position;
        if (position == 2) {
            EXPECT_GE(first, end) << "right of the bar";
            // The caption is centred in the free part: (85 + 300) / 2 is 192.5, with 4 pixels
            // allowed for glyph edges.
            EXPECT_NEAR((first + last) / 2.0, (end + 300) / 2.0, 4);
        } else {
            EXPECT_LT(last, end) << "over the bar";
            EXPECT_NEAR((first + last) / 2.0, end / 2.0, 4);
        }
    }
}

TEST(CProgressBarExTest, NoBarAndNoCaptionWithoutAMaximum) {
    QWidget parent;
    CProgressBarEx bar(&parent);
    bar.setWindowTitle("Importing");
    bar.setTextMode(3);
    bar.setRange(0);
    bar.setPos(5, false);
    bar.setBorderStyle(2);
    gfx::Bitmap surface(100, 20);
    auto dc = gfx::createMemoryDc(surface);
    bar.render(*dc);
    for (int y = 1; y < 19; ++y) {
        for (int x = 1; x < 99; ++x) {
            ASSERT_EQ(surface.pixel(x, y), gfx::sysColor(gfx::COLOR_BTNFACE)) << x << "," << y;
        }
    }
    EXPECT_EQ(surface.pixel(0, 5), gfx::sysColor(gfx::COLOR_3DDKSHADOW)) << "sunken edge";
}

TEST(CProgressBarExTest, PositionAboveTheMaximumFillsTheWidth) {
    QWidget parent;
    CProgressBarEx bar(&parent);
    bar.setBarColors(kBar, kBar);
    bar.setRange(7);
    bar.setPos(9, false);
    gfx::Bitmap surface(70, 10);
    auto dc = gfx::createMemoryDc(surface);
    bar.render(*dc);
    // 9 * 70 / 7 is 90, so barEnd may exceed the width it is given; the painted bar still reaches
    // the last column, 69.
    EXPECT_EQ(bar.barEnd(70), 90);
    EXPECT_EQ(surface.pixel(69, 5), kBar);
}

TEST(CProgressBarExTest, GradientRunsBetweenTheBarColours) {
    QWidget parent;
    CProgressBarEx bar(&parent);
    bar.setBarColors(gfx::makeRgb(0, 0, 0), gfx::makeRgb(200, 0, 0));
    bar.setRange(10);
    bar.setPos(10, false);
    gfx::Bitmap surface(101, 6);
    auto dc = gfx::createMemoryDc(surface);
    bar.render(*dc);
    // A width of 101 puts the gradient's ends at columns 0 and 100; the tolerance of 3 leaves room
    // for rounding in the colour steps.
    EXPECT_LE(gfx::redOf(surface.pixel(0, 3)), 3u);
    EXPECT_GE(gfx::redOf(surface.pixel(100, 3)), 197u);
}

} // namespace
