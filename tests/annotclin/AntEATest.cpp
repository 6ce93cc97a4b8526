// The mitral E/A measurement: its values in pixels and under a Doppler region's calibration
// against numpy, creation by five clicks, vertex edits with Ctrl, drags and the label.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "EchoImages.h"
#include "annot/HandleCode.h"
#include "annotclin/AntE_A.h"
#include "measure/MeasureDistance.h"
#include "platform/desktop/Desktop.h"
#include "records/study/ImageInfo.h"
#include "support/RecordingDc.h"
#include "support/TestSupport.h"

namespace gfx = platform::gfx;

namespace AntEATest {

// Point 0 gives the baseline, point 1 the E peak, point 2 the end of the deceleration and point 3
// the A peak. With y growing downwards the heights are 100 - 40 = 60 and 100 - 70 = 30.
// Neighbouring points differ, as creation demands.
const std::vector<gfx::Point> kWaves = {{0, 100}, {10, 40}, {40, 100}, {60, 70}, {80, 100}};

/// Ctrl held for the test's lifetime.
class CtrlHeld {
public:
    CtrlHeld() {
        platform::desktop::setKeyState(nullptr);
        platform::desktop::setHeldKeys(false, true);
    }
    // Releases the keys at the end of the enclosing block, so calls after it act as plain clicks
    // and drags.
    ~CtrlHeld() { platform::desktop::setHeldKeys(false, false); }
};

// Has no calibration, so values measured on it come out in pixels.
std::unique_ptr<ImageInfo> plainImage() {
    auto image = std::make_unique<ImageInfo>(nullptr, false, 0);
    image->setStoredSize(640, 480);
    image->setZoom(0, 1.0, true);
    return image;
}

// Moves the whole trace without changing any distance within it, so values differ between two
// places just through the calibration found there.
std::unique_ptr<AntE_A> wavesAt(gfx::Point offset) {
    auto ea = std::make_unique<AntE_A>();
    std::vector<gfx::Point> points;
    for (const gfx::Point& p : kWaves)
        points.push_back({p.x + offset.x, p.y + offset.y});
    ea->setPoints(points);
    return ea;
}

// Gives E, A, E/A, deceleration time and pressure half-time as one text, or "invalid" when no
// valid result comes back.
std::string valuesOf(AntE_A& ea, ImageInfo& image) {
    auto* result = dynamic_cast<MeasureDistance*>(ea.getMeasureResult(&image, 0));
    if (!result || !result->isValid())
        return "invalid";
    std::ostringstream text;
    // Six fixed decimals match the script's %f, which lets the two outputs be compared as text.
    text.precision(6);
    text << std::fixed << result->getEVelocity() << ' ' << result->getAVelocity() << ' '
         << result->getEVelocity() / result->getAVelocity() << ' ' << result->getDecelerationTime() << ' '
         << result->getPressureHalfTime();
    return text.str();
}

TEST(AntEAValues, WavesGiveEAAndTheirTimesInPixelsAndInTheDopplerRegion) {
    EchoImages::EchoRecord echo;
    ASSERT_TRUE(echo.file) << "xml2dcm failed";
    auto plain = plainImage();
    auto inPixels = wavesAt({0, 0});
    auto inDoppler = wavesAt({400, 300});
    // The lines follow the order of the script's loop: pixels first, then the Doppler strip. There
    // the same waves give E 60 * 1.5 = 90, A 45 and a deceleration time of 30 * 0.004 = 0.12.
    const std::string ours = valuesOf(*inPixels, *plain) + "\n" + valuesOf(*inDoppler, echo.image) + "\n";
    // E and A from the baseline (point 0's y), DT along it from the E peak to point 2, and
    // the pressure half-time from E and the height V of point 2: at spacing 1, then with the
    // Doppler strip's seconds and cm/s per pixel.
    const auto expected = kytest::runPython(R"(import numpy as np
p = np.array([(0, 100), (10, 40), (40, 100), (60, 70), (80, 100)], float)
for sx, sy in ((1.0, 1.0), (0.004, 1.5)):
    y0 = p[0, 1]
    e = abs(p[1, 1] - y0) * sy
    a = abs(p[3, 1] - y0) * sy
    dt = abs(p[2, 0] - p[1, 0]) * sx
    v = abs(p[2, 1] - y0) * sy
    pht = 0.0 if abs(e - v) < np.finfo(float).eps else (e - e / np.sqrt(2)) * dt / abs(e - v)
    print('%f %f %f %f %f' % (e, a, e / a, dt, pht))
)");
    EXPECT_EQ(ours, expected.out) << expected.err;
    // Pins the pixel line to literal values as well. Point 2 is on the baseline, so its height is
    // 0 and the half-time is (60 - 60 / sqrt(2)) * 30 / 60 = 8.786797.
    EXPECT_NE(ours.find("60.000000 30.000000 2.000000 30.000000 8.786797"), std::string::npos) << ours;
}

TEST(AntEAValues, FewerThanFivePointsMeasureNothingAndLabelNothing) {
    auto plain = plainImage();
    AntE_A four;
    // Four points already hold both peaks and the deceleration, yet nothing is measured before the
    // fifth. The line itself is still drawn.
    four.setPoints({kWaves.begin(), kWaves.begin() + 4});
    EXPECT_EQ(valuesOf(four, *plain), "invalid");
    kytest::RecordingDc dc;
    four.draw(false, &dc, plain.get(), nullptr, 0, false, 0, -1);
    EXPECT_FALSE(dc.callsOf("strokePath").empty());
    EXPECT_TRUE(dc.callsOf("drawTextAt").empty());
}

// The answers are 1 for another click to come, 2 for complete and 0 for discarded. A point is
// compared with the one before it.
TEST(AntEACreation, FiveClicksCompleteAndTwoEqualConsecutivePointsDiscard) {
    auto image = plainImage();
    const struct {
        const char* what;
        std::vector<gfx::Point> clicks;
        std::vector<int> answers;
    } cases[] = {
        {"five waves", kWaves, {1, 1, 1, 1, 2}},
        {"a repeated second point", {{0, 100}, {10, 40}, {10, 40}}, {1, 1, 0}},
        {"the first point again", {{0, 100}, {0, 100}}, {1, 0}},
    };
    for (const auto& c : cases) {
        AntE_A ea;
        std::vector<int> answers;
        for (std::size_t step = 0; step < c.clicks.size(); ++step) {
            const int s = static_cast<int>(step);
            ea.beginCreate(image.get(), c.clicks[step], 0, s);
            // The drag goes one pixel past the click, but the release is at the click. The stored
            // points equal the clicks, so the release decides.
            ea.dragCreate(image.get(), {c.clicks[step].x + 1, c.clicks[step].y}, s);
            answers.push_back(ea.endCreateStep(image.get(), c.clicks[step], s));
        }
        EXPECT_EQ(answers, c.answers) << c.what;
        if (c.answers.back() == 2) {
            EXPECT_EQ(ea.getPoints(), kWaves) << c.what;
        }
    }
    // The first click draws a cross, not the polyline.
    AntE_A first;
    first.beginCreate(image.get(), {30, 30}, 0, 0);
    kytest::RecordingDc dc;
    first.draw(false, &dc, image.get(), nullptr, 0, false, 0, 0);
    // Must stop the test on a mismatch, because the first call is indexed below.
    ASSERT_EQ(dc.callsOf("strokePath").size(), 1u);
    // A cross of half-size 6 about the point, the pen's width beyond it at most.
    const gfx::Rect cross = kytest::RecordingDc::boundsOf(dc.callsOf("strokePath")[0].path);
    EXPECT_EQ((cross.left + cross.right) / 2, 30);
    EXPECT_EQ((cross.top + cross.bottom) / 2, 30);
    EXPECT_LE(cross.right - cross.left, 14);
}

TEST(AntEAEdits, CtrlClicksInsertOnASegmentAndDeleteAVertexWhileMoreThanTwoRemain) {
    auto image = plainImage();
    auto ea = wavesAt({0, 0});
    // Between points 1 and 2: the new point becomes point 2.
    const gfx::Point between{25, 70};
    const int onSegment = ea->hitTest(image.get(), between, 0, -1);
    // (25, 70) lies exactly on the line from (10, 40) to (40, 100). The part of a body code is the
    // index of the segment's end point, which is also where a new point goes in.
    EXPECT_EQ(onSegment, makeHandleCode(handle::kBody, 2));
    // One pixel off a vertex the adjoining segments are in reach too, but the vertex wins.
    EXPECT_EQ(ea->hitTest(image.get(), {61, 71}, 0, -1), makeHandleCode(AntE_A::kVertexHandle, 3));
    EXPECT_EQ(ea->hitTest(image.get(), {1, 99}, 0, -1), makeHandleCode(AntE_A::kVertexHandle, 0));
    {
        CtrlHeld ctrl;
        // The edit is done at once and the answer is false, so no drag follows.
        EXPECT_FALSE(ea->beginDrag(image.get(), between, onSegment));
    }
    ASSERT_EQ(ea->getPoints().size(), 6u);
    EXPECT_EQ(ea->getPoints()[2], between);
    EXPECT_EQ(ea->getPoints()[3], kWaves[2]);
    // A vertex of a longer line goes; one of a two-point line stays.
    {
        CtrlHeld ctrl;
        // Index 2 is the point inserted above, so deleting it restores the original five.
        EXPECT_FALSE(ea->beginDrag(image.get(), between, makeHandleCode(AntE_A::kVertexHandle, 2)));
    }
    EXPECT_EQ(ea->getPoints(), kWaves);
    AntE_A two;
    two.setPoints({{0, 0}, {50, 50}});
    {
        CtrlHeld ctrl;
        EXPECT_FALSE(two.beginDrag(image.get(), {0, 0}, makeHandleCode(AntE_A::kVertexHandle, 0)));
    }
    EXPECT_EQ(two.getPoints(), (std::vector<gfx::Point>{{0, 0}, {50, 50}}));
}

TEST(AntEAEdits, AVertexDragMovesOnePointAndABodyDragAllOfThem) {
    auto image = plainImage();
    auto ea = wavesAt({0, 0});
    const double before =
        dynamic_cast<MeasureDistance*>(ea->getMeasureResult(image.get(), 0))->getEVelocity();
    ASSERT_TRUE(ea->beginDrag(image.get(), kWaves[1], makeHandleCode(AntE_A::kVertexHandle, 1)));
    ea->drag(image.get(), {10, 30});
    EXPECT_EQ(ea->getPoint(1), (gfx::Point{10, 30}));
    // During the drag getPoint follows the mouse while getPoints keeps the stored trace until
    // endDrag.
    EXPECT_EQ(ea->getPoints()[1], kWaves[1]);
    // The release point counts, not the last drag position, so the vertex ends at y 20 instead of
    // 30.
    ea->endDrag(image.get(), {10, 20});
    std::vector<gfx::Point> moved = kWaves;
    moved[1] = {10, 20};
    EXPECT_EQ(ea->getPoints(), moved);
    // The peak is now 100 - 20 = 80 above the baseline instead of 60.
    EXPECT_DOUBLE_EQ(dynamic_cast<MeasureDistance*>(ea->getMeasureResult(image.get(), 0))->getEVelocity(),
                     before + 20);
    // The same body code that inserts a point under Ctrl starts a move of the whole trace without
    // it. The shift is release minus press, (30, 80) - (25, 70) = (5, 10), and endDrag applies it
    // without a drag call in between.
    ASSERT_TRUE(ea->beginDrag(image.get(), {25, 70}, makeHandleCode(handle::kBody, 2)));
    ea->endDrag(image.get(), {30, 80});
    for (gfx::Point& p : moved)
        p = {p.x + 5, p.y + 10};
    EXPECT_EQ(ea->getPoints(), moved);
    EXPECT_EQ(ea->getAnchorPoint(), moved[0]);
}

} // namespace AntEATest
