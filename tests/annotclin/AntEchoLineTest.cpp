// The echo line annotations on a real ultrasound record: a file made by xml2dcm with a 2-D
// region in cm, a Doppler region in s and cm/s, an M-mode region and a region without units,
// read through readUltrasoundRegions. Values against Python from each region's physical
// deltas, the drag rules, creation, the stored forms and hostile sections.
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "EchoImages.h"
#include "annot/Annotation.h"
#include "annot/AnnotationSets.h"
#include "annot/HandleCode.h"
#include "annotclin/AntEchoLine.h"
#include "core/settings/IniFileManager.h"
#include "dicom/DicomFileRef.h"
#include "dicom/SFDicomFile.h"
#include "imagerec/ImageDicomConvUtil.h"
#include "imagerec/ImageRecordDicom.h"
#include "imagerec/ImageRecordUltrasound.h"
#include "measure/MeasureDistance.h"
#include "records/study/ImageInfo.h"
#include "support/DcmDump.h"
#include "support/DicomFixtures.h"
#include "support/RecordingDc.h"
#include "support/TestSupport.h"

namespace gfx = platform::gfx;

namespace AntEchoLineTest {

/// An echo record with the echo line kinds registered.
struct EchoRecord : EchoImages::EchoRecord {
    // Runs after the base has built the image. Stored sections name their kinds as text, such as
    // TYPE=time, so the loading tests need the kinds registered first. One test builds two
    // records, so the registration must bear being repeated.
    EchoRecord() { registerEchoLineAnnotations(); }
};

/// A plain (not ultrasound) record of the same size.
std::unique_ptr<ImageInfo> plainImage() {
    // Built as the base ImageInfo, so it carries no ultrasound regions; zoom 1 keeps view and
    // stored coordinates equal, and the drag targets can be written as stored pixels.
    auto image = std::make_unique<ImageInfo>(nullptr, false, 0);
    image->setStoredSize(640, 480);
    image->setZoom(0, 1.0, true);
    return image;
}

// Sets the segment directly instead of going through beginCreate and dragCreate, so a test may
// place a line that the creation rules would have straightened or discarded.
template <typename Kind> std::unique_ptr<Kind> lineOf(gfx::Point a, gfx::Point b) {
    auto line = std::make_unique<Kind>();
    line->setSegment(LineSegment(a, b));
    return line;
}

// Measures the line on the image and reads the number through MeasureDistance. Without such a
// result it gives NaN, which fails any comparison, and valid becomes false. A caller that passes
// no valid pointer gets the held number unchecked.
double valueOf(AntEchoLine& line, ImageInfo& image, bool* valid = nullptr) {
    auto* result = dynamic_cast<MeasureDistance*>(line.getMeasureResult(&image, 0));
    if (valid)
        *valid = result && result->isValid();
    return result ? result->getValue() : std::nan("");
}

TEST(AntEchoLineValues, EachKindMeasuresWithTheDeltasOfTheRegionUnderItsFirstEnd) {
    EchoRecord echo;
    // The values below depend on which region lies under each line, so a wrong count stops the
    // test here instead of showing up as a list of puzzling numbers.
    ASSERT_EQ(echo.image.getUltrasoundRegions().size(), 3u) << "xml2dcm or the region reader failed";
    ASSERT_TRUE(echo.image.isUltrasound());
    struct Case {
        const char* what;
        std::unique_ptr<AntEchoLine> line;
    };
    // The first end picks the region: (50,60) is in the 2-D image, (340,300) in the Doppler strip,
    // (330,100) in the M-mode strip, (305,410) in none. The order must match the Python list
    // below, since the values are compared as one string.
    Case cases[] = {
        {"distance 2-D", lineOf<AntEchoDistance>({50, 60}, {110, 140})},
        {"time Doppler", lineOf<AntTime>({340, 300}, {460, 300})},
        {"speed Doppler", lineOf<AntSpeed>({400, 270}, {400, 330})},
        {"accel Doppler", lineOf<AntAccel>({350, 280}, {430, 340})},
        {"time M-mode", lineOf<AntTime>({330, 100}, {530, 100})},
        {"distance outside", lineOf<AntEchoDistance>({305, 410}, {315, 440})},
        {"speed outside", lineOf<AntSpeed>({305, 405}, {305, 409})},
    };
    std::string values;
    for (Case& c : cases) {
        bool valid = false;
        const double v = valueOf(*c.line, echo.image, &valid);
        EXPECT_TRUE(valid) << c.what;
        // std::to_string writes six decimals, the same as the '%f' in the Python script, and each
        // value is followed by a space on both sides.
        values += std::to_string(v) + " ";
    }
    // Each value from the region's deltas alone: cm per pixel in 2-D (shown in mm), s and
    // cm/s per pixel in the Doppler and M-mode strips, pixels outside every region.
    const auto expected = kytest::runPython(R"(import math
twoD = (0.02, 0.03); doppler = (0.004, 1.5); mmode_s = 0.005
v = [math.hypot(60 * twoD[0], 80 * twoD[1]) * 10,
     120 * doppler[0],
     60 * doppler[1],
     (60 * doppler[1]) / (80 * doppler[0]),
     200 * mmode_s,
     math.hypot(10, 30),
     4]
print(' '.join('%f' % x for x in v) + ' ')
)");
    // Python's print ends with a newline, so one is added here. Worked values: the 2-D distance is
    // hypot(1.2, 2.4) cm = 26.83 mm, the time 0.48 s, the speed 90 cm/s and the acceleration 90 /
    // 0.32 = 281.25.
    EXPECT_EQ(values + "\n", expected.out) << expected.err;
}

TEST(AntEchoLineValues, OutsideEveryRegionTheLabelIsInPixels) {
    EchoRecord echo;
    ASSERT_FALSE(echo.image.getUltrasoundRegions().empty());
    auto line = lineOf<AntEchoDistance>({305, 410}, {315, 440});
    auto* result = dynamic_cast<MeasureDistance*>(line->getMeasureResult(&echo.image, 0));
    ASSERT_NE(result, nullptr);
    EXPECT_FALSE(result->isCalibrated());
    // The search is for part of the label only, so the number in front and a plural ending do not
    // matter.
    EXPECT_NE(result->getEchoDistanceText(nullptr).find(" pixel"), std::string::npos)
        << result->getEchoDistanceText(nullptr);
}

TEST(AntEchoLineValues, AnAccelerationWithoutHorizontalExtentHasNoValueAndDrawsItsLineOnly) {
    EchoRecord echo;
    // Both ends have x 400, so the elapsed time is zero and the speed change of 60 rows has
    // nothing to be divided by.
    auto accel = lineOf<AntAccel>({400, 280}, {400, 340});
    // Starts as true so that the check below passes only if valueOf really wrote false.
    bool valid = true;
    valueOf(*accel, echo.image, &valid);
    EXPECT_FALSE(valid);
    kytest::RecordingDc dc;
    accel->draw(false, &dc, &echo.image, nullptr, 0, false, 0, -1);
    EXPECT_FALSE(dc.callsOf("strokePath").empty());
    // Text may still be drawn, but without a digit in it; drawing no text at all passes too.
    for (const auto& call : dc.callsOf("drawTextAt"))
        EXPECT_EQ(call.text.find_first_of("0123456789"), std::string::npos) << call.text;
}

/// Drags an end of the line from where it is to a point and back the drag's result.
LineSegment dragEnd(AntEchoLine& line, ImageInfo& image, int end, gfx::Point to) {
    const LineSegment s = line.getSegment();
    const gfx::Point from = end == handle::kFirstEnd ? s.firstEnd() : s.secondEnd();
    // EXPECT rather than ASSERT, because a gtest ASSERT cannot be used in a function that returns
    // a value.
    EXPECT_TRUE(line.beginDrag(&image, from, end));
    // The halfway step shows that moves do not add up: the end must land where endDrag puts it,
    // whatever the mouse passed on its way.
    line.drag(&image, {(from.x + to.x) / 2, (from.y + to.y) / 2});
    line.endDrag(&image, to);
    return line.getSegment();
}

TEST(AntEchoLineDrag, OnUltrasoundTimeStaysHorizontalSpeedVerticalAndMModeDistancesVertical) {
    EchoRecord echo;
    auto plain = plainImage();
    struct Case {
        const char* what;
        std::unique_ptr<AntEchoLine> line;
        bool ultrasound;
        LineSegment expected;
    };
    // Only the second end is dragged, so each expected line keeps its first end. The time line
    // dragged to (500,320) takes the x and stays at y 300; on the plain image the same drag takes
    // both coordinates.
    Case cases[] = {
        {"time", lineOf<AntTime>({340, 300}, {460, 300}), true, LineSegment(340, 300, 500, 300)},
        {"speed", lineOf<AntSpeed>({400, 270}, {400, 330}), true, LineSegment(400, 270, 400, 360)},
        {"M-mode distance", lineOf<AntEchoDistance>({400, 50}, {400, 150}), true,
         LineSegment(400, 50, 400, 200)},
        {"2-D distance", lineOf<AntEchoDistance>({50, 60}, {110, 140}), true, LineSegment(50, 60, 140, 200)},
        {"time, plain image", lineOf<AntTime>({340, 300}, {460, 300}), false,
         LineSegment(340, 300, 500, 320)},
        {"speed, plain image", lineOf<AntSpeed>({400, 270}, {400, 330}), false,
         LineSegment(400, 270, 420, 360)},
    };
    // Matched to the cases by index, so a new case needs its target at the same place in this
    // list.
    const gfx::Point targets[] = {{500, 320}, {420, 360}, {450, 200}, {140, 200}, {500, 320}, {420, 360}};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        Case& c = cases[i];
        ImageInfo& image = c.ultrasound ? echo.image : *plain;
        EXPECT_EQ(dragEnd(*c.line, image, handle::kSecondEnd, targets[i]), c.expected) << c.what;
    }
}

TEST(AntEchoLineDrag, ABodyDragKeepsTheResultWithinItsRegionAndDropsItInAnother) {
    EchoRecord echo;
    auto time = lineOf<AntTime>({340, 300}, {460, 300});
    // Measuring first gives the line a result to hold; without it there would be nothing for the
    // drag to keep or drop.
    const double before = valueOf(*time, echo.image);
    // Within the Doppler strip: the same value, kept.
    ASSERT_TRUE(time->beginDrag(&echo.image, {400, 300}, handle::kBody));
    time->endDrag(&echo.image, {410, 310});
    // Asked without an image, the line can only hand back the result it holds, so this tells a
    // kept value from one measured again.
    auto* kept = dynamic_cast<MeasureDistance*>(time->getMeasureResult(nullptr, 0));
    ASSERT_NE(kept, nullptr);
    EXPECT_TRUE(kept->isValid());
    EXPECT_DOUBLE_EQ(kept->getValue(), before);
    // Into the M-mode strip, whose time scale differs: measured again there.
    ASSERT_TRUE(time->beginDrag(&echo.image, {410, 310}, handle::kBody));
    // Moves the line up by 200 to y 110. Its 120 pixels were 0.48 s in the Doppler strip and are
    // 0.6 s here, so a kept result would be wrong.
    time->endDrag(&echo.image, {410, 110});
    EXPECT_FALSE(time->getMeasureResult(nullptr, 0)->isValid());
    EXPECT_NEAR(valueOf(*time, echo.image), 120 * 0.005, 1e-9);
}

TEST(AntEchoLineDrag, ABodyDragCountsItsOffsetOnceWhenItChecksTheRegion) {
    // The Doppler strip runs from y 250 to 479: a line at y 300 moved down 120 stays inside.
    EchoRecord echo;
    // If the offset were counted twice, 89 would check y 478, still inside, and 90 would check y
    // 480, just past the strip's last row. The pair brackets that mistake, while 170 really ends
    // at y 470, inside.
    for (const int dy : {10, 89, 90, 120, 170}) {
        auto time = lineOf<AntTime>({340, 300}, {460, 300});
        valueOf(*time, echo.image);
        ASSERT_TRUE(time->beginDrag(&echo.image, {400, 300}, handle::kBody));
        time->endDrag(&echo.image, {400, 300 + dy});
        EXPECT_EQ(time->getSegment(), LineSegment(340, 300 + dy, 460, 300 + dy)) << dy;
        auto* kept = dynamic_cast<MeasureDistance*>(time->getMeasureResult(nullptr, 0));
        ASSERT_NE(kept, nullptr) << dy;
        EXPECT_TRUE(kept->isValid()) << "moved " << dy << " within the strip";
    }
}

TEST(AntEchoLineEdits, TestsUseTheLineWhereTheViewDrawsIt) {
    // Stored at zoom 1: at zoom 2 the line shows at twice its place, mirrored at 640 - x.
    EchoRecord echo;
    const struct {
        const char* what;
        double zoom;
        bool mirrored;
        LineSegment shown;
    } cases[] = {
        {"zoom 1", 1, false, LineSegment(50, 60, 110, 140)},
        {"zoom 2", 2, false, LineSegment(100, 120, 220, 280)},
        {"mirrored", 1, true, LineSegment(590, 60, 530, 140)},
        {"mirrored at zoom 2", 2, true, LineSegment(1180, 120, 1060, 280)},
    };
    for (const auto& c : cases) {
        // The cases share one image, so both zoom and mirroring are set for every case.
        echo.image.setZoom(0, c.zoom, true);
        echo.image.setRotation(0, c.mirrored);
        auto line = lineOf<AntEchoDistance>({50, 60}, {110, 140});
        const gfx::Point middle{(c.shown.x1 + c.shown.x2) / 2, (c.shown.y1 + c.shown.y2) / 2};
        EXPECT_EQ(line->hitTest(&echo.image, c.shown.firstEnd(), 0, -1), handle::kFirstEnd) << c.what;
        EXPECT_EQ(line->hitTest(&echo.image, c.shown.secondEnd(), 0, -1), handle::kSecondEnd) << c.what;
        EXPECT_EQ(line->hitTest(&echo.image, middle, 0, -1), handle::kBody) << c.what;
        // Unmirrored, the offset (40,-30) is perpendicular to the line's direction (60,80), so the
        // point is 50 pixels away. Mirrored, the line leans the other way and the point is only 14
        // pixels off, which must still miss.
        EXPECT_EQ(line->hitTest(&echo.image, {middle.x + 40, middle.y - 30}, 0, -1), handle::kNone) << c.what;

        gfx::Point snapped{c.shown.x1 + 3, c.shown.y1 - 2};
        EXPECT_TRUE(line->snapPoint(&echo.image, snapped)) << c.what;
        EXPECT_EQ(snapped, c.shown.firstEnd()) << c.what;
        snapped = {middle.x + 40, middle.y - 30};
        EXPECT_FALSE(line->snapPoint(&echo.image, snapped)) << c.what;

        // Mirrored, the first end lies to the right of the second (590 against 530), so the
        // rectangle is normalized before its sides are widened.
        const gfx::Rect box = c.shown.asRect().normalized();
        EXPECT_TRUE(
            line->isInsideRect(&echo.image, {box.left - 1, box.top - 1, box.right + 1, box.bottom + 1}))
            << c.what;
        // Moving the left side in by 2 cuts off one end: the whole line has to be inside, touching
        // the box is not enough.
        EXPECT_FALSE(
            line->isInsideRect(&echo.image, {box.left + 2, box.top - 1, box.right + 1, box.bottom + 1}))
            << c.what;
        // A line recorded at zoom 2 (stored at twice the size) across the middle of this one,
        // which lies at (80, 100) stored.
        auto across = lineOf<AntTime>({100, 200}, {220, 200});
        AntStyle recordedAtTwo;
        // With rate 2 the stored y 200 means y 100 at zoom 1, and x runs from 50 to 110, so the
        // line crosses the other at (80,100). Taken unscaled, y 200 would lie below the other
        // line's end at y 140 and miss it.
        recordedAtTwo.rate = 2;
        across->setStyle(recordedAtTwo);
        EXPECT_TRUE(line->intersects(&echo.image, *across)) << c.what;
    }
    echo.image.setZoom(0, 1.0, true);
    echo.image.setRotation(0, false);
}

TEST(AntEchoLineCreation, ADragUnderThreePixelsIsDiscardedAndSetRulesHoldTheLine) {
    EchoRecord echo;
    // A move of 2 across and 1 down returns 0 and is dropped, while exactly 3 across returns 2 and
    // is kept. The dropped line still holds the points it was given.
    const struct {
        gfx::Point from, to;
        int creationKind;
        int expected;
        LineSegment line;
    } cases[] = {
        {{50, 60}, {52, 61}, 0, 0, LineSegment(50, 60, 52, 61)},
        {{50, 60}, {53, 60}, 0, 2, LineSegment(50, 60, 53, 60)},
        {{340, 300}, {460, 330}, 'J', 2, LineSegment(340, 300, 460, 300)},
        {{400, 270}, {430, 330}, 'K', 2, LineSegment(400, 270, 400, 330)},
        {{400, 50}, {430, 150}, 'I', 2, LineSegment(400, 50, 400, 150)},
        {{50, 60}, {110, 140}, 'I', 2, LineSegment(50, 60, 110, 140)},
    };
    for (const auto& c : cases) {
        auto* set = dynamic_cast<Annotation*>(echo.image.getAnnotation(true));
        ASSERT_NE(set, nullptr);
        // The set outlives each pass, so the kind is set again every time, before beginCreate.
        set->setCreationKind(c.creationKind);
        // The object is an AntEchoDistance in every case, so the straightening for 'J' and 'K'
        // comes from the set's creation kind and not from the line's class. With 'I' the region
        // decides too: vertical in the M-mode strip, free in the 2-D image.
        AntEchoDistance line;
        line.beginCreate(&echo.image, c.from, 0, 0);
        line.dragCreate(&echo.image, c.to, 0);
        EXPECT_EQ(line.endCreateStep(&echo.image, c.to, 0), c.expected) << c.creationKind;
        EXPECT_EQ(line.getSegment(), c.line) << c.creationKind;
    }
}

TEST(AntEchoLineFiles, KindsRoundTripKeepTheirCentreAndTameHostileSplits) {
    EchoRecord echo;
    // The centre 7,9 is far from the line's middle (80,100), so a centre worked out from the ends
    // would be noticed. The splits cover one in range, one absent, and values below and above the
    // range up to the limits of int.
    const std::string text =
        "[ANNOTATION]\nCOUNT=5\n"
        "[ANT:1]\nTYPE=echo_distance\nSTART=50,60\nEND=110,140\nOBJ_CENTER=7,9\nSPLIT=2\n"
        "[ANT:2]\nTYPE=time\nSTART=340,300\nEND=460,300\n"
        "[ANT:3]\nTYPE=speed\nSTART=400,270\nEND=400,330\nSPLIT=-1\n"
        "[ANT:4]\nTYPE=accel\nSTART=350,280\nEND=430,340\nSPLIT=2147483647\n"
        "[ANT:5]\nTYPE=time\nSTART=1,2\nEND=3,4\nSPLIT=-2147483648\n";
    IniFileManager in;
    in.parseText(text.data(), static_cast<int>(text.size()));
    echo.image.loadAnnotations(in);
    auto* set = dynamic_cast<Annotation*>(echo.image.getAnnotation(false));
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->getCount(), 5);
    EXPECT_EQ(set->getAt(0)->getCenterInt(), (gfx::Point{7, 9}));
    kytest::RecordingDc dc;
    for (int i = 0; i < set->getCount(); ++i) {
        // Nothing is checked in this loop; drawing and measuring simply have to get through the
        // hostile splits before the set is saved.
        set->getAt(i)->draw(true, &dc, &echo.image, nullptr, 0, false, 0, -1);
        set->getAt(i)->getMeasureResult(&echo.image, 0);
    }
    IniFileManager out;
    echo.image.saveAnnotations(out, false, 0, "", nullptr);
    const std::string once = out.toString();
    IniFileManager again;
    again.parseText(once.data(), static_cast<int>(once.size()));
    EchoRecord second;
    second.image.loadAnnotations(again);
    IniFileManager out2;
    second.image.saveAnnotations(out2, false, 0, "", nullptr);
    // Compared with the first saved text and not with the input, because loading already changes
    // values: the split 2147483647 is saved as 5. From then on, loading and saving must change
    // nothing.
    EXPECT_EQ(out2.toString(), once);
    // A second, independent parser reads the saved text; strict mode makes a duplicate section or
    // key an error.
    const auto parsed = kytest::runPython(R"(import configparser, sys
p = configparser.ConfigParser(interpolation=None, delimiters=('=',), strict=True)
p.optionxform = str
p.read_string(sys.stdin.read())
print(' '.join(p['ANT:%d' % i]['TYPE'] + ':' + p['ANT:%d' % i]['SPLIT'] for i in range(1, 6)),
      p['ANT:1']['OBJ_CENTER'])
)",
                                          once);
    EXPECT_EQ(parsed.out, "echo_distance:2 time:0 speed:0 accel:5 time:0 7,9\n") << parsed.err;

    SFDicomFile file(dicomfix::dictionary());
    file.setTransferSyntax(1, 0);
    set->getAt(0)->writeGraphic(file);
    const kytest::TempDir dir;
    const std::string path = dir.file("echo-line.dcm");
    ASSERT_TRUE(file.save(path, false));
    // The two tags are Graphic Type and Graphic Data, and +P limits the dump to them. The points
    // come out as x and y in turn, in stored pixels.
    const std::string dump = dcmdump::run(path, {"+P", "0070,0023", "+P", "0070,0022"});
    EXPECT_NE(dump.find("[POLYLINE]"), std::string::npos) << dump;
    EXPECT_NE(dump.find("50\\60\\110\\140"), std::string::npos) << dump;
}

TEST(AntEchoLineEdits, SplitClicksCycleCloneKeepsThemAndMirrorReflectsBothEnds) {
    EchoRecord echo;
    auto line = lineOf<AntEchoDistance>({50, 60}, {110, 140});
    for (int expected : {1, 2, 3, 4, 5, 0}) {
        // One call both tests the point and advances the split, so six calls walk through 1 to 5
        // and back to 0.
        EXPECT_TRUE(line->hitResultText(&echo.image, {80, 100}));
        EXPECT_EQ(line->getSplit(), expected);
    }
    // A seventh click leaves the split at 1, so the clone's value cannot be mistaken for the
    // default of 0.
    EXPECT_TRUE(line->hitResultText(&echo.image, {80, 100}));
    auto copy = line->clone();
    auto* echoCopy = dynamic_cast<AntEchoDistance*>(copy.get());
    ASSERT_NE(echoCopy, nullptr);
    EXPECT_EQ(echoCopy->getSplit(), 1);
    EXPECT_EQ(echoCopy->getSegment(), line->getSegment());
    // Reflects the stored ends themselves, x becoming 640 - x, and each end keeps its role: the
    // first goes from 50 to 590. The view stays unmirrored.
    line->mirror(640);
    EXPECT_EQ(line->getSegment(), LineSegment(590, 60, 530, 140));
    EXPECT_EQ(line->hitTest(&echo.image, {590, 60}, 0, -1), handle::kFirstEnd);
    EXPECT_TRUE(line->isInsideRect(&echo.image, {500, 0, 600, 200}));
    // The second end is now at x 530, left of this box.
    EXPECT_FALSE(line->isInsideRect(&echo.image, {550, 0, 600, 200}));
    // Crosses the mirrored line at (560,100), its middle.
    auto crossing = lineOf<AntTime>({500, 100}, {620, 100});
    EXPECT_TRUE(line->intersects(&echo.image, *crossing));
}

TEST(AntEchoLineFiles, EveryKindHoldsAnyStoredSplitToTheCycleEvenOnLinesShorterThanItsTicks) {
    // What a file may hold; an unreadable value keeps the default of 0. The lines run in the
    // Doppler region, along it, across it, and with fewer pixels than split points.
    const struct {
        // 2147483647 still fits an int and is held to 5, while 99999999999 does not fit and counts
        // as unreadable, giving 0.
        const char* stored;
        int split;
    } splits[] = {{"-1", 0},          {"6", 5},           {"5", 5},   {"2147483647", 5},
                  {"-2147483648", 0}, {"99999999999", 0}, {"abc", 0}, {"", 0}};
    const char* const kinds[] = {"echo_distance", "time", "speed", "accel"};
    const char* const lines[] = {"START=340,300\nEND=460,380\n", "START=400,300\nEND=400,300\n",
                                 "START=400,300\nEND=401,300\n", "START=400,300\nEND=400,302\n"};
    std::vector<std::string> cases;
    // Four kinds, four lines and eight splits give 128 sections. The splits must stay the
    // innermost loop, because the check below finds the expected split as i modulo 8.
    for (const char* kind : kinds)
        for (const char* line : lines)
            for (const auto& s : splits)
                cases.push_back(std::string("TYPE=") + kind + "\n" + line + "SPLIT=" + s.stored + "\n");
    std::string text = "[ANNOTATION]\nCOUNT=" + std::to_string(cases.size()) + "\n";
    for (std::size_t i = 0; i < cases.size(); ++i)
        text += "[ANT:" + std::to_string(i + 1) + "]\n" + cases[i];
    EchoRecord echo;
    IniFileManager in;
    in.parseText(text.data(), static_cast<int>(text.size()));
    echo.image.loadAnnotations(in);
    auto* set = dynamic_cast<Annotation*>(echo.image.getAnnotation(false));
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(set->getCount(), static_cast<int>(cases.size()));
    IniFileManager out;
    for (int i = 0; i < set->getCount(); ++i) {
        const std::string& where = cases[static_cast<std::size_t>(i)];
        const int split = splits[static_cast<std::size_t>(i) % std::size(splits)].split;
        auto* loaded = dynamic_cast<AntEchoLine*>(set->getAt(i));
        ASSERT_NE(loaded, nullptr) << where;
        EXPECT_EQ(loaded->getSplit(), split) << where;
        bool valid = false;
        const double value = valueOf(*loaded, echo.image, &valid);
        // A line of no length or no width may have no valid value, but a value reported as valid
        // must be a finite number.
        EXPECT_TRUE(!valid || std::isfinite(value)) << where;
        kytest::RecordingDc dc;
        loaded->draw(true, &dc, &echo.image, nullptr, 0, true, 0, -1);
        loaded->draw(false, &dc, &echo.image, nullptr, 0, false, 0, -1);
        loaded->hitTest(&echo.image, {400, 300}, 0, -1);
        // Every pass writes to the same section, so the value read next is the one just saved; the
        // empty default makes a missing key fail.
        loaded->saveIni(out, "S");
        EXPECT_EQ(out.getValue("S", "SPLIT", ""), std::to_string(split)) << where;
    }
}

} // namespace AntEchoLineTest
