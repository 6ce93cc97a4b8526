// Ratios, two angles, vertebral heights, the femorotibial angle and the Evans index.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "TestFormatter.h"
#include "TestImages.h"
#include "core/geometry/LineSegment.h"
#include "measure/Measure2Angles.h"
#include "measure/MeasureEvansIdx.h"
#include "measure/MeasureFTA.h"
#include "measure/MeasureItem.h"
#include "measure/MeasureRatio.h"
#include "measure/MeasureVertebral.h"

using measuretest::entryOf;
using measuretest::imageWithSpacing;
using measuretest::makeFormatter;
using platform::gfx::Point;

namespace measure_orthopaedic_results_test {

// Seeds the text with a sentinel and drops the answer of getValueText, so a kind that writes
// nothing comes back as "untouched". The tests below use that to tell a refused value from an
// empty one.
std::string valueText(const MeasureResult& result, int kind) {
    std::string text = "untouched";
    result.getValueText(text, kind);
    return text;
}

TEST(MeasureRatio, PercentOfTheSecondLineInPixels) {
    MeasureRatio ratio;
    // Lengths 30 and 40 give 30 / 40 = 75 %. The kind Ratio returns the bare number, and the
    // percent sign belongs to the result text only.
    ratio.measure(LineSegment(0, 0, 30, 0), LineSegment(0, 0, 0, 40));
    EXPECT_EQ(ratio.getResultText(nullptr), "75.00 %");
    EXPECT_EQ(valueText(ratio, MeasureItem::Ratio), "75.00");
    EXPECT_EQ(valueText(ratio, MeasureItem::FirstWidth), "untouched");
    // The second line is a single point, so the divisor is 0. The result has to read 0.00 %
    // instead of an infinite number.
    ratio.measure(LineSegment(0, 0, 30, 0), LineSegment(5, 5, 5, 5));
    EXPECT_EQ(ratio.getResultText(nullptr), "0.00 %");
    // The modality is set by hand because measure takes no image here. Display mode 3 then
    // shortens the text to one decimal without the percent sign.
    ratio.setModality("CR");
    MeasureLabelFormatter f = makeFormatter();
    f.displayMode = 3;
    ratio.measure(LineSegment(0, 0, 30, 0), LineSegment(0, 0, 0, 40));
    EXPECT_EQ(ratio.getResultText(&f), "75.0");
}

TEST(MeasureVertebral, GradesTheHeightLosses) {
    // Zero spacing means no calibration, so heights stay in pixels and the long text below ends in
    // px.
    const auto image = imageWithSpacing(0, 0);
    const struct {
        int anterior, central, posterior;
        int grade;
        const char* gradeText;
    } cases[] = {
        {20, 11, 20, 3, "3:Advanced fracture"},
        {20, 15, 20, 2, "2:Moderate fracture"}, // 0.75 counts
        {20, 16, 20, 1, "1:Mild fracture"},
        {15, 19, 20, 1, "1:Mild fracture"}, // through a / p = 0.75
        {20, 19, 20, 0, "0:Normal"},
        {20, 0, 20, -1, "untouched"},
    };
    // Each segment is vertical, so its length equals the height in the row. Central over the outer
    // heights gives 11 / 20 = 0.55 for grade 3, 0.75 for grade 2, 0.8 for grade 1 and 0.95 for
    // grade 0. In the row 15, 19, 20 the central ratios alone would be normal, and only the
    // anterior one raises the grade. A zero height is still measured, but its grade is -1 and no
    // grade text is written.
    for (const auto& c : cases) {
        MeasureVertebral v;
        ASSERT_TRUE(v.measure(*image, LineSegment(0, 0, 0, c.anterior), LineSegment(5, 0, 5, c.central),
                              LineSegment(9, 0, 9, c.posterior), 1));
        EXPECT_EQ(MeasureVertebral::getGrade(v.getAnterior(), v.getCentral(), v.getPosterior()), c.grade);
        EXPECT_EQ(valueText(v, MeasureItem::VertebralGrade), c.gradeText) << c.central;
    }
    MeasureVertebral v;
    v.measure(*image, LineSegment(0, 0, 0, 20), LineSegment(5, 0, 5, 15), LineSegment(9, 0, 9, 20), 1);
    // A loss is one minus the ratio of the two heights: 1 - 15 / 20 = 25 %.
    EXPECT_EQ(valueText(v, MeasureItem::CentralToAnteriorLoss), "25 %");
    EXPECT_EQ(valueText(v, MeasureItem::CentralToPosteriorLoss), "25 %");
    EXPECT_EQ(valueText(v, MeasureItem::AnteriorToPosteriorLoss), "0 %");
    EXPECT_EQ(valueText(v, MeasureItem::CentralHeight), "15.0");
    EXPECT_EQ(v.getResultText(nullptr), "A:20.0 C:15.0 P:20.0");
    MeasureLabelFormatter f = makeFormatter();
    f.displayMode = 1;
    EXPECT_EQ(v.getResultText(&f), "A:20.00 px / C:15.00 px / P:20.00 px / Grade:2");
    EXPECT_EQ(v.getModality(), "") << "the vertebral result keeps no Modality";

    // Heights 20.04, 0 and 19.96 with 0.499 mm across and 0.501 mm down.
    const auto anisotropic = imageWithSpacing(0.499, 0.501);
    // The object is used again, so nothing of the earlier grade 2 may survive. The vertical line
    // gives 40 * 0.501 = 20.04 mm and the horizontal one 40 * 0.499 = 19.96 mm, which shows that
    // each axis uses its own spacing. The central line is a point: the short text prints dashes
    // for it, while the formatted text prints 0.00 and drops the grade.
    v.measure(*anisotropic, LineSegment(0, 0, 0, 40), LineSegment(3, 3, 3, 3), LineSegment(0, 0, 40, 0), 1);
    EXPECT_EQ(v.getResultText(nullptr), "A:20.0 C:-- P:20.0");
    EXPECT_EQ(valueText(v, MeasureItem::AnteriorHeight), "20.0");
    EXPECT_EQ(valueText(v, MeasureItem::CentralHeight), "untouched");
    EXPECT_EQ(valueText(v, MeasureItem::CentralToAnteriorLoss), "100 %");
    EXPECT_EQ(valueText(v, MeasureItem::VertebralGrade), "untouched");
    EXPECT_EQ(v.getResultText(&f), "A:20.04 mm / C:0.00 mm / P:19.96 mm");
}

TEST(MeasureFTA, BringsTheAngleIntoOneTurn) {
    // The stored range is closed at both ends. Positive full turns end at 360 (720 becomes 360),
    // while -360 ends at 0, so 0 and 360 are not merged.
    const struct {
        double given, stored;
    } cases[] = {{-30, 330}, {725, 5}, {360, 360}, {720, 360}, {-360, 0}, {0, 0}, {181.5, 181.5}, {1e300, 0}};
    for (const auto& c : cases) {
        MeasureFTA fta;
        ASSERT_TRUE(fta.setAngle(c.given));
        // At 1e300 subtracting 360 no longer changes a double, so a remainder in degrees means
        // little. Only the range is checked there, and the 0 in its row is never compared.
        if (c.given < 1e100) {
            EXPECT_DOUBLE_EQ(fta.getAngle(), c.stored) << c.given;
        }
        EXPECT_GE(fta.getAngle(), 0);
        EXPECT_LE(fta.getAngle(), 360);
    }
    MeasureFTA fta;
    fta.setAngle(std::numeric_limits<double>::infinity());
    EXPECT_EQ(valueText(fta, MeasureItem::Angle), "untouched") << "no number for an infinite angle";
    // A finite angle after the infinite one has to bring the text back: -30 + 360 = 330.
    fta.setAngle(-30);
    EXPECT_EQ(fta.getResultText(nullptr), "330.00 deg.");
    EXPECT_EQ(valueText(fta, MeasureItem::Angle), "330.00");
    EXPECT_EQ(valueText(fta, MeasureItem::AnglePair), "untouched");
    MeasureLabelFormatter f = makeFormatter();
    f.entries[""] = entryOf(0); // the FTA text asks no entry
    f.displayMode = 2;
    EXPECT_EQ(fta.getResultText(&f), "ANG:330.0 deg");
}

TEST(MeasureEvansIdx, WidthsAcrossTheMidlineAndTheirRatio) {
    const auto image = imageWithSpacing(0, 0, "CT");
    const LineSegment midline(100, 0, 100, 200);
    MeasureEvansIdx evans;
    // Widths count only the part across the midline. The inner line runs from x 82 to 118, giving
    // 36 although it also drops 10 pixels, and the outer one from 40 to 160, giving 120. The index
    // is 36 / 120 = 0.30.
    ASSERT_TRUE(
        evans.measure(*image, midline, LineSegment(82, 50, 118, 60), LineSegment(40, 90, 160, 95), 1));
    EXPECT_DOUBLE_EQ(evans.getInnerWidth(), 36);
    EXPECT_DOUBLE_EQ(evans.getOuterWidth(), 120);
    EXPECT_EQ(valueText(evans, MeasureItem::EvansIndex), "0.30");
    EXPECT_EQ(valueText(evans, MeasureItem::EvansFirstWidth), "36.00");
    EXPECT_EQ(valueText(evans, MeasureItem::EvansSecondWidth), "120.00");
    EXPECT_EQ(evans.getResultText(nullptr), "0.3(INNER:36.00/OUTER:120.00)");
    EXPECT_EQ(evans.getModality(), "CT");
    MeasureLabelFormatter f = makeFormatter();
    f.displayMode = 1;
    EXPECT_EQ(evans.getResultText(&f), "IN:36.0 px/OUT:120.0 px/EI:0.30");

    // With an outer line of no length the measurement still succeeds, but no index can be formed.
    // The texts fall back to the inner width alone.
    ASSERT_TRUE(evans.measure(*image, midline, LineSegment(82, 50, 118, 60), LineSegment(40, 90, 40, 90), 1));
    EXPECT_EQ(evans.getResultText(nullptr), "H:36.00");
    EXPECT_EQ(evans.getResultText(&f), "IN:36.0 px");
    // The loop relies on the Evans kinds being consecutive values. Even the inner width is
    // withheld here, although the result text shows it.
    for (int kind = MeasureItem::EvansIndex; kind <= MeasureItem::EvansSecondWidth; ++kind)
        EXPECT_EQ(valueText(evans, kind), "untouched") << kind;

    // A turned midline: the widths run along its perpendicular, in millimetres.
    const auto calibrated = imageWithSpacing(0.5, 0.5, "CT");
    // The inner line is perpendicular to the 45 degree midline, so its full length of 141.42
    // counts. Times 0.5 mm and divided by the last argument, 2, that is about 35.36 mm.
    ASSERT_TRUE(evans.measure(*calibrated, LineSegment(0, 0, 100, 100), LineSegment(0, 100, 100, 0),
                              LineSegment(0, 0, 50, 50), 2));
    EXPECT_NEAR(evans.getInnerWidth(), std::hypot(100, 100) * 0.5 / 2, 0.5);
    EXPECT_EQ(evans.getOuterWidth(), 0) << "a segment along the midline has no width across it";
}

TEST(Measure2Angles, TwoPositionsMeasuredAndInvalidatedApart) {
    Measure2Angles two;
    EXPECT_FALSE(Measure2Angles::getDefaultObtuse());
    const LineSegment horizontal(0, 100, 400, 100);
    // The vertical line meets the horizontal one at (300, 100) under 90 degrees. One measured
    // position makes the object valid, but the joined text needs both.
    ASSERT_TRUE(two.measureAngle(horizontal, LineSegment(300, 0, 300, 200), false, 0));
    EXPECT_TRUE(two.isValid());
    EXPECT_EQ(two.getResultText(nullptr), "") << "only one position measured";
    EXPECT_EQ(two.getAngleText(nullptr, 0), "90.00 deg.");
    EXPECT_EQ(two.getAngleText(nullptr, 1), "");
    EXPECT_TRUE(two.getIntersection(horizontal, LineSegment(300, 0, 300, 200), {0, 0, 500, 500}, 0));
    // The lines meet at 45 degrees, and the obtuse flag selects the supplement, 135.
    ASSERT_TRUE(two.measureAngle(horizontal, LineSegment(0, 0, 200, 200), true, 1));
    EXPECT_DOUBLE_EQ(two.getAngle(1), 180 - 45);
    EXPECT_FALSE(two.getIntersection(horizontal, LineSegment(0, 0, 200, 200), {0, 0, 50, 50}, 1))
        << "the crossing at (100, 100) lies outside the rectangle";
    EXPECT_EQ(two.getIntersectionPoint(1), (Point{100, 100})) << "but is stored";
    // The pair is ordered by the stored crossings, x 100 before x 300, whereas the result text
    // below keeps the order of the positions. The pair therefore depends on getIntersection having
    // run for both.
    EXPECT_EQ(valueText(two, MeasureItem::AnglePair), "135.00 90.00") << "the crossing further left first";
    EXPECT_EQ(valueText(two, MeasureItem::Angle), "untouched");
    EXPECT_EQ(two.getResultText(nullptr), "90.00 deg 135.00 deg.");

    EXPECT_FALSE(two.getIntersection(horizontal, LineSegment(0, 50, 10, 50), {0, 0, 500, 500}, 1));
    EXPECT_EQ(two.getIntersectionPoint(1), (Point{100, 100})) << "parallel lines keep the old crossing";
    EXPECT_FALSE(two.measureAngle(horizontal, horizontal, false, 2));
    // These lines do cross inside the rectangle, at (100, 100), so only the position 2 can cause
    // the refusal.
    EXPECT_FALSE(two.getIntersection(horizontal, LineSegment(1, 1, 9, 9), {0, 0, 500, 500}, 2));

    // Clearing one position also resets its crossing, while the other position keeps the object
    // valid.
    two.invalidateAt(0);
    EXPECT_TRUE(two.isValid());
    EXPECT_EQ(two.getIntersectionPoint(0), Point{});
    EXPECT_EQ(two.getResultText(nullptr), "");
    EXPECT_EQ(valueText(two, MeasureItem::AnglePair), "untouched");
    // Position 0 is filled again so that invalidate has two measured positions to clear.
    two.measureAngle(horizontal, LineSegment(300, 0, 300, 200), false, 0);
    two.invalidate();
    EXPECT_FALSE(two.isValid());

    // A crossing at (0, 0) answers true and leaves the text as it was.
    Measure2Angles atOrigin;
    // Both angles are measured, but the only crossing asked for is (0, 0), the same value as the
    // cleared Point{} above.
    atOrigin.measureAngle(LineSegment(0, 0, 100, 0), LineSegment(0, 0, 0, 100), false, 0);
    atOrigin.measureAngle(LineSegment(0, 0, 100, 0), LineSegment(0, 0, 100, 100), false, 1);
    atOrigin.getIntersection(LineSegment(0, 0, 100, 0), LineSegment(0, 0, 0, 100), {0, 0, 9, 9}, 0);
    std::string text = "as it was";
    EXPECT_TRUE(atOrigin.getValueText(text, MeasureItem::AnglePair));
    EXPECT_EQ(text, "as it was");

    MeasureLabelFormatter f = makeFormatter();
    f.displayMode = 1;
    atOrigin.setModality("CR");
    EXPECT_EQ(atOrigin.getResultText(&f), "ANG:90.0 deg ANG:45.0 deg");
    EXPECT_EQ(atOrigin.getAngleText(&f, 1), "ANG:45.0 deg");
}

} // namespace measure_orthopaedic_results_test
