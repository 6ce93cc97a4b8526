// The cardiothoracic ratio in its four variants and the Evans index: widths across a tilted
// centre line against numpy, the default widths of the one-drag ratio, creation and editing,
// and the label click with its CSV export.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "annot/TestAnt.h"
#include "annotclin/AntCRatio.h"
#include "annotclin/AntEvansIdx.h"
#include "core/settings/IniFileManager.h"
#include "measure/MeasureCRatio.h"
#include "measure/MeasureEvansIdx.h"
#include "records/study/StudyInfo.h"
#include "support/RecordingDc.h"
#include "support/TestSupport.h"

namespace AntCRatioTest {

namespace gfx = platform::gfx;

/// One case a line: centre line, first pair, second pair (x1 y1 x2 y2 each), sx, sy, rate.
/// Prints the two widths across the centre line: the perpendicular between the parallels
/// through each pair's points, measured with the spacings, over the rate.
const char* const kWidths = R"PY(import sys
import numpy as np

def across(c, p, q, sx, sy, rate):
    u = np.array([c[2] - c[0], c[3] - c[1]], dtype=np.float64)
    n = np.array([-u[1], u[0]]) / np.linalg.norm(u)
    gap = ((np.array(q, float) - np.array(p, float)) @ n) * n
    if sx != 0 and sy != 0:
        gap = gap * np.array([sx, sy])
    return np.linalg.norm(gap) / rate

for line in sys.stdin:
    v = [float(t) for t in line.split()]
    c, a, b, (sx, sy, rate) = v[0:4], v[4:8], v[8:12], v[12:15]
    h = across(c, a[0:2], a[2:4], sx, sy, rate)
    w = across(c, b[0:2], b[2:4], sx, sy, rate)
    print(repr(h), repr(w), repr(h * 100 / w))
)PY";

// Feeds the script one case per input line and turns each output line into one row of numbers, so
// row i belongs to case i. The script prints three values a row: both widths and their ratio in
// percent. A failed run is recorded without stopping here, so the caller must check the number of
// rows before it indexes them.
std::vector<std::vector<double>> numpyWidths(const std::string& cases) {
    const kytest::RunResult r = kytest::runPython(kWidths, cases);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::vector<double>> out;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream values(line);
        out.emplace_back();
        // Reading stops at the first token that is not a number, so a damaged line gives a shorter
        // row instead of a wrong value.
        for (double v = 0; values >> v;) {
            out.back().push_back(v);
        }
    }
    return out;
}

std::unique_ptr<ImageInfo> imageOf(int size = 1000, int rotation = 0, bool mirrored = false) {
    return annottest::imageAt(1.0, 1.0, rotation, mirrored, size, size);
}

// Writes the spacings straight into the header after the image exists, which lets a case set one
// of them to zero and leave the other.
std::unique_ptr<ImageInfo> spacedImage(double sx, double sy) {
    auto image = annottest::imageAt(1.0, 1.001, 0, false, 1000, 1000);
    image->getAttributeHeader()->pixelSpacingX = sx;
    image->getAttributeHeader()->pixelSpacingY = sy;
    image->getAttributeHeader()->magnification = 1.0;
    return image;
}

// Runs the same three lines through the ratio and the Evans index and holds both to one numpy
// reference. In the first case the centre line is upright, so just the x distance counts: 700 -
// 300 = 400 and 900 - 100 = 800, a ratio of 50, although the pairs slope by 20 and 40 pixels.
TEST(AntCRatioNumpy, WidthsAcrossATiltedCentreLineInMillimetresAndPixels) {
    const struct {
        LineSegment centre, first, second;
        // The rate divides both widths. The expected widths use the spacings when both are
        // non-zero; the last case has sx 0 and sy 0.3 and so is measured in pixels.
        double sx, sy, rate;
    } cases[] = {
        // Upright, then tilted by about 15 and 40 degrees, with pairs not square to the line.
        {{500, 100, 500, 900}, {300, 450, 700, 470}, {100, 600, 900, 560}, 0, 0, 1},
        {{400, 100, 614, 900}, {250, 430, 700, 520}, {60, 620, 910, 610}, 0.5, 0.5, 1},
        {{300, 200, 800, 800}, {320, 640, 700, 330}, {150, 780, 880, 150}, 0.25, 0.25, 2},
        {{400, 100, 614, 900}, {250, 430, 700, 520}, {60, 620, 910, 610}, 0, 0.3, 1.5},
    };
    std::string input;
    struct Ours {
        double h, b, ratio, inner, outer, index, tolerance;
    };
    std::vector<Ours> ours;
    for (const auto& c : cases) {
        auto image = spacedImage(c.sx, c.sy);
        AntCRatio1 ratio;
        ratio.setGeometry(c.centre, c.first, c.second, c.rate);
        // The result comes back as a base pointer, so the cast also checks that the ratio delivers
        // its own result type.
        auto* r = dynamic_cast<MeasureCRatio*>(ratio.getMeasureResult(image.get(), 0));
        ASSERT_NE(r, nullptr);
        ASSERT_TRUE(r->isValid());
        AntEvansIdx evans;
        evans.setGeometry(c.centre, c.first, c.second, c.rate);
        auto* e = dynamic_cast<MeasureEvansIdx*>(evans.getMeasureResult(image.get(), 0));
        ASSERT_NE(e, nullptr);
        // The connector between the parallels has whole-pixel ends.
        const double unit = (c.sx != 0 && c.sy != 0 ? c.sx : 1.0) * 1.5 / c.rate;
        // The tolerance is 1.5 pixels in the unit of the case: 0.75 for the second (spacing 0.5),
        // 0.1875 for the third (0.25, rate 2) and 1 for the last (pixels, rate 1.5). The ratio is
        // kept in percent, the Evans index as a plain fraction.
        ours.push_back({r->getFirstWidth(), r->getSecondWidth(),
                        r->getFirstWidth() * 100 / r->getSecondWidth(), e->getInnerWidth(),
                        e->getOuterWidth(), e->getInnerWidth() / e->getOuterWidth(), unit});
        std::ostringstream line;
        // The order centre, first, second must match the slices the script takes, four values
        // each, with sx, sy and rate as the last three of fifteen.
        for (const LineSegment& s : {c.centre, c.first, c.second}) {
            line << s.x1 << ' ' << s.y1 << ' ' << s.x2 << ' ' << s.y2 << ' ';
        }
        line << c.sx << ' ' << c.sy << ' ' << c.rate << '\n';
        input += line.str();
    }
    const auto expected = numpyWidths(input);
    // Has to stop the test on a mismatch, because the loop below indexes the numpy rows by the
    // count of our own.
    ASSERT_EQ(expected.size(), ours.size());
    for (std::size_t i = 0; i < ours.size(); ++i) {
        ASSERT_EQ(expected[i].size(), 3u);
        EXPECT_NEAR(ours[i].h, expected[i][0], ours[i].tolerance) << i;
        EXPECT_NEAR(ours[i].b, expected[i][1], ours[i].tolerance) << i;
        // The ratio gets a relative limit of 1 %, since the rounding of both widths enters it and
        // the pixel tolerance has no meaning for a quotient.
        EXPECT_NEAR(ours[i].ratio, expected[i][2], expected[i][2] * 0.01) << i;
        EXPECT_NEAR(ours[i].inner, expected[i][0], ours[i].tolerance) << i;
        EXPECT_NEAR(ours[i].outer, expected[i][1], ours[i].tolerance) << i;
        // The index is a fraction, so it is scaled by 100 to meet the percentage the script
        // prints.
        EXPECT_NEAR(ours[i].index * 100, expected[i][2], expected[i][2] * 0.01) << i;
    }
}

/// The component of b − a along and across the centre line (unit vectors of its direction).
void alongAcross(const LineSegment& centre, gfx::Point a, gfx::Point b, double& along, double& across) {
    const double ux = centre.x2 - centre.x1, uy = centre.y2 - centre.y1;
    // The centre line must have a length, as both components are divided by it.
    const double n = std::hypot(ux, uy);
    const double dx = b.x - a.x, dy = b.y - a.y;
    along = (dx * ux + dy * uy) / n;
    // The sign depends on the line's direction: for a line running down the screen the normal
    // points left, so a move to the right is negative. Callers that want a width take the absolute
    // value.
    across = (dx * -uy + dy * ux) / n;
}

// A single drag yields all three segments: the heart and thorax pairs are derived from the centre
// line and the image width, here 1000, and lie square to the tilted line.
TEST(AntCRatio, OneDragPlacesTheDefaultWidthsAndRunsDownwards) {
    auto image = imageOf(1000);
    AntCRatio0 ratio;
    ratio.beginCreate(image.get(), {560, 800}, 0, 0);
    // Drawn upwards and tilted: stored top to bottom.
    ASSERT_EQ(ratio.endCreateStep(image.get(), {440, 200}, 0), 2);
    const LineSegment centre = ratio.getSegment(0);
    EXPECT_EQ(centre, LineSegment(440, 200, 560, 800));
    const LineSegment heart = ratio.getSegment(1), thorax = ratio.getSegment(2);
    double along = 0, across = 0;
    alongAcross(centre, heart.firstEnd(), heart.secondEnd(), along, across);
    EXPECT_NEAR(std::fabs(across), 400, 2) << "40 % of the width";
    EXPECT_NEAR(along, 0, 2);
    alongAcross(centre, thorax.firstEnd(), thorax.secondEnd(), along, across);
    EXPECT_NEAR(std::fabs(across), 800, 2) << "80 % of the width";
    // The heart's first point on the left, the thorax 0.2 of the line further down.
    EXPECT_LT(heart.x1, heart.x2);
    alongAcross(centre, heart.getCenter(), thorax.getCenter(), along, across);
    // The line is about 612 long (120 across, 600 down), so the thorax pair sits about 122 further
    // along it. The 2 pixels allow for ends rounded to whole pixels.
    EXPECT_NEAR(along, 0.2 * centre.getLength(), 2);
    EXPECT_NEAR(across, 0, 2);
    EXPECT_EQ(ratio.getCenterInt(), centre.getCenter());
}

// The step answers are 0 for discarded, 1 for another step to come and 2 for complete. A length of
// 2 is still discarded and a length of 3 accepted; (1, 1) has length 1.4 and fails too. Variant 0
// completes with its first drag, while variants 1 and 2 go on.
TEST(AntCRatio, CreationStepsDiscardShortSegments) {
    auto image = imageOf(1000);
    const struct {
        int variant;
        gfx::Point press, release;
        int expected;
    } cases[] = {
        {0, {500, 100}, {501, 101}, 0}, {0, {500, 100}, {500, 102}, 0}, {0, {500, 100}, {500, 103}, 2},
        {2, {300, 400}, {302, 400}, 0}, {2, {300, 400}, {303, 400}, 1}, {3, {300, 400}, {301, 401}, 0},
        {1, {500, 100}, {500, 101}, 0}, {1, {500, 100}, {500, 400}, 1},
    };
    for (const auto& c : cases) {
        auto ratio = makeCRatio(c.variant);
        ratio->beginCreate(image.get(), c.press, 0, 0);
        ratio->dragCreate(image.get(), c.release, 0);
        EXPECT_EQ(ratio->endCreateStep(image.get(), c.release, 0), c.expected) << c.variant;
    }
    // The three-drag ratio needs every pair; a short thorax pair discards it at the end.
    AntCRatio1 three;
    // The last argument of both calls is the step: 0 the centre line, 1 the heart pair, 2 the
    // thorax pair. Each step starts with its own press.
    three.beginCreate(image.get(), {500, 100}, 0, 0);
    ASSERT_EQ(three.endCreateStep(image.get(), {500, 900}, 0), 1);
    three.beginCreate(image.get(), {300, 400}, 0, 1);
    ASSERT_EQ(three.endCreateStep(image.get(), {700, 400}, 1), 1);
    three.beginCreate(image.get(), {100, 500}, 0, 2);
    EXPECT_EQ(three.endCreateStep(image.get(), {101, 500}, 2), 0);
    // The press at (100, 500) still holds after the refused release, so a second release 800
    // pixels away completes the ratio without a new beginCreate.
    EXPECT_EQ(three.endCreateStep(image.get(), {900, 500}, 2), 2);
    EXPECT_EQ(three.getCenterInt(), gfx::Point(500, 500));
}

TEST(AntCRatio, HiddenLinesAnswerOnlyTheLabelAndAClickShowsThemAgain) {
    auto image = imageOf(1000);
    AntCRatio0 ratio;
    ratio.setGeometry({500, 100, 500, 900}, {300, 450, 700, 450}, {100, 600, 900, 600}, 1);
    kytest::RecordingDc dc;
    // Drawing fills the label rectangle, so a draw has to come before the hits on the label. The
    // last argument is the creation step, and -1 stands for a finished annotation.
    ratio.draw(false, &dc, image.get(), nullptr, 0, false, 0, -1);
    const gfx::Rect label = ratio.getResultRect();
    ASSERT_FALSE(label.isEmpty());
    const gfx::Point onLabel{(label.left + label.right) / 2, (label.top + label.bottom) / 2};

    EXPECT_EQ(ratio.hitTest(image.get(), {500, 300}, 0, -1), 1) << "the centre line";
    // The marker is hit 250 pixels above the heart's point at (300, 450), as it runs parallel to
    // the centre line through that point. The upper half of the code gives the pair, 1 for the
    // heart and 2 for the thorax, and 4 in the lower half the left marker.
    EXPECT_EQ(ratio.hitTest(image.get(), {300, 200}, 0, -1), 0x10004) << "the heart left marker's body";
    EXPECT_EQ(ratio.hitTest(image.get(), {100, 400}, 0, -1), 0x20004) << "the thorax left marker's body";
    EXPECT_EQ(ratio.hitTest(image.get(), {700, 50}, 0, -1), 4) << "a marker's end is the centre line's";
    // A click on the label flips the shown state and answers true, so the same points that hit a
    // line above must now answer 0.
    ASSERT_TRUE(ratio.hitResultText(image.get(), onLabel));
    EXPECT_FALSE(ratio.isShown());
    EXPECT_EQ(ratio.hitTest(image.get(), {500, 300}, 0, -1), 0);
    EXPECT_EQ(ratio.hitTest(image.get(), {300, 200}, 0, -1), 0);
    // The first draw stroked the lines; without clearing, its calls would be counted against the
    // hidden one.
    dc.calls.clear();
    ratio.draw(false, &dc, image.get(), nullptr, 0, false, 0, -1);
    EXPECT_TRUE(dc.callsOf("strokePath").empty() && dc.callsOf("polyline").empty()) << "only the label";
    EXPECT_EQ(ratio.hitTest(image.get(), onLabel, 0, -1), 14);
    ASSERT_TRUE(ratio.hitResultText(image.get(), onLabel));
    EXPECT_TRUE(ratio.isShown());
    // A click beside the label answers false and leaves the state as it was.
    EXPECT_FALSE(ratio.hitResultText(image.get(), {label.right + 50, label.bottom + 50}));
    EXPECT_TRUE(ratio.isShown());
}

// A file is written when the click hides the lines, the export is on, it is not suppressed and a
// path is set. The first three cases each break one of these conditions.
TEST(AntCRatio, ALabelClickThatHidesTheLinesExportsWhenTheSettingsAskForIt) {
    kytest::TempDir folder;
    auto study = std::make_unique<StudyInfo>(0);
    study->setValue(StudyColumn::PatientId, "P001");
    study->setValue(StudyColumn::Alphabet, "YAMADA");
    study->setValue(StudyColumn::StudyDateReceived, "20240131");
    study->deriveDateTime();
    auto image = imageOf(1000);
    // The patient id in the exported row comes from the image's study, so the image needs its
    // owner. The study is declared first and therefore outlives the image.
    image->setOwner(study.get());
    IniFileManager store;
    store.setString("CRATIO", "FILENAME", "ctr.csv");
    // The listed names fix the columns and their order, which gives the row P001,50.00 at the end.
    store.setString("CRATIO", "CONTENTS", "PATIENTID,CRATIO");
    AntCRatio::Settings& s = AntCRatio::settings();
    // The settings are shared by the ratios, so a copy is kept to put back after the test.
    const AntCRatio::Settings before = s;
    AntCRatio2 ratio;
    ratio.setGeometry({500, 0, 500, 1000}, {300, 450, 700, 450}, {100, 600, 900, 600}, 1);
    kytest::RecordingDc dc;
    ratio.draw(false, &dc, image.get(), nullptr, 0, false, 0, -1);
    const gfx::Rect label = ratio.getResultRect();
    const gfx::Point onLabel{(label.left + label.right) / 2, (label.top + label.bottom) / 2};
    const std::string written = folder.file("ctr.csv");
    const struct {
        bool on, suppress;
        std::string path;
        bool exported;
    } cases[] = {{false, false, folder.path(), false},
                 {true, true, folder.path(), false},
                 {true, false, "", false},
                 {true, false, folder.path(), true}};
    for (const auto& c : cases) {
        s.exportOnClick = c.on;
        s.suppressExport = c.suppress;
        s.exportPath = c.path;
        s.store = &store;
        // Removing a file that does not exist is no error. It makes sure that a file found after
        // the click was written by that click.
        std::filesystem::remove(written);
        // Each pass clicks twice, hiding and then showing the lines, so the next pass starts from
        // shown lines again.
        ASSERT_TRUE(ratio.isShown());
        ASSERT_TRUE(ratio.hitResultText(image.get(), onLabel));
        EXPECT_EQ(std::filesystem::exists(written), c.exported) << c.on << c.suppress << c.path;
        // Showing the lines again never exports.
        std::filesystem::remove(written);
        ASSERT_TRUE(ratio.hitResultText(image.get(), onLabel));
        EXPECT_FALSE(std::filesystem::exists(written));
    }
    s.exportOnClick = true;
    // The last case left the path and the store in place, so this hiding click writes the file
    // that is read next.
    ASSERT_TRUE(ratio.hitResultText(image.get(), onLabel));
    std::ifstream in(written);
    std::string line;
    std::getline(in, line);
    // The row is the first line of the file, without a header. The widths 400 and 800 give 50.00.
    EXPECT_EQ(line, "P001,50.00");
    // Also replaces the store pointer, which would otherwise outlive the local store it points to.
    s = before;
}

TEST(AntCRatio, DragsMoveOnePartLiveAndMirrorKeepsTheNames) {
    auto image = imageOf(1000);
    AntCRatio1 ratio;
    ratio.setGeometry({500, 100, 500, 900}, {300, 450, 700, 450}, {100, 600, 900, 600}, 1);
    const double before =
        dynamic_cast<MeasureCRatio*>(ratio.getMeasureResult(image.get(), 0))->getFirstWidth();
    EXPECT_NEAR(before, 400, 1);
    // (705, 452) is a few pixels off the heart's second point (700, 450) and still hits its right
    // marker: pair 1, handle 5.
    ASSERT_EQ(ratio.hitTest(image.get(), {705, 452}, 0, -1), 0x10005);
    ASSERT_TRUE(ratio.beginDrag(image.get(), {705, 452}, 0x10005));
    ratio.drag(image.get(), {805, 452});
    // The end takes the mouse position itself. A move by the offset of 100 from the press would
    // have given (800, 450).
    EXPECT_EQ(ratio.getSegment(1).secondEnd(), gfx::Point(805, 452)) << "live";
    EXPECT_EQ(ratio.getSegment(2), LineSegment(100, 600, 900, 600)) << "the other parts stay";
    // 805 - 300 = 505: the centre line is upright, so the 2 pixels of height between the ends add
    // nothing.
    EXPECT_NEAR(dynamic_cast<MeasureCRatio*>(ratio.getMeasureResult(image.get(), 0))->getFirstWidth(), 505,
                1);
    ASSERT_TRUE(ratio.endDrag(image.get(), {805, 452}));
    EXPECT_EQ(ratio.getSegment(1), LineSegment(300, 450, 805, 452));

    ratio.mirror(1000);
    // Each x becomes 1000 - x: 300 turns into 700 and 805 into 195. The ends are not swapped, so
    // the first point now has the larger x, while the centre line at 500 maps onto itself.
    EXPECT_EQ(ratio.getSegment(1), LineSegment(700, 450, 195, 452)) << "left stays the first point";
    EXPECT_EQ(ratio.getSegment(0), LineSegment(500, 100, 500, 900));
    EXPECT_FALSE(ratio.getMeasureResult(image.get(), 0) == nullptr);
    // A turn keeps both widths.
    const double h = dynamic_cast<MeasureCRatio*>(ratio.getMeasureResult(image.get(), 0))->getFirstWidth();
    ASSERT_TRUE(ratio.transform(30, 10, 0));
    ratio.clearResultText();
    EXPECT_NEAR(dynamic_cast<MeasureCRatio*>(ratio.getMeasureResult(image.get(), 0))->getFirstWidth(), h, 2);
    // The middle of the centre line was (500, 500) and moves by just the shift of 10 in x, so the
    // turn is about that point.
    EXPECT_NEAR(ratio.getSegment(0).getCenter().x, 510, 1);
    EXPECT_NEAR(ratio.getSegment(0).getCenter().y, 500, 1);
}

// The first drag draws the inner width and the midline, segment 0, is derived from it. Upright is
// meant on the screen, so in a view turned by 90 degrees the midline lies across the stored image.
TEST(AntEvansIdx, TheMidlineStandsUprightOnScreenThroughTheInnerWidth) {
    const struct {
        int rotation;
        bool mirrored;
    } views[] = {{0, false}, {90, false}, {90, true}, {270, false}, {180, true}};
    for (const auto& v : views) {
        auto image = imageOf(1000, v.rotation, v.mirrored);
        AntEvansIdx evans;
        evans.beginCreate(image.get(), {200, 520}, 0, 0);
        evans.dragCreate(image.get(), {400, 540}, 0);
        ASSERT_EQ(evans.endCreateStep(image.get(), {400, 540}, 0), 1);
        const LineSegment midline = evans.getSegment(0);
        int angle = 0;
        gfx::Point centre;
        // The midline is mapped to the view before it is judged, since its stored coordinates say
        // nothing about the screen direction. The angle and the centre are outputs the call needs,
        // unused here.
        const LineSegment onScreen(evans.rectToView(midline.asRect(), image.get(), angle, centre));
        EXPECT_LE(std::abs(onScreen.x1 - onScreen.x2), 1) << v.rotation << v.mirrored;
        EXPECT_GT(std::abs(onScreen.y1 - onScreen.y2), 500) << v.rotation << v.mirrored;
        // Through the middle of the inner width.
        EXPECT_LT(midline.distanceTo({300, 530}), 2) << v.rotation << v.mirrored;
        evans.beginCreate(image.get(), {100, 420}, 0, 1);
        // A second step of length 1.4 is refused, and as in the ratio the press stays valid for
        // the longer release that follows.
        EXPECT_EQ(evans.endCreateStep(image.get(), {101, 421}, 1), 0);
        EXPECT_EQ(evans.endCreateStep(image.get(), {500, 700}, 1), 2);
    }
}

TEST(AntEvansIdx, TheLabelSitsBelowTheLowerWidthOnceTheOuterWidthIsDrawn) {
    auto image = imageOf(1000);
    AntEvansIdx evans;
    evans.setGeometry({500, 0, 500, 1000}, {400, 300, 600, 320}, {200, 360, 800, 340}, 1);
    kytest::RecordingDc dc;
    evans.draw(false, &dc, image.get(), nullptr, 0, false, 0, 0);
    EXPECT_TRUE(evans.getResultRect().isEmpty()) << "no label during the first step";
    evans.draw(false, &dc, image.get(), nullptr, 0, false, 0, -1);
    // 360 is the largest y among the four ends of the two widths, so the label hangs from the
    // lowest end even though the outer width's other end is at 340. Both widths and the midline
    // have their middle at x 500.
    EXPECT_EQ(evans.getResultAnchor(), gfx::Point(500, 360));
    EXPECT_FALSE(evans.getResultRect().isEmpty());
    // A click on the label neither hides nor exports.
    const gfx::Rect label = evans.getResultRect();
    evans.hitResultText(image.get(), {(label.left + label.right) / 2, (label.top + label.bottom) / 2});
    EXPECT_TRUE(evans.isShown());
}

} // namespace AntCRatioTest
