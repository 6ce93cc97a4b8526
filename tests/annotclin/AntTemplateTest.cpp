// The template figure and its annotation: the stored figure, its true-size mapping to the
// view, its turn by file, drag, mirror and image, and its hits.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "annot/DrawPrimitives.h"
#include "annot/HandleCode.h"
#include "annot/TestAnt.h"
#include "annotclin/AntTemplate.h"
#include "annotclin/TemplateItem.h"
#include "core/settings/IniFileManager.h"
#include "core/streams/MemZubStream.h"
#include "platform/desktop/Desktop.h"
#include "support/RecordingDc.h"

namespace gfx = platform::gfx;

namespace AntTemplateTest {

// Puts the pairs into section "T", the one each load in these tests reads. The store is returned
// by pointer and must be held by the caller during the load.
std::unique_ptr<IniFileManager> sectionOf(const std::vector<std::pair<std::string, std::string>>& keys) {
    auto ini = std::make_unique<IniFileManager>();
    for (const auto& [key, value] : keys) {
        ini->setValue("T", key, value);
    }
    return ini;
}

/// An image at zoom 1 whose pixels are spacing mm square.
std::unique_ptr<ImageInfo> imageWithSpacing(double spacing, bool mirrored = false, int rotation = 0) {
    auto image = annottest::imageAt(1.0, 1.001, rotation, mirrored, 400, 400);
    // Both axes get the same spacing after the helper has built the image, so the tests can turn
    // millimetres into pixels with one division.
    image->getAttributeHeader()->pixelSpacingX = spacing;
    image->getAttributeHeader()->pixelSpacingY = spacing;
    image->getAttributeHeader()->magnification = 1;
    return image;
}

/// Every point the outlines were stroked through, in order.
std::vector<gfx::Point> strokedPoints(const kytest::RecordingDc& dc) {
    std::vector<gfx::Point> points;
    for (const auto& call : dc.callsOf("strokePath")) {
        for (const gfx::PointF& p : kytest::RecordingDc::pointsOf(call.path)) {
            // Path points are floating point; they are rounded to the nearest pixel, negative
            // values included, where a plain cast would cut towards zero.
            points.push_back({static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.y))});
        }
    }
    return points;
}

// Allows one pixel of difference on each axis, since the drawn point and the expected one are
// rounded separately.
bool contains(const std::vector<gfx::Point>& points, gfx::Point p) {
    for (const gfx::Point q : points) {
        if (std::abs(q.x - p.x) <= 1 && std::abs(q.y - p.y) <= 1) {
            return true;
        }
    }
    return false;
}

class Figures : public ::testing::Test {
protected:
    void SetUp() override { startGdiplus(true); }
    // The held keys are shared by the whole process. Releasing them here keeps a test that stopped
    // early with Shift down from changing the hits of the next one.
    void TearDown() override {
        stopGdiplus();
        platform::desktop::setHeldKeys(false, false);
    }
};

// Numbers are read in pairs and a lone last one is dropped, so "1,2,3" is the single point 1,2. In
// the fourth case 4x reads as 4 and the missing SHAPE:3 ends the reading before SHAPE:4. In the
// fifth, LINE:2 has five numbers and ends the lines, so LINE:3 does not count. Without OUTER the
// box is computed from the points.
TEST_F(Figures, ShapeAndLineValuesAsTheFigureReadsThem) {
    const struct {
        std::vector<std::pair<std::string, std::string>> keys;
        std::vector<std::vector<gfx::Point>> shapes;
        std::size_t subLines;
        gfx::Rect outer;
    } cases[] = {
        {{{"SHAPE:1", "0,0,10,0,10,10,0,0"}}, {{{0, 0}, {10, 0}, {10, 10}, {0, 0}}}, 0, {0, 0, 10, 10}},
        {{{"SHAPE:1", "0,0,10,0,10,10"}}, {{{0, 0}, {10, 0}, {10, 10}}}, 0, {0, 0, 10, 10}},
        {{{"SHAPE:1", "1,2,3"}}, {{{1, 2}}}, 0, {1, 2, 1, 2}},
        // A value without a whole point is skipped and the next one read.
        {{{"SHAPE:1", "7"}, {"SHAPE:2", "-5,4x,2,-9"}, {"SHAPE:4", "1,1"}},
         {{{-5, 4}, {2, -9}}},
         0,
         {-5, -9, 2, 4}},
        {{{"SHAPE:1", "0,0,4,4"},
          {"LINE:1", "1,2,3,4"},
          {"LINE:2", "1,2,3,4,5"},
          {"LINE:3", "5,6,7,8"},
          {"OUTER", "-20,-30,20,30"}},
         {{{0, 0}, {4, 4}}},
         1,
         {-20, -30, 20, 30}},
    };
    for (const auto& c : cases) {
        const auto iniStore = sectionOf(c.keys);
        TemplateItem item;
        ASSERT_TRUE(item.loadIni(*iniStore, "T")) << c.keys[0].second;
        EXPECT_EQ(item.getShapes(), c.shapes) << c.keys[0].second;
        EXPECT_EQ(item.getSubLines().size(), c.subLines);
        EXPECT_EQ(item.getOuter(), c.outer) << c.keys[0].second;
    }
    // The figure needs at least one usable outline: a description alone, a numbering that starts
    // at 2 or a value with no whole point all fail the load.
    for (const auto& keys : {std::vector<std::pair<std::string, std::string>>{{"DESCRIPTION", "x"}},
                             {{"SHAPE:2", "0,0,1,1"}},
                             {{"SHAPE:1", "9"}}}) {
        const auto iniStore = sectionOf(keys);
        TemplateItem item;
        EXPECT_FALSE(item.loadIni(*iniStore, "T")) << "no shape, no figure";
    }
}

TEST_F(Figures, DescriptionBreaksAndSpacingRoundTrip) {
    const auto iniStore = sectionOf({{"DESCRIPTION", "A<br>B<BR>C"},
                                     {"SPACING", "0.25"},
                                     {"SHAPE:1", "0,0,10,0,10,20,0,0"},
                                     {"LINE:1", "1,2,3,4"}});
    TemplateItem item;
    ASSERT_TRUE(item.loadIni(*iniStore, "T"));
    // Breaks are recognised in either case and become line ends in memory. Saving writes them all
    // in upper case, so the first save may change the text of the file while later ones do not.
    EXPECT_EQ(item.getLabel(), "A\r\nB\r\nC");
    IniFileManager out;
    item.saveIni(out, "T");
    EXPECT_EQ(out.getString("T", "DESCRIPTION", ""), "A<BR>B<BR>C");
    EXPECT_EQ(out.getString("T", "SPACING", ""), "0.25");
    EXPECT_EQ(out.getString("T", "SHAPE:1", ""), "0,0,10,0,10,20,0,0");
    EXPECT_EQ(out.getString("T", "LINE:1", ""), "1,2,3,4");
    // OUTER was not given, so the box worked out from the outline is what gets saved.
    EXPECT_EQ(out.getString("T", "OUTER", ""), "0,0,10,20");

    // 800 KB of breaks read in one pass (in place, every break moved the tail: 1.5 s).
    std::string many, expected;
    for (int i = 0; i < 160000; ++i) {
        many += i % 2 ? "x<BR>" : "y<br>";
        expected += i % 2 ? "x\r\n" : "y\r\n";
    }
    const auto longStore = sectionOf({{"DESCRIPTION", many}, {"SHAPE:1", "0,0,1,1"}});
    TemplateItem described;
    // The clock starts after the text and the store have been built, so only the load is measured.
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(described.loadIni(*longStore, "T"));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(300));
    EXPECT_EQ(described.getLabel(), expected);

    // Spacings that would make the figure infinite read as 1.
    for (const char* spacing : {"0", "-2", "nan", "inf", "1e-400"}) {
        const auto badStore = sectionOf({{"SPACING", spacing}, {"SHAPE:1", "0,0,1,1"}});
        TemplateItem figure;
        ASSERT_TRUE(figure.loadIni(*badStore, "T"));
        EXPECT_EQ(figure.getSpacing(), 1.0) << spacing;
    }
}

// Ten units of 0.5 mm make 5 mm, which at 0.25 mm per pixel is 20 pixels. From the centre at 100
// the line ends at 120, or at 80 on the mirrored image.
TEST_F(Figures, OneFigureUnitCoversSpacingMillimetresMirroredWithTheImage) {
    const auto iniStore = sectionOf({{"SPACING", "0.5"}, {"SHAPE:1", "0,0,10,0"}});
    TemplateItem item;
    ASSERT_TRUE(item.loadIni(*iniStore, "T"));
    for (const bool mirrored : {false, true}) {
        const auto image = imageWithSpacing(0.25, mirrored);
        kytest::RecordingDc dc;
        item.draw(&dc, {100, 100}, image.get(), 0, false, false, 0, 0, 0, 1, 0, {});
        const auto points = strokedPoints(dc);
        EXPECT_TRUE(contains(points, {mirrored ? 80 : 120, 100})) << mirrored;
        // The first point lies 2 pixels off the line and the second 30 pixels off, on either side
        // of the reach of 10.
        EXPECT_TRUE(item.hitShape({mirrored ? 90 : 110, 102}, image.get(), {100, 100}, 0, 10));
        EXPECT_FALSE(item.hitShape({mirrored ? 110 : 90, 130}, image.get(), {100, 100}, 0, 10));
    }
}

// The figure's centre is at 100,100, so 120,120 is the middle of the side from 40,40 back to 0,0.
// That side exists only if the first point is repeated at the end; the two other sides are 20
// pixels away, far beyond the reach of 3. The corner at 140,140 is hit either way.
TEST_F(Figures, ClosedOutlinesAreHitOnTheirClosingSide) {
    const auto image = imageWithSpacing(1.0);
    for (const bool closed : {true, false}) {
        const auto iniStore = sectionOf({{"SHAPE:1", closed ? "0,0,40,0,40,40,0,0" : "0,0,40,0,40,40"}});
        TemplateItem item;
        ASSERT_TRUE(item.loadIni(*iniStore, "T"));
        EXPECT_EQ(item.hitShape({120, 120}, image.get(), {100, 100}, 0, 3), closed);
        EXPECT_TRUE(item.hitCorner({141, 139}, image.get(), {100, 100}, 0, 3));
    }
}

/// A template of a line from its centre to (100, 0), with its outer box (−100,−100,100,100).
std::unique_ptr<AntTemplate> lineTemplate(int deg) {
    // The outer box is far larger than the line, so a hit on one of its corners cannot be mistaken
    // for a hit on the outline. The centre at 200,200 is half of the 400 used as image size and
    // mirror width.
    const auto iniStore = sectionOf({{"SHAPE:1", "0,0,100,0"},
                                     {"OUTER", "-100,-100,100,100"},
                                     {"DEG", std::to_string(deg)},
                                     {"DESCRIPTION", "stem<br>10 mm"},
                                     {"OBJ_CENTER", "200,200"}});
    auto t = std::make_unique<AntTemplate>();
    EXPECT_TRUE(t->loadIni(*iniStore, "T"));
    return t;
}

// Turns are folded into 0 to 359, so -30 becomes 330 and 400 becomes 40. On a mirrored image
// getRotation still answers 30, but the figure is drawn turned by 330, because its x axis already
// runs the other way.
TEST_F(Figures, DrawnTurnByDegFlipAndExtra) {
    const struct {
        int deg;
        bool mirrored;
        int extra;
        int turned;
    } cases[] = {{30, false, 0, 30},
                 {30, true, 0, 330},
                 {-30, false, 0, 330},
                 {0, false, 45, 45},
                 {400, false, 0, 40}};
    for (const auto& c : cases) {
        const auto image = imageWithSpacing(1.0, c.mirrored);
        const auto made = lineTemplate(c.deg);
        AntTemplate& t = *made;
        EXPECT_EQ(t.getRotation(c.extra, image.get()), (c.deg + c.extra + 360) % 360) << c.deg;
        kytest::RecordingDc dc;
        t.draw(true, &dc, image.get(), nullptr, c.extra, false, 0, -1);
        int angle = 0;
        gfx::Point centre;
        // Only the returned view point is used below; the angle and the centre are outputs that
        // the call requires.
        const gfx::Point view = t.pointToView({200, 200}, image.get(), angle, centre);
        // The figure's x axis runs mirrored on a flipped image, then turns by the figure angle.
        const double a = c.turned * 3.141592653589793 / 180;
        // For 30 degrees mirrored, -100 turned by 330 gives about -87, 50, the mirror image of the
        // 87, 50 drawn on the plain image.
        const double u = c.mirrored ? -100 : 100;
        const gfx::Point tip{view.x + static_cast<int>(std::lround(u * std::cos(a))),
                             view.y + static_cast<int>(std::lround(u * std::sin(a)))};
        EXPECT_TRUE(contains(strokedPoints(dc), tip)) << c.deg << " " << c.mirrored << " " << c.extra;
    }
}

TEST_F(Figures, RotationDragMirrorAndTheCentre) {
    const auto image = imageWithSpacing(1.0);
    {
        const auto made = lineTemplate(0);
        AntTemplate& t = *made;
        // With the centre at the origin the outer box has its corners at 100 on each axis, and
        // pointer positions can be read directly as directions from the centre.
        t.setCenter(gfx::Point{0, 0});
        EXPECT_EQ(t.hitTest(image.get(), {100, 100}, 0, -1), AntTemplate::kRotateHandle) << "a corner turns";
        // The drag starts in the direction of 0 degrees and goes to 0,100. As y grows downwards
        // this is a turn by 90. While it runs, the turn shows only when an image is passed;
        // endDrag then adds it to the stored angle.
        ASSERT_TRUE(t.beginDrag(image.get(), {100, 0}, AntTemplate::kRotateHandle));
        t.drag(image.get(), {0, 100});
        EXPECT_EQ(t.getRotation(0, image.get()), 90);
        EXPECT_EQ(t.getRotation(0, nullptr), 0) << "without an image the drag is not counted";
        t.endDrag(image.get(), {0, 100});
        EXPECT_EQ(t.getDeg(), 90);
    }
    {
        // A turn that starts on the centre has no start angle: it turns nothing.
        const auto made = lineTemplate(20);
        AntTemplate& t = *made;
        t.setCenter(gfx::Point{0, 0});
        ASSERT_TRUE(t.beginDrag(image.get(), {0, 0}, AntTemplate::kRotateHandle));
        t.drag(image.get(), {0, 100});
        t.endDrag(image.get(), {0, 100});
        EXPECT_EQ(t.getDeg(), 20);
    }
    // Mirroring takes the angle from 360. An angle of 0 is stored as 360, which getRotation folds
    // back to 0, and -30 counts as 330 and so becomes 30. The centre at 200 lies on the axis of a
    // width of 400 and stays, while the outline itself has its x values negated.
    for (const auto& [deg, mirrored] : {std::pair{0, 360}, std::pair{90, 270}, std::pair{-30, 30}}) {
        const auto made = lineTemplate(deg);
        AntTemplate& t = *made;
        t.mirror(400);
        EXPECT_EQ(t.getDeg(), mirrored);
        EXPECT_EQ(t.getCenterInt(), (gfx::Point{200, 200}));
        EXPECT_EQ(t.getItem()->getShapes()[0][1], (gfx::Point{-100, 0}));
        EXPECT_EQ(t.getRotation(0, nullptr), mirrored % 360);
    }
    // Over the centre: a move, or a turn with Shift.
    const auto made = lineTemplate(0);
    AntTemplate& t = *made;
    // The point is a few pixels from the centre. The same point is tested again with Shift held,
    // so the key alone makes the difference between moving and turning.
    EXPECT_EQ(t.hitTest(image.get(), {203, 198}, 0, -1), handle::kBody);
    platform::desktop::setKeyState(nullptr);
    platform::desktop::setHeldKeys(true, false);
    EXPECT_EQ(t.hitTest(image.get(), {203, 198}, 0, -1), AntTemplate::kRotateHandle);
    platform::desktop::setHeldKeys(false, false);
    // The line runs from 200,200 to 300,200, so this point is 2 pixels off it, while the next one
    // is 50 pixels off and hits nothing.
    EXPECT_EQ(t.hitTest(image.get(), {250, 202}, 0, -1), handle::kBody) << "on the outline";
    EXPECT_EQ(t.hitTest(image.get(), {250, 250}, 0, -1), handle::kNone);
}

TEST_F(Figures, TheLabelIsTheDescriptionAndAFigurelessTemplateDoesNothing) {
    const auto made = lineTemplate(0);
    AntTemplate& t = *made;
    EXPECT_EQ(t.getResultText(), "stem\r\n10 mm");
    // The text comes from the figure's description, so clearing the result has nothing to remove
    // and the label stays.
    t.clearResultText();
    EXPECT_EQ(t.getResultText(), "stem\r\n10 mm");
    auto copy = t.clone();
    EXPECT_EQ(copy->getResultText(), "stem\r\n10 mm");
    EXPECT_TRUE(copy->isTemplate());

    // Without a figure there is nothing to place or store: saving leaves the store empty, writing
    // XML adds no bytes, creation ends with 0 and drawing makes no call, each without an error.
    AntTemplate empty;
    IniFileManager out;
    empty.saveIni(out, "T");
    EXPECT_TRUE(out.toString().empty()) << out.toString();
    MemZubStream stream;
    empty.writeXml(stream);
    EXPECT_EQ(stream.getWritePosition(), 0u);
    const auto image = imageWithSpacing(1.0);
    empty.beginCreate(image.get(), {50, 50}, 0, 0);
    EXPECT_EQ(empty.endCreateStep(image.get(), {50, 50}, 0), 0);
    kytest::RecordingDc dc;
    empty.draw(true, &dc, image.get(), nullptr, 0, true, 0, -1);
    EXPECT_TRUE(dc.calls.empty());

    // A section without a figure fails and keeps the figure held.
    const auto noFigureStore = sectionOf({{"DEG", "5"}});
    // The load fails for want of a shape, and the template must come out of it with the outline it
    // had before, still usable.
    EXPECT_FALSE(t.loadIni(*noFigureStore, "T"));
    ASSERT_NE(t.getItem(), nullptr);
    EXPECT_EQ(t.getItem()->getShapes().size(), 1u);

    AntTemplate placed;
    placed.setItem(t.getItem());
    placed.beginCreate(image.get(), {50, 60}, 0, 0);
    // The centre ends where the pointer is released, not where it was pressed, and the answer 2
    // sets it apart from the 0 of a template without a figure.
    EXPECT_EQ(placed.endCreateStep(image.get(), {70, 80}, 0), 2);
    EXPECT_EQ(placed.getCenterInt(), (gfx::Point{70, 80}));
}

} // namespace AntTemplateTest
