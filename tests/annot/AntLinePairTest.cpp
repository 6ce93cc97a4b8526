// The two-segment kinds (ratio, cross axes, parallel and perpendicular pairs), the
// point-to-line distance and the divided line: their constructions, drags, hit codes,
// measurements and stored forms.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "annot/AntParallel.h"
#include "annot/AntPt2Line.h"
#include "annot/AntRatio.h"
#include "annot/AntSplit.h"
#include "annot/DrawPrimitives.h"
#include "annot/HandleCode.h"
#include "annot/TestAnt.h"
#include "core/settings/IniFileManager.h"
#include "core/streams/MemZubStream.h"
#include "dicom/SFDicomFile.h"
#include "measure/MeasureDistance.h"
#include "measure/MeasureProduct.h"
#include "measure/MeasureRatio.h"
#include "platform/desktop/Desktop.h"
#include "support/DcmDump.h"
#include "support/DicomFixtures.h"
#include "support/RecordingDc.h"
#include "support/TestSupport.h"

namespace gfx = platform::gfx;

namespace AntLinePairTest {

// The length comes from the write position, so the text does not depend on a terminating zero in
// the stream's buffer.
std::string xmlOf(const AntObject& ant) {
    MemZubStream stream;
    ant.writeXml(stream);
    return std::string(reinterpret_cast<const char*>(stream.getData()), stream.getWritePosition());
}

/// Holds the keys for one scope.
struct HeldKeys {
    HeldKeys(bool shift, bool ctrl) {
        platform::desktop::setKeyState(nullptr);
        platform::desktop::setHeldKeys(shift, ctrl);
    }
    // Both keys are released whatever was held, also when a failed ASSERT leaves the test early.
    // Scopes must therefore not be nested: the end of an inner one would release the outer one's
    // keys too.
    ~HeldKeys() { platform::desktop::setHeldKeys(false, false); }
};

/// Every point the recorded calls drew through.
std::vector<gfx::PointF> drawnPoints(const kytest::RecordingDc& dc, const std::string& op = {}) {
    // The points of all matching calls go into one list, so it shows that a place was drawn
    // through but not which points were joined. An empty op takes every call.
    std::vector<gfx::PointF> points;
    for (const auto& call : dc.calls) {
        if (!op.empty() && call.op != op) {
            continue;
        }
        for (const gfx::PointF& p : kytest::RecordingDc::pointsOf(call.path)) {
            points.push_back(p);
        }
    }
    return points;
}

std::size_t countOf(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    // The search resumes one character after each hit, so overlapping occurrences count
    // separately: "aa" is found twice in "aaa".
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

bool hasPoint(const std::vector<gfx::PointF>& points, double x, double y, double tolerance = 1.01) {
    for (const gfx::PointF& p : points) {
        // Each axis is compared on its own and strictly. With the default of 1.01 a point one
        // whole pixel off still matches, and one two pixels off does not.
        if (std::fabs(p.x - x) < tolerance && std::fabs(p.y - y) < tolerance) {
            return true;
        }
    }
    return false;
}

TEST(AntParallelConstruction, SecondLineFollowsTheMouseAlongTheFirst) {
    // The end is the mouse projected onto the reference's direction through the fixed point. For
    // the tilted case the mouse is (60, 40) away from (0, 50); along (1, 1) that gives (60 + 40) /
    // 2 = 50 on both axes, so (50, 100). In the second case the projection is only 5 long and is
    // stretched to 15.
    const struct {
        LineSegment reference;
        gfx::Point fixed, mouse, end;
    } cases[] = {
        {{0, 0, 100, 0}, {0, 50}, {40, 60}, {40, 50}},
        {{0, 0, 100, 0}, {0, 50}, {5, 60}, {15, 50}},     // at least 15 long
        {{0, 0, 100, 0}, {0, 50}, {-40, 60}, {-40, 50}},  // towards the mouse
        {{0, 0, 100, 100}, {0, 50}, {60, 90}, {50, 100}}, // tilted: runs along the reference
        {{0, 0, 100, 0}, {0, 50}, {40, 0}, {45, 50}},     // a mouse on the reference is moved off
    };
    for (const auto& c : cases) {
        const LineSegment second = AntParallel::constructParallel(c.reference, c.fixed, c.mouse);
        EXPECT_EQ(second.firstEnd(), c.fixed);
        EXPECT_EQ(second.secondEnd(), c.end) << c.mouse.x << "," << c.mouse.y;
    }
    // The tilted case is parallel: its direction is the reference's.
    const LineSegment tilted = AntParallel::constructParallel({0, 0, 100, 100}, {0, 50}, {60, 90});
    EXPECT_NEAR(tilted.getAngle(), LineSegment(0, 0, 100, 100).getAngle(), 0.02);
}

TEST(AntParallelConstruction, CreationBuildsBothLinesAndDiscardsACollapsedOne) {
    const auto image = annottest::imageAt(1.0);
    AntParallelDistance pair;
    pair.beginCreate(image.get(), {0, 0}, 0, 0);
    // The return value is the step to go on with: 1 asks for the second line, 2 means complete,
    // and 0 means the object is to be discarded.
    EXPECT_EQ(pair.endCreateStep(image.get(), {100, 0}, 0), 1);
    pair.beginCreate(image.get(), {0, 50}, 0, 1);
    EXPECT_EQ(pair.endCreateStep(image.get(), {40, 60}, 1), 2);
    EXPECT_EQ(pair.getStoredSegment(1), LineSegment(0, 50, 40, 50));
    // The cast yields null if the result is of another kind, so it is checked before its value is
    // read. The distance is 50 because the lines lie at y = 0 and y = 50.
    auto* result = dynamic_cast<MeasureDistance*>(pair.getMeasureResult(image.get(), 0));
    ASSERT_NE(result, nullptr);
    EXPECT_NEAR(result->getValue(), 50, 1e-9);

    // A vertical started on the first line still finds its perpendicular.
    AntVertical vertical;
    vertical.beginCreate(image.get(), {0, 0}, 0, 0);
    ASSERT_EQ(vertical.endCreateStep(image.get(), {100, 0}, 0), 1);
    vertical.beginCreate(image.get(), {50, 30}, 0, 1);
    // Only the part of the movement across the first line counts: the mouse goes from (50, 30) to
    // (80, 80), the 30 sideways is dropped and the end lands on (50, 80).
    EXPECT_EQ(vertical.endCreateStep(image.get(), {80, 80}, 1), 2);
    EXPECT_EQ(vertical.getStoredSegment(1), LineSegment(50, 30, 50, 80));
    // Here the start is its own foot on the first line, so the vector between the two has no
    // length and gives no direction. The perpendicular has to come from the first line itself.
    // Repeating step 1 on the same object replaces its second line.
    vertical.beginCreate(image.get(), {50, 0}, 0, 1);
    EXPECT_EQ(vertical.endCreateStep(image.get(), {80, 70}, 1), 2);
    EXPECT_EQ(vertical.getStoredSegment(1), LineSegment(50, 0, 50, 70)) << "not (0,0)";
    // A click without movement for the second line discards a vertical.
    vertical.beginCreate(image.get(), {50, 30}, 0, 1);
    EXPECT_EQ(vertical.endCreateStep(image.get(), {50, 30}, 1), 0);
}

TEST(AntParallelDrag, EndsKeepTheRelationAndCtrlMovesFreely) {
    const auto image = annottest::imageAt(1.0);
    AntParallel pair;
    pair.setSegments({0, 0, 100, 0}, {0, 50, 40, 50}, 1.0);
    // The first end of the second line with Ctrl: it moves freely, the first line's first end
    // takes the same vector from its own second end.
    {
        // The keys are held in a block of their own, so that the later drag without Ctrl really
        // runs without it.
        HeldKeys keys(false, true);
        ASSERT_TRUE(pair.beginDrag(image.get(), {0, 50}, makeHandleCode(handle::kFirstEnd, 1)));
        pair.drag(image.get(), {10, 70});
        EXPECT_EQ(pair.getSegment(1), LineSegment(10, 70, 40, 50));
        // The dragged end lies (-30, 20) from its own second end (40, 50). The same vector from
        // (100, 0) gives (70, 20), so the first line stays parallel but takes over the other's
        // length.
        EXPECT_EQ(pair.getSegment(0), LineSegment(70, 20, 100, 0));
        pair.endDrag(image.get(), {10, 70});
    }
    // getSegment() shows the lines while the drag is under way; the stored ones are read after
    // endDrag() has taken them over.
    EXPECT_EQ(pair.getStoredSegment(0), LineSegment(70, 20, 100, 0));
    // Without Ctrl the dragged end is held parallel to the other line.
    AntVertical vertical;
    vertical.setSegments({0, 0, 100, 0}, {50, 30, 50, 80}, 1.0);
    ASSERT_TRUE(vertical.beginDrag(image.get(), {50, 80}, makeHandleCode(handle::kSecondEnd, 1)));
    vertical.drag(image.get(), {70, 120});
    // The mouse moved 20 sideways and 40 down, but x stays at 50, because the line must remain at
    // a right angle to the horizontal one.
    EXPECT_EQ(vertical.getSegment(1), LineSegment(50, 30, 50, 120));
    vertical.endDrag(image.get(), {70, 120});
    EXPECT_EQ(vertical.getStoredSegment(1), LineSegment(50, 30, 50, 120));
    // With Ctrl a vertical's other line turns with the dragged one about its fixed end.
    HeldKeys keys(false, true);
    ASSERT_TRUE(vertical.beginDrag(image.get(), {100, 0}, makeHandleCode(handle::kSecondEnd, 0)));
    vertical.drag(image.get(), {0, 100});
    // Swinging (100, 0) to (0, 100) about (0, 0) is a quarter turn that takes (x, y) to (-y, x).
    // The other line, left at (50, 30) to (50, 120) by the previous drag, therefore becomes (-30,
    // 50) to (-120, 50).
    EXPECT_EQ(vertical.getSegment(1), LineSegment(-30, 50, -120, 50));
}

TEST(AntLinePairHits, SecondSegmentCarriesItsPartAndStepZeroHidesIt) {
    const auto image = annottest::imageAt(1.0);
    AntRatio ratio;
    ratio.setSegments({0, 0, 30, 0}, {0, 50, 60, 50}, 1.0);
    // The low part of a code is the handle, 4 and 5 for the ends and 1 for the body, and 0x10000
    // marks the second segment. Ends win over the body: (1, 1) is near both and gives 4. The same
    // point (40, 50) hits at step -1 but not at step 0, when the second segment does not show yet.
    const struct {
        gfx::Point at;
        int step, code;
    } cases[] = {{{1, 1}, -1, 4},        {{30, 1}, -1, 5},        {{15, 2}, -1, 1}, {{1, 51}, -1, 0x10004},
                 {{60, 49}, 1, 0x10005}, {{40, 50}, -1, 0x10001}, {{40, 50}, 0, 0}, {{200, 90}, -1, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(ratio.hitTest(image.get(), c.at, 0, c.step), c.code) << c.at.x << "," << c.at.y;
    }
    auto* result = dynamic_cast<MeasureRatio*>(ratio.getMeasureResult(image.get(), 0));
    ASSERT_NE(result, nullptr);
    // The ratio is a percentage of the second length: 30 / 60 gives 50.
    EXPECT_NEAR(result->getRatio(), 50, 1e-9);
}

TEST(AntAxisDrag, AnEndSwingsThePartnerAndTheBodyMovesOneAxis) {
    const auto image = annottest::imageAt(1.0);
    AntAxis axis;
    axis.beginCreate(image.get(), {0, 0}, 0, 0);
    ASSERT_EQ(axis.endCreateStep(image.get(), {100, 0}, 0), 2);
    // One drag makes both axes: the partner crosses the first at its middle, (50, 0), at a right
    // angle and with the same length of 100.
    EXPECT_EQ(axis.getStoredSegment(1), LineSegment(50, -50, 50, 50));
    // The first end swung to straight below the fixed second end: a quarter turn about it.
    ASSERT_TRUE(axis.beginDrag(image.get(), {0, 0}, handle::kFirstEnd));
    axis.drag(image.get(), {100, -100});
    EXPECT_EQ(axis.getSegment(0), LineSegment(100, -100, 100, 0));
    // The turn about (100, 0) takes an offset (x, y) to (-y, x). The partner's end (50, -50) is
    // offset by (-50, -50), which becomes (50, -50) and so (150, -50).
    EXPECT_EQ(axis.getSegment(1), LineSegment(150, -50, 50, -50));
    axis.endDrag(image.get(), {100, -100});
    EXPECT_EQ(axis.getStoredSegment(1), LineSegment(150, -50, 50, -50));
    ASSERT_TRUE(axis.beginDrag(image.get(), {100, -50}, handle::kBody));
    axis.endDrag(image.get(), {110, -50});
    EXPECT_EQ(axis.getStoredSegment(0), LineSegment(110, -100, 110, 0));
    EXPECT_EQ(axis.getStoredSegment(1), LineSegment(150, -50, 50, -50)) << "the partner stays";
    // A turn of 270 degrees turns it by −90, the same figure.
    AntAxis turned;
    turned.setSegments({0, 0, 100, 0}, {50, -50, 50, 50}, 1.0);
    ASSERT_TRUE(turned.transform(270, 0, 0));
    // The pair turns about its crossing (50, 0), not about the origin: the end at offset (-50, 0)
    // goes to (0, 50), which is (50, 50).
    EXPECT_EQ(turned.getStoredSegment(0), LineSegment(50, 50, 50, -50));
    EXPECT_EQ(turned.getDegree(), -90);
    // The product of the two lengths.
    auto* product = dynamic_cast<MeasureProduct*>(turned.getMeasureResult(image.get(), 0));
    ASSERT_NE(product, nullptr);
    EXPECT_NEAR(product->getProduct(), 10000, 1e-9);
    // A first axis shorter than three pixels is discarded.
    AntAxis tiny;
    tiny.beginCreate(image.get(), {0, 0}, 0, 0);
    // The length is sqrt(2 * 2 + 2 * 2), about 2.83, just under the limit.
    EXPECT_EQ(tiny.endCreateStep(image.get(), {2, 2}, 0), 0);
}

TEST(AntPt2Line, MeasuresToTheInfiniteLineAndExtendsItDotted) {
    const auto image = annottest::imageAt(1.0);
    AntPt2Line ant;
    ant.beginCreate(image.get(), {0, 0}, 0, 0);
    ASSERT_EQ(ant.endCreateStep(image.get(), {100, 0}, 0), 1);
    ant.beginCreate(image.get(), {150, 40}, 0, 1);
    // A plain click is enough to place the point, so begin and end may coincide here, unlike in
    // the step that draws the line.
    ASSERT_EQ(ant.endCreateStep(image.get(), {150, 40}, 1), 2);
    auto* result = dynamic_cast<MeasureDistance*>(ant.getMeasureResult(image.get(), 0));
    ASSERT_NE(result, nullptr);
    // The foot of the perpendicular is (150, 0), beyond the segment's end. Measuring to the
    // nearest end, (100, 0), would give about 64 instead of 40.
    EXPECT_NEAR(result->getValue(), 40, 1e-9);
    startGdiplus(true); // dotted lines are drawn by the smoothing renderer
    kytest::RecordingDc dc;
    ant.draw(false, &dc, image.get(), nullptr, 0, false, 0, -1);
    stopGdiplus();
    const auto points = drawnPoints(dc);
    EXPECT_TRUE(hasPoint(points, 100, 0) && hasPoint(points, 150, 0)) << "the dotted extension";
    // A segment whose ends meet is discarded.
    AntPt2Line collapsed;
    collapsed.beginCreate(image.get(), {5, 5}, 0, 0);
    EXPECT_EQ(collapsed.endCreateStep(image.get(), {5, 5}, 0), 0);
}

TEST(AntPt2Line, TheLineBodyMovesTheLineAloneThePerpendicularBoth) {
    const auto image = annottest::imageAt(1.0);
    // The point's foot is (150, 0), so (150, 20) lies on the perpendicular and (150, 40) is the
    // point itself, with the code 6. Each grab is then moved by (10, 20), and the last two columns
    // hold the line and the point expected afterwards.
    const struct {
        gfx::Point grab;
        int code;
        LineSegment line;
        gfx::Point point;
    } cases[] = {{{50, 0}, handle::kBody, {10, 20, 110, 20}, {150, 40}},
                 {{150, 20}, makeHandleCode(handle::kBody, 1), {10, 20, 110, 20}, {160, 60}},
                 {{150, 40}, 6, {0, 0, 100, 0}, {160, 60}},
                 {{100, 0}, handle::kSecondEnd, {0, 0, 110, 20}, {150, 40}}};
    for (const auto& c : cases) {
        AntPt2Line ant;
        ant.setGeometry({0, 0, 100, 0}, {150, 40}, 1.0);
        // The code is checked first, since beginDrag() relies on it to choose what moves.
        ASSERT_EQ(ant.hitTest(image.get(), c.grab, 0, -1), c.code) << c.grab.x;
        ASSERT_TRUE(ant.beginDrag(image.get(), c.grab, c.code));
        const gfx::Point to{c.grab.x + 10, c.grab.y + 20};
        ant.drag(image.get(), to);
        // The drag ends where drag() already was. The movement is counted from the grab point, so
        // it must come out as (10, 20) and not be added twice.
        ant.endDrag(image.get(), to);
        EXPECT_EQ(ant.getLineInEffect(), c.line) << c.code;
        EXPECT_EQ(ant.getPoint(), c.point) << c.code;
    }
    // A section without "THARD" puts the point at (0, 0).
    IniFileManager ini;
    ini.setString("ANT:1", "FIRST", "1,2");
    ini.setString("ANT:1", "SECOND", "3,4");
    AntPt2Line loaded;
    ASSERT_TRUE(loaded.loadIni(ini, "ANT:1"));
    EXPECT_EQ(loaded.getPoint(), (gfx::Point{0, 0}));
    EXPECT_NE(xmlOf(loaded).find("<thard>0,0</thard>"), std::string::npos) << xmlOf(loaded);
}

TEST(AntSplitDraw, CrossesMarkTheInnerDivisionPoints) {
    // A split of n puts n crosses at equal steps of length / (n + 1): for 3 on a line of 120 that
    // is 30, 60 and 90. Zero and negative counts draw none.
    const struct {
        int split;
        std::vector<double> xs;
    } cases[] = {{0, {}}, {1, {60}}, {3, {30, 60, 90}}, {-1, {}}};
    for (const auto& c : cases) {
        AntSplit split;
        split.setPoints({0, 0}, {120, 0}, 1.0);
        split.setSplit(c.split);
        kytest::RecordingDc dc;
        split.draw(false, &dc, nullptr, nullptr, 0, false, 0, -1);
        // Each X cross is two strokes through its centre; count the centres on the line.
        int crosses = 0;
        for (double x : c.xs) {
            // A cross is accepted when both its upper left and lower right tips, 6 pixels from the
            // centre, were drawn through.
            crosses += hasPoint(drawnPoints(dc), x - 6, -6) && hasPoint(drawnPoints(dc), x + 6, 6) ? 1 : 0;
        }
        EXPECT_EQ(crosses, static_cast<int>(c.xs.size())) << c.split;
        EXPECT_FALSE(hasPoint(drawnPoints(dc), 60 - 6, -6) && c.xs.empty()) << c.split;
    }
    // During step 0 only a cross at the first point; a click within one unit of it hits.
    AntSplit creating;
    // Both ends still coincide in step 0, so there is no line whose direction or length could be
    // used; the tips (4, 4) and (16, 16) come from the point alone.
    creating.setPoints({10, 10}, {10, 10}, 1.0);
    kytest::RecordingDc dc;
    creating.draw(false, &dc, nullptr, nullptr, 0, false, 0, 0);
    EXPECT_TRUE(hasPoint(drawnPoints(dc), 4, 4) && hasPoint(drawnPoints(dc), 16, 16));
    EXPECT_EQ(creating.hitTest(nullptr, {11, 10}, 0, 0), handle::kBody);
    EXPECT_EQ(creating.hitTest(nullptr, {12, 10}, 0, 0), handle::kNone);
}

TEST(AntSplitFiles, SplitSurvivesCopiesAndHostileCountsAreHeld) {
    AntSplit split;
    split.setPoints({0, 0}, {120, 40}, 1.0);
    split.setSplit(3);
    // Casting to a reference throws if the copy is not an AntSplit, so a clone that lost its type
    // fails the test as well.
    EXPECT_EQ(dynamic_cast<const AntSplit&>(*split.clone()).getSplit(), 3) << "a copy keeps its divisions";
    EXPECT_NE(xmlOf(split).find("<split>3</split>"), std::string::npos);
    split.setSplit(1);
    // One division is the default. The XML leaves it out, while the INI form writes it and also
    // reads a missing key as 1.
    EXPECT_EQ(xmlOf(split).find("<split>"), std::string::npos);
    IniFileManager ini;
    split.saveIni(ini, "S");
    EXPECT_EQ(ini.getString("S", "SPLIT", ""), "1");
    // Three points in the presentation state whatever the count: both ends and the middle.
    split.setSplit(5);
    SFDicomFile file(dicomfix::dictionary());
    file.setTransferSyntax(1, 0);
    split.writeGraphic(file);
    const kytest::TempDir folder;
    const std::string path = folder.file("ky-annot-split.dcm");
    ASSERT_TRUE(file.save(path, false));
    const std::string dump = dcmdump::run(path, {});
    // In DICOM (0070,0023) is the graphic type and (0070,0022) its coordinates. The midpoint of
    // (0, 0) and (120, 40) is (60, 20), with a backslash between the two values.
    EXPECT_EQ(countOf(dump, "(0070,0023) CS [POINT ]"), 3u) << dump;
    EXPECT_NE(dump.find("(0070,0022) FL 60\\20"), std::string::npos) << "the midpoint: " << dump;
    // Negative counts are kept as stored and large ones are capped at kMaxSplit, which is
    // therefore at least 1000. Without the cap, n + 1 would overflow an int for 2147483647. The
    // empty text stands for a section without the key.
    const struct {
        const char* stored;
        int split;
    } cases[] = {{"-1", -1}, {"2147483647", AntSplit::kMaxSplit}, {"1000", 1000}, {"", 1}};
    for (const auto& c : cases) {
        IniFileManager hostile;
        hostile.setString("ANT:1", "START", "0,0");
        hostile.setString("ANT:1", "END", "300,0");
        if (*c.stored) {
            hostile.setString("ANT:1", "SPLIT", c.stored);
        }
        AntSplit loaded;
        ASSERT_TRUE(loaded.loadIni(hostile, "ANT:1"));
        EXPECT_EQ(loaded.getSplit(), c.split) << c.stored;
        kytest::RecordingDc dc;
        // Nothing is checked on the drawing itself: it has to finish for every count loaded,
        // including a negative one and the cap.
        loaded.draw(true, &dc, nullptr, nullptr, 0, true, 1, -1);
    }
}

TEST(AntSplitSnap, OntoDivisionPointsNotTheLineBetween) {
    AntSplit split;
    split.setPoints({0, 0}, {120, 0}, 1.0);
    split.setSplit(3);
    // (38, 0) is 8 from the division at 30 and snaps, while (45, 0) lies on the line but 15 from
    // both 30 and 60 and does not. The ends attract as well: (118, 5) goes to (120, 0).
    const struct {
        gfx::Point at;
        bool snaps;
        gfx::Point to;
    } cases[] = {{{38, 0}, true, {30, 0}}, {{45, 0}, false, {45, 0}}, {{118, 5}, true, {120, 0}}};
    for (const auto& c : cases) {
        // snapPoint() changes its argument in place, so it gets a copy; without a snap the point
        // must come back unchanged.
        gfx::Point p = c.at;
        EXPECT_EQ(split.snapPoint(p), c.snaps) << c.at.x;
        EXPECT_EQ(p, c.to) << c.at.x;
    }
}

} // namespace AntLinePairTest
