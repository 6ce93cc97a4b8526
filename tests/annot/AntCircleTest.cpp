// The circle annotations and the circle geometry they share: circumcentres against numpy,
// the ellipse pixel rule against the region walk, the outline snap, three-point and two-point
// circles, the circular shutter.
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "annot/Annotation.h"
#include "annot/AnnotationSets.h"
#include "annot/AntCircle.h"
#include "annot/AntCircle2p.h"
#include "annot/AntCircle3p.h"
#include "annot/AntPreciseCircleROI.h"
#include "annot/AntSphericalVOI.h"
#include "annot/HandleCode.h"
#include "annot/RegionGeometry.h"
#include "annot/TestAnt.h"
#include "core/settings/IniFileManager.h"
#include "image/ImageShutter.h"
#include "image/Phantom.h"
#include "image/RegionUtil.h"
#include "measure/MeasureROI.h"
#include "platform/desktop/Desktop.h"
#include "support/PeerSkip.h"
#include "support/RecordingDc.h"
#include "support/TestSupport.h"

namespace gfx = platform::gfx;

namespace ant_circle_test {

// Sets the points directly instead of going through the creation steps, which would discard points
// on one line. Tests can therefore also build a circle that has no centre.
std::unique_ptr<AntCircle3p> circleThrough(gfx::Point a, gfx::Point b, gfx::Point c) {
    auto circle = std::make_unique<AntCircle3p>();
    circle->setStoredPoints({a, b, c});
    return circle;
}

// The segment runs from the centre to a point on the circle, so its length is the radius:
// (100,100) to (130,100) gives 30.
std::unique_ptr<AntCircle2p> circleAbout(gfx::Point centre, gfx::Point outer) {
    auto circle = std::make_unique<AntCircle2p>();
    circle->setSegment(LineSegment(centre, outer));
    return circle;
}

} // namespace ant_circle_test

TEST(CircleGeometry, CircumcentreAgreesWithNumpyUpToTheThirtyBitRange) {
    // The right angle lies at the origin, so the centre is the middle of the side from (10,0) to
    // (0,10).
    EXPECT_EQ(circumcenter({0, 0}, {10, 0}, {0, 10}), (gfx::Point{5, 5}));
    // For points on one line, circumcenter falls back to the origin, while findCircumcenter
    // returns no result. A caller that must tell the two cases apart needs the second.
    EXPECT_EQ(circumcenter({0, 0}, {10, 10}, {20, 20}), (gfx::Point{0, 0}));
    EXPECT_FALSE(findCircumcenter({0, 0}, {10, 10}, {20, 20}));
    EXPECT_FALSE(findCircumcenter({3, 3}, {3, 3}, {9, 1}));
    // The fixed cases above run before this check, so they are tested even where numpy is not
    // installed.
    if (kytest::runPython("import numpy").exitCode != 0)
        KY_SKIP_WITHOUT_PEER("python3-numpy is not installed");
    // The fixed seed makes each run test the same triples, so a failure can be repeated.
    std::mt19937 random(142);
    std::uniform_int_distribution<int> coordinate(-(1 << 30), 1 << 30);
    std::uniform_int_distribution<int> small(-500, 500);
    std::vector<std::array<gfx::Point, 3>> triples;
    for (int i = 0; i < 200; ++i) {
        // Small and very large coordinates alternate, so both ordinary image positions and the
        // limits of the arithmetic are covered.
        auto& pick = i % 2 ? coordinate : small;
        triples.push_back({gfx::Point{pick(random), pick(random)}, gfx::Point{pick(random), pick(random)},
                           gfx::Point{pick(random), pick(random)}});
    }
    std::ostringstream input;
    // The address comparison finds the last point of a triple, because p refers into t itself.
    // Each triple thus becomes one line of six numbers, as the script expects.
    for (const auto& t : triples)
        for (const gfx::Point& p : t)
            input << p.x << ' ' << p.y << (&p == &t[2] ? '\n' : ' ');
    // Whole coordinates give a whole determinant, so an absolute value below 0.5 can only mean 0,
    // that is, points on one line. The script prints "none" for those and two numbers otherwise,
    // one answer line per triple and in the same order.
    const kytest::RunResult r = kytest::runPython(R"(
import sys, numpy as np
from fractions import Fraction
for line in sys.stdin:
    ax, ay, bx, by, cx, cy = map(int, line.split())
    m = np.array([[bx - ax, by - ay], [cx - ax, cy - ay]], dtype=np.longdouble)
    if abs(np.linalg.det(m.astype(float))) < 0.5:
        print('none'); continue
    rhs = np.array([(bx*bx + by*by - ax*ax - ay*ay) / 2.0, (cx*cx + cy*cy - ax*ax - ay*ay) / 2.0])
    x, y = np.linalg.solve(m.astype(float), rhs)
    print('%.6f %.6f' % (x, y))
)",
                                                  input.str());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::istringstream answers(r.out);
    for (const auto& t : triples) {
        // The first word decides how to go on: "none" stands alone, while a number is followed by
        // y, which must be read to stay in step with the next triple.
        std::string first;
        answers >> first;
        const auto ours = findCircumcenter(t[0], t[1], t[2]);
        if (first == "none") {
            EXPECT_FALSE(ours);
            continue;
        }
        double x = std::stod(first), y = 0;
        answers >> y;
        ASSERT_TRUE(ours);
        // Doubles carry about 16 digits: allow for their error on centres far out.
        const double slack = std::max(1.0, std::max(std::fabs(x), std::fabs(y)) * 1e-9);
        // Points almost on one line put the centre very far out. Beyond the 32-bit range only the
        // existence of a result is checked, not its value.
        if (std::fabs(x) < INT32_MAX && std::fabs(y) < INT32_MAX) {
            EXPECT_NEAR(ours->x, x, slack) << t[0].x << "," << t[0].y;
            EXPECT_NEAR(ours->y, y, slack);
        }
    }
}

TEST(CircleGeometry, EllipseTestAcceptsExactlyThePixelsTheRegionWalkVisits) {
    // The boxes cover an even size, odd sizes away from the origin, negative coordinates and a
    // single pixel.
    const gfx::Rect boxes[] = {{0, 0, 100, 100}, {10, 20, 47, 33}, {-5, -5, 6, 6}, {3, 3, 4, 4}};
    for (const gfx::Rect& box : boxes) {
        RegionUtil region;
        ASSERT_TRUE(region.makeEllipseFromRect(box, 0, {0, 0}));
        std::vector<std::pair<int, int>> walked;
        // The window reaches two pixels past the box on each side, so a pixel wrongly visited
        // outside the box would show up. Runs include both of their ends.
        region.forEachRun({box.left - 2, box.top - 2, box.right + 2, box.bottom + 2},
                          [&](int y, int from, int to) {
                              for (int x = from; x <= to; ++x)
                                  walked.push_back({x, y});
                          });
        std::vector<std::pair<int, int>> accepted;
        // The same order as the walk, row by row and left to right, so the two lists can be
        // compared directly without sorting.
        for (int y = box.top - 2; y <= box.bottom + 2; ++y)
            for (int x = box.left - 2; x <= box.right + 2; ++x)
                if (ptInEllipse({x, y}, box))
                    accepted.push_back({x, y});
        EXPECT_EQ(accepted, walked) << box.left << "," << box.top << "," << box.right << "," << box.bottom;
    }
}

TEST(CircleGeometry, SnapMovesPointsOfTheBandOntoTheCircle) {
    // The circle has its centre at (50,50) and radius 50. With a band of 10, points 3 or 4 pixels
    // outside and 6 inside move onto it. The point 20 outside and the centre, 50 away, stay where
    // they are.
    const gfx::Rect box{0, 0, 100, 100};
    const struct {
        gfx::Point from;
        bool snapped;
        gfx::Point to;
    } cases[] = {
        {{103, 50}, true, {100, 50}}, {{50, 50}, false, {50, 50}},   {{50, -4}, true, {50, 0}},
        {{94, 50}, true, {100, 50}},  {{120, 50}, false, {120, 50}},
    };
    for (const auto& c : cases) {
        gfx::Point p = c.from;
        EXPECT_EQ(snapToEllipse(p, box, 10), c.snapped) << c.from.x << "," << c.from.y;
        EXPECT_EQ(p, c.to);
    }
    // A circle smaller than the band: its whole grown ellipse is the band.
    gfx::Point centre{5, 5};
    // Here the centre is only 3 pixels from the circle, so there is no middle part left that
    // refuses to snap.
    EXPECT_TRUE(snapToEllipse(centre, {2, 2, 8, 8}, 10));
}

TEST(AntCircle3pCreation, PointsOnEarlierOnesOrOnOneLineDiscardTheCircle) {
    const auto image = annottest::imageAt(1.0);
    // An answer of 1 asks for the next point, 2 completes the circle and 0 discards it. In the
    // second case the second point repeats the first, so step 1 answers 0 and the third point is
    // never offered.
    const struct {
        gfx::Point p[3];
        int answers[3];
    } cases[] = {
        {{{0, 0}, {10, 0}, {0, 10}}, {1, 1, 2}},
        {{{10, 10}, {10, 10}, {0, 0}}, {1, 0, 0}},
        {{{0, 0}, {30, 0}, {30, 0}}, {1, 1, 0}},
        {{{0, 0}, {10, 10}, {20, 20}}, {1, 1, 0}},
    };
    for (const auto& c : cases) {
        AntCircle3p circle;
        for (int step = 0; step < 3; ++step) {
            circle.beginCreate(image.get(), c.p[step], 0, step);
            const int answer = circle.endCreateStep(image.get(), c.p[step], step);
            EXPECT_EQ(answer, c.answers[step]) << "step " << step;
            // After 2 or 0 the creation is over, and the remaining answers of the case are only
            // filler.
            if (answer != 1)
                break;
        }
    }
    AntCircle3p done;
    // The steps are ended without beginCreate, which shows that endCreateStep stores the point of
    // its own step.
    for (int step = 0; step < 3; ++step)
        done.endCreateStep(image.get(), std::vector<gfx::Point>{{0, 0}, {10, 0}, {0, 10}}[step], step);
    EXPECT_EQ(done.getCenterInt(), (gfx::Point{5, 5}));
}

TEST(AntCircle3pEditing, HitCodesDragsAndTurns) {
    const auto image = annottest::imageAt(1.0);
    // The three points give the centre (50,50) and radius 50. Hits on them return 6 in the low 16
    // bits and the point's index above that: 6, 0x10006 and 0x20006.
    const auto circle = ant_circle_test::circleThrough({100, 50}, {50, 100}, {0, 50});
    EXPECT_EQ(circle->hitTest(image.get(), {50, 50}, 0, -1), handle::kBody);
    EXPECT_EQ(circle->hitTest(image.get(), {50, 99}, 0, -1), 0x10006);
    EXPECT_EQ(circle->hitTest(image.get(), {1, 50}, 0, -1), 0x20006);
    EXPECT_EQ(circle->hitTest(image.get(), {99, 50}, 0, -1), 6);
    // This point lies 2 pixels inside the circle's line and far from the three points, so the line
    // itself is hit.
    EXPECT_EQ(circle->hitTest(image.get(), {50, 2}, 0, -1), handle::kBody);
    // While the second point is being placed, the filter hides the third and the centre.
    EXPECT_EQ(circle->hitTest(image.get(), {1, 50}, 0, 1), 0);
    EXPECT_EQ(circle->hitTest(image.get(), {50, 99}, 0, 1), 0x10006);

    // Only the dragged point changes. The new position (50,0) lies on the same circle, so the
    // other two points can be compared exactly.
    ASSERT_TRUE(circle->beginDrag(image.get(), {50, 100}, 0x10006));
    circle->endDrag(image.get(), {50, 0});
    EXPECT_EQ(circle->getStoredPoints(), (std::array<gfx::Point, 3>{{{100, 50}, {50, 0}, {0, 50}}}));

    circle->transform(90, 0, 0);
    const auto turned = circle->getStoredPoints();
    circle->transform(90, 0, 0);
    EXPECT_EQ(circle->getStoredPoints(), turned) << "a second transform to the same angle turns nothing";

    // Points on one line: the points are hit and drawn, no circle, no centre.
    const auto line = ant_circle_test::circleThrough({10, 50}, {50, 50}, {90, 50});
    EXPECT_EQ(line->hitTest(image.get(), {90, 50}, 0, -1), 0x20006);
    EXPECT_EQ(line->hitTest(image.get(), {10, 50}, 0, -1), 6);
    // The origin is where circumcenter falls back to for such points, so a centre handle wrongly
    // offered there would be hit here.
    EXPECT_EQ(line->hitTest(image.get(), {0, 0}, 0, -1), 0);
    kytest::RecordingDc dc;
    line->draw(false, &dc, image.get(), nullptr, 0, false, 0, -1);
    ASSERT_FALSE(dc.calls.empty());
    for (const auto& call : dc.calls) {
        // Point marks only: nothing as wide as a circle about the image origin.
        const gfx::Rect bounds = kytest::RecordingDc::boundsOf(call.path);
        EXPECT_LE(bounds.right - bounds.left, 2 * getMarkSize() + 4) << call.op;
    }
}

TEST(AntCircle2pEditing, CentreDragKeepsTheRadiusOnTheOtherSide) {
    const auto image = annottest::imageAt(1.0);
    const auto circle = ant_circle_test::circleAbout({100, 100}, {130, 100});
    EXPECT_EQ(circle->hitTest(image.get(), {101, 99}, 0, -1), AntCircle2p::kCentreHandle);
    EXPECT_EQ(circle->hitTest(image.get(), {129, 100}, 0, -1), AntCircle2p::kOuterHandle);
    EXPECT_EQ(circle->hitTest(image.get(), {100, 131}, 0, -1), handle::kBody);
    // About 14 pixels from the centre and 16 from the line: the inside of this circle does not
    // count as a hit.
    EXPECT_EQ(circle->hitTest(image.get(), {110, 110}, 0, -1), 0);
    ASSERT_TRUE(circle->beginDrag(image.get(), {100, 100}, AntCircle2p::kCentreHandle));
    circle->endDrag(image.get(), {110, 120});
    // The length stays 30 while the outer point moves to the left of the new centre: 110 - 30 =
    // 80, at the centre's height of 120.
    EXPECT_EQ(circle->getSegment(), LineSegment(110, 120, 80, 120));

    AntCircle2p click;
    click.beginCreate(image.get(), {40, 40}, 0, 0);
    // A click without movement leaves both points equal. That would be a circle of radius 0, so
    // the creation is discarded.
    EXPECT_EQ(click.endCreateStep(image.get(), {40, 40}, 0), 0);
    AntCircleShutter shutter(false);
    shutter.beginCreate(image.get(), {40, 40}, 0, 0);
    EXPECT_EQ(shutter.endCreateStep(image.get(), {60, 40}, 0), 2);
    // Completing the creation also switches the shutter on, with no further call needed.
    EXPECT_TRUE(shutter.isShutterOn());
}

TEST(AntCircleShutterDrawing, NothingWithoutAnImageAndTheShapeInImagePixels) {
    AntCircleShutter shutter(true);
    AntStyle style;
    // The stored points are at twice the image's size, so the shape divides them by 2: centre
    // (100,80) becomes (50,40), and the length 40 becomes radius 20.
    style.rate = 2;
    shutter.setStyle(style);
    shutter.setSegment(LineSegment(100, 80, 140, 80));
    kytest::RecordingDc dc;
    // The mask is set on purpose, so that the empty recording is due to the null image and not to
    // a mask that is off.
    shutter.setMask(true);
    shutter.draw(false, &dc, nullptr, nullptr, 0, false, 0, -1);
    EXPECT_TRUE(dc.calls.empty());
    const auto image = ImageShutter::createFromAnnotation(*shutter.asShutterShape());
    auto* circular = dynamic_cast<ImageShutterCircular*>(image.get());
    ASSERT_NE(circular, nullptr);
    gfx::Point centre;
    int radius = 0;
    circular->getCircle(centre, radius);
    EXPECT_EQ(centre, (gfx::Point{50, 40}));
    EXPECT_EQ(radius, 20);
}

TEST(AntCircleStore, CircleSectionsRoundTripThroughTheSet) {
    installAnnotationSets();
    IniFileManager ini;
    ini.setValue("ANT:1", "TYPE", "circle_shutter");
    ini.setValue("ANT:1", "CENTER", "10,20");
    ini.setValue("ANT:1", "OUTER", "30,20");
    ini.setValue("ANT:2", "TYPE", "circle3p");
    ini.setValue("ANT:2", "P0", "0,0");
    ini.setValue("ANT:2", "P1", "10,0");
    ini.setValue("ANT:2", "P2", "0,10");
    Annotation set;
    // The set keeps ownership of what it loads, so these pointers are valid only as long as the
    // set lives. The cast also checks that the type name led to the right class.
    auto* shutter = dynamic_cast<AntCircleShutter*>(set.loadAntObject(ini, "ANT:1", ""));
    ASSERT_NE(shutter, nullptr);
    EXPECT_EQ(shutter->getSegment(), LineSegment(10, 20, 30, 20));
    auto* three = dynamic_cast<AntCircle3p*>(set.loadAntObject(ini, "ANT:2", ""));
    ASSERT_NE(three, nullptr);
    EXPECT_EQ(three->getCenterInt(), (gfx::Point{5, 5}));
    IniFileManager out;
    three->saveIni(out, "S");
    EXPECT_EQ(out.getValue("S", "P2", ""), "0,10");
}

namespace ant_circle_test {

/// Shift as the test sets it.
class HeldShift {
public:
    explicit HeldShift(bool shift) {
        platform::desktop::setKeyState(nullptr);
        platform::desktop::setHeldKeys(shift, false);
    }
    // The held keys are shared by the whole process. Releasing them in the destructor works even
    // when a failed assertion leaves the test early, so later tests do not see Shift held.
    ~HeldShift() { platform::desktop::setHeldKeys(false, false); }
};

/// An image of 0.5 mm pixels with position and orientation, shown at zoom 1.
std::unique_ptr<ImageInfo> placedImage() {
    auto image = annottest::imageAt(1.0, 1.001);
    ImageHeader& header = *image->getAttributeHeader();
    // With this spacing 20 pixels measure 10 mm, which the precise circle tests below rely on.
    header.pixelSpacingX = 0.5;
    header.pixelSpacingY = 0.5;
    header.magnification = 1;
    return image;
}

} // namespace ant_circle_test

TEST(AntCircleFamily, CreationSquaresWithShiftAndTheSphereAlways) {
    const auto image = annottest::imageAt(1.0);
    // The drag from (10,10) to (50,30) is 40 wide and 20 high. Squaring takes the longer side, so
    // the bottom moves from 30 to 50.
    const struct {
        bool shift;
        bool sphere;
        gfx::Rect expected;
    } cases[] = {
        {false, false, {10, 10, 50, 30}},
        {true, false, {10, 10, 50, 50}},
        {false, true, {10, 10, 50, 50}},
    };
    for (const auto& c : cases) {
        // Lives for one pass of the loop, so each case starts with its own key state.
        const ant_circle_test::HeldShift keys(c.shift);
        std::unique_ptr<AntCircle> circle =
            c.sphere ? std::make_unique<AntSphericalVOI>() : std::make_unique<AntCircle>(false, false);
        circle->beginCreate(image.get(), {10, 10}, 0, 0);
        EXPECT_EQ(circle->endCreateStep(image.get(), {50, 30}, 0), 2);
        EXPECT_EQ(circle->getStoredRect(), c.expected) << c.shift << c.sphere;
    }
    AntCircle flat(false, false);
    flat.beginCreate(image.get(), {10, 10}, 0, 0);
    // A drag without height leaves a box with no area, and the creation is discarded.
    EXPECT_EQ(flat.endCreateStep(image.get(), {60, 10}, 0), 0);
}

TEST(AntCircleFamily, FilledCirclesAreHitInsideAndOthersOnTheirBand) {
    const auto image = annottest::imageAt(1.0);
    // The box gives the centre (100,50) and radius 40. The centre is a hit only when the circle is
    // filled, while (100,12), 2 pixels inside the top, hits the line without filling. Positions at
    // the box's corners return the corner codes 7 and 10, also when filled and when they lie just
    // outside the box.
    const struct {
        bool filled;
        gfx::Point at;
        int code;
    } cases[] = {
        {true, {100, 50}, 1}, {false, {100, 50}, 0}, {false, {100, 12}, 1},
        {false, {60, 10}, 7}, {true, {141, 91}, 10}, {true, {139, 50}, 1},
    };
    for (const auto& c : cases) {
        AntCircle circle(c.filled, false);
        circle.setRect({60, 10, 140, 90});
        EXPECT_EQ(circle.hitTest(image.get(), c.at, 0, -1), c.code)
            << c.filled << " " << c.at.x << "," << c.at.y;
    }
}

TEST(AntSphericalVOIShape, SizeReplacesTheBoxAndCornerDragsKeepASquareOnItsCentre) {
    installAnnotationSets();
    IniFileManager ini;
    ini.setValue("ANT:1", "TYPE", "voi_sphere");
    ini.setValue("ANT:1", "RECT", "10,10,50,50");
    ini.setValue("ANT:1", "SIZE", "20");
    Annotation set;
    auto* loaded = dynamic_cast<AntSphericalVOI*>(set.loadAntObject(ini, "ANT:1", ""));
    ASSERT_NE(loaded, nullptr);
    // SIZE wins over RECT, and the new box starts at the origin instead of the corner that RECT
    // names.
    EXPECT_EQ(loaded->getStoredRect(), (gfx::Rect{0, 0, 20, 20}));

    const auto image = annottest::imageAt(1.0);
    // Sizes past any image are held, so that the box's sides and widths stay inside int.
    const struct {
        const char* size;
        int side;
    } sizes[] = {
        {"-1e30", -(1 << 24)}, {"1e30", 1 << 24}, {"-2147483648", -(1 << 24)}, {"nan", 0}, {"-7", -7}};
    for (const auto& c : sizes) {
        ini.setValue("ANT:2", "TYPE", "voi_sphere");
        ini.setValue("ANT:2", "SIZE", c.size);
        auto* hostile = dynamic_cast<AntSphericalVOI*>(set.loadAntObject(ini, "ANT:2", ""));
        ASSERT_NE(hostile, nullptr) << c.size;
        EXPECT_EQ(hostile->getStoredRect(), (gfx::Rect{0, 0, c.side, c.side})) << c.size;
        // Measuring these boxes as well makes the code work with their widths, where sides beyond
        // the limit of 1 << 24 could overflow int.
        ASSERT_NE(hostile->getMeasureResult(image.get(), 0), nullptr) << c.size;
    }

    const struct {
        gfx::Point to;
        gfx::Rect expected;
    } drags[] = {{{50, 45}, {-5, -5, 45, 45}}, {{30, 35}, {5, 5, 35, 35}}, {{40, 40}, {0, 0, 40, 40}}};
    // The centre (20,20) stays in place. In these cases the half side follows the pointer's y: 45
    // lies 25 below the centre, so the box runs from -5 to 45, and 35 gives 15, so it runs from 5
    // to 35.
    for (const auto& d : drags) {
        AntSphericalVOI sphere;
        sphere.setRect({0, 0, 40, 40});
        ASSERT_TRUE(sphere.beginDrag(image.get(), {40, 40}, handle::kCornerX2Y2));
        sphere.endDrag(image.get(), d.to);
        EXPECT_EQ(sphere.getStoredRect(), d.expected) << d.to.x << "," << d.to.y;
    }
}

TEST(AntSphericalVOIStore, SavesSixDigitsAndListensWithoutAManager) {
    AntSphericalVOI sphere;
    sphere.setRect({0, 0, 30, 30});
    sphere.setCenter3d({-123.456789, 4, 0.5});
    IniFileManager ini;
    sphere.saveIni(ini, "S");
    // Six significant digits, not six decimals: -123.456789 keeps three places after the point.
    EXPECT_EQ(ini.getValue("S", "POS_X", ""), "-123.457");
    EXPECT_EQ(ini.getValue("S", "SIZE", ""), "30");

    // No VoiManager: the sphere measures nothing valid, draws its circle and no label.
    const auto image = annottest::imageAt(1.0);
    MeasureResult* result = sphere.getMeasureResult(image.get(), 0);
    ASSERT_NE(result, nullptr);
    EXPECT_FALSE(result->isValid());
    kytest::RecordingDc dc;
    sphere.draw(false, &dc, image.get(), nullptr, 0, false, 0, -1);
    EXPECT_TRUE(dc.callsOf("drawTextAt").empty());
    ASSERT_FALSE(dc.callsOf("strokePath").empty());
    EXPECT_EQ(kytest::RecordingDc::boundsOf(dc.callsOf("strokePath").front().path).right, 30);

    // The listener empties the text and leaves the result's state alone.
    sphere.onVOIChanged();
    EXPECT_TRUE(sphere.getResultText().empty());
    EXPECT_EQ(sphere.getVoiResult(), result);

    // A body drag moves it like a circle.
    ASSERT_TRUE(sphere.beginDrag(image.get(), {15, 0}, handle::kBody));
    sphere.endDrag(image.get(), {25, 10});
    EXPECT_EQ(sphere.getStoredRect(), (gfx::Rect{10, 10, 40, 40}));
    // A centre was given by setCenter3d, but after the move the sphere no longer counts its
    // position as known.
    EXPECT_FALSE(sphere.isPositionKnown());
}

TEST(AntPreciseCircle, NominalBoxAreaAndDiameter) {
    const auto image = ant_circle_test::placedImage();
    AntPreciseCircleROI circle;
    // Value type 0 is a diameter in mm: 10 mm at 0.5 mm a pixel are 20 pixels, so the box reaches
    // 10 pixels to each side of (100,100).
    circle.setSize(0, 10);
    EXPECT_EQ(circle.makeRect({100, 100}, image.get()), (gfx::Rect{90, 90, 110, 110}));
    // Value type 1 is an area in square mm. This one is pi times 5 squared, hence the diameter of
    // 10.
    circle.setSize(1, 78.53981633974483);
    EXPECT_NEAR(circle.nominalDiameter(), 10, 1e-12);
    circle.setRect(circle.makeRect({100, 100}, image.get()));
    image->setPixelImage(kytest::makePhantom(200, 100, 1, 12, false, [](int x, int, int) { return x; }));
    auto* result = dynamic_cast<MeasureROI*>(circle.getMeasureResult(image.get(), 0));
    ASSERT_NE(result, nullptr);
    // The area equals the set value exactly, because it comes from the nominal size and not from a
    // count of the pixels inside.
    EXPECT_DOUBLE_EQ(result->getArea(), 78.53981633974483);
    EXPECT_NEAR(result->getLongAxis(), 10, 1e-12);
    EXPECT_NEAR(result->getShortAxis(), 10, 1e-12);
}

TEST(AntPreciseCircle, ClicksCycleThePresetsAndCarryTheProcessIndex) {
    const auto image = ant_circle_test::placedImage();
    AntStyle style;
    style.styleValues = {{0, 5}, {0, 10}, {1, 100}};
    // The index is static and shared by all circles, so a new one starts at the third preset, {1,
    // 100}, which explains the value type 1 below.
    AntPreciseCircleROI::lastPresetIndex = 2;
    AntPreciseCircleROI circle;
    circle.setStyle(style);
    EXPECT_EQ(circle.getPresetIndex(), 2);
    EXPECT_EQ(circle.getValueType(), 1);
    circle.setRect({90, 40, 110, 60});
    // Pressing and releasing at the same point is a click, which moves on to the next preset.
    // After the last index, 2, it wraps to 0 and hands that to the static index too.
    ASSERT_TRUE(circle.beginDrag(image.get(), {100, 50}, handle::kBody));
    circle.endDrag(image.get(), {100, 50});
    EXPECT_EQ(circle.getPresetIndex(), 0);
    EXPECT_EQ(circle.getValue(), 5);
    EXPECT_EQ(AntPreciseCircleROI::lastPresetIndex, 0);
    // Rebuilt at its size: 5 mm across at 0.5 mm a pixel.
    EXPECT_EQ(circle.getStoredRect(), (gfx::Rect{95, 45, 105, 55}));

    // A style with fewer presets than the index resets it.
    AntPreciseCircleROI::lastPresetIndex = 5;
    AntPreciseCircleROI other;
    other.setStyle(style);
    EXPECT_EQ(other.getPresetIndex(), 0);
    // Put back to 0 because the static index would otherwise carry over into later tests.
    AntPreciseCircleROI::lastPresetIndex = 0;
}

TEST(AntPreciseCircle, HostileAndMissingValuesLoadAsAPoint) {
    for (const char* value : {"-1", "nan", "inf", ""}) {
        IniFileManager ini;
        ini.setValue("S", "RECT", "0,0,10,10");
        // The empty string stands for a section without a VALUE key, so nothing is written for it.
        if (*value)
            ini.setValue("S", "VALUE", value);
        AntPreciseCircleROI circle;
        ASSERT_TRUE(circle.loadIni(ini, "S"));
        EXPECT_EQ(circle.getValue(), 0) << value;
        // A size of 0 makes a box without extent at the given point, whatever RECT said, and needs
        // no image for the pixel spacing.
        EXPECT_EQ(circle.makeRect({50, 50}, nullptr), (gfx::Rect{50, 50, 50, 50}));
    }
}
