// The rectangle and ellipse annotations: creation with Shift, hits of filled and open figures,
// the mirror, the rectangular shutter with its mask on and off, and the ellipse's axis drags.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "annot/AntEllipse.h"
#include "annot/AntRect.h"
#include "annot/HandleCode.h"
#include "annot/TestAnt.h"
#include "image/ImageShutter.h"
#include "platform/desktop/Desktop.h"
#include "support/RecordingDc.h"

namespace gfx = platform::gfx;

namespace ant_shape_test {

// Sets the Shift state for the life of the object. The destructor lets go of it even when a failed
// ASSERT leaves the test early, so no later test starts with Shift down.
class HeldShift {
public:
    explicit HeldShift(bool shift) {
        platform::desktop::setKeyState(nullptr);
        platform::desktop::setHeldKeys(shift, false);
    }
    ~HeldShift() { platform::desktop::setHeldKeys(false, false); }
};

// Runs the whole mouse sequence: press, one move, release at the same point. The answer 2 means
// the figure is kept. A failed EXPECT does not stop here, so callers get an object either way.
std::unique_ptr<AntEllipse> createdEllipse(ImageInfo* image, gfx::Point from, gfx::Point to) {
    auto ellipse = std::make_unique<AntEllipse>();
    ellipse->beginCreate(image, from, 0, 0);
    ellipse->dragCreate(image, to, 0);
    EXPECT_EQ(ellipse->endCreateStep(image, to, 0), 2);
    return ellipse;
}

} // namespace ant_shape_test

TEST(AntRectShape, ShiftSquaresTheDiagonalAndFlatRectanglesAreDiscarded) {
    const auto image = annottest::imageAt(1.0);
    // The drag spans 50 across and 20 down. Shift takes the larger span for both sides, which
    // moves the bottom from 30 to 60. A flat drag answers 0, yet its rectangle stays stored as
    // drawn.
    const struct {
        bool shift;
        gfx::Point to;
        int answer;
        gfx::Rect rect;
    } cases[] = {
        {false, {60, 30}, 2, {10, 10, 60, 30}},
        {true, {60, 30}, 2, {10, 10, 60, 60}},
        {false, {60, 10}, 0, {10, 10, 60, 10}},
    };
    for (const auto& c : cases) {
        // Made anew for each case, so one case's Shift is gone before the next begins.
        const ant_shape_test::HeldShift keys(c.shift);
        AntRect rect(false);
        rect.beginCreate(image.get(), {10, 10}, 0, 0);
        EXPECT_EQ(rect.endCreateStep(image.get(), c.to, 0), c.answer);
        EXPECT_EQ(rect.getStoredRect(), c.rect);
    }
    // A Shift corner drag keeps it square in the object's frame.
    const ant_shape_test::HeldShift keys(true);
    AntRect rect(false);
    rect.setRect({10, 10, 50, 50});
    ASSERT_TRUE(rect.beginDrag(image.get(), {50, 50}, handle::kCornerX2Y2));
    // The corner at (10, 10) stays fixed. The mouse is 80 across and 60 down from it, and Shift
    // takes the larger, so the dragged corner lands on (90, 90) and not under the mouse.
    rect.endDrag(image.get(), {90, 70});
    EXPECT_EQ(rect.getStoredRect(), (gfx::Rect{10, 10, 90, 90}));
}

TEST(AntRectShape, FilledRectanglesAreHitInsideOthersNearAnEdge) {
    const auto image = annottest::imageAt(1.0);
    // At (50, 50) only the filled rectangle answers 1; the open one needs a point near an edge,
    // such as one pixel below its top. Corners win over the inside, so (20, 20) gives 7 even when
    // filled, and (81, 79) still counts as a corner from one pixel away. Five pixels beyond the
    // right edge misses.
    const struct {
        bool filled;
        gfx::Point at;
        int code;
    } cases[] = {
        {true, {50, 50}, 1}, {false, {50, 50}, 0},  {false, {50, 21}, 1},
        {true, {20, 20}, 7}, {false, {81, 79}, 10}, {true, {85, 50}, 0},
    };
    for (const auto& c : cases) {
        AntRect rect(c.filled);
        rect.setRect({20, 20, 80, 80});
        EXPECT_EQ(rect.hitTest(image.get(), c.at, 0, -1), c.code)
            << c.filled << " " << c.at.x << "," << c.at.y;
    }
}

TEST(AntRectShape, MirrorKeepsItNormalisedAndTakesTheComplementOfTheTurn) {
    AntRect rect(false);
    rect.setRect({20, 10, 50, 40});
    rect.transform(30, 0, 0);
    // Each x becomes 200 − x, so 20 and 50 turn into 180 and 150. The two have to change places to
    // keep left below right. The y values stay, and the turn changes sign.
    rect.mirror(200);
    EXPECT_EQ(rect.getStoredRect(), (gfx::Rect{150, 10, 180, 40}));
    EXPECT_DOUBLE_EQ(rect.getDegree(), -30);
}

TEST(AntRectShutterDrawing, MaskOnBlacksTheOutsideMaskOffShowsTheOutline) {
    const auto image = annottest::imageAt(1.0);
    AntRectShutter shutter(true);
    shutter.setRect({40, 20, 120, 80});
    for (const bool mask : {true, false}) {
        kytest::RecordingDc dc;
        shutter.setMaskActive(mask);
        shutter.draw(false, &dc, image.get(), nullptr, 0, false, 0, -1);
        // Adds up both kinds of fill, so the check holds whichever one the mask is painted with.
        std::size_t filled = dc.callsOf("fillRect").size() + dc.callsOf("fillPath").size();
        if (mask)
            EXPECT_GT(filled, 0u);
        else
            EXPECT_EQ(filled, 0u);
        // With the mask off this is what proves that the outline is still drawn.
        EXPECT_FALSE(dc.calls.empty());
    }
    AntStyle style;
    // A rate of 2 halves the stored coordinates on the way to the pixel shutter: 40, 20, 120, 80
    // become 20, 10, 60, 40.
    style.rate = 2;
    shutter.setStyle(style);
    const auto pixels = ImageShutter::createFromAnnotation(*shutter.asShutterShape());
    // Borrowed from pixels, which keeps ownership. The cast also checks that a rectangle
    // annotation yields the rectangular kind of shutter.
    auto* rect = dynamic_cast<ImageShutterRectangle*>(pixels.get());
    ASSERT_NE(rect, nullptr);
    gfx::RECT edges;
    rect->getEdges(edges);
    EXPECT_EQ(edges.left, 20);
    EXPECT_EQ(edges.top, 10);
    EXPECT_EQ(edges.right, 60);
    EXPECT_EQ(edges.bottom, 40);
}

TEST(AntEllipseAxes, CreationGivesACircleOfPerpendicularAxes) {
    const auto image = annottest::imageAt(1.0);
    const auto ellipse = ant_shape_test::createdEllipse(image.get(), {100, 100}, {140, 100});
    EXPECT_DOUBLE_EQ(ellipse->getFirstAxis().getLength(), 40);
    // The axis ends are whole pixels, so the length may be off by one. The first axis is level,
    // which makes the second exactly upright.
    EXPECT_NEAR(ellipse->getSecondAxis().getLength(), 40, 1);
    EXPECT_EQ(ellipse->getSecondAxis().x1, ellipse->getSecondAxis().x2);
    AntEllipse tiny;
    tiny.beginCreate(image.get(), {10, 10}, 0, 0);
    // A drag of 2 across and 1 down is too short to keep, so the answer is 0.
    EXPECT_EQ(tiny.endCreateStep(image.get(), {12, 11}, 0), 0);
}

TEST(AntEllipseAxes, EndDragsSlideOneAxisAndStillDragsDoNotWalk) {
    const auto image = annottest::imageAt(1.0);
    AntEllipse ellipse;
    ellipse.setAxes({100, 100, 140, 100}, {120, 80, 120, 120});
    // The second end of the first axis dragged out by 10: that axis grows about its middle.
    ASSERT_TRUE(ellipse.beginDrag(image.get(), {140, 100}, handle::kSecondEnd));
    // Only the movement along the axis counts: the 3 pixels down are ignored. The other end moves
    // from 100 to 90, which keeps the middle at 120.
    ellipse.endDrag(image.get(), {150, 103});
    EXPECT_EQ(ellipse.getFirstAxis(), LineSegment(90, 100, 150, 100));
    EXPECT_NEAR(ellipse.getSecondAxis().getLength(), 40, 1);
    EXPECT_EQ(ellipse.getSecondAxis().x1, 120);
    // Ten drags of an end onto itself leave the ellipse in place.
    const LineSegment first = ellipse.getFirstAxis(), second = ellipse.getSecondAxis();
    for (int i = 0; i < 10; ++i) {
        // Read again on each round, so a rounding error in one drag would feed the next and show
        // up after ten.
        const LineSegment s = ellipse.getSecondAxis();
        ASSERT_TRUE(ellipse.beginDrag(image.get(), s.firstEnd(), makeHandleCode(handle::kFirstEnd, 1)));
        ellipse.endDrag(image.get(), s.firstEnd());
    }
    EXPECT_EQ(ellipse.getFirstAxis(), first);
    EXPECT_EQ(ellipse.getSecondAxis(), second);
}

TEST(AntEllipseAxes, ShiftTurnsTheEllipseAndCornersTurnBothAxes) {
    const auto image = annottest::imageAt(1.0);
    {
        // The enclosing block releases Shift before the corner drag further down, which has to run
        // without it.
        const ant_shape_test::HeldShift keys(true);
        AntEllipse ellipse;
        ellipse.setAxes({80, 100, 160, 100}, {120, 80, 120, 120});
        ASSERT_TRUE(ellipse.beginDrag(image.get(), {160, 100}, handle::kSecondEnd));
        ellipse.drag(image.get(), {150, 130});
        // Ends where the last move already was, so the turn must not be applied a second time.
        ellipse.endDrag(image.get(), {150, 130});
        // The far end mirrors the mouse through the centre; the other axis keeps its length
        // across it.
        EXPECT_EQ(ellipse.getFirstAxis(), LineSegment(90, 70, 150, 130));
        EXPECT_NEAR(ellipse.getSecondAxis().getLength(), 40, 1);
        const double dot = double(ellipse.getFirstAxis().x2 - ellipse.getFirstAxis().x1) *
                               (ellipse.getSecondAxis().x2 - ellipse.getSecondAxis().x1) +
                           double(ellipse.getFirstAxis().y2 - ellipse.getFirstAxis().y1) *
                               (ellipse.getSecondAxis().y2 - ellipse.getSecondAxis().y1);
        // The first axis runs (60, 60), so the dot product is 60 times the sum of the second
        // axis's two components. One pixel of rounding gives 60 and passes; two give 120 and fail.
        EXPECT_NEAR(dot, 0, 80);
    }
    AntEllipse ellipse;
    ellipse.setAxes({80, 100, 160, 100}, {120, 80, 120, 120});
    const gfx::Rect bounds = ellipse.getBounds(ellipse.getFirstAxis(), ellipse.getSecondAxis());
    EXPECT_EQ(ellipse.hitTest(image.get(), {bounds.right, bounds.bottom}, 0, -1), handle::kCornerX2Y2);
    // From straight right of the axes' pivot (121, 101) to straight below it: a quarter turn.
    ASSERT_TRUE(ellipse.beginDrag(image.get(), {161, 101}, handle::kCornerX2Y2));
    // The grip need not lie on the corner, because the handle is passed in and only the angle
    // about the pivot matters. The level axis ends upright and the upright one level, each within
    // a pixel.
    ellipse.endDrag(image.get(), {121, 141});
    EXPECT_NEAR(ellipse.getFirstAxis().getLength(), 80, 1);
    EXPECT_LE(ellipse.getFirstAxis().getWidth(), 1);
    EXPECT_LE(ellipse.getSecondAxis().getHeight(), 1);
}
