// The free text: what it draws of its caption, where a click puts it, its box on turned and
// mirrored images, and its hit tests.
#include <gtest/gtest.h>

#include <string>

#include "annot/DrawPrimitives.h"
#include "annot/HandleCode.h"
#include "annot/TestAnt.h"
#include "annotclin/AntText.h"
#include "core/geometry/Geometry.h"
#include "support/RecordingDc.h"

namespace gfx = platform::gfx;

namespace AntTextTest {

// The text returned has an anchor and a caption but has not been drawn, so the tests that look at
// its box, its hits or its snapping call draw first.
std::unique_ptr<AntText> textAt(gfx::Point anchor, const std::string& caption) {
    auto text = std::make_unique<AntText>();
    text->setPoint(anchor);
    text->setCaption(caption);
    return text;
}

TEST(AntText, BlankCaptionsDrawNothingAndAreHitNowhere) {
    const auto image = annottest::imageAt(1.0);
    // Blank means more than empty: spaces, tabs, line ends and the bytes E3 80 80 must all count,
    // alone or mixed. A trim that knew only ASCII whitespace would let the last two captions
    // through.
    for (const char* caption : {"", "   ", "\n\n", " \t\r\n", "\xE3\x80\x80", " \xE3\x80\x80\n"}) {
        const auto made = textAt({40, 40}, caption);
        AntText& text = *made;
        kytest::RecordingDc dc;
        text.draw(true, &dc, image.get(), nullptr, 0, true, 0, -1);
        EXPECT_TRUE(dc.callsOf("drawTextAt").empty()) << '"' << caption << '"';
        EXPECT_TRUE(text.getCaptionRect().isEmpty());
        // One 8 × 16 cell at the anchor would cover 40,40 to 48,56, so the point 44,48 would be a
        // hit if a blank were given a cell.
        for (const gfx::Point p : {gfx::Point{40, 40}, gfx::Point{44, 48}, gfx::Point{0, 0}}) {
            EXPECT_EQ(text.hitTest(image.get(), p, 0, -1), handle::kNone);
        }
        gfx::Point snap{40, 40};
        EXPECT_FALSE(text.snapPoint(snap));
        EXPECT_FALSE(text.isInside({0, 0, 200, 200}));
    }
}

TEST(AntText, TrailingBlanksAreDroppedAndInnerLinesKept) {
    // Only the end of the caption is trimmed: "AB\ncd \t\r\n" loses four characters but keeps its
    // inner line break, and the leading spaces of "  lead" and the wide blank between x and y
    // stay.
    const struct {
        const char* caption;
        const char* drawn;
    } cases[] = {
        {"AB\n\n", "AB"},
        {"AB\ncd \t\r\n", "AB\ncd"},
        {"  lead", "  lead"},
        {"\xE5\x85\xA8\xE3\x80\x80\xE3\x80\x80", "\xE5\x85\xA8"},
        {"x\xE3\x80\x80y", "x\xE3\x80\x80y"},
    };
    const auto image = annottest::imageAt(1.0);
    for (const auto& c : cases) {
        EXPECT_EQ(AntText::trimmedCaption(c.caption), c.drawn);
        const auto made = textAt({10, 20}, c.caption);
        AntText& text = *made;
        kytest::RecordingDc dc;
        text.draw(true, &dc, image.get(), nullptr, 0, false, 0, -1);
        ASSERT_FALSE(dc.callsOf("drawTextAt").empty()) << c.caption;
        // Taking the last call keeps this check on the string alone, however many passes the draw
        // makes.
        EXPECT_EQ(dc.callsOf("drawTextAt").back().text, c.drawn);
    }
}

TEST(AntText, DrawsOnlyForTheSetAndKeepsItsBoxInStoredUnits) {
    const auto image = annottest::imageAt(2.0);
    const auto made = textAt({30, 40}, "AB\nCDE");
    AntText& text = *made;
    kytest::RecordingDc dc;
    text.draw(true, &dc, image.get(), nullptr, 0, false, 0, 0);
    EXPECT_TRUE(dc.calls.empty()) << "a flag of 0 or more draws nothing";

    text.draw(true, &dc, image.get(), nullptr, 0, false, 0, -1);
    const auto drawn = dc.callsOf("drawTextAt");
    ASSERT_EQ(drawn.size(), 1u);
    // Drawn at the anchor × the display rate, upright; the box 3 × 2 cells of 8 × 16 in the
    // view and half that stored.
    EXPECT_EQ(drawn[0].at.x, 60);
    EXPECT_EQ(drawn[0].at.y, 80);
    EXPECT_EQ(drawn[0].rotation, 0);
    // Three cells of 8 by two lines of 16 make 24 × 32 in the view; halved by the rate of 2 that
    // is 12 × 16, so the box ends at 30 + 12 = 42 and 40 + 16 = 56.
    EXPECT_EQ(text.getCaptionRect(), (gfx::Rect{30, 40, 42, 56}));
}

TEST(AntText, FilledTextSitsOnTheContrastColour) {
    const auto image = annottest::imageAt(1.0);
    const auto made = textAt({30, 40}, "AB");
    AntText& text = *made;
    AntStyle style;
    style.fill = true;
    style.color = gfx::makeRgb(250, 250, 0);
    // The shadow type is set together with the fill so that the single drawTextAt below shows the
    // fill winning over it.
    style.drawType = AntObject::shadow;
    text.setStyle(style);
    kytest::RecordingDc dc;
    text.draw(true, &dc, image.get(), nullptr, 0, false, 0, -1);
    const auto fills = dc.callsOf("fillRect");
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0].rect, (gfx::Rect{30, 40, 46, 56}));
    // The bright text colour 250,250,0 gets black behind it, while the text itself keeps the
    // style's colour.
    EXPECT_EQ(fills[0].color, gfx::makeRgb(0, 0, 0));
    // Plain over the box: one text, no shadow pass.
    ASSERT_EQ(dc.callsOf("drawTextAt").size(), 1u);
    EXPECT_EQ(dc.callsOf("drawTextAt")[0].color, style.color);
}

TEST(AntText, StaysUprightOnATurnedImageAndItsHitPolygonFollows) {
    for (const bool mirrored : {false, true}) {
        const auto image = annottest::imageAt(1.0, 1.0, 90, mirrored, 200, 200);
        const auto made = textAt({50, 60}, "ABCD");
        AntText& text = *made;
        kytest::RecordingDc dc;
        text.draw(true, &dc, image.get(), nullptr, 0, false, 0, -1);
        ASSERT_EQ(dc.callsOf("drawTextAt").size(), 1u);
        EXPECT_EQ(dc.callsOf("drawTextAt")[0].rotation, 0) << "the text is never turned";
        // Four cells of 8 by one line of 16. The hit points below are picked from this box, so the
        // test stops here if it differs.
        ASSERT_EQ(text.getCaptionRect(), (gfx::Rect{50, 60, 82, 76}));
        // A point inside the box as drawn is the unturned box's point turned back by the image.
        gfx::Point inside = rotatePoint({70, 64}, {50, 60}, -90);
        if (mirrored) {
            // Mirroring reflects the point about the anchor's column at x = 50, hence 2 × 50 - x.
            inside.x = 100 - inside.x;
        }
        EXPECT_EQ(text.hitTest(image.get(), inside, 0, -1), handle::kBody) << mirrored;
        // After a quarter turn the 32 × 16 box reaches only 16 sideways from the anchor, and 70 is
        // 20 away, so the point that lies in the upright box must miss.
        EXPECT_EQ(text.hitTest(image.get(), {70, 64}, 0, -1), handle::kNone) << mirrored;
        // Unturned, the plain box is hit.
        const auto plainImage = annottest::imageAt(1.0, 1.0, 0, false, 200, 200);
        // The text is not drawn again for this image, so the hit polygon has to take its turn from
        // the image passed to hitTest and not from the last draw.
        EXPECT_EQ(text.hitTest(plainImage.get(), {70, 64}, 0, -1), handle::kBody);
    }
}

TEST(AntText, CreationPutsTheClickOnTheMiddleOfTheFirstLine) {
    const auto image = annottest::imageAt(1.0);
    AntText text;
    text.beginCreate(image.get(), {100, 100}, 0, 0);
    // The line height is measured with the font the text itself reports for this image, so the
    // expectation follows the font instead of a fixed number.
    const gfx::Rect line = measureText(true, nullptr, {0, 0}, text.getFont(image.get()), "A", 0, 0, {});
    const int height = line.bottom - line.top;
    // With a height of 0 the anchor check below would hold without any shift.
    ASSERT_GT(height, 0);
    EXPECT_EQ(text.endCreateStep(image.get(), {100, 100}, 0), 2);
    // The anchor is the top of the line, so it goes up by half the height, rounded down: a height
    // of 16 would put it at y = 92.
    EXPECT_EQ(text.getPoint(), (gfx::Point{100, 100 - height / 2}));
    EXPECT_EQ(text.getCenterInt(), text.getPoint());
}

TEST(AntText, MirrorMovesTheAnchorAndTheBoxStillRunsRight) {
    const auto image = annottest::imageAt(1.0);
    const auto made = textAt({30, 40}, "AB");
    AntText& text = *made;
    text.mirror(200);
    // The anchor is reflected as 200 - 30 = 170 and y stays. The draw that follows measures the
    // box anew from there, 16 to the right, rather than reflecting the old one.
    EXPECT_EQ(text.getPoint(), (gfx::Point{170, 40}));
    kytest::RecordingDc dc;
    text.draw(true, &dc, image.get(), nullptr, 0, false, 0, -1);
    EXPECT_EQ(text.getCaptionRect(), (gfx::Rect{170, 40, 186, 56}));
}

TEST(AntText, SnapsToCornersAndMidpointsAndIsInsideByAllCorners) {
    const auto image = annottest::imageAt(1.0);
    const auto made = textAt({30, 40}, "ABCDEFGH");
    AntText& text = *made; // box 30,40 .. 94,56
    kytest::RecordingDc dc;
    text.draw(true, &dc, image.get(), nullptr, 0, false, 0, -1);
    // The first point is the bottom right corner itself. 62,44 is 4 below the top midpoint 62,40
    // and 103,48 is 9 right of the right midpoint 94,48, so both are near enough; 50,48 lies in
    // the box but over 14 from its nearest corner or edge midpoint.
    const struct {
        gfx::Point p;
        bool snaps;
    } cases[] = {
        {{94, 56}, true}, {{62, 44}, true}, {{103, 48}, true}, {{50, 48}, false}, {{120, 90}, false}};
    for (const auto& c : cases) {
        gfx::Point p = c.p;
        EXPECT_EQ(text.snapPoint(p), c.snaps) << c.p.x << "," << c.p.y;
        EXPECT_EQ(p, c.p) << "the point is not moved";
    }
    EXPECT_TRUE(text.isInside({20, 30, 100, 70}));
    // This frame ends at x = 60, left of the box's right corners at 94, so an overlap is not
    // enough.
    EXPECT_FALSE(text.isInside({20, 30, 60, 70}));
    // A moving drag carries the box with it, and its end keeps the anchor.
    ASSERT_TRUE(text.beginDrag(image.get(), {35, 45}, handle::kBody));
    text.drag(image.get(), {45, 55});
    // The pointer went 10 right and 10 down, which takes 30,40 to 40,50. During the drag the moved
    // anchor is read through pointInEffect; getPoint is checked only after endDrag.
    EXPECT_EQ(text.pointInEffect(), (gfx::Point{40, 50}));
    EXPECT_TRUE(text.endDrag(image.get(), {45, 55}));
    EXPECT_EQ(text.getPoint(), (gfx::Point{40, 50}));
}

} // namespace AntTextTest
