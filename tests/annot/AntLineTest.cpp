// The line annotations: creation, SPLIT, lengths, the horizontal angle, hit tests, caption
// placement, the stored and exported forms and hostile sections.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "annot/Annotation.h"
#include "annot/AnnotationSets.h"
#include "annot/AntArrow.h"
#include "annot/AntBalloon.h"
#include "annot/AntDistance.h"
#include "annot/AntFactory.h"
#include "annot/AntLine.h"
#include "annot/DrawPrimitives.h"
#include "annot/TestAnt.h"
#include "core/settings/IniFileManager.h"
#include "core/streams/MemZubStream.h"
#include "dicom/SFDicomFile.h"
#include "dicom/Tags.h"
#include "dicom/Uids.h"
#include "measure/MeasureAngle.h"
#include "measure/MeasureDistance.h"
#include "support/DcmDump.h"
#include "support/DicomFixtures.h"
#include "support/RecordingDc.h"
#include "support/TestSupport.h"

namespace gfx = platform::gfx;

namespace ant_line_test {

/// The protected placement helpers within reach.
class OpenLine : public AntLine {
public:
    using AntLine::captionAnchor;
};

// The text is built from pointer and length, the length being the stream's write position, so the
// bytes need no terminating zero.
std::string xmlOf(const AntObject& ant) {
    MemZubStream stream;
    ant.writeXml(stream);
    return std::string(reinterpret_cast<const char*>(stream.getData()), stream.getWritePosition());
}

/// An image with both pixel spacings, shown at zoom 1.
std::unique_ptr<ImageInfo> calibrated(double sx, double sy) {
    auto image = annottest::imageAt(1.0, 1.001);
    image->getAttributeHeader()->pixelSpacingX = sx;
    image->getAttributeHeader()->pixelSpacingY = sy;
    image->getAttributeHeader()->magnification = 1;
    return image;
}

// The answer of endCreateStep tells a discarded drag (0) from a kept one (2). The limit is
// inclusive: from (10, 10), a release at (10, 11) is exactly one unit away and stays.
TEST(AntLineCreation, ADragUnderOneUnitIsDiscardedAndOneOfExactlyOneKept) {
    const auto image = annottest::imageAt(1.0);
    const struct {
        gfx::Point end;
        int answer;
    } cases[] = {{{10, 10}, 0}, {{10, 11}, 2}, {{11, 10}, 2}, {{40, 50}, 2}};
    for (const auto& c : cases) {
        AntLine line;
        line.beginCreate(image.get(), {10, 10}, 0, 0);
        EXPECT_EQ(line.endCreateStep(image.get(), c.end, 0), c.answer) << c.end.x << "," << c.end.y;
        // The second end follows the release point in the discarded case too. A discard shows in
        // the answer, not in the segment, so a caller has to look at the answer.
        EXPECT_EQ(line.getSegment().secondEnd(), c.end);
    }
}

TEST(AntDistanceSplit, ClicksOnTheLineCycleItAndTheResultShowsOnePart) {
    // The two spacings differ so that swapping them would show: the same line would then measure
    // sqrt(225 + 1600) instead of sqrt(900 + 400).
    const auto image = calibrated(0.5, 0.25);
    AntDistance distance;
    distance.setSegment(image.get(), {10, 20}, {70, 100});
    // sqrt((60 * 0.5)^2 + (80 * 0.25)^2) = sqrt(900 + 400) mm.
    const double whole = std::sqrt(1300.0);
    std::vector<int> seen;
    // The split is recorded before the click of the same round, so seen begins with the initial 0.
    // The sixth click wraps 5 back to 0, which the seventh round records. That round then clicks
    // once more, which is why the split stands at 1 after the loop.
    for (int i = 0; i < 7; ++i) {
        auto* result = dynamic_cast<MeasureDistance*>(distance.getMeasureResult(image.get(), 0));
        ASSERT_NE(result, nullptr);
        // A split of n means n cuts and so n + 1 parts. With split 1 the result is half of about
        // 36.06 mm, 18.03 mm.
        EXPECT_NEAR(result->getValue(), whole / (distance.getSplit() + 1), 1e-9) << distance.getSplit();
        // Unlike the result, measureLength ignores the split and keeps giving the whole line.
        EXPECT_NEAR(distance.measureLength(*image), whole, 1e-9);
        seen.push_back(distance.getSplit());
        // (40, 60) is the midpoint of (10, 20)-(70, 100), so the click lies exactly on the line.
        ASSERT_TRUE(distance.hitResultText(image.get(), {40, 60}));
    }
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3, 4, 5, 0}));
    // Beside the line the click falls to the label test, which finds no label.
    EXPECT_FALSE(distance.hitResultText(image.get(), {200, 20}));
    EXPECT_EQ(distance.getSplit(), 1);
}

TEST(AntDistanceSplit, OnAMirroredImageTheClickIsTestedAgainstTheLineAsShown) {
    // Shown mirrored about the 200-pixel width: (190, 10)-(90, 60). A fifth of the way along
    // it lies (170, 20); the line with its box mirrored instead would pass (170, 50).
    const auto image = annottest::imageAt(1.0, 1.0, 0, true);
    AntDistance distance;
    // The stored ends stay in unmirrored coordinates and the click arrives in shown ones. Compared
    // without mapping, (170, 20) would lie beyond the stored line, whose x ends at 110, and the
    // first click would miss.
    distance.setSegment(image.get(), {10, 10}, {110, 60});
    ASSERT_TRUE(distance.hitResultText(image.get(), {170, 20}));
    EXPECT_EQ(distance.getSplit(), 1);
    EXPECT_FALSE(distance.hitResultText(image.get(), {170, 50}));
    // A refused click must leave the split where the accepted one put it.
    EXPECT_EQ(distance.getSplit(), 1);
}

TEST(AntDistanceSplit, TwoShowsTicksAtTheThirds) {
    AntDistance distance;
    // With no image there is nothing to map through, so the drawn points can be compared with the
    // stored coordinates directly.
    distance.setSegment(nullptr, {0, 0}, {90, 0});
    distance.setSplit(2);
    kytest::RecordingDc dc;
    distance.draw(false, &dc, nullptr, nullptr, 0, false, 0, -1);
    std::vector<gfx::PointF> points;
    // Points are gathered from the paths of all recorded calls, so the test does not depend on
    // which call draws the ticks or in what order.
    for (const auto& call : dc.calls)
        for (const gfx::PointF& p : kytest::RecordingDc::pointsOf(call.path))
            points.push_back(p);
    // The line and two ticks of 10 across it, centred 30 and 60 from the second end.
    const auto has = [&](double x, double y) {
        // The tolerance of 1.01 in x and y lets a point be off by one pixel of rounding. The ticks
        // stand 30 apart, so one cannot pass for the other.
        for (const gfx::PointF& p : points)
            if (std::fabs(p.x - x) < 1.01 && std::fabs(p.y - y) < 1.01)
                return true;
        return false;
    };
    EXPECT_TRUE(has(60, -5) && has(60, 5)) << "tick at a third from the second end";
    EXPECT_TRUE(has(30, -5) && has(30, 5)) << "tick at two thirds";
}

TEST(AntDistanceSplit, HostileValuesFromAFileAreHeldToTheCycle) {
    // Values out of range are clamped, not wrapped: a stored 6 becomes 5, whereas a click past 5
    // goes to 0. The clamp matters because the length is divided by split + 1: -1 would make the
    // divisor zero, and 2147483647 + 1 overflows an int.
    const struct {
        const char* stored;
        int split;
    } cases[] = {{"-1", 0}, {"2147483647", 5}, {"-2147483648", 0}, {"3", 3}, {"6", 5}};
    const auto image = calibrated(1, 1);
    for (const auto& c : cases) {
        IniFileManager ini;
        ini.setString("ANT:1", "START", "0,0");
        // A 3-4-5 triangle: with spacing 1 the line is 50 long, so the value held at 5 must give
        // 50 / 6, about 8.33.
        ini.setString("ANT:1", "END", "30,40");
        ini.setString("ANT:1", "SPLIT", c.stored);
        AntDistance distance;
        ASSERT_TRUE(distance.loadIni(ini, "ANT:1")) << c.stored;
        EXPECT_EQ(distance.getSplit(), c.split) << c.stored;
        auto* result = dynamic_cast<MeasureDistance*>(distance.getMeasureResult(image.get(), 0));
        EXPECT_NEAR(result->getValue(), 50.0 / (c.split + 1), 1e-9) << c.stored;
        kytest::RecordingDc dc;
        // No expectation follows this call. Drawing selected and with an image just has to run to
        // its end with the split that was loaded.
        distance.draw(true, &dc, image.get(), nullptr, 0, true, 0, -1);
    }
}

TEST(AntHorizonAngle, IsTheAngleSeenOnScreen) {
    // The same stored line gives different angles as the image turns: (10, 10)-(10, 60) stands
    // upright at rotation 0 and reads 90, but lies flat at rotation 90 and reads 0. An angle taken
    // from the stored ends alone would fail the rotated rows.
    const struct {
        int rotation;
        gfx::Point second;
        double angle;
    } cases[] = {
        {0, {10, 60}, 90}, {90, {10, 60}, 0}, {0, {60, 10}, 0}, {0, {60, 60}, 45}, {90, {60, 10}, 90}};
    for (const auto& c : cases) {
        const auto image = annottest::imageAt(1.0, 1.0, c.rotation);
        AntHorizonAngle angle;
        angle.setSegment(image.get(), {10, 10}, c.second);
        auto* result = dynamic_cast<MeasureAngle*>(angle.getMeasureResult(image.get(), 0));
        // The cast gives null when the result has another type, so the test has to stop here
        // before reading the angle.
        ASSERT_NE(result, nullptr);
        EXPECT_NEAR(result->getAngle(), c.angle, 1e-9)
            << c.rotation << " " << c.second.x << "," << c.second.y;
    }
}

TEST(AntLineHits, EndsBodyAndTheBalloonsWholeMove) {
    const auto image = annottest::imageAt(1.0);
    AntLine line;
    line.setSegment(image.get(), {20, 20}, {120, 20});
    AntBalloon balloon;
    balloon.setSegment(image.get(), {20, 20}, {120, 20});
    // Code 4 is the first end, 5 the second end, 1 the body and 0 a miss. The rows differ at (119,
    // 18): a line offers its second end there, while a balloon answers 1 and so moves as a whole.
    // A click 4 pixels beside the line still counts as the body, one 40 pixels away does not.
    const struct {
        gfx::Point at;
        int line, balloon;
    } cases[] = {{{21, 22}, 4, 4}, {{119, 18}, 5, 1}, {{70, 24}, 1, 1}, {{70, 60}, 0, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(line.hitTest(image.get(), c.at, 0, -1), c.line) << c.at.x << "," << c.at.y;
        EXPECT_EQ(balloon.hitTest(image.get(), c.at, 0, -1), c.balloon) << c.at.x << "," << c.at.y;
    }
    // The same point gave code 4 with an image, so the 0 comes from the null image and not from
    // the position.
    EXPECT_EQ(line.hitTest(nullptr, {21, 22}, 0, -1), 0) << "no image, no hit";
}

TEST(AntArrowCaption, SitsBeyondTheTailByTheLinesDirection) {
    // The text keeps a distance of line width plus 3 from the second end. For width 2 that is 5,
    // so a line ending at (100, 10) and running right gets its anchor at (105, 10). A line without
    // length has no direction, and its text is centred on the point with no gap.
    const int w = 2, gap = w + 3;
    const struct {
        LineSegment view;
        gfx::Point anchor;
        int flags;
    } cases[] = {
        {{0, 0, 100, 10}, {105 + 0, 10}, kAnchorMiddle},              // rightwards: text to the right
        {{100, 0, 0, 10}, {-gap, 10}, kAnchorMiddle | kAnchorRight},  // leftwards
        {{0, 100, 10, 0}, {10, -gap}, kAnchorCentre | kAnchorBottom}, // upwards: above
        {{0, 0, 10, 100}, {10, 100 + gap}, kAnchorCentre},            // downwards: below
        {{0, 0, 50, 50}, {50, 50 + gap}, kAnchorCentre},              // |dx| = |dy|: vertical rule
        {{7, 7, 7, 7}, {7, 7}, kAnchorCentre | kAnchorMiddle},        // degenerate
    };
    for (const auto& c : cases) {
        // The flags come back through this variable. Clearing it for each case keeps the bits of
        // the case before from hiding a missing one.
        int flags = 0;
        const gfx::Point anchor = OpenLine::captionAnchor(c.view, w, flags);
        EXPECT_EQ(anchor, c.anchor) << c.view.x1 << "," << c.view.y1 << " " << c.view.x2 << "," << c.view.y2;
        EXPECT_EQ(flags, c.flags);
    }
}

TEST(AntArrowNumber, TheDiscShowsAStarOrTheNumber) {
    // Number 0 stands for an arrow that has no number yet as far as drawing goes: the disc then
    // shows a star in place of a digit.
    for (const auto& [number, text] : {std::pair<int, std::string>{0, "*"}, {12, "12"}}) {
        AntArrow arrow(0, true, number);
        arrow.setSegment(nullptr, {10, 10}, {100, 100});
        kytest::RecordingDc dc;
        arrow.draw(false, &dc, nullptr, nullptr, 0, false, 0, -1);
        std::string drawn;
        // The texts of all calls are joined, so a second string drawn anywhere would break the
        // comparison as surely as a wrong one.
        for (const auto& call : dc.calls)
            drawn += call.text;
        EXPECT_EQ(drawn, text);
    }
}

TEST(AntArrowKinds, KindSevenDrawsNoLineButItsCaption) {
    AntArrow arrow(7, false, 0);
    arrow.setSegment(nullptr, {10, 10}, {100, 10});
    arrow.setCaption("tail");
    kytest::RecordingDc dc;
    arrow.draw(false, &dc, nullptr, nullptr, 0, false, 0, -1);
    std::string drawn;
    // Both properties are checked in one pass: no call may stroke a path or draw a polyline, and
    // the joined text must be the caption and nothing else.
    for (const auto& call : dc.calls) {
        drawn += call.text;
        EXPECT_TRUE(call.op != "strokePath" && call.op != "polyline") << "no line: " << call.op;
    }
    EXPECT_EQ(drawn, "tail");
}

TEST(AntLineFiles, EachKindKeepsItsKeys) {
    AntArrow plain(2, false, 0);
    plain.setSegment(nullptr, {1, 2}, {3, 4});
    AntArrow numbered(0, true, 7);
    numbered.setSegment(nullptr, {1, 2}, {3, 4});
    AntBalloon balloon;
    AntDistance distance;
    IniFileManager ini;
    // Each object is saved to its own section of one file, so a key written by one kind cannot be
    // mistaken for another's.
    plain.saveIni(ini, "A");
    numbered.saveIni(ini, "B");
    balloon.saveIni(ini, "C");
    distance.saveIni(ini, "D");
    EXPECT_EQ(ini.getString("A", "START", ""), "1,2");
    EXPECT_EQ(ini.getString("A", "END", ""), "3,4");
    EXPECT_EQ(ini.getString("A", "ARROW", ""), "2");
    // The default "none" tells a missing key from an empty one. An arrow without a number must
    // write neither HASNO nor NO.
    EXPECT_EQ(ini.getString("A", "HASNO", "none"), "none");
    EXPECT_EQ(ini.getString("A", "NO", "none"), "none");
    EXPECT_EQ(ini.getString("B", "HASNO", ""), "true");
    EXPECT_EQ(ini.getString("B", "NO", ""), "7");
    EXPECT_EQ(ini.getString("C", "TRANS", ""), "false");
    EXPECT_EQ(ini.getString("D", "SPLIT", ""), "0");
    // The two stored forms treat zero differently: the ini section holds SPLIT=0, while the XML
    // leaves the element out until the split is at least 1.
    EXPECT_EQ(xmlOf(distance).find("<split>"), std::string::npos);
    distance.setSplit(1);
    EXPECT_NE(xmlOf(distance).find("<split>1</split>"), std::string::npos) << xmlOf(distance);

    // PTPOS is read and copied, never written.
    ini.setString("A", "PTPOS", "1.5,2.5,-3");
    // The arrow starts as kind 0, so the 2 found after loading can have come from nowhere but the
    // section.
    AntArrow loaded(0, false, 0);
    ASSERT_TRUE(loaded.loadIni(ini, "A"));
    EXPECT_EQ(loaded.getArrowKind(), 2);
    const auto copy = loaded.clone();
    const auto* arrow = dynamic_cast<const AntArrow*>(copy.get());
    ASSERT_NE(arrow, nullptr);
    EXPECT_EQ(arrow->getPatientPosition(), dPoint(1.5, 2.5, -3));
    EXPECT_EQ(arrow->getArrowKind(), 2);
    // A fresh file is needed here, because section A of the first one already holds the PTPOS key
    // put in by hand.
    IniFileManager again;
    arrow->saveIni(again, "A");
    EXPECT_EQ(again.getString("A", "PTPOS", "none"), "none");

    // Copies keep SPLIT and TRANS.
    distance.setSplit(3);
    balloon.setTransparent(true);
    // A cast to a reference throws on a wrong type, so no null check is needed. The temporary copy
    // lives until the end of the expression, long enough to read its value.
    EXPECT_EQ(dynamic_cast<const AntDistance&>(*distance.clone()).getSplit(), 3);
    EXPECT_TRUE(dynamic_cast<const AntBalloon&>(*balloon.clone()).isTransparent());
}

TEST(AntLineFiles, NumberedArrowsAreRenumberedWhenASetLoadsThem) {
    // Loading finds its class through the TYPE key, so the creators have to be registered before
    // the first section is read.
    registerLineAnnotations();
    IniFileManager ini;
    Annotation set;
    // The stored numbers 7 and 3 are neither consecutive nor ascending. After loading, the arrows
    // count 1 and 2 by their place in the set, so the stored values do not survive.
    for (const auto& [section, number] : {std::pair<std::string, int>{"ANT:1", 7}, {"ANT:2", 3}}) {
        ini.setString(section, "TYPE", "arrow");
        ini.setString(section, "HASNO", "true");
        ini.setInt(section, "NO", number);
        ASSERT_NE(set.loadAntObject(ini, section, "u"), nullptr);
    }
    ASSERT_EQ(set.getCount(), 2);
    EXPECT_EQ(dynamic_cast<AntArrow*>(set.getAt(0))->getArrowNumber(), 1);
    EXPECT_EQ(dynamic_cast<AntArrow*>(set.getAt(1))->getArrowNumber(), 2);
    // Registrations outlive the test, so they are replaced by empty creators to leave nothing
    // behind for tests that run later in the same process.
    for (const char* type : {"line", "arrow", "balloon", "distance", "angle_horz"})
        AntFactory::registerCreator(type, {});
    AntFactory::registerCenterLine({});
}

TEST(AntArrowGraphic, ShaftHeadAndTextAsDcmdumpReadsThem) {
    // The text grows away from the arrow. With the tail at x = 10, left of the head at 50, the
    // caption must end at the tail and is justified RIGHT; with the tail at 90 it starts there and
    // is LEFT.
    for (const auto& [tail, justified] :
         {std::pair<gfx::Point, std::string>{{10, 60}, "RIGHT"}, {{90, 60}, "LEFT"}}) {
        // Kind 7 draws no line on screen, yet its exported graphic must still contain a shaft and
        // a head.
        AntArrow arrow(7, false, 0);
        arrow.setSegment(nullptr, {50, 60}, tail);
        arrow.setCaption("tail");
        SFDicomFile file(dicomfix::dictionary());
        file.setTransferSyntax(1, 0);
        arrow.writeGraphic(file);
        const kytest::TempDir folder;
        const std::string path = folder.file("ky-annot-arrow.dcm");
        ASSERT_TRUE(file.save(path, false));
        const std::string dump = dcmdump::run(path, {});
        std::size_t items = 0;
        // Counts the Graphic Type elements, one for each graphic object. The search resumes one
        // character past the last match, or it would find the same one for ever.
        for (std::size_t at = dump.find("(0070,0023)"); at != std::string::npos;
             at = dump.find("(0070,0023)", at + 1))
            ++items;
        EXPECT_EQ(items, 2u) << "shaft and head: " << dump;
        EXPECT_NE(dump.find("[tail]"), std::string::npos) << dump;
        // The closing bracket is left out of the pattern because DICOM pads text to an even
        // length: RIGHT has five letters and may be followed by a space.
        EXPECT_NE(dump.find("[" + justified), std::string::npos) << dump;
        EXPECT_NE(dump.find("(0070,0021) US 3"), std::string::npos) << "a three-point head: " << dump;
    }
}

TEST(AntLineCreation, UltrasoundSetsChooseHorizontalOrVerticalLines) {
    installAnnotationSets();
    const struct {
        int kind;
        gfx::Point end;
    } cases[] = {{'J', {50, 10}}, {'K', {10, 40}}, {0, {50, 40}}, {'I', {50, 40}}};
    for (const auto& c : cases) {
        auto image = annottest::imageAt(1.0);
        // The class must be in place before the set is requested, since the set is made to suit
        // the image.
        image->setAttribute(ImageAttribute::SopClassUid, uids::kUltrasoundImageStorage);
        auto* set = dynamic_cast<Annotation*>(image->getAnnotation(true));
        ASSERT_NE(set, nullptr);
        set->setCreationKind(c.kind);
        // The line is never told the kind. It has to find it through the image's annotation set.
        AntLine line;
        line.beginCreate(image.get(), {10, 10}, 0, 0);
        line.dragCreate(image.get(), {50, 40}, 0);
        EXPECT_EQ(line.getSegment().secondEnd(), c.end) << "kind " << c.kind;
    }
    // The installed factory is shared by the whole process, so it is taken out again for the tests
    // that follow.
    AnnotationSetFactory::install(nullptr);
}

} // namespace ant_line_test
