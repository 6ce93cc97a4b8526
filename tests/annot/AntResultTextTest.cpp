// The result texts an annotation shows by its kind code, and the volume label of the
// left-ventricle outlines, on measured phantoms and the recording device context.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

#include "annot/DrawPrimitives.h"
#include "annot/HandleCode.h"
#include "annot/TestAnt.h"
#include "dicom/Uids.h"
#include "image/Phantom.h"
#include "measure/MeasureDensity.h"
#include "measure/MeasureDistance.h"
#include "measure/MeasureROI.h"
#include "measure/TestFormatter.h"
#include "measure/TestImages.h"
#include "records/image/ImageAttribute.h"
#include "support/RecordingDc.h"
#include "support/TestSupport.h"

using annottest::TestAnt;
namespace gfx = platform::gfx;

namespace {

/// An annotation showing a result measured beforehand (none when null).
class HeldResult : public TestAnt {
public:
    // The result is borrowed, not owned. The tests pass the address of a local measurement, which
    // has to outlive this object.
    explicit HeldResult(MeasureResult* result, std::string type = "roi")
        : TestAnt(std::move(type)), m_held(result) {}
    // Image and mode are ignored, so the drawing code receives exactly the prepared result, or
    // null, and nothing is measured again from the geometry.
    MeasureResult* getMeasureResult(ImageInfo*, int) override { return m_held; }

private:
    MeasureResult* m_held;
};

/// A 200 × 100 ultrasound record of ones (0.1 mm pixels) shown at the given zoom.
std::unique_ptr<ImageInfo> echoAt(double zoom) {
    // The zoom is set last, once pixels and stored size are in place. With every pixel equal to 1,
    // the texts depend on the geometry and spacing rather than on image content.
    auto image = measuretest::imageWithSpacing(0.1, 0.1, "US");
    image->setPixelImage(kytest::makePhantom(200, 100, 1, 16, false, [](int, int, int) { return 1; }));
    image->setStoredSize(200, 100);
    image->setZoom(0, zoom, true);
    return image;
}

// At 0.1 mm per pixel each side of 20 pixels is 2 mm. The perimeter is 8 mm, or 0.8 cm, and the
// area 4 mm², or 0.04 cm², which prints as 0.0 with one decimal.
const std::vector<gfx::Point> kSquare = {{10, 10}, {30, 10}, {30, 30}, {10, 30}};

class AntResultText : public ::testing::Test {
protected:
    // Starting and stopping are paired around each test, so no drawing state of this kind carries
    // over. The formatter is rebuilt too, so a test may change it freely.
    void SetUp() override {
        startGdiplus(true);
        formatter = measuretest::makeFormatter();
        formatter.displayMode = 1;
    }
    void TearDown() override { stopGdiplus(); }

    MeasureLabelFormatter formatter;
};

} // namespace

TEST_F(AntResultText, TheKindCodeChoosesTheTextOfTheResultsClass) {
    auto image = echoAt(1.0);
    MeasureROI perimeter;
    // A working copy of the square is handed to each measurement and refilled before the next, so
    // every one starts from the same outline whatever the previous call left in it.
    std::vector<gfx::Point> points = kSquare;
    ASSERT_TRUE(perimeter.measurePerimeter(*image, points, kSquare, 1, false, {}, {}));
    MeasureROI doppler;
    points = kSquare;
    ASSERT_TRUE(doppler.measureDoppler(*image, points, {{10, 30}, {20, 10}, {30, 30}}, 1, true,
                                       LineSegment(10, 0, 10, 20), LineSegment(10, 40, 30, 40)));
    MeasureDensity density;
    ASSERT_TRUE(density.measure(*image, {5, 5}));
    MeasureDistance distance;
    ASSERT_TRUE(distance.measureLine(*image, LineSegment(0, 0, 30, 40), 1, 0));

    const MeasureLabelFormatter* f = &formatter;
    // A kind code yields text only for a result of the matching class: 27 needs a density, 39 to
    // 44 a region's statistics, 'O' a Doppler outline. A mismatch draws nothing, while 45, just
    // past the statistics, falls back to the region's ordinary text.
    const struct {
        const char* name;
        MeasureResult* result;
        int kind;
        std::string text; // empty: nothing is drawn
    } cases[] = {
        {"density", &density, 27, density.getText(f, image.get())},
        {"statistics, first", &perimeter, 39, perimeter.getStatisticsText(f, *image)},
        {"statistics, last", &perimeter, 44, perimeter.getStatisticsText(f, *image)},
        {"doppler", &doppler, 'O', doppler.getDopplerText(f)},
        {"perimeter", &perimeter, 'Q', "PL:0.8 cm PA:0.0 cm2"},
        {"past the statistics", &perimeter, 45, perimeter.getResultText(f)},
        {"density of a region", &perimeter, 27, ""},
        {"statistics of a density", &density, 40, ""},
        {"doppler of a distance", &distance, 'O', ""},
        {"perimeter of a density", &density, 'Q', ""},
        {"echo distance of a region", &perimeter, 'I', ""},
    };
    for (const auto& c : cases) {
        // The text is kept once made, so each case needs a new annotation. Reusing one would show
        // the previous case's text.
        HeldResult ant(c.result);
        kytest::RecordingDc dc;
        ant.drawResultForRect(&dc, image.get(), 0, &formatter, {40, 40, 80, 60}, false, false, c.kind);
        EXPECT_EQ(ant.getResultText(), c.text) << c.name;
        // Text, rectangle and drawing calls must agree: an empty text leaves an empty rectangle
        // and no text drawn, so a mismatched kind leaves no area behind.
        EXPECT_EQ(ant.getResultRect().isEmpty(), c.text.empty()) << c.name;
        EXPECT_EQ(dc.callsOf("drawTextAt").empty(), c.text.empty()) << c.name;

        HeldResult atPoint(c.result);
        atPoint.drawResultForPoint(&dc, image.get(), 0, &formatter, {40, 40}, false, false, c.kind);
        EXPECT_EQ(atPoint.getResultText(), c.text) << c.name << " at a point";
    }
    // The table compares against texts from the same methods, so it would also pass if they were
    // blank. These two checks rule that out for the Doppler and density texts.
    EXPECT_NE(doppler.getDopplerText(f).find("PkV:"), std::string::npos) << "a text of its own";
    EXPECT_NE(density.getText(f, image.get()), "");
}

TEST_F(AntResultText, MeasureTextOnAnEchoImageFollowsTheTypeName) {
    // On an ultrasound image the echo outlines show their own texts; elsewhere the result's text.
    auto echo = echoAt(1.0);
    // The class UID is set in addition to the "US" modality, and the assertion below confirms that
    // the image counts as ultrasound before any text is compared.
    echo->setAttribute(ImageAttribute::SopClassUid, uids::kUltrasoundImageStorage);
    ASSERT_TRUE(echo->isUltrasound());
    MeasureROI perimeter, doppler, volume;
    std::vector<gfx::Point> points = kSquare;
    ASSERT_TRUE(perimeter.measurePerimeter(*echo, points, kSquare, 1, false, {}, {}));
    points = kSquare;
    ASSERT_TRUE(doppler.measureDoppler(*echo, points, {{10, 30}, {20, 10}, {30, 30}}, 1, true,
                                       LineSegment(10, 0, 10, 20), LineSegment(10, 40, 30, 40)));
    points = kSquare;
    ASSERT_TRUE(volume.measureQlv(*echo, points, 1, true, LineSegment(10, 10, 10, 30), {}));
    const MeasureLabelFormatter* f = &formatter;
    const std::string plain = volume.getResultText(f);
    const std::string diastole = volume.getQlvText(f, "qlv_ed", 50);
    const std::string systole = volume.getQlvText(f, "qlv_es", 90000);
    // The expected texts must differ from each other, or the table below could not tell a right
    // choice from a wrong one.
    ASSERT_NE(diastole, plain);
    ASSERT_NE(systole, diastole);
    // The type name picks the text, not the result's class alone: the perimeter result gives its
    // perimeter text under "perimeterMeasure" but the ordinary text under "roi". The extra number
    // matters only to the two volume rows, which pass it to getQlvText.
    const struct {
        const char* type;
        MeasureROI* result;
        double extra;
        std::string echoText;
    } cases[] = {
        {"qlv_ed", &volume, 50, diastole},
        {"qlv_es", &volume, 90000, systole},
        {"doppler", &doppler, 0, doppler.getDopplerText(f)},
        {"perimeterMeasure", &perimeter, 0, perimeter.getPerimeterText(f)},
        {"roi", &perimeter, 0, perimeter.getResultText(f)},
    };
    // On a CT image the type name and the extra number lose their effect, and every row gives the
    // ordinary result text.
    auto other = measuretest::imageWithSpacing(0.1, 0.1, "CT");
    for (const auto& c : cases) {
        HeldResult ant(c.result, c.type);
        EXPECT_EQ(ant.getMeasureText(echo.get(), f, c.extra), c.echoText) << c.type;
        EXPECT_NE(c.echoText, "") << c.type;
        const std::string elsewhere = ant.getMeasureText(other.get(), f, c.extra);
        EXPECT_EQ(elsewhere, c.result->getResultText(f)) << c.type << " off an echo image";
    }
}

TEST_F(AntResultText, LabelsBelowABoxOrPointAtTheRangesEndStayBelowIt) {
    // A region from a file may end at the largest coordinate: the label's place below it is
    // held there, not wrapped round to the top of the range.
    auto image = echoAt(1.0);
    MeasureDensity density;
    ASSERT_TRUE(density.measure(*image, {5, 5}));
    constexpr int kMax = std::numeric_limits<int>::max();
    // Adding any gap below a bottom edge at the largest int would overflow, which is undefined for
    // signed numbers. In the second case even the width and height do not fit an int. The last
    // case has equal left and right, which the loop takes as a point.
    const struct {
        const char* name;
        gfx::Rect box;
    } cases[] = {
        {"box", {0, kMax - 10, 40, kMax}},
        {"whole range", {std::numeric_limits<int>::min(), std::numeric_limits<int>::min(), kMax, kMax}},
        {"point", {40, kMax - 1, 40, kMax - 1}}};
    for (const auto& c : cases) {
        HeldResult ant(&density);
        kytest::RecordingDc dc;
        if (c.box.left == c.box.right)
            ant.drawResultForPoint(&dc, image.get(), 0, &formatter, {c.box.left, c.box.top}, false, false,
                                   27);
        else
            ant.drawResultForRect(&dc, image.get(), 0, &formatter, c.box, false, false, 27);
        ASSERT_FALSE(ant.getResultText().empty()) << c.name;
        // The label may start one pixel above the edge but no higher. A wrapped coordinate would
        // be hugely negative and fail here.
        EXPECT_GE(ant.getResultRect().top, c.box.bottom - 1) << c.name;
        // The label's own height is added as well, so its bottom could wrap even when its top is
        // held. This keeps the rectangle from turning upside down.
        EXPECT_GE(ant.getResultRect().bottom, ant.getResultRect().top) << c.name;
    }
}

TEST_F(AntResultText, VolumeLabelSitsOutsideTheOutlineOnTheSideOfTheImagesMiddle) {
    MeasureROI volume;
    auto measured = echoAt(1.0);
    std::vector<gfx::Point> points = kSquare;
    ASSERT_TRUE(volume.measureQlv(*measured, points, 1, true, LineSegment(10, 10, 10, 30), {}));

    // The image is 200 pixels wide, so at zoom 1 its middle is x = 100, with one box on each side.
    const gfx::Rect left{20, 40, 60, 80}, right{140, 40, 180, 80};
    // The label stands 10 pixels off the corner facing the middle, diastole above and systole
    // below: the left box ending at (60, 80) gives (70, 90) for systole. At zoom 2 the middle
    // moves to 200, so the right box counts as left and gives x = 190. An offset scales by zoom
    // over rate: (10, 5) adds (20, 10) at rate 1 and (40, 20) at rate 0.5.
    const struct {
        const char* name;
        const char* type;
        double zoom;
        gfx::Rect box;
        gfx::Point offset;
        bool leave;
        bool rebuild;
        double rate;
        gfx::Point at;
        int flags;
    } cases[] = {
        {"diastole left of the middle", "qlv_ed", 1, left, {}, false, false, 0, {70, 30}, 8},
        {"systole right of the middle", "qlv_es", 1, right, {}, false, false, 0, {130, 90}, 2},
        {"diastole right of the middle", "qlv_ed", 1, right, {}, false, false, 0, {130, 30}, 10},
        {"an outline across the middle counts as right",
         "qlv_es",
         1,
         {80, 40, 120, 80},
         {},
         false,
         false,
         0,
         {70, 90},
         2},
        {"the display rectangle follows the zoom", "qlv_es", 2, right, {}, false, false, 0, {190, 90}, 0},
        {"an offset scaled from RATE", "qlv_es", 2, left, {10, 5}, false, false, 0, {90, 100}, 0},
        {"a rebuilt copy scales by the given rate",
         "qlv_es",
         2,
         left,
         {10, 5},
         false,
         true,
         0.5,
         {110, 110},
         0},
        {"rate 0 on a rebuild keeps RATE", "qlv_es", 2, left, {10, 5}, false, true, 0, {90, 100}, 0},
        {"an absolute place mapped from RATE", "qlv_ed", 2, left, {50, 60}, true, false, 0, {100, 120}, 8},
    };
    for (const auto& c : cases) {
        auto image = echoAt(c.zoom);
        HeldResult ant(&volume, c.type);
        ant.m_rate = 1.0;
        ant.m_resultOffset = c.offset;
        // With this flag the offset is a place of its own, scaled by zoom over rate and no longer
        // tied to the box: (50, 60) becomes (100, 120).
        ant.m_resultLeave = c.leave;
        kytest::RecordingDc dc;
        ant.drawQlvResult(&dc, image.get(), 0, &formatter, c.box, false, c.type, gfx::makeRgb(255, 0, 0),
                          c.rebuild, c.rate, false, 0);
        ASSERT_FALSE(ant.getResultText().empty()) << c.name;
        // The expected rectangle comes from the same text and device context, so the check covers
        // the anchor point and flags and does not depend on font sizes.
        const gfx::Rect expected = measureText(true, &dc, c.at, nullptr, ant.getResultText(), c.flags, 0, {});
        EXPECT_EQ(ant.getResultRect(), expected) << c.name;
        EXPECT_EQ(ant.getQlvResultRect(), expected) << c.name;
        const auto texts = dc.callsOf("drawTextAt");
        // Only the last text call has its colour checked, so anything drawn before it may use
        // another.
        ASSERT_FALSE(texts.empty()) << c.name;
        EXPECT_EQ(texts.back().color, gfx::makeRgb(255, 0, 0)) << c.name << ": the given colour";
    }
}

TEST_F(AntResultText, VolumeLabelTextLeaderAndDrag) {
    MeasureROI volume;
    auto image = echoAt(1.0);
    std::vector<gfx::Point> points = kSquare;
    ASSERT_TRUE(volume.measureQlv(*image, points, 1, true, LineSegment(10, 10, 10, 30), {}));
    const gfx::Rect box{20, 40, 60, 80};

    // The text is made once and kept, unless a rebuild asks again with the partner's volume.
    HeldResult ant(&volume, "qlv_ed");
    kytest::RecordingDc dc;
    ant.drawQlvResult(&dc, image.get(), 0, &formatter, box, false, "qlv_ed", 0, false, 0, true, 0);
    const std::string alone = ant.getResultText();
    EXPECT_EQ(alone.find("SV:"), std::string::npos) << alone;
    // The partner's volume of 100 is ignored here because the text already exists. A caller with a
    // new volume has to ask for a rebuild, as the next call does.
    ant.drawQlvResult(&dc, image.get(), 0, &formatter, box, false, "qlv_ed", 0, false, 0, true, 100);
    EXPECT_EQ(ant.getResultText(), alone);
    ant.drawQlvResult(&dc, image.get(), 0, &formatter, box, false, "qlv_ed", 0, true, 0, true, 100);
    EXPECT_NE(ant.getResultText().find("SV:"), std::string::npos) << ant.getResultText();

    // The leader runs from the text's edge to the outline's centre, only when asked.
    dc.calls.clear();
    // The recorded calls were cleared first because the earlier draws asked for a leader, and
    // their strokes would still be in the list.
    ant.drawQlvResult(&dc, image.get(), 0, &formatter, box, false, "qlv_ed", 0, false, 0, false, 0);
    EXPECT_TRUE(dc.callsOf("strokePath").empty());
    ant.drawQlvResult(&dc, image.get(), 0, &formatter, box, false, "qlv_ed", 0, false, 0, true, 0);
    const auto leaders = dc.callsOf("strokePath");
    ASSERT_FALSE(leaders.empty());
    const auto ends = kytest::RecordingDc::pointsOf(leaders.front().path);
    ASSERT_GE(ends.size(), 2u);
    // The box from (20, 40) to (60, 80) has its centre at (40, 60), where the leader must end.
    EXPECT_DOUBLE_EQ(ends.back().x, 40);
    EXPECT_DOUBLE_EQ(ends.back().y, 60);
    const gfx::Rect text = ant.getResultRect();
    EXPECT_TRUE(ends.front().x == text.left || ends.front().x == text.right || ends.front().y == text.top ||
                ends.front().y == text.bottom)
        << "starts on the text's edge";

    // An absolute label follows a text drag under way.
    ant.m_resultLeave = true;
    // With zoom and rate both 1 the label's place is (100, 20) unscaled, and the drag by (7, 9)
    // brings it to (107, 29).
    ant.m_resultOffset = {100, 20};
    ant.m_rate = 1.0;
    ASSERT_TRUE(ant.beginDrag(image.get(), {0, 0}, handle::kResultText));
    ant.drag(image.get(), {7, 9});
    // The drag has not been ended, so the drawing itself must add the movement so far.
    ant.drawQlvResult(&dc, image.get(), 0, &formatter, box, false, "qlv_ed", 0, false, 0, false, 0);
    EXPECT_EQ(ant.getResultRect(),
              measureText(true, &dc, {107, 29}, nullptr, ant.getResultText(), kAnchorBottom, 0, {}));

    // Without a region result nothing is drawn and the last box is cleared.
    HeldResult none(nullptr, "qlv_ed");
    dc.calls.clear();
    // A null result must be handled before anything reaches the device context, so even the
    // requested leader is left out.
    none.drawQlvResult(&dc, image.get(), 0, &formatter, box, false, "qlv_ed", 0, false, 0, true, 0);
    EXPECT_TRUE(none.getResultRect().isEmpty());
    EXPECT_TRUE(dc.calls.empty());
}
