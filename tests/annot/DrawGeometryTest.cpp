/*
 * Checks the drawing primitives by the calls they make on a recording Dc, not by pixels: which
 * operations arrive, in what order, and with what path, colour and rotation. The fixture starts
 * the anti-aliased renderer before each of its tests and stops it afterwards, and a test chooses
 * the plain one through a primitive's flag or by stopping the renderer itself. Recorded calls pile
 * up, so a test that reuses one Dc for several drawings clears them in between. Settings shared by
 * the whole program, such as the memory Dc factory and the extended shaft, are put back before the
 * test ends.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "annot/DrawPrimitives.h"
#include "support/RecordingDc.h"

namespace gfx = platform::gfx;
using kytest::RecordingDc;

namespace draw_geometry_test {

// Two distinct colours, so a recorded call shows whether it used the main or the second colour
// argument.
constexpr ColorRef kRed = gfx::makeRgb(255, 0, 0);
constexpr ColorRef kBlue = gfx::makeRgb(0, 0, 255);

class DrawGeometry : public ::testing::Test {
protected:
    void SetUp() override { startGdiplus(true); }
    void TearDown() override { stopGdiplus(); }
};

TEST(ContrastColor, DarkGivesWhiteAndBrightGivesBlack) {
    // The three components are added without weights. Grey 80 sums to 240 and gets white, grey 85
    // reaches 255 and gets black, and a strong green of 220 still counts as dark.
    const struct {
        ColorRef in;
        ColorRef out;
    } cases[] = {{gfx::makeRgb(0, 0, 0), gfx::makeRgb(255, 255, 255)},
                 {gfx::makeRgb(255, 0, 0), 0}, // a sum of exactly 255 is bright
                 {gfx::makeRgb(80, 80, 80), gfx::makeRgb(255, 255, 255)},
                 {gfx::makeRgb(85, 85, 85), 0},
                 {gfx::makeRgb(0, 220, 0), gfx::makeRgb(255, 255, 255)}};
    for (const auto& c : cases) {
        EXPECT_EQ(contrastColor(c.in), c.out) << std::hex << c.in;
    }
}

TEST_F(DrawGeometry, TextIsPlacedByItsAnchorFlags) {
    RecordingDc dc;
    dc.lineHeight = 12; // "hello" is 40 by 12
    // All boxes derive from the point (100, 100) and a text of 40 by 12. Centre and middle
    // subtract 20 and 6, giving (80, 94). Right alone puts the box at 60 to 100 but draws from x =
    // 100 with right alignment. When centre and right are both set, centre wins.
    const struct {
        int flags;
        gfx::Rect box;
        gfx::PointF drawnAt;
        bool right;
    } cases[] = {{kAnchorCentre | kAnchorMiddle, {80, 94, 120, 106}, {80, 94}, false},
                 {kAnchorRight, {60, 100, 100, 112}, {100, 100}, true},
                 {kAnchorBottom, {100, 88, 140, 100}, {100, 88}, false},
                 {kAnchorCentre | kAnchorRight, {80, 100, 120, 112}, {80, 100}, false}};
    for (const auto& c : cases) {
        dc.calls.clear();
        EXPECT_EQ(measureText(true, &dc, {100, 100}, nullptr, "hello", c.flags, 0, {}), c.box) << c.flags;
        drawText(true, &dc, {100, 100}, nullptr, "hello", c.flags, false, kRed, plain, 0, 0, {});
        // Exactly one call also shows that measuring draws no text of its own.
        const auto drawn = dc.callsOf("drawTextAt");
        ASSERT_EQ(drawn.size(), 1u);
        EXPECT_EQ(drawn[0].at, c.drawnAt) << c.flags;
        EXPECT_EQ(drawn[0].alignRight, c.right) << c.flags;
    }
}

TEST_F(DrawGeometry, TextShadowIsOnePixelRightAndDownAndTurnsWithTheFigure) {
    RecordingDc dc;
    drawText(true, &dc, {10, 10}, nullptr, "ab", 0, false, kRed, shadow, kBlue, 0, {});
    auto drawn = dc.callsOf("drawTextAt");
    // The shadow has to come first, so that the text is painted over it.
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0].color, kBlue);
    EXPECT_EQ(drawn[0].shift, (gfx::PointF{1, 1}));
    EXPECT_EQ(drawn[1].color, kRed);
    EXPECT_EQ(drawn[1].shift, (gfx::PointF{0, 0}));

    dc.calls.clear();
    // A quarter turn takes the offset (1, 1) to (0 − 1, 0 + 1), that is (−1, 1), so the shadow
    // turns along with the text.
    drawText(true, &dc, {10, 10}, nullptr, "ab", 0, false, kRed, shadow, kBlue, 90, {10, 10});
    drawn = dc.callsOf("drawTextAt");
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_NEAR(drawn[0].shift.x, -1, 1e-9); // (cos a − sin a, cos a + sin a)
    EXPECT_NEAR(drawn[0].shift.y, 1, 1e-9);
    EXPECT_EQ(drawn[0].rotation, 90);
}

TEST_F(DrawGeometry, MeasuringWithoutADcUsesTheSharedSurfaceOrGivesAnEmptyBox) {
    // No memory Dc maker here: nothing to measure on.
    gfx::MemoryDcFactory old = gfx::setMemoryDcFactory({});
    // The empty box sits at the origin and not at the text's point (5, 5).
    EXPECT_EQ(measureText(true, nullptr, {5, 5}, nullptr, "x", 0, 0, {}), (gfx::Rect{0, 0, 0, 0}));
    // The factory is shared by the whole program. The check above is an EXPECT, so a failure there
    // does not skip this line.
    gfx::setMemoryDcFactory(old);
}

TEST_F(DrawGeometry, SpeechBalloonReachesEightPixelsBeyondTheText) {
    for (const bool antiAlias : {true, false}) {
        RecordingDc dc;
        const gfx::Rect textBox{100, 100, 140, 116}; // "hello" at the placement
        drawBalloon(antiAlias, &dc, LineSegment(20, 20, 100, 100), nullptr, "hello", {100, 100, 300, 300},
                    false, kRed, plain, kBlue, false, 0, {});
        gfx::Rect reach{};
        for (const auto& call : dc.calls) {
            if (call.op != "strokePath" && call.op != "fillPath") {
                continue;
            }
            gfx::Rect b = RecordingDc::boundsOf(call.path);
            // The anti-aliased outline's path runs along the middle of the pen, so half the pen's
            // width is added on each side to get what is really covered.
            if (call.op == "strokePath" && antiAlias) {
                const int half = static_cast<int>(call.pen.width / 2);
                b = {b.left - half, b.top - half, b.right + half, b.bottom + half};
            }
            // The body is recognised by covering the text box to the left, right and top; the last
            // call that does so is kept.
            if (b.left <= textBox.left && b.right >= textBox.right && b.top <= textBox.top) {
                reach = b; // the body, not the tail
            }
        }
        // Eight pixels on each side of the text box: 100 − 8 = 92 at the left and top, 140 + 8 =
        // 148 and 116 + 8 = 124 at the right and bottom.
        EXPECT_EQ(reach, (gfx::Rect{92, 92, 148, 124})) << antiAlias;
        const auto text = dc.callsOf("drawTextAt");
        ASSERT_EQ(text.size(), 1u);
        EXPECT_EQ(text[0].at, (gfx::PointF{100, 100}));
        EXPECT_EQ(text[0].color, kBlue); // the text in the second colour over the box
    }
}

TEST_F(DrawGeometry, ArcRunsClockwiseFromTheStartDirection) {
    // About the centre (50, 50) the start point lies at 0 degrees and the end point at 90, as y
    // grows downwards. Counter-clockwise goes the long way round, −270. A figure angle of 30 is
    // taken off the start and leaves the sweep alone.
    const struct {
        bool counterClockwise;
        int angle;
        double start;
        double sweep;
    } cases[] = {{false, 0, 0, 90}, {true, 0, 0, -270}, {false, 30, -30, 90}};
    for (const auto& c : cases) {
        RecordingDc dc;
        drawArc(true, &dc, {0, 0, 100, 100}, {100, 50}, {50, 100}, c.counterClockwise, kRed, 1, plain, 0, 0,
                c.angle, {50, 50});
        const auto strokes = dc.callsOf("strokePath");
        ASSERT_EQ(strokes.size(), 1u);
        // The arc is the last element of the path; its kind is asserted before its angles are
        // read.
        const auto& arc = strokes[0].path.elements().back();
        ASSERT_EQ(arc.kind, gfx::Path::Element::Kind::Arc);
        EXPECT_DOUBLE_EQ(arc.startAngle, c.start);
        EXPECT_DOUBLE_EQ(arc.sweepAngle, c.sweep);
    }
}

TEST_F(DrawGeometry, ArrowHeadShaftAndExtendedShaft) {
    // The tip is the segment's first point. Barbs 20 long at 15 degrees reach 20·cos 15° ≈ 19.3
    // along the shaft and 20·sin 15° ≈ 5.2 to each side, which gives 19 and ±5. The shaft stops at
    // the head's base, not at the tip.
    const ArrowGeometry g = arrowGeometry(LineSegment(0, 0, 100, 0), 20, 15, false);
    EXPECT_EQ(g.firstBarb, (gfx::Point{19, 5}));
    EXPECT_EQ(g.secondBarb, (gfx::Point{19, -5}));
    EXPECT_EQ(g.notch, (gfx::Point{14, 0}));
    EXPECT_EQ(g.shaftBase, (gfx::Point{19, 0}));
    EXPECT_TRUE(g.shaftDrawn);
    EXPECT_EQ(g.shaft, LineSegment(100, 0, 19, 0));

    RecordingDc dc;
    setExtendShaft(true);
    drawArrow(true, &dc, LineSegment(0, 0, 100, 0), kHeadNotched, 20, 15, false, false, kRed, 1, plain, 0, 0,
              {});
    // Put back before any check, as a failed ASSERT would leave the test and keep the setting on
    // for later ones.
    setExtendShaft(false);
    const auto fills = dc.callsOf("fillPath");
    ASSERT_EQ(fills.size(), 1u);
    const std::vector<gfx::PointF> head = RecordingDc::pointsOf(fills[0].path);
    const std::vector<gfx::PointF> expectedHead = {{0, 0}, {19, 5}, {14, 0}, {19, -5}, {0, 0}};
    EXPECT_EQ(head, expectedHead);
    const auto strokes = dc.callsOf("strokePath");
    ASSERT_EQ(strokes.size(), 1u);
    // The extension moves the tail from 100 to 119, by the same 19 pixels that the head takes from
    // the shaft.
    const std::vector<gfx::PointF> shaft = {{19, 0}, {119, 0}};
    EXPECT_EQ(RecordingDc::pointsOf(strokes[0].path), shaft);
}

TEST_F(DrawGeometry, ArrowShorterThanItsHeadHasNoShaft) {
    // The head needs about 19 pixels and the segment has only 10, so the head is filled and
    // nothing is stroked.
    const ArrowGeometry g = arrowGeometry(LineSegment(0, 0, 10, 0), 20, 15, false);
    EXPECT_FALSE(g.shaftDrawn);
    RecordingDc dc;
    drawArrow(true, &dc, LineSegment(0, 0, 10, 0), kHeadTriangle, 20, 15, false, false, kRed, 1, plain, 0, 0,
              {});
    EXPECT_EQ(dc.callsOf("fillPath").size(), 1u);
    EXPECT_TRUE(dc.callsOf("strokePath").empty());
}

TEST_F(DrawGeometry, EmptyBalloonIsANotchedArrow) {
    RecordingDc dc;
    drawBalloon(true, &dc, LineSegment(0, 0, 100, 0), nullptr, "", {0, 0, 0, 0}, false, kRed, plain, kBlue,
                false, 0, {});
    const auto fills = dc.callsOf("fillPath");
    ASSERT_EQ(fills.size(), 1u);
    // The expected head comes from arrowGeometry with length 18 and angle 30, so this test pins
    // those two values and the notched form but not the geometry itself.
    const ArrowGeometry g = arrowGeometry(LineSegment(0, 0, 100, 0), 18, 30, false);
    const std::vector<gfx::PointF> head = {{0, 0},
                                           {double(g.firstBarb.x), double(g.firstBarb.y)},
                                           {double(g.notch.x), double(g.notch.y)},
                                           {double(g.secondBarb.x), double(g.secondBarb.y)},
                                           {0, 0}};
    EXPECT_EQ(RecordingDc::pointsOf(fills[0].path), head);
    EXPECT_TRUE(dc.callsOf("drawTextAt").empty());
}

TEST_F(DrawGeometry, FourPointEllipseTakesTheLongerAxis) {
    RecordingDc dc;
    const gfx::Point equal[4] = {{0, 50}, {50, 0}, {100, 50}, {50, 100}};
    drawFourPointEllipse(false, &dc, equal, false, kRed, 1, plain, 0, 0, 0, {});
    const auto strokes = dc.callsOf("strokePath");
    ASSERT_EQ(strokes.size(), 1u);
    // Equal axes: a circle on the axis p1 to p3, radius 50 about (50, 50).
    for (const gfx::PointF& p : RecordingDc::pointsOf(strokes[0].path)) {
        EXPECT_NEAR(std::hypot(p.x - 50, p.y - 50), 50, 1.5);
    }
}

TEST_F(DrawGeometry, DegenerateInputDrawsNothing) {
    RecordingDc dc;
    // Handles are asked for too, yet a segment without length gets none. One Dc serves all the
    // calls, so a single stray one fails the check at the end.
    drawLine(true, &dc, LineSegment(5, 5, 5, 5), true, kRed, 1, plain, 0, 0, 0, {});
    drawDashedLine(&dc, LineSegment(5, 5, 5, 5), kRed, 2, 0, {});
    for (const bool aa : {true, false}) {
        drawPolyline(aa, &dc, {{1, 1}}, kRed, 1, plain, 0, 0, 0, {});
        drawPolygon(aa, &dc, {{1, 1}}, true, true, kRed, 1, plain, 0, 0, 0, {});
        drawCurve(aa, &dc, {{1, 1}}, true, true, kRed, 1, plain, 0, 0, 0, {});
        drawRect(aa, &dc, {3, 3, 3, 3}, true, kRed, 1, plain, true, 0, 0, {});
        drawEllipse(aa, &dc, {3, 3, 3, 3}, true, kRed, 1, plain, true, 0, 0, 0, {});
        fillClosedCurve(aa, &dc, {{1, 1}}, true, kRed, 0, 0, {});
    }
    EXPECT_TRUE(dc.calls.empty());
}

TEST_F(DrawGeometry, AuxiliaryLinesNeedTheAntiAliasedRenderer) {
    // The fixture's TearDown stops the renderer again, so a second stop in a row has to be
    // harmless.
    stopGdiplus();
    RecordingDc dc;
    drawDashDotLine(&dc, LineSegment(0, 0, 10, 0), kRed, 0, {});
    drawDottedFrame(&dc, {0, 0, 10, 10}, kRed, 0, {});
    drawHandles(&dc, {{5, 5}}, 0, {});
    fillGradientRect(&dc, {0, 0, 10, 10}, kRed, kBlue, 0, 0, {});
    EXPECT_TRUE(dc.calls.empty());
    // The other primitives fall back to the plain renderer whatever their flag says.
    drawLine(true, &dc, LineSegment(0, 0, 10, 0), false, kRed, 1, plain, 0, 0, 30, {});
    ASSERT_EQ(dc.calls.size(), 1u);
    EXPECT_FALSE(dc.calls[0].antiAlias);
    // The 30 degrees asked for are not handed on as the call's rotation.
    EXPECT_EQ(dc.calls[0].rotation, 0);
}

TEST_F(DrawGeometry, DashedLineFromAFileThatRunsFarOutsideIsWalkedOnlyWhereItShows) {
    // The Dc's size is the visible area that the dashes are cut to.
    RecordingDc dc(200, 200);
    // The segment spans 4294967294 pixels, more than a 32-bit int holds, and walking it dash by
    // dash would take far too long. The limits below allow 10 pixels beyond each side and fewer
    // than 400 path elements.
    drawDashedLine(&dc, LineSegment(-2147483647, 50, 2147483647, 50), kRed, 2, 0, {});
    const auto strokes = dc.callsOf("strokePath");
    ASSERT_EQ(strokes.size(), 1u);
    const gfx::Rect b = RecordingDc::boundsOf(strokes[0].path);
    EXPECT_GE(b.left, -10);
    EXPECT_LE(b.right, 210);
    EXPECT_LT(strokes[0].path.elements().size(), 400u);
}

TEST_F(DrawGeometry, HandlesOfASegmentSitOnItsEnds) {
    RecordingDc dc;
    // The line itself is plain, but its handles still need the anti-aliased renderer that the
    // fixture has started.
    drawLine(false, &dc, LineSegment(10, 10, 50, 10), true, kRed, 1, plain, 0, 0, 0, {});
    const auto fills = dc.callsOf("fillPath");
    ASSERT_EQ(fills.size(), 2u);
    // Each handle reaches 6 pixels left of and above its end and 7 to the right and below: 10 − 6
    // = 4 and 10 + 7 = 17. The first end is drawn first.
    EXPECT_EQ(RecordingDc::boundsOf(fills[0].path), (gfx::Rect{4, 4, 17, 17}));
    EXPECT_EQ(RecordingDc::boundsOf(fills[1].path), (gfx::Rect{44, 4, 57, 17}));
    EXPECT_EQ(fills[0].brush.color, gfx::makeRgb(255, 255, 255));
}

} // namespace draw_geometry_test
