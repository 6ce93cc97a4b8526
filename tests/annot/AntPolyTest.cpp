// The polygon annotations: creation by presses and by clicks with the ROI's point cursor,
// vertex editing with Ctrl, hit tests, axes against shapely, the stored forms and the shutter.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "annot/Annotation.h"
#include "annot/AnnotationSets.h"
#include "annot/AntFactory.h"
#include "annot/AntPoly.h"
#include "annot/DrawPrimitives.h"
#include "annot/HandleCode.h"
#include "annot/TestAnt.h"
#include "core/settings/IniFileManager.h"
#include "image/ImageShutter.h"
#include "image/Phantom.h"
#include "measure/MeasureDistance.h"
#include "measure/MeasureROI.h"
#include "platform/desktop/Desktop.h"
#include "support/PeerSkip.h"
#include "support/RecordingDc.h"
#include "support/TestSupport.h"

namespace gfx = platform::gfx;

namespace ant_poly_test {

/// Shift and Ctrl as the test sets them.
class HeldKeys {
public:
    // The key state is set through free functions rather than held in this object, so it outlives
    // any one test. The destructor therefore releases both keys, and the object must live as long
    // as the steps that need them.
    HeldKeys(bool shift, bool ctrl) {
        platform::desktop::setKeyState(nullptr);
        platform::desktop::setHeldKeys(shift, ctrl);
    }
    ~HeldKeys() { platform::desktop::setHeldKeys(false, false); }
};

/// A closed polygon of stored vertices at zoom 1.
template <typename Kind> std::unique_ptr<Kind> polygonOf(std::vector<gfx::Point> points) {
    // Only the vertices and the centre are set here. A test that needs more, such as a region's
    // axes, must ask for it afterwards, as the chord test does with analyzeAxes.
    auto poly = std::make_unique<Kind>();
    poly->setPoints(std::move(points));
    poly->updateCenter();
    return poly;
}

std::unique_ptr<AntPolyLine> polyLine(bool closed, std::vector<gfx::Point> points) {
    auto poly = std::make_unique<AntPolyLine>(closed);
    poly->setPoints(std::move(points));
    poly->updateCenter();
    return poly;
}

/// Writes the object as the image records do and reads it back through the set's factory.
AntObject* roundTrip(const AntObject& object, Annotation& set, IniFileManager& ini) {
    // TYPE is written here and the rest of the section by saveIni, under the same section name.
    // Callers keep the set alive while they use the returned pointer, and do not delete it.
    ini.setValue("ANT:1", "TYPE", object.getTypeName());
    object.saveIni(ini, "ANT:1");
    return set.loadAntObject(ini, "ANT:1", "");
}

} // namespace ant_poly_test

class AntPolyTest : public ::testing::Test {
protected:
    void SetUp() override { installAnnotationSets(); }
};

// The type names read against expectation: a closed figure is "polygon" and an open one
// "polygon_close". That is why isClosed and the CLOSE key are checked as well as the name.
TEST_F(AntPolyTest, ClosedPolygonSavesPolygonAndCloseDecidesTheShapeOnReading) {
    const struct {
        bool closed;
        const char* type;
    } cases[] = {{true, "polygon"}, {false, "polygon_close"}};
    for (const auto& c : cases) {
        const auto poly = ant_poly_test::polyLine(c.closed, {{10, 10}, {60, 12}, {40, 50}});
        EXPECT_EQ(poly->getTypeName(), c.type);
        // A fresh set and settings object for each case keep the keys of the closed figure from
        // being read back for the open one.
        Annotation set;
        IniFileManager ini;
        AntObject* read = ant_poly_test::roundTrip(*poly, set, ini);
        ASSERT_NE(read, nullptr) << c.type;
        const auto* back = dynamic_cast<AntPolyLine*>(read);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->isClosed(), c.closed);
        EXPECT_EQ(back->getTypeName(), c.type);
        EXPECT_EQ(back->getPoints(), poly->getPoints());
        EXPECT_EQ(ini.getValue("ANT:1", "CLOSE", ""), c.closed ? "true" : "false");
    }
}

TEST_F(AntPolyTest, PressesAddVerticesAndShortReleasesAddNothing) {
    const auto image = annottest::imageAt(1.0);
    AntPolyLine poly(false);
    // A first press released without moving empties the list.
    poly.beginCreate(image.get(), {20, 20}, 0, 0);
    // One press already stores two vertices: the fixed one under the cursor and the one that moves
    // with it.
    EXPECT_EQ(poly.getPoints().size(), 2u);
    // (21, 21) is one pixel off the press in each direction, which is too short to make a segment,
    // so the step answers 0 and both vertices go.
    EXPECT_EQ(poly.endCreateStep(image.get(), {21, 21}, 0), 0);
    EXPECT_TRUE(poly.getPoints().empty());

    // The same press again shows that the emptied polygon can be started afresh at step 0.
    poly.beginCreate(image.get(), {20, 20}, 0, 0);
    poly.dragCreate(image.get(), {60, 20}, 0);
    // The release is 40 pixels from the press, so both vertices stay and the answer is 1. Later
    // presses pass 1 as their step.
    EXPECT_EQ(poly.endCreateStep(image.get(), {60, 20}, 0), 1);
    // The next press adds the moving vertex; a release within 3 of the previous one drops it.
    poly.beginCreate(image.get(), {61, 21}, 0, 1);
    EXPECT_EQ(poly.getPoints().size(), 3u);
    // The answer 0 here means only that no vertex was gained. The two earlier ones stand, so the
    // next press still passes step 1 rather than starting again.
    EXPECT_EQ(poly.endCreateStep(image.get(), {61, 21}, 1), 0);
    EXPECT_EQ(poly.getPoints(), (std::vector<gfx::Point>{{20, 20}, {60, 20}}));
    // (60, 60) is 40 pixels below the last kept vertex (60, 20), so this vertex survives its
    // release and the count becomes 3.
    poly.beginCreate(image.get(), {60, 60}, 0, 1);
    EXPECT_EQ(poly.endCreateStep(image.get(), {60, 60}, 1), 1);
    // Finishing near the last vertex adds nothing; far from it, the point.
    EXPECT_TRUE(poly.finishCreate({61, 61}));
    EXPECT_EQ(poly.getPoints().size(), 3u);
    EXPECT_TRUE(poly.finishCreate({20, 60}));
    EXPECT_EQ(poly.getPoints().size(), 4u);
    // No updateCenter call is made in this test, so the finishing has to refresh the centre. For
    // the corners (20, 20), (60, 20), (60, 60) and (20, 60) it is (40, 40).
    EXPECT_EQ(poly.getCenterInt(), (gfx::Point{40, 40}));

    AntPolyLineShutter shutter(false);
    // With no vertices stored there is nothing to finish, and the call answers false.
    EXPECT_FALSE(shutter.finishCreate({1, 1}));
    shutter.setPoints({{0, 0}, {50, 0}, {50, 50}});
    EXPECT_TRUE(shutter.finishCreate({0, 50}));
    // The shutter was constructed with false, as an open figure, yet it is closed after finishing.
    EXPECT_TRUE(shutter.isClosed());
}

TEST_F(AntPolyTest, RoiClicksMoveThePointCursor) {
    const auto image = annottest::imageAt(1.0);
    AntPolyROI roi;
    // Outside step mode both the backward step and the release answer 0, which tells the caller
    // that nothing was done.
    EXPECT_EQ(roi.stepBackward(), 0);
    EXPECT_EQ(roi.endCreateStep(image.get(), {5, 5}, 0), 0);
    roi.beginCreate(image.get(), {10, 10}, 0, 0);
    ASSERT_TRUE(roi.isStepMode());
    // Creation has begun but no vertex is fixed yet. The answer 3 marks that state, as opposed to
    // 2 while fixed vertices remain after a step back.
    EXPECT_EQ(roi.stepBackward(), 3);
    // The third click falls two pixels from the first vertex, not from the one placed just before
    // it. It still answers 1 like the others, so the return value does not say whether a vertex
    // was added.
    const gfx::Point clicks[] = {{10, 10}, {80, 10}, {12, 12}, {80, 80}, {10, 80}};
    for (const gfx::Point& p : clicks)
        EXPECT_EQ(roi.endCreateStep(image.get(), p, 0), 1);
    // (12, 12) lies inside the 6 × 6 box about (10, 10): nothing was added.
    EXPECT_EQ(roi.getFixedCount(), 4u);
    // Stepping back moves the cursor without deleting: the fixed count goes from 4 to 3 to 2, and
    // the next stepForward can bring a vertex back.
    EXPECT_EQ(roi.stepBackward(), 2);
    EXPECT_EQ(roi.stepBackward(), 2);
    EXPECT_EQ(roi.getFixedCount(), 2u);
    EXPECT_EQ(roi.stepForward(), 1);
    EXPECT_EQ(roi.getFixedCount(), 3u);
    // Too few fixed vertices keep the creation going.
    roi.stepBackward();
    // Two vertices are fixed at this point. The refused finish leaves the vertices and the cursor
    // as they were, which the next click relies on.
    EXPECT_FALSE(roi.finishCreate({10, 80}));
    EXPECT_TRUE(roi.isStepMode());
    // A new click cuts the stepped-back vertices off.
    EXPECT_EQ(roi.endCreateStep(image.get(), {40, 90}, 0), 1);
    // The cursor stood at 2, so (80, 80) and (10, 80) are dropped and the new click becomes the
    // third vertex.
    EXPECT_EQ(roi.getPoints(), (std::vector<gfx::Point>{{10, 10}, {80, 10}, {40, 90}}));
    // The cut leaves nothing beyond the cursor, so there is no vertex to return to and the answer
    // is 0.
    EXPECT_EQ(roi.stepForward(), 0);
    // The count goes 3, 2, 1, 0. The first two steps answer 2 because vertices remain; the third
    // reaches zero and answers 3, and a further step repeats 3 without going below zero.
    EXPECT_EQ(roi.stepBackward(), 2);
    EXPECT_EQ(roi.stepBackward(), 2);
    EXPECT_EQ(roi.stepBackward(), 3);
    EXPECT_EQ(roi.stepBackward(), 3);
    EXPECT_EQ(roi.getFixedCount(), 0u);
    // Three forward steps restore all three vertices, which shows that they stayed stored even
    // with the cursor at zero.
    for (int i = 0; i < 3; ++i)
        roi.stepForward();
    // The finishing point equals the last vertex, so the count stays at 3. The axes become valid
    // here without a separate analyzeAxes call.
    EXPECT_TRUE(roi.finishCreate({40, 90}));
    EXPECT_FALSE(roi.isStepMode());
    EXPECT_EQ(roi.getPoints().size(), 3u);
    EXPECT_TRUE(roi.areAxesValid());
}

TEST_F(AntPolyTest, HitCodesAndCtrlClicksEditVertices) {
    const auto image = annottest::imageAt(1.0);
    // A lone vertex is never hit, not even its result text.
    const auto lone = ant_poly_test::polyLine(true, {{50, 50}});
    EXPECT_EQ(lone->hitTest(image.get(), {50, 50}, 0, -1), handle::kNone);

    const auto poly = ant_poly_test::polyLine(true, {{10, 10}, {90, 10}, {90, 90}, {10, 90}});
    // Code 6 carries a vertex index counted from 0, code 1 an edge number counted from 1. Edge n
    // ends at vertex n, and edge 4 closes the square from the last vertex to the first. (11, 10)
    // lies on edge 1 too, but the vertex wins.
    const struct {
        gfx::Point at;
        int code;
    } hits[] = {
        {{11, 10}, makeHandleCode(6, 0)}, {{90, 11}, makeHandleCode(6, 1)}, {{30, 11}, makeHandleCode(1, 1)},
        {{89, 70}, makeHandleCode(1, 2)}, {{9, 30}, makeHandleCode(1, 4)},  {{50, 50}, handle::kNone},
        {{10, 89}, makeHandleCode(6, 3)},
    };
    for (const auto& h : hits)
        EXPECT_EQ(poly->hitTest(image.get(), h.at, 0, -1), h.code) << h.at.x << "," << h.at.y;
    AntPolyROI roi;
    roi.setPoints(poly->getPoints());
    // The same point gives no hit when the last argument is 0 and edge 1 when it is -1, so callers
    // must choose that argument with care.
    EXPECT_EQ(roi.hitTest(image.get(), {30, 11}, 0, 0), handle::kNone);
    EXPECT_EQ(roi.hitTest(image.get(), {30, 11}, 0, -1), makeHandleCode(1, 1));

    // The guard lives to the end of the test, so each beginDrag below runs with Ctrl held.
    const ant_poly_test::HeldKeys ctrl(false, true);
    // Ctrl on the closing edge appends the vertex after the last one.
    EXPECT_FALSE(poly->beginDrag(image.get(), {10, 50}, makeHandleCode(1, 4)));
    EXPECT_EQ(poly->getPoints().back(), (gfx::Point{10, 50}));
    // The edge number doubles as the insertion index: edge 1 puts the vertex at index 1. A false
    // answer means the click was spent on the edit and no drag follows.
    EXPECT_FALSE(poly->beginDrag(image.get(), {50, 10}, makeHandleCode(1, 1)));
    EXPECT_EQ(poly->getPoints()[1], (gfx::Point{50, 10}));
    EXPECT_EQ(poly->getPoints().size(), 6u);
    // Removal stops at three vertices for a closed figure.
    for (int i = 0; i < 5; ++i)
        poly->beginDrag(image.get(), {0, 0}, makeHandleCode(6, 0));
    // Five removals are asked of six vertices. Three succeed and the last two change nothing. The
    // handle code picks the vertex, since (0, 0) is near none of them.
    EXPECT_EQ(poly->getPoints().size(), 3u);
}

TEST_F(AntPolyTest, DragsMoveOneVertexOrAllOfThem) {
    const auto image = annottest::imageAt(1.0);
    const auto poly = ant_poly_test::polyLine(true, {{10, 10}, {90, 10}, {90, 90}});
    // Without Ctrl the same kind of handle code starts a drag, and beginDrag answers true.
    ASSERT_TRUE(poly->beginDrag(image.get(), {90, 10}, makeHandleCode(6, 1)));
    poly->drag(image.get(), {100, 20});
    // While a drag is under way the moved place is visible only through getPointInEffect. The
    // stored vertices change at endDrag, so code reading getPoints in between sees the old figure.
    EXPECT_EQ(poly->getPointInEffect(1), (gfx::Point{100, 20}));
    EXPECT_EQ(poly->getPoints()[1], (gfx::Point{90, 10}));
    poly->endDrag(image.get(), {100, 20});
    EXPECT_EQ(poly->getPoints(), (std::vector<gfx::Point>{{10, 10}, {100, 20}, {90, 90}}));

    // An edge code moves the whole figure by the distance from the grab point: (50, 50) to (55,
    // 40) is (5, -10), so (100, 20) becomes (105, 10). No drag call comes between, so endDrag must
    // work from its own point.
    ASSERT_TRUE(poly->beginDrag(image.get(), {50, 50}, makeHandleCode(1, 1)));
    poly->endDrag(image.get(), {55, 40});
    EXPECT_EQ(poly->getPoints(), (std::vector<gfx::Point>{{15, 0}, {105, 10}, {95, 80}}));
}

TEST_F(AntPolyTest, ATriangleGetsTheChordsShapelyCuts) {
    if (kytest::runPython("import shapely").exitCode != 0)
        KY_SKIP_WITHOUT_PEER("python3-shapely is not installed");
    // The last shape is concave: (80, 70) lies inside the line from (60, 120) to (20, 20). A line
    // through it may be cut into several pieces.
    const std::vector<std::vector<gfx::Point>> shapes = {
        {{10, 10}, {110, 30}, {40, 90}},
        {{0, 0}, {200, 0}, {100, 60}},
        {{20, 20}, {140, 25}, {150, 110}, {60, 120}, {80, 70}},
    };
    std::ostringstream input;
    std::vector<std::unique_ptr<AntPolyROI>> rois;
    for (const auto& shape : shapes) {
        rois.push_back(ant_poly_test::polygonOf<AntPolyROI>(shape));
        AntPolyROI& roi = *rois.back();
        // polygonOf sets no axes, so they are computed here before being written out.
        roi.analyzeAxes();
        ASSERT_TRUE(roi.areAxesValid());
        for (const gfx::Point& p : shape)
            input << p.x << "," << p.y << ";";
        // The extended lines the chords are cut from: through the centroid along each axis.
        for (const LineSegment* axis : {&roi.getLongAxis(), &roi.getShortAxis()})
            input << "|" << axis->x1 << "," << axis->y1 << "," << axis->x2 << "," << axis->y2;
        // Each shape takes one line: its vertices, then the long axis, then the short one. The
        // script prints its lengths in that order and the reading loop below depends on it.
        input << "\n";
    }
    // Each axis is stretched by a thousand of its own lengths at both ends so that it crosses the
    // whole polygon. Where a concave outline splits the cut, the longest piece counts as the
    // chord.
    const kytest::RunResult r = kytest::runPython(R"(
import sys
from shapely.geometry import Polygon, LineString
for line in sys.stdin:
    parts = line.strip().split('|')
    poly = Polygon([tuple(map(int, p.split(','))) for p in parts[0].split(';') if p])
    out = []
    for axis in parts[1:]:
        x1, y1, x2, y2 = map(float, axis.split(','))
        dx, dy = x2 - x1, y2 - y1
        far = LineString([(x1 - 1000 * dx, y1 - 1000 * dy), (x2 + 1000 * dx, y2 + 1000 * dy)])
        cut = poly.intersection(far)
        pieces = getattr(cut, 'geoms', [cut])
        out.append('%.3f' % max(p.length for p in pieces))
    print(' '.join(out))
)",
                                                  input.str());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::istringstream answers(r.out);
    for (const auto& roi : rois) {
        // Starting from zero makes a missing answer fail the comparison instead of comparing an
        // undefined value.
        double longChord = 0, shortChord = 0;
        answers >> longChord >> shortChord;
        // Chord ends are whole pixels: within a pixel and a half of the exact lengths.
        EXPECT_NEAR(roi->getLongAxis().getLength(), longChord, 1.5);
        EXPECT_NEAR(roi->getShortAxis().getLength(), shortChord, 1.5);
    }
}

TEST_F(AntPolyTest, MeasuringKindsAndTheGeometryOnlyRequest) {
    const auto image = annottest::imageAt(1.0);
    image->setPixelImage(
        kytest::makePhantom(200, 100, 1, 12, false, [](int x, int y, int) { return x + y; }));
    const auto roi = ant_poly_test::polygonOf<AntPolyROI>({{10, 10}, {50, 10}, {50, 40}, {10, 40}});
    // A last argument of 1 asks for geometry only, and this kind then hands back no result; 0
    // measures.
    EXPECT_EQ(roi->getMeasureResult(image.get(), 1), nullptr);
    auto* result = dynamic_cast<MeasureROI*>(roi->getMeasureResult(image.get(), 0));
    ASSERT_NE(result, nullptr);
    EXPECT_TRUE(result->isValid());
    EXPECT_DOUBLE_EQ(result->getArea(), 40.0 * 30.0);

    AntJoint joint;
    joint.setPoints({{0, 0}, {30, 40}, {30, 100}});
    auto* length = dynamic_cast<MeasureDistance*>(joint.getMeasureResult(image.get(), 0));
    ASSERT_NE(length, nullptr);
    std::string text;
    // The joint adds up its segments: (0, 0) to (30, 40) is 50, and on to (30, 100) is 60,
    // together 110.
    ASSERT_TRUE(length->getValueText(text, 0));
    EXPECT_EQ(text, "110.00");
    // The first vertex is expected as the bare code 6, while later vertices and the segments carry
    // their index.
    EXPECT_EQ(joint.hitTest(image.get(), {1, 1}, 0, -1), 6);
    EXPECT_EQ(joint.hitTest(image.get(), {30, 99}, 0, -1), makeHandleCode(6, 2));
    EXPECT_EQ(joint.hitTest(image.get(), {30, 70}, 0, -1), makeHandleCode(1, 2));
}

TEST_F(AntPolyTest, ShutterHandsItsStoredVerticesOverInImagePixels) {
    auto shutter = std::make_unique<AntPolyLineShutter>(true);
    AntStyle style;
    style.rate = 2;
    shutter->setStyle(style);
    shutter->setPoints({{20, 20}, {180, 40}, {100, 160}});
    const ShutterShape* shape = shutter->asShutterShape();
    ASSERT_NE(shape, nullptr);
    const auto image = ImageShutter::createFromAnnotation(*shape);
    auto* polygon = dynamic_cast<ImageShutterPolygonal*>(image.get());
    ASSERT_NE(polygon, nullptr);
    std::vector<gfx::Point> vertices;
    polygon->getVertices(vertices);
    // At rate 2 the stored coordinates are twice the image pixels, so (180, 40) becomes (90, 20).
    EXPECT_EQ(vertices, (std::vector<gfx::Point>{{10, 10}, {90, 20}, {50, 80}}));
    // An ordinary polygon offers no shutter shape even when closed, so callers must check for
    // null.
    EXPECT_EQ(AntPolyLine(true).asShutterShape(), nullptr);
}
