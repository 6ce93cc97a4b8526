// The results of the line-based annotations: distances, angles and axis products, and what
// every result shares before, while and after it is measured.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "TestFormatter.h"
#include "TestImages.h"
#include "core/geometry/LineSegment.h"
#include "measure/Measure2Angles.h"
#include "measure/MeasureAngle.h"
#include "measure/MeasureDistance.h"
#include "measure/MeasureEvansIdx.h"
#include "measure/MeasureFTA.h"
#include "measure/MeasureItem.h"
#include "measure/MeasureProduct.h"
#include "measure/MeasureRatio.h"
#include "measure/MeasureVertebral.h"

using measuretest::imageWithSpacing;
using platform::gfx::Point;

namespace measure_line_results_test {

// Upper end of the kind sweeps below. The first sweep also tries -1 and one past this value, so a
// kind numbered beyond it goes unchecked for real answers until this constant moves with it.
constexpr int kLastKind = MeasureItem::EvansSecondWidth;

/// A result of each class with the operation that measures it on a calibrated image.
struct Measured {
    const char* name;
    std::function<std::unique_ptr<MeasureResult>()> make;
    // The casts in these functions are unchecked, so a result passed here must come from the make
    // of the same row; a result of another class would be undefined behaviour.
    std::function<void(MeasureResult&, const ImageInfo&)> measure;
    int kind; ///< a kind the class answers once measured
};

// The lambdas copy the segments because they run after this function has returned. a is a 3-4-5
// line of 50 pixels, b lies flat with 40 pixels and c stands upright with 20, so no line is
// degenerate and the results come out nonzero.
std::vector<Measured> everyClass() {
    const LineSegment a(0, 0, 30, 40);
    const LineSegment b(0, 10, 40, 10);
    const LineSegment c(5, 0, 5, 20);
    return {
        {"distance", [] { return std::make_unique<MeasureDistance>(); },
         [=](MeasureResult& r, const ImageInfo& image) {
             static_cast<MeasureDistance&>(r).measureLine(image, a, 1, 0);
         },
         MeasureItem::Length},
        {"angle", [] { return std::make_unique<MeasureAngle>(); },
         [=](MeasureResult& r, const ImageInfo&) { static_cast<MeasureAngle&>(r).measure(a, b, false); },
         MeasureItem::Angle},
        {"product", [] { return std::make_unique<MeasureProduct>(); },
         [=](MeasureResult& r, const ImageInfo& image) {
             static_cast<MeasureProduct&>(r).measure(image, a, b, 1, false);
         },
         MeasureItem::AxisProduct},
        {"ratio", [] { return std::make_unique<MeasureRatio>(); },
         [=](MeasureResult& r, const ImageInfo&) { static_cast<MeasureRatio&>(r).measure(a, b); },
         MeasureItem::Ratio},
        {"two angles", [] { return std::make_unique<Measure2Angles>(); },
         [=](MeasureResult& r, const ImageInfo&) {
             // Both slots are filled, index 0 with the pair a and b, index 1 with b and c. The
             // crossings lie inside the 0 to 100 box: a runs along y = 4x/3 and meets y = 10 at
             // (7.5, 10), while b and c cross at (5, 10).
             auto& two = static_cast<Measure2Angles&>(r);
             two.measureAngle(a, b, false, 0);
             two.measureAngle(b, c, false, 1);
             two.getIntersection(a, b, {0, 0, 100, 100}, 0);
             two.getIntersection(b, c, {0, 0, 100, 100}, 1);
         },
         MeasureItem::AnglePair},
        {"vertebral", [] { return std::make_unique<MeasureVertebral>(); },
         [=](MeasureResult& r, const ImageInfo& image) {
             static_cast<MeasureVertebral&>(r).measure(image, a, c, a, 1);
         },
         MeasureItem::CentralHeight},
        {"FTA", [] { return std::make_unique<MeasureFTA>(); },
         [](MeasureResult& r, const ImageInfo&) { static_cast<MeasureFTA&>(r).setAngle(170); },
         MeasureItem::Angle},
        {"Evans index", [] { return std::make_unique<MeasureEvansIdx>(); },
         [=](MeasureResult& r, const ImageInfo& image) {
             static_cast<MeasureEvansIdx&>(r).measure(image, c, b, LineSegment(-20, 15, 60, 15), 1);
         },
         MeasureItem::EvansIndex},
    };
}

// Drops the bool answer and relies on the preset word instead: if getValueText leaves its output
// alone, the caller gets "untouched" back. This tells a refused kind apart from one that answers
// with an empty text.
std::string valueText(const MeasureResult& result, int kind) {
    std::string text = "untouched";
    result.getValueText(text, kind);
    return text;
}

// Takes a fresh object of each class through three states: new, measured and invalidated. In the
// first and last the value and result texts must be withheld. The checks use the base class
// interface, so a new result class needs just one more row in everyClass.
TEST(MeasureResults, EveryClassIsEmptyUntilMeasuredAndKeepsItsValuesWhenInvalidated) {
    const auto image = imageWithSpacing(0.5, 0.5, "DX");
    for (const Measured& m : everyClass()) {
        auto result = m.make();
        EXPECT_FALSE(result->isValid()) << m.name;
        // The range starts below zero and ends past the last kind, so a class that uses the kind
        // as an index without checking it would show up here.
        for (int kind = -1; kind <= kLastKind + 1; ++kind) {
            std::string out = "untouched";
            EXPECT_FALSE(result->getValueText(out, kind)) << m.name << " kind " << kind;
            EXPECT_EQ(out, "untouched") << m.name << " kind " << kind;
            EXPECT_EQ(result->getItemText(nullptr, kind), "") << m.name << " kind " << kind;
            EXPECT_EQ(result->getItemTextAlt(nullptr, kind), "") << m.name << " kind " << kind;
        }
        EXPECT_EQ(result->getResultText(nullptr), "") << m.name;
        EXPECT_EQ(result->getPixelValues(), nullptr) << m.name;
        EXPECT_EQ(result->getAnchorPoint(), Point{}) << m.name;

        m.measure(*result, *image);
        // A fatal assertion: if one class fails to measure, the test function returns and the rows
        // after it are not run.
        ASSERT_TRUE(result->isValid()) << m.name;
        const std::string measured = valueText(*result, m.kind);
        EXPECT_NE(measured, "untouched") << m.name;
        EXPECT_NE(result->getResultText(nullptr), "") << m.name;
        for (int kind = 0; kind <= kLastKind; ++kind) {
            std::string out;
            const bool answered = result->getValueText(out, kind);
            const std::string item = result->getItemText(nullptr, kind);
            // The item text without a formatter is the value text; classes without item texts
            // answer none.
            EXPECT_TRUE(item.empty() || (answered && item == out)) << m.name << " kind " << kind;
            EXPECT_EQ(result->getItemTextAlt(nullptr, kind), "") << m.name << " kind " << kind;
        }
        EXPECT_EQ(valueText(*result, 99), "untouched") << m.name << " an unknown kind leaves the output";
        // Measuring does not set the anchor; it stays at the default point it had before.
        EXPECT_EQ(result->getAnchorPoint(), Point{}) << m.name;

        result->invalidate();
        EXPECT_FALSE(result->isValid()) << m.name;
        EXPECT_EQ(valueText(*result, m.kind), "untouched") << m.name;
        EXPECT_EQ(result->getResultText(nullptr), "") << m.name;
    }
}

// Covers the three ways to a length. Pixels times spacing give millimetres, the rate divides the
// result, and a split of 1 halves it while 0 leaves it whole. The same object is measured again
// and again, so each call must replace the value and calibration of the one before.
TEST(MeasureDistance, LinesPolylinesAndRunningSums) {
    const auto calibrated = imageWithSpacing(0.5, 0.5, "CR");
    const auto halfCalibrated = imageWithSpacing(0.5, 0, "CR");
    const LineSegment tenPixels(0, 0, 10, 0);

    MeasureDistance line;
    // 10 pixels at 0.5 mm are 5 mm, and the split of 1 halves them to 2.50.
    ASSERT_TRUE(line.measureLine(*calibrated, tenPixels, 1, 1));
    EXPECT_EQ(valueText(line, MeasureItem::Length), "2.50");
    EXPECT_EQ(line.getResultText(nullptr), "2.50 mm");
    EXPECT_EQ(line.getModality(), "CR");
    // One zero spacing is enough to lose the calibration: the same line now reads 10 / 2 = 5.00 in
    // pixels, although its direction has a valid spacing.
    ASSERT_TRUE(line.measureLine(*halfCalibrated, tenPixels, 1, 1));
    EXPECT_EQ(line.getResultText(nullptr), "5.00 pixel");
    EXPECT_FALSE(line.isCalibrated());
    ASSERT_TRUE(line.measureLine(*calibrated, LineSegment(0, 0, 30, 40), 2.5, 0));
    EXPECT_DOUBLE_EQ(line.getValue(), 25 / 2.5);

    MeasureDistance polyline;
    // A single point has no length, so the call is refused.
    EXPECT_FALSE(polyline.measurePolyline(*calibrated, {{3, 4}}, 1, 0));
    EXPECT_FALSE(polyline.isValid());
    ASSERT_TRUE(polyline.measurePolyline(*calibrated, {{0, 0}, {30, 40}}, 2.5, 0));
    EXPECT_DOUBLE_EQ(polyline.getValue(), line.getValue());
    // The two legs are 10 and 20 pixels, so 5 mm and 10 mm, and the sum of 15 is halved to 7.5.
    // The last point is not joined back to the first.
    ASSERT_TRUE(polyline.measurePolyline(*calibrated, {{0, 0}, {10, 0}, {10, 20}}, 1, 1));
    EXPECT_DOUBLE_EQ(polyline.getValue(), (5.0 + 10.0) / 2);
    EXPECT_FALSE(polyline.measurePolyline(*calibrated, {}, 1, 0));
    EXPECT_FALSE(polyline.isValid()) << "a failed polyline leaves the result invalid";
    EXPECT_EQ(polyline.getValue(), 0);

    MeasureDistance sum;
    // beginSegments comes first: it fixes the calibration for the entries that follow and empties
    // the sum. The result stays invalid until an entry is added.
    sum.beginSegments(*calibrated);
    EXPECT_FALSE(sum.isValid());
    ASSERT_TRUE(sum.addSegment(true, tenPixels, 1));
    EXPECT_EQ(sum.getResultText(nullptr), "-5.00 mm") << "a multi-distance of one MINUS entry";
    // The true flag above subtracted 5 mm; this entry adds 30 x 0.5 = 15 mm, so the sum goes from
    // -5 to 10.
    sum.addSegment(false, LineSegment(0, 0, 0, 30), 1);
    EXPECT_EQ(valueText(sum, MeasureItem::Length), "10.00");
    EXPECT_EQ(sum.getSegmentCount(), 2);
    // Starting over drops the earlier 10 mm and both entries, and takes the new image's pixel
    // unit: 10 pixels at rate 2 give 5.
    sum.beginSegments(*halfCalibrated);
    sum.addSegment(false, tenPixels, 2);
    EXPECT_EQ(sum.getResultText(nullptr), "5.00 pixel");
}

TEST(MeasureDistance, ParallelLinesMeasureTheMeanGapBetweenMidpointsAndLines) {
    const auto image = imageWithSpacing(0.5, 0.25);
    MeasureDistance d;
    // The gap runs down the image, so the vertical spacing of 0.25 counts: 40 pixels give 10 mm,
    // not the 20 that the horizontal spacing would give.
    ASSERT_TRUE(d.measureParallel(*image, LineSegment(0, 0, 100, 0), LineSegment(0, 40, 100, 40), 1, 0));
    EXPECT_DOUBLE_EQ(d.getValue(), 40 * 0.25);
    ASSERT_TRUE(d.measureParallel(*image, LineSegment(0, 0, 100, 0), LineSegment(0, 0, 100, 0), 1, 0));
    EXPECT_EQ(d.getValue(), 0) << "the same ends";
    ASSERT_TRUE(d.measureParallel(*imageWithSpacing(0, 0), LineSegment(0, 0, 0, 100),
                                  LineSegment(30, 0, 30, 100), 2, 1));
    EXPECT_DOUBLE_EQ(d.getValue(), 30.0 / 2 / 2);
    EXPECT_FALSE(d.isCalibrated());
    // A second line of zero length has no direction to measure against. The failure clears the 7.5
    // measured just before, so no stale value remains.
    EXPECT_FALSE(d.measureParallel(*image, LineSegment(0, 0, 100, 0), LineSegment(7, 7, 7, 7), 1, 0));
    EXPECT_FALSE(d.isValid());
    EXPECT_EQ(d.getValue(), 0);
}

TEST(MeasureDistance, UltrasoundValuesUseTheRegionCalibration) {
    // The region's deltas: 0.01 cm per pixel across, 2 cm/s per pixel down.
    const auto echo = imageWithSpacing(0.3, 0.3, "US", 0.01, 2);
    const auto plain = imageWithSpacing(0.3, 0.3, "US");
    MeasureDistance d;
    // The last argument picks the quantity. The region's delta is used rather than the ordinary
    // spacing: 100 x 0.01 cm = 1 cm = 10 mm, where 0.3 mm per pixel would have given 30.
    ASSERT_TRUE(d.measureEcho(*echo, LineSegment(0, 0, 100, 0), 1, 0, 'I'));
    EXPECT_EQ(d.getEchoDistanceText(nullptr), "10.00 mm") << "100 pixels of 0.01 cm";
    ASSERT_TRUE(d.measureEcho(*echo, LineSegment(0, 0, 100, 0), 1, 0, 'J'));
    EXPECT_EQ(d.getTimeText(nullptr), "1.00 s");
    // Without a region calibration the answer is in pixels, even though the image has a spacing of
    // 0.3. Rate 2 and split 1 both divide: 40 / 2 / 2 = 10.
    ASSERT_TRUE(d.measureEcho(*plain, LineSegment(0, 0, 0, 40), 2, 1, 'K'));
    EXPECT_EQ(d.getSpeedText(nullptr), "10.00 pixel");
    ASSERT_TRUE(d.measureEcho(*plain, LineSegment(10, 10, 30, 50), 1, 0, 'L'));
    EXPECT_EQ(d.getAccelText(nullptr), "2.00 pixel");
    ASSERT_TRUE(d.measureEcho(*echo, LineSegment(10, 10, 30, 50), 7, 3, 'L'));
    EXPECT_DOUBLE_EQ(d.getValue(), 40 * 2 / (20 * 0.01)) << "the rate and split count cancel out";
    // Acceleration divides the height by the width, and this line has width 0. Unlike a failed
    // polyline or parallel measurement, the refusal keeps the previous value, validity and
    // calibration, although an uncalibrated image was passed.
    EXPECT_FALSE(d.measureEcho(*plain, LineSegment(10, 10, 10, 50), 1, 0, 'L'));
    EXPECT_DOUBLE_EQ(d.getValue(), 400) << "an upright acceleration line changes nothing";
    EXPECT_TRUE(d.isCalibrated());
    EXPECT_TRUE(d.isValid());
}

TEST(MeasureDistance, EAValuesFromTheTracePoints) {
    const auto plain = imageWithSpacing(0, 0, "US");
    // Baseline 200; E peak 100 above at x 10, the deceleration ends at x 110 with the trace 50
    // above, the A peak 80 above.
    const std::vector<Point> trace = {{0, 200}, {10, 100}, {110, 150}, {200, 120}, {250, 200}};
    MeasureDistance d;
    // Four points are one too few: the fifth closes the trace, and all the E/A kinds stay
    // unanswered without it.
    EXPECT_FALSE(d.measureEA(*plain, {trace.begin(), trace.begin() + 4}, 1, 0));
    for (int kind = MeasureItem::EVelocity; kind <= MeasureItem::PressureHalfTime; ++kind)
        EXPECT_EQ(valueText(d, kind), "untouched") << kind;
    ASSERT_TRUE(d.measureEA(*plain, trace, 1, 0));
    EXPECT_DOUBLE_EQ(d.getEVelocity(), 100);
    EXPECT_DOUBLE_EQ(d.getAVelocity(), 80);
    EXPECT_DOUBLE_EQ(d.getDecelerationTime(), 100);
    // The half-time is where the falling line reaches E / sqrt(2), about 70.71. The velocity drops
    // from 100 to 50 over 100 pixels, so the drop of 29.29 takes 29.29 x 2 = 58.579 pixels.
    EXPECT_NEAR(d.getPressureHalfTime(), (100 - 100 / std::sqrt(2.0)) * 2, 1e-12);
    EXPECT_EQ(valueText(d, MeasureItem::PressureHalfTime), "58.579");
    EXPECT_EQ(valueText(d, MeasureItem::DecelerationTime), "100.000");
    EXPECT_EQ(valueText(d, MeasureItem::EOverA), "1.25");
    EXPECT_EQ(valueText(d, MeasureItem::Length), "0.00") << "the E/A measurement leaves the value alone";
    EXPECT_EQ(d.getEAText(nullptr),
              "E:100.00 pixel\nA:80.00 pixel\nE/A:1.25\nDT:100.000 pixel\nPHT:58.579 pixel");

    // E equal to V: no half-time; A equal to 0: no E/A number.
    const std::vector<Point> flat = {{0, 200}, {10, 100}, {110, 100}, {200, 200}, {250, 200}};
    // With the region's deltas E is 100 x 2 = 200 cm/s and the deceleration time is 100 x 0.01 = 1
    // s. The flat line never falls to the half-time level, and the two divisions by zero are
    // answered with 0 and with no text.
    ASSERT_TRUE(d.measureEA(*imageWithSpacing(0, 0, "US", 0.01, 2), flat, 1, 0));
    EXPECT_EQ(d.getPressureHalfTime(), 0);
    EXPECT_EQ(valueText(d, MeasureItem::EOverA), "untouched");
    EXPECT_EQ(d.getEAText(nullptr), "E:200.00 cm/s\nA:0.00 cm/s\nE/A:--\nDT:1.000 s\nPHT:0.000 s");
    MeasureLabelFormatter f = measuretest::makeFormatter();
    f.displayMode = 1;
    // A formatter leaves the ratio blank after its label, where the text without one writes two
    // dashes.
    EXPECT_EQ(d.getEAText(&f), "E:200.0 cm/s A:0.0 cm/s E/A: DT:1.000 s PHT:0.000 s");
}

TEST(MeasureAngle, AnglesBetweenLinesAtPointsAndAgainstThePerpendicular) {
    MeasureAngle angle;
    // The middle point is the vertex.
    ASSERT_TRUE(angle.measureThreePoints({10, 0}, {0, 0}, {0, 10}));
    EXPECT_DOUBLE_EQ(angle.getAngle(), 90);
    EXPECT_EQ(valueText(angle, MeasureItem::Angle), "90.00");
    EXPECT_EQ(valueText(angle, MeasureItem::AnglePair), "90.00");
    EXPECT_EQ(angle.getResultText(nullptr), "90.00 deg.");
    // measureCE takes 90 degrees minus the angle between the lines, so perpendicular lines give 0.
    // The value text refuses that 0 while the result text still writes it.
    ASSERT_TRUE(angle.measureCE({-100, 0}, {0, 0}, {0, 100}));
    EXPECT_DOUBLE_EQ(angle.getAngle(), 0) << "perpendicular lines";
    EXPECT_EQ(valueText(angle, MeasureItem::Angle), "untouched") << "an angle of exactly 0 answers false";
    EXPECT_EQ(valueText(angle, MeasureItem::AnglePair), "untouched");
    EXPECT_EQ(angle.getResultText(nullptr), "0.00 deg.");
    ASSERT_TRUE(angle.measureCE({-100, 0}, {0, 0}, {1732, 1000})); // lines 30 degrees apart
    EXPECT_NEAR(angle.getAngle(), 90 - std::atan2(1000, 1732) * 180 / 3.141592653589793, 1e-9);
    EXPECT_NEAR(angle.getAngle(), 60, 1e-3);
    // The flag true asks for the supplement: 180 - 45 = 135.
    ASSERT_TRUE(angle.measure(LineSegment(0, 0, 100, 0), LineSegment(0, 0, 100, 100), true));
    EXPECT_NEAR(angle.getAngle(), 135, 1e-12);
    ASSERT_TRUE(angle.measure(LineSegment(0, 0, 100, 0), LineSegment(0, 0, 100, 100), false));
    EXPECT_NEAR(angle.getAngle(), 45, 1e-12);
    EXPECT_EQ(valueText(angle, MeasureItem::Length), "untouched");
    // An angle is measured without an image, so the modality has to be set by hand before the
    // formatter can find the entry for it.
    angle.setModality("XA");
    MeasureLabelFormatter f = measuretest::makeFormatter();
    f.entries["XA"] = measuretest::entryOf(2);
    EXPECT_EQ(angle.getResultText(&f), "ANG:45.0 deg");
}

TEST(MeasureProduct, AxesTheirProductAndRunningSums) {
    const auto plain = imageWithSpacing(0, 0, "CT");
    MeasureProduct p;
    ASSERT_TRUE(p.measure(*plain, LineSegment(0, 0, 30, 0), LineSegment(0, 0, 0, 40), 1, false));
    // The longer line becomes the long axis whatever the argument order; here it is the second
    // one.
    EXPECT_DOUBLE_EQ(p.getLongAxis(), 40);
    EXPECT_DOUBLE_EQ(p.getShortAxis(), 30);
    EXPECT_DOUBLE_EQ(p.getProduct(), 1200);
    EXPECT_EQ(p.getResultText(nullptr), "40.00*30.00 pixel");
    EXPECT_EQ(valueText(p, MeasureItem::AxisProduct), "1200.00");

    const auto image = imageWithSpacing(0.5, 0.5, "CT");
    p.beginAxes(*image);
    EXPECT_FALSE(p.isValid());
    p.addAxes(false, LineSegment(0, 0, 60, 0), LineSegment(0, 0, 0, 80), 1, false);
    // The subtracted pair is 10 by 5 mm. Each axis and the product are summed on their own, so the
    // product ends at 1200 - 50 = 1150 and not at 30 x 25 = 750.
    p.addAxes(true, LineSegment(0, 0, 20, 0), LineSegment(0, 0, 0, 10), 1, true);
    EXPECT_TRUE(p.isValid());
    EXPECT_DOUBLE_EQ(p.getLongAxis(), 40 - 10);
    EXPECT_DOUBLE_EQ(p.getShortAxis(), 30 - 5);
    EXPECT_DOUBLE_EQ(p.getProduct(), 1200 - 50);
    EXPECT_EQ(p.getAxisCount(), 2);
    EXPECT_TRUE(p.isProductHidden());
    EXPECT_EQ(p.getResultText(nullptr), "30.00*25.00 mm");

    MeasureLabelFormatter f = measuretest::makeFormatter();
    f.lengthInCm = 1;
    EXPECT_EQ(p.getItemText(&f, MeasureItem::LongAxis), "3.00");
    // Lengths divide by 10, but the product is an area and divides by 100: 1150 becomes 11.50.
    EXPECT_EQ(p.getItemText(&f, MeasureItem::AxisProduct), "11.50");
    EXPECT_EQ(p.getItemTextAlt(&f, MeasureItem::ShortAxis), " cm");
    EXPECT_EQ(p.getItemTextAlt(&f, MeasureItem::Area), "");
    p.invalidate();
    // With a formatter the item text does not look at validity: 25 mm still reads 2.50 cm. Without
    // one it goes through the value text, which is withheld after invalidate.
    EXPECT_EQ(p.getItemText(&f, MeasureItem::ShortAxis), "2.50") << "from the stored values";
    EXPECT_EQ(p.getItemText(nullptr, MeasureItem::ShortAxis), "");
}

} // namespace measure_line_results_test
