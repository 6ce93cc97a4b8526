// Region statistics: geometry, statistics, the ultrasound region values, SUV and the label
// texts, on small phantoms.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <vector>

#include "TestFormatter.h"
#include "TestImages.h"
#include "core/geometry/LineSegment.h"
#include "image/Phantom.h"
#include "measure/MeasureDensity.h"
#include "measure/MeasureItem.h"
#include "measure/MeasureROI.h"
#include "measure/MeasureSettings.h"
#include "records/columns/StudyColumn.h"
#include "records/study/PlaneMapping.h"
#include "records/study/StudyInfo.h"
#include "support/TestSupport.h"

using platform::gfx::Point;
using platform::gfx::Rect;

namespace measure_roi_test {

constexpr double kPi = 3.141592653589793;

/// A record with pixels from value(x, y) and the given spacing.
std::unique_ptr<ImageInfo> recordOf(int width, int height, double sx, double sy,
                                    const std::function<int(int, int)>& value,
                                    const std::string& modality = "CT") {
    auto image = measuretest::imageWithSpacing(sx, sy, modality);
    // The callable is often a temporary that dies with the call to recordOf, so the phantom has to
    // compute its pixels here and keep no reference to it.
    image->setPixelImage(
        kytest::makePhantom(width, height, 1, 16, false, [&](int x, int y, int) { return value(x, y); }));
    return image;
}

// Rows that reach pixel 30 at most fit well inside the 64 x 64 image, so no expected count is
// changed by clipping. A spacing of 0 on either axis makes the record uncalibrated.
std::unique_ptr<ImageInfo> constant(int value, double sx = 0.5, double sy = 0.5) {
    return recordOf(64, 64, sx, sy, [=](int, int) { return value; });
}

// The seed text separates a kind that getValueText leaves unanswered from one it answers with
// "0.00" or an empty text.
std::string valueText(const MeasureResult& r, int kind) {
    std::string out = "untouched";
    r.getValueText(out, kind);
    return out;
}

// Passed wherever no axis was drawn. It has static storage, so the captureless lambdas further
// down can use it too.
const LineSegment kNoAxis;

// Each row runs on a fresh result, so validity and axes can only come from that row's own call.
TEST(MeasureROI, EllipseAndRectangleGeometry) {
    const auto anisotropic = constant(7, 1.0, 2.0);
    const auto plain = constant(7);
    const auto uncalibrated = constant(7, 0, 0.5);
    const struct {
        const char* name;
        const ImageInfo* image;
        bool rectangle;
        Rect rect;
        // Drawn coordinates are divided by the rate before measuring: {20, 20, 60, 40} at rate 2
        // is 20 x 10 image pixels, and at 0.5 mm that gives axes of 10 and 5 mm and an ellipse
        // area of pi / 4 x 10 x 5 = 12.5 pi.
        double rate;
        bool areaOnly;
        bool ok;
        bool axes;
        // Millimetres for a calibrated image, plain pixels otherwise. With a spacing of 0 by 0.5
        // the 10 x 20 rectangle therefore has axes 20 and 10 and area 200; the one usable spacing
        // is not applied on its own.
        double longAxis, shortAxis, area;
        // 0 means the count is not compared. The full ellipses use it because their count depends
        // on which edge pixels the walk takes in, while a rectangle's is exact: the right and
        // bottom edges are exclusive, so 10 to 30 on both axes gives 20 x 20 = 400.
        std::size_t values;
        bool calibrated;
    } cases[] = {
        {"ellipse", plain.get(), false, {10, 10, 30, 30}, 1, false, true, true, 10, 10, 25 * kPi, 0, true},
        {"ellipse at rate 2",
         plain.get(),
         false,
         {20, 20, 60, 40},
         2,
         false,
         true,
         true,
         10,
         5,
         12.5 * kPi,
         0,
         true},
        {"reversed corners",
         plain.get(),
         true,
         {30, 30, 10, 10},
         1,
         false,
         true,
         true,
         10,
         10,
         100,
         400,
         true},
        // 10 x 8 pixels of 1 x 2 mm: the taller side is the longer one.
        {"anisotropic rectangle",
         anisotropic.get(),
         true,
         {5, 5, 15, 13},
         1,
         false,
         true,
         true,
         16,
         10,
         160,
         80,
         true},
        {"anisotropic ellipse at rate 2",
         anisotropic.get(),
         false,
         {10, 10, 30, 26},
         2,
         true,
         true,
         true,
         16,
         10,
         40 * kPi,
         0,
         true},
        {"zero width", plain.get(), false, {10, 10, 10, 30}, 1, false, true, false, 0, 0, 0, 0, true},
        {"zero height rectangle",
         plain.get(),
         true,
         {10, 10, 30, 10},
         1,
         false,
         true,
         false,
         0,
         0,
         0,
         0,
         true},
        {"area only", plain.get(), true, {10, 10, 20, 30}, 1, true, true, true, 10, 5, 50, 0, true},
        {"spacing 0 on one axis: pixels",
         uncalibrated.get(),
         true,
         {10, 10, 20, 30},
         1,
         false,
         true,
         true,
         20,
         10,
         200,
         200,
         false},
        {"rate 0", plain.get(), true, {10, 10, 20, 30}, 0, false, false, false, 0, 0, 0, 0, false},
        {"rate below epsilon",
         plain.get(),
         false,
         {10, 10, 20, 30},
         1e-17,
         false,
         false,
         false,
         0,
         0,
         0,
         0,
         false},
    };
    for (const auto& c : cases) {
        MeasureROI r;
        const bool ok = c.rectangle ? r.measureRect(*c.image, c.rect, c.rate, c.areaOnly, 0, {0, 0})
                                    : r.measureEllipse(*c.image, c.rect, c.rate, c.areaOnly, 0, {0, 0});
        EXPECT_EQ(ok, c.ok) << c.name;
        EXPECT_EQ(r.isValid(), c.ok) << c.name;
        // For a rejected rate the remaining columns are only placeholders, so nothing after this
        // point may be compared.
        if (!c.ok)
            continue;
        EXPECT_EQ(r.areAxesValid(), c.axes) << c.name;
        EXPECT_NEAR(r.getLongAxis(), c.longAxis, 1e-12) << c.name;
        EXPECT_NEAR(r.getShortAxis(), c.shortAxis, 1e-12) << c.name;
        EXPECT_NEAR(r.getArea(), c.area, 1e-9) << c.name;
        EXPECT_EQ(r.isCalibrated(), c.calibrated) << c.name;
        EXPECT_EQ(r.getModality(), "CT") << c.name;
        // The images are filled with 7, so the mean stays 7 for whatever set of pixels was walked.
        if (c.values) {
            EXPECT_EQ(r.getPixelValues()->size(), c.values) << c.name;
            EXPECT_DOUBLE_EQ(r.getMean(), 7) << c.name;
        }
        // With areaOnly the pixels are never collected, and the result text shrinks to the area
        // alone with two decimals, for example "50.00".
        if (c.areaOnly) {
            EXPECT_TRUE(r.getPixelValues()->empty()) << c.name;
            EXPECT_EQ(r.getResultText(nullptr), util::formatDouble(c.area, 'f', 2)) << c.name;
        }
        // A shape with no width or no height is still a valid result. Its area is answered as
        // 0.00, but the axis kinds give no answer, so callers must check areAxesValid before they
        // use the axes.
        if (!c.axes) {
            EXPECT_TRUE(r.getPixelValues()->empty()) << c.name;
            EXPECT_EQ(valueText(r, MeasureItem::LongAxis), "untouched") << c.name;
            EXPECT_EQ(valueText(r, MeasureItem::Area), "0.00") << c.name;
        }
    }
    // An image without pixels cannot be walked.
    MeasureROI r;
    // The record has a spacing but no pixel image. The same result object then succeeds with
    // areaOnly, so a failed measurement does not block the next one.
    EXPECT_FALSE(r.measureEllipse(*measuretest::imageWithSpacing(0.5, 0.5), {0, 0, 10, 10}, 1, false, 0, {}));
    EXPECT_FALSE(r.isValid());
    EXPECT_TRUE(r.measureEllipse(*measuretest::imageWithSpacing(0.5, 0.5), {0, 0, 10, 10}, 1, true, 0, {}))
        << "area only needs no pixels";
}

TEST(MeasureROI, StatisticsOfTheCollectedValues) {
    // 1, 2, 3, 10: median 2.5, mean 4, population SD sqrt(12.5).
    const int four[2][2] = {{1, 2}, {3, 10}};
    // The array is indexed row first, so y selects the row and x the column.
    const auto image = recordOf(2, 2, 1, 1, [&](int x, int y) { return four[y][x]; });
    MeasureROI r;
    ASSERT_TRUE(r.measureRect(*image, {0, 0, 2, 2}, 1, false, 0, {}));
    EXPECT_DOUBLE_EQ(r.getMedian(), 2.5);
    EXPECT_DOUBLE_EQ(r.getMean(), 4);
    // The deviations from the mean are -3, -2, -1 and 6, whose squares sum to 50. Dividing by all
    // 4 values gives 12.5; dividing by 3, as for a sample, would fail here.
    EXPECT_DOUBLE_EQ(r.getSd(), std::sqrt(12.5));
    EXPECT_DOUBLE_EQ(r.getTotal(), 16);
    EXPECT_EQ(r.getResultText(nullptr), "4.00(1.00/10.00 ave.4.00 med.2.50) SD:3.54");
    // Kinds that belong to other measurements behave in two ways: PeakGradient and EndSystolicArea
    // still answer, the first with 0.00 and the second with the plain area, while Peak, Angle and
    // ThresholdType leave the text alone.
    const struct {
        int kind;
        const char* text;
    } kinds[] = {{MeasureItem::LongAxis, "2.00"},     {MeasureItem::AxisProduct, "4.00"},
                 {MeasureItem::MinValue, "1.00"},     {MeasureItem::MaxValue, "10.00"},
                 {MeasureItem::MedianValue, "2.50"},  {MeasureItem::StdDev, "3.54"},
                 {MeasureItem::Total, "16.00"},       {MeasureItem::Peak, "untouched"},
                 {MeasureItem::Angle, "untouched"},   {MeasureItem::ThresholdType, "untouched"},
                 {MeasureItem::PeakGradient, "0.00"}, {MeasureItem::EndSystolicArea, "4.00"}};
    for (const auto& k : kinds)
        EXPECT_EQ(valueText(r, k.kind), k.text) << k.kind;
    {
        MeasureSettings settings;
        settings.roiPeakMode = 1;
        // The result is not measured again, so the peak setting is consulted when the text is
        // requested. The same kind gave no answer a few lines earlier under the default settings.
        const ScopedMeasureSettings scoped(settings);
        EXPECT_EQ(valueText(r, MeasureItem::Peak), "0.00") << "a PEAK disc below one pixel";
    }

    // The item texts convert the area into the formatter's unit.
    MeasureLabelFormatter f = measuretest::makeFormatter();
    // The result holds 4 mm2. Dividing by 100 gives 0.04 cm2, and without a formatter the value
    // stays 4.00 and has no unit.
    f.areaInCm2 = 1;
    EXPECT_EQ(r.getItemText(&f, MeasureItem::Area), "0.04");
    EXPECT_EQ(r.getItemTextAlt(&f, MeasureItem::Area), " cm2");
    EXPECT_EQ(r.getItemText(nullptr, MeasureItem::Area), "4.00");
    EXPECT_EQ(r.getItemTextAlt(nullptr, MeasureItem::Area), "");
    EXPECT_EQ(r.getItemTextAlt(&f, MeasureItem::MeanValue), "");
    // Mode 1 builds the labelled text, and each part switched off here disappears from it together
    // with its label. The area of 0.04 cm2 prints as 0.0 because this mode uses one decimal,
    // whereas the SD keeps two.
    f.displayMode = 1;
    f.roi.showAcross = false;
    f.roi.total.show = false;
    f.roi.median.show = false;
    EXPECT_EQ(r.getResultText(&f), "A:0.0 cm2 ave4.0 HU(min1.0/max10.0 HU) SD:3.54");

    // One value: median and mean are that value, SD 0.
    std::vector<Point> pixel = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    // The outline closes itself from the last point to the first and encloses only pixel (0, 0),
    // whose value is 1. It is measured into the result that already holds four values, so a size
    // of 1 also shows that those were dropped.
    ASSERT_TRUE(r.measurePolygon(*image, pixel, 1, false, kNoAxis, kNoAxis));
    EXPECT_EQ(r.getPixelValues()->size(), 1u);
    EXPECT_DOUBLE_EQ(r.getMedian(), 1);
    EXPECT_DOUBLE_EQ(r.getMean(), 1);
    EXPECT_DOUBLE_EQ(r.getSd(), 0);
    EXPECT_DOUBLE_EQ(r.getArea(), 1);
    // The rectangle measured before had valid axes, so the flag must be cleared when a polygon
    // comes without any.
    EXPECT_FALSE(r.areAxesValid());

    // Invalidated, the values stay but are not answered.
    r.invalidate();
    // The text methods check validity and go silent, while the numeric getters still return the
    // last numbers. A caller that uses the getters has to ask isValid itself.
    EXPECT_EQ(r.getResultText(nullptr), "");
    EXPECT_EQ(valueText(r, MeasureItem::MeanValue), "untouched");
    EXPECT_DOUBLE_EQ(r.getMean(), 1);
}

TEST(MeasureROI, PolygonPointsAndAxesAtARate) {
    const auto image = constant(5, 0.5, 0.25);
    // A 20 x 10 pixel rectangle drawn at rate 2.
    std::vector<Point> points = {{20, 20}, {60, 20}, {60, 40}, {20, 40}};
    MeasureROI r;
    // Rate 2 applies to the axes as well as the points: the first is 20 / 2 = 10 pixels across at
    // 0.5 mm, so 5 mm, and the second is 80 / 2 = 40 pixels down at 0.25 mm, so 10 mm.
    ASSERT_TRUE(
        r.measurePolygon(*image, points, 2, true, LineSegment(0, 0, 20, 0), LineSegment(0, 0, 0, 80)));
    // The caller's vector is overwritten with image coordinates. Passing the same vector in a
    // second time would divide it by the rate again.
    EXPECT_EQ(points, (std::vector<Point>{{10, 10}, {30, 10}, {30, 20}, {10, 20}})) << "converted in place";
    EXPECT_EQ(r.getPixelValues()->size(), 200u);
    EXPECT_DOUBLE_EQ(r.getArea(), 200 * 0.5 * 0.25);
    // The axes keep their order as drawn.
    EXPECT_DOUBLE_EQ(r.getLongAxis(), 5);
    // The second axis is the greater one here and still lands in the short axis: polygons do not
    // sort their axes, unlike rectangles, where the taller side became the long one.
    EXPECT_DOUBLE_EQ(r.getShortAxis(), 10);
    EXPECT_DOUBLE_EQ(r.getMean(), 5);
    std::vector<Point> two = {{0, 0}, {10, 10}};
    EXPECT_FALSE(r.measurePolygon(*image, two, 1, false, kNoAxis, kNoAxis)) << "no polygon of two points";
}

TEST(MeasureROI, UltrasoundOutlines) {
    // Uncalibrated ultrasound: the region's spacing pair is 0, so the values are pixels.
    const auto echo = recordOf(
        200, 200, 0.1, 0.1, [](int, int) { return 1; }, "US");
    // Kept constant and copied before each call, because measuring rewrites the points it is
    // given.
    const std::vector<Point> box = {{0, 0}, {40, 0}, {40, 25}, {0, 25}};
    MeasureROI qlv;
    std::vector<Point> points = box;
    // The box covers 40 x 25 = 1000 pixels and the first axis is 50 long, so the volume is 0.85 x
    // 1000 x 1000 / 50 = 17000. The second axis does not enter.
    ASSERT_TRUE(qlv.measureQlv(*echo, points, 1, true, LineSegment(0, 0, 50, 0), LineSegment(0, 0, 0, 10)));
    EXPECT_FALSE(qlv.isCalibrated());
    EXPECT_DOUBLE_EQ(qlv.getArea(), 1000);
    EXPECT_DOUBLE_EQ(qlv.getVolume(), 17000) << "0.85 x area² / long axis";
    EXPECT_EQ(valueText(qlv, MeasureItem::EndDiastolicVolume), "17000.00");
    MeasureROI flat;
    points = box;
    // The measurement still succeeds without axes, and the volume stays 0 instead of being divided
    // by a missing length.
    ASSERT_TRUE(flat.measureQlv(*echo, points, 1, false, kNoAxis, kNoAxis));
    EXPECT_DOUBLE_EQ(flat.getVolume(), 0) << "no long axis, no volume";

    // Stroke volume and ejection fraction by the phase, kept when a volume is missing.
    EXPECT_EQ(qlv.getQlvText(nullptr, "qlv_ed", 5000), "");
    // getQlvText stores the stroke volume and ejection fraction as a side effect, even when a null
    // formatter makes its text empty. For "qlv_ed" the result's own volume is the larger,
    // diastolic one: 17000 - 5000 = 12000.
    EXPECT_DOUBLE_EQ(qlv.getStrokeVolume(), 12000);
    EXPECT_DOUBLE_EQ(qlv.getEjectionFraction(), 12000.0 / 17000 * 100);
    // A zero partner volume counts as missing, so the numbers from the previous call survive.
    qlv.getQlvText(nullptr, "qlv_ed", 0);
    EXPECT_DOUBLE_EQ(qlv.getStrokeVolume(), 12000);
    // For "qlv_es" the roles swap: the argument is the diastolic volume, so the stroke volume is
    // 20000 - 17000 = 3000 and the fraction is 3000 / 20000 = 15 %.
    qlv.getQlvText(nullptr, "qlv_es", 20000);
    EXPECT_DOUBLE_EQ(qlv.getStrokeVolume(), 3000);
    EXPECT_DOUBLE_EQ(qlv.getEjectionFraction(), 15);
    // A name that matches neither phase changes nothing; matched as diastolic it would have
    // brought back 12000.
    qlv.getQlvText(nullptr, "QLV_ED", 5000);
    EXPECT_DOUBLE_EQ(qlv.getStrokeVolume(), 3000) << "names compare exactly";
    MeasureLabelFormatter f = measuretest::makeFormatter();
    f.displayMode = 1;
    // The units are px2 and px3 because the region is uncalibrated, and the labels ESA and ESV
    // follow the phase name.
    EXPECT_EQ(qlv.getQlvText(&f, "qlv_es", 20000), "ESA:1000.0 px2 ESV:17000.0 px3 SV:3000.0 px3 EF:15.0 %");

    // Doppler: peak velocity from axis 1, the trace's mean height over the columns of axis 2.
    const struct {
        const char* name;
        std::vector<Point> trace;
        LineSegment span;
        // Only columns strictly between the ends of the span count, so 0 to 4 samples 1, 2 and 3.
        // The first trace has y 50, 0 and 50 there, giving 100 / 3. The second stops at column 2,
        // yet the sum of 50 is still divided by 3.
        double mean;
    } traces[] = {
        {"every column crossed", {{0, 100}, {2, 0}, {4, 100}}, LineSegment(0, 200, 4, 200), 100.0 / 3},
        {"a column not crossed still counts", {{0, 100}, {2, 0}}, LineSegment(0, 200, 4, 200), 50.0 / 3},
        {"no column inside the span", {{0, 100}, {2, 0}}, LineSegment(0, 200, 1, 200), 0},
        {"a reversed span", {{0, 100}, {2, 0}}, LineSegment(4, 200, 0, 200), 0},
    };
    for (const auto& t : traces) {
        MeasureROI doppler;
        // The previous pass converted the points in place, so each trace starts from a new copy of
        // the box.
        points = box;
        ASSERT_TRUE(
            doppler.measureDoppler(*echo, points, t.trace, 1, true, LineSegment(0, 0, 0, 150), t.span))
            << t.name;
        EXPECT_DOUBLE_EQ(doppler.getPeakVelocity(), 150) << t.name;
        EXPECT_DOUBLE_EQ(doppler.getMeanVelocity(), t.mean) << t.name;
        // The gradient is 4 v² with v in m/s: the velocity of 150 is taken as cm/s, so 4 x 1.5 x
        // 1.5 = 9.
        EXPECT_EQ(valueText(doppler, MeasureItem::PeakGradient), "9.00") << t.name;
        // The velocity time integral is the area of the outline, here 40 x 25, and does not depend
        // on the trace.
        EXPECT_EQ(valueText(doppler, MeasureItem::VelocityTimeIntegral), "1000.00") << t.name;
    }

    // Perimeter: centimetres from the pixel spacing on other images, the closing side added.
    const auto chest = recordOf(
        50, 50, 1.0, 1.0, [](int, int) { return 1; }, "CR");
    MeasureROI perimeter;
    points = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    // Copied before the call, since points is rewritten while the outline is passed separately for
    // the length.
    const std::vector<Point> outline = points;
    ASSERT_TRUE(perimeter.measurePerimeter(*chest, points, outline, 1, false, kNoAxis, kNoAxis));
    // Four sides of 10 mm make 40 mm, or 4.0 cm. Without the closing side from (0, 10) back to (0,
    // 0) it would be 3.0.
    EXPECT_DOUBLE_EQ(perimeter.getPerimeterLength(), 4.0);
    EXPECT_DOUBLE_EQ(perimeter.getArea(), 1.0);
    EXPECT_TRUE(perimeter.isCalibrated());
    EXPECT_EQ(perimeter.getPerimeterText(&f), "PL:4.0 cm PA:1.0 cm2");
    EXPECT_EQ(perimeter.getPerimeterText(nullptr), "");
}

TEST(MeasureROI, OutlineMeasuresStartAfreshWhenMeasuredAgain) {
    // One result measured over a large outline with axes, then over a small one without: the
    // second leaves nothing of the first (values, area, axes).
    const auto echo = recordOf(
        200, 200, 0.1, 0.1, [](int, int) { return 1; }, "US");
    const std::vector<Point> large = {{0, 0}, {40, 0}, {40, 25}, {0, 25}};
    const std::vector<Point> small = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    using Measure = bool (*)(MeasureROI&, const ImageInfo&, std::vector<Point>&, bool);
    const struct {
        const char* name;
        // A plain function pointer is enough because none of the lambdas captures anything.
        Measure measure;
        // The first two rows are in pixels, since the ultrasound region is uncalibrated. The
        // perimeter uses the 0.1 mm pixel spacing: an axis of 50 pixels is 5 mm = 0.5 cm, and 10 x
        // 10 pixels are 1 mm2 = 0.01 cm2.
        double longAxis, smallArea; // the perimeter's in centimetres from the pixel spacing
    } cases[] = {
        {"volume",
         [](MeasureROI& r, const ImageInfo& i, std::vector<Point>& p, bool axes) {
             return r.measureQlv(i, p, 1, axes, axes ? LineSegment(0, 0, 50, 0) : kNoAxis, kNoAxis);
         },
         50, 100},
        {"Doppler",
         [](MeasureROI& r, const ImageInfo& i, std::vector<Point>& p, bool axes) {
             return r.measureDoppler(i, p, {{0, 100}, {2, 0}, {4, 100}}, 1, axes,
                                     axes ? LineSegment(0, 0, 50, 0) : kNoAxis, LineSegment(0, 200, 4, 200));
         },
         50, 100},
        {"perimeter",
         [](MeasureROI& r, const ImageInfo& i, std::vector<Point>& p, bool axes) {
             const std::vector<Point> outline = p;
             return r.measurePerimeter(i, p, outline, 1, axes, axes ? LineSegment(0, 0, 50, 0) : kNoAxis,
                                       kNoAxis);
         },
         0.5, 0.01},
    };
    for (const auto& c : cases) {
        // One result object serves both passes on purpose; a new one for the second pass would
        // hide anything left over from the first.
        MeasureROI r;
        std::vector<Point> points = large;
        ASSERT_TRUE(c.measure(r, *echo, points, true)) << c.name;
        EXPECT_DOUBLE_EQ(r.getLongAxis(), c.longAxis) << c.name;
        points = small;
        ASSERT_TRUE(c.measure(r, *echo, points, false)) << c.name;
        // The large outline covers 1000 pixels, so values that were appended instead of replaced
        // would show up as 1100.
        EXPECT_EQ(r.getPixelValues()->size(), 100u) << c.name;
        EXPECT_DOUBLE_EQ(r.getArea(), c.smallArea) << c.name;
        EXPECT_DOUBLE_EQ(r.getLongAxis(), 0) << c.name;
    }
}

/// The patient of a PET study.
std::unique_ptr<StudyInfo> patient(const char* height, const char* weight, const char* sex) {
    auto study = std::make_unique<StudyInfo>(0);
    study->setValue(StudyColumn::HeightReceived, height);
    study->setValue(StudyColumn::WeightReceived, weight);
    study->setValue(StudyColumn::Sex, sex);
    // Has to follow the three setValue calls, because the derived measures are computed from the
    // received texts. An empty text stands for a value that was not received.
    study->deriveBodyMeasures();
    return study;
}

TEST(MeasureROI, SuvFactorsAgreeWithPythonMath) {
    const auto male = patient("170", "70", "M");
    const auto female = patient("170", "70", "F");
    const struct {
        const StudyInfo* who;
        int mode;
        int formula;
        // Scales the factor linearly, as in lean body mass x this / weight. The last row, with
        // mode 7, expects a factor of exactly 1 although 0.0042 is passed in, so that mode ignores
        // it.
        double bodyWeightFactor;
    } cases[] = {{male.get(), 1, 0, 1},      {female.get(), 1, 0, 1},   {male.get(), 1, 1, 1},
                 {female.get(), 1, 1, 1},    {male.get(), 2, 0, 1},     {female.get(), 2, 1, 0.0042},
                 {male.get(), 1, 0, 0.0042}, {male.get(), 7, 0, 0.0042}};
    std::ostringstream input;
    // Seventeen significant digits carry a double through text unchanged, so the script works with
    // exactly the same factor.
    input.precision(17);
    std::vector<double> ours;
    auto image = measuretest::imageWithSpacing(1, 1, "PT");
    for (const auto& c : cases) {
        MeasureSettings settings;
        settings.suvMode = c.mode;
        settings.leanBodyMassFormula = c.formula;
        const ScopedMeasureSettings scoped(settings);
        // The owner is held as a plain pointer to non-const, hence the cast. Both patients are
        // declared before the image and so outlive it.
        image->setOwner(const_cast<StudyInfo*>(c.who));
        double factor = 0;
        ASSERT_TRUE(MeasureROI::getSuvFactor(*image, factor, c.bodyWeightFactor));
        ours.push_back(factor);
        // The order of the fields must match what the script unpacks from each line: mode,
        // formula, sex, factor.
        input << c.mode << ' ' << c.formula << ' ' << c.who->getValue(StudyColumn::Sex) << ' '
              << c.bodyWeightFactor << '\n';
    }
    // The lean body mass by James (height/weight ratio) and Janmahasatian (BMI), the body surface
    // area by Du Bois; 70 kg and 170 cm.
    const char* reference = R"(import math, sys
h, w = 170.0, 70.0
for line in sys.stdin:
    mode, formula, sex, bw = line.split()
    mode, formula, bw = int(mode), int(formula), float(bw)
    if mode == 1:
        if formula == 1:
            bmi = w / (h / 100) ** 2
            lbm = 9270 * w / ((8780 + 244 * bmi) if sex == 'F' else (6680 + 216 * bmi))
        else:
            lbm = (1.07 * w - 148 * (w / h) ** 2) if sex == 'F' else (1.1 * w - 128 * (w / h) ** 2)
        print(repr(lbm * bw / w), repr(lbm))
    elif mode == 2:
        bsa = 0.007184 * math.pow(w, 0.425) * math.pow(h, 0.725)
        print(repr(bsa * bw / w), repr(bsa))
    else:
        print(1.0, 0)
)";
    const kytest::RunResult result = kytest::runPython(reference, input.str());
    // Stops here on failure, because without the script's output the comparisons below would only
    // read zeros.
    ASSERT_EQ(result.exitCode, 0) << result.err;
    std::istringstream answers(result.out);
    // Ties the script itself to known values, so that the same mistake in both implementations
    // would not go unnoticed. For the first man: 1.1 x 70 - 128 x (70 / 170)² = 77 - 21.702 =
    // 55.298. The last entry is 0 because mode 7 prints no mass.
    const double published[] = {55.298, 49.807, 54.475, 44.173, 1.8097, 1.8097, 55.298, 0};
    for (std::size_t i = 0; i < ours.size(); ++i) {
        double factor = 0, mass = 0;
        answers >> factor >> mass;
        // The tolerance is relative to the factor, since the factors range from about 0.0001 to 1
        // and a fixed one would be too loose for the small ones.
        EXPECT_NEAR(ours[i], factor, std::fabs(factor) * 1e-12) << i;
        EXPECT_NEAR(mass, published[i], 5e-4) << i;
    }

    // Missing height, weight or sex (for the lean body mass), or SUV off: no factor.
    MeasureSettings settings;
    settings.suvMode = 1;
    const ScopedMeasureSettings scoped(settings);
    const auto noHeight = patient("", "70", "M");
    const auto noWeight = patient("170", "", "M");
    const auto otherSex = patient("170", "70", "O");
    // Each of these patients lacks exactly one input of the lean body mass; a sex other than M or
    // F counts as lacking, as there is no formula for it.
    for (const StudyInfo* who : {noHeight.get(), noWeight.get(), otherSex.get()}) {
        image->setOwner(const_cast<StudyInfo*>(who));
        double factor = -1;
        EXPECT_FALSE(MeasureROI::getSuvFactor(*image, factor, 1));
    }
    image->setOwner(nullptr);
    double factor = -1;
    EXPECT_FALSE(MeasureROI::getSuvFactor(*image, factor, 1)) << "no patient";
    settings.suvMode = 2;
    // Stacked on the scope above it. The scopes end in reverse order of their creation, so each
    // one gives way to the settings it covered.
    const ScopedMeasureSettings bsa(settings);
    image->setOwner(otherSex.get());
    EXPECT_TRUE(MeasureROI::getSuvFactor(*image, factor, 1)) << "the surface area needs no sex";
    settings.suvMode = 0;
    const ScopedMeasureSettings off(settings);
    EXPECT_FALSE(MeasureROI::getSuvFactor(*image, factor, 1));
}

TEST(MeasureROI, SuvUnitFollowsTheDisplayMode) {
    const auto who = patient("170", "70", "F");
    auto image = recordOf(
        32, 32, 2, 2, [](int x, int) { return 100 + x; }, "PT");
    image->setOwner(who.get());
    // Choosing an SUV mode in the settings is not enough: the image itself must be showing SUV, as
    // the second half of this test demonstrates.
    measuretest::showSuv(*image);
    MeasureLabelFormatter f = measuretest::makeFormatter();
    // Clears every item of the label and then enables the average alone, so the expected texts
    // contain nothing but the mean and its units.
    f.roi = {};
    f.roi.average = {true, "SUV:"};
    const struct {
        int suvMode;
        int displayMode;
        // The raw mean is 112. Lean body mass for this woman gives 112 x 49.807 / 70 = 79.7, and
        // surface area gives 112 x 1.8097 / 70 = 2.9. Modes 7 and 0 leave 112 and add no SUV unit;
        // display mode 0 gives no text at all.
        const char* text;
    } cases[] = {{1, 1, "SUV:79.7 HU(SUL)"}, {2, 2, "SUV:2.9 HU\n(SUVbsa)"},
                 {2, 3, "2.9(SUVbsa)"},      {1, 0, ""},
                 {7, 1, "SUV:112.0 HU"},     {0, 2, "SUV:112.0 HU"}};
    for (const auto& c : cases) {
        MeasureSettings settings;
        settings.suvMode = c.suvMode;
        const ScopedMeasureSettings scoped(settings);
        f.displayMode = c.displayMode;
        MeasureROI r;
        // At rate 2 this covers columns 0 to 24, whose values 100 to 124 average 112.
        ASSERT_TRUE(r.measureRect(*image, {0, 0, 50, 50}, 2, false, 0, {}));
        EXPECT_EQ(r.getSuvType(), c.suvMode) << c.suvMode;
        EXPECT_EQ(r.getStatisticsText(&f, *image), c.text) << c.suvMode << " " << c.displayMode;
    }
    // The settings still ask for mode 1 below, but the image's own switch wins: type 0, raw values
    // and no unit.
    image->setSuvEnabled(false);
    MeasureSettings settings;
    settings.suvMode = 1;
    const ScopedMeasureSettings scoped(settings);
    MeasureROI r;
    ASSERT_TRUE(r.measureRect(*image, {0, 0, 50, 50}, 2, false, 0, {}));
    EXPECT_EQ(r.getSuvType(), 0) << "the image shows no SUV";
    EXPECT_DOUBLE_EQ(r.getMean(), 112);
    EXPECT_EQ(r.getSuvUnitText(), "");
}

TEST(MeasureROI, OnlyAPetWhoseFactorWasFoundIsConvertedToSuv) {
    // Both PETs have the SUV switch on; the one in Bq/ml had no factor at the display apply and
    // keeps its values and units.
    const auto who = patient("170", "70", "F");
    MeasureSettings settings;
    settings.suvMode = 2;
    const ScopedMeasureSettings scoped(settings);
    for (const bool found : {true, false}) {
        auto pet = recordOf(
            32, 32, 2, 2, [](int, int) { return 522; }, "PT");
        pet->setOwner(who.get());
        // The second argument decides whether the display found a factor; the switch itself is on
        // in both passes.
        measuretest::showSuv(*pet, found);
        MeasureROI r;
        ASSERT_TRUE(r.measureRect(*pet, {0, 0, 50, 50}, 2, false, 0, {})) << found;
        EXPECT_EQ(r.getSuvType(), found ? 2 : 0) << found;
        EXPECT_EQ(r.getSuvUnitText(), found ? "(SUVbsa)" : "") << found;
        if (found)
            EXPECT_LT(r.getMean(), 522);
        else
            EXPECT_DOUBLE_EQ(r.getMean(), 522);
        // The single point density must follow the same rule as the region, or the two tools would
        // disagree on one image.
        MeasureDensity d;
        ASSERT_TRUE(d.measure(*pet, {5, 5})) << found;
        EXPECT_EQ(d.getSuvType(), found ? 2 : 0) << found;
        EXPECT_EQ(d.getDensity() == 522, !found) << found;
    }
}

/// Shows every record as a plane of one source image.
class PlaneOfSource : public ImageInfo::PlaneInfoProvider {
public:
    // The mapping is copied, but it holds plain pointers to both records, so these must outlive
    // the provider.
    explicit PlaneOfSource(PlaneMapping mapping) : m_mapping(mapping) {}
    bool getPlaneInfo(PlaneMapping& info, int) const override {
        info = m_mapping;
        return true;
    }

private:
    PlaneMapping m_mapping;
};

/// Walks the regions of a pixel image in place of the record's own, and says so.
class ForwardingProvider : public ImageInfo::PixelProvider {
public:
    // Borrows the pixels by reference; the image passed in must live as long as the provider.
    explicit ForwardingProvider(ZubImage& pixels) : m_pixels(pixels) {}
    bool getSize(int, int& width, int& height) const override {
        width = m_pixels.width();
        height = m_pixels.height();
        return true;
    }
    bool collectEllipseValues(std::vector<double>& values, double& sum, double& peak, Rect rect, int angle,
                              Point centre, int peakKind, int r, int n, bool overrideFlag, double factor,
                              bool& providerFlag) override {
        // Raised before forwarding, so the result learns who did the walking even when the walk
        // itself fails. The other three walks do the same.
        providerFlag = true;
        return m_pixels.collectEllipseValues(values, sum, peak, rect, angle, centre, peakKind, r, n,
                                             overrideFlag, factor);
    }
    bool collectRectangleValues(std::vector<double>& values, double& sum, double& peak, Rect rect, int angle,
                                Point centre, int peakKind, int r, int n, bool overrideFlag, double factor,
                                bool& providerFlag) override {
        providerFlag = true;
        return m_pixels.collectRectangleValues(values, sum, peak, rect, angle, centre, peakKind, r, n,
                                               overrideFlag, factor);
    }
    bool collectPolygonValues(std::vector<double>& values, std::int32_t& count, double& sum,
                              const std::vector<Point>& vertices, Point offset, bool& providerFlag) override {
        providerFlag = true;
        return m_pixels.collectPolygonValues(values, count, sum, vertices, offset);
    }
    bool collectPolygonPeakValues(std::vector<double>& values, std::int32_t& count, double& sum, double& peak,
                                  const std::vector<Point>& vertices, Point offset, int peakKind, int r,
                                  int n, bool overrideFlag, double factor, bool& providerFlag) override {
        providerFlag = true;
        return m_pixels.collectPolygonPeakValues(values, count, sum, peak, vertices, offset, peakKind, r, n,
                                                 overrideFlag, factor);
    }

private:
    ZubImage& m_pixels;
};

TEST(MeasureROI, PlaneMappingCarriesTheGeometryToTheSource) {
    // A 100 x 80 plane shown turned by 90 degrees, taken from a source at twice its scale.
    auto shown = recordOf(
        100, 80, 1, 1, [](int, int) { return 1; }, "CT");
    auto source = recordOf(
        200, 160, 0.5, 0.5, [](int x, int) { return x; }, "PT");
    shown->setRotation(90, false);
    const PlaneMapping mapping{shown.get(), source.get(), 10, 20, 2};
    const struct {
        int rotation;
        bool mirrored;
        Rect rect;
        // The corners are turned, then shifted by the offset (10, 20), but not divided by the
        // scale 2. At 180 degrees x 10 to 30 of 100 becomes 70 to 90, less 10 is 60 to 80.
        Rect mapped;
        // Points, unlike the rectangle, are also divided by the scale and rounded with halves away
        // from zero. At 180 degrees (10, 5) becomes (90, 75), then (80, 55), then (40, 27.5),
        // stored as (40, 28); the mirrored row turns -7.5 into -8.
        std::vector<Point> points;
    } cases[] = {
        {90, false, {10, 5, 30, 25}, {45, -10, 65, 10}, {{33, -5}, {23, 5}}},
        {0, true, {10, 5, 30, 25}, {60, -15, 80, 5}, {{40, -8}, {30, 3}}},
        {180, false, {10, 5, 30, 25}, {60, 35, 80, 55}, {{40, 28}, {30, 18}}},
        {270, true, {10, 5, 30, 25}, {45, 50, 65, 70}, {{33, 35}, {23, 25}}},
    };
    for (const auto& c : cases) {
        shown->setRotation(c.rotation, c.mirrored);
        EXPECT_EQ(mapping.mapRect(c.rect, 1), c.mapped) << c.rotation;
        std::vector<Point> points = {{c.rect.left, c.rect.top}, {c.rect.right, c.rect.bottom}};
        mapping.mapPoints(points, 1);
        EXPECT_EQ(points, c.points) << c.rotation;
    }
    // Undoing a turn and a flip brings a point back.
    for (int rotation : {0, 90, 180, 270})
        for (bool mirrored : {false, true}) {
            shown->setRotation(rotation, mirrored);
            double x = 17, y = 33;
            // Both conversions work in place on doubles without rounding, which is why the round
            // trip can be held to 1e-12. They must be given the same rate.
            PlaneMapping::viewToImage(*shown, 1.5, x, y);
            PlaneMapping::imageToView(*shown, 1.5, x, y);
            EXPECT_NEAR(x, 17, 1e-12) << rotation << mirrored;
            EXPECT_NEAR(y, 33, 1e-12) << rotation << mirrored;
        }

    // A region on the shown plane measures the source: its pixels, spacing and Modality.
    shown->setRotation(0, false);
    // The source holds two pixels for each of the shown plane's.
    const PlaneOfSource provider({shown.get(), source.get(), 0, 0, 0.5});
    shown->setPlaneInfoProvider(&provider);
    MeasureROI r;
    ASSERT_TRUE(r.measureRect(*shown, {10, 10, 20, 20}, 1, false, 0, {}));
    EXPECT_EQ(r.getModality(), "PT");
    // Dividing by the scale of 0.5 doubles the coordinates, so 10 to 20 on the shown plane becomes
    // 20 to 40 in the source. The shown plane's own pixels would give 100 values with a mean of 1.
    EXPECT_EQ(r.getPixelValues()->size(), 400u) << "the source's 20 x 20 pixels";
    EXPECT_DOUBLE_EQ(r.getMean(), 29.5) << "columns 20 to 39";
    EXPECT_DOUBLE_EQ(r.getLongAxis(), 10) << "20 source pixels of 0.5 mm";
    std::vector<Point> square = {{10, 10}, {20, 10}, {20, 20}, {10, 20}};
    ASSERT_TRUE(r.measurePolygon(*shown, square, 1, false, kNoAxis, kNoAxis));
    EXPECT_EQ(square, (std::vector<Point>{{20, 20}, {40, 20}, {40, 40}, {20, 40}})) << "source pixels";
    EXPECT_DOUBLE_EQ(r.getMean(), 29.5);
    // The provider is declared after the record and is destroyed before it, so the pointer is
    // withdrawn first.
    shown->setPlaneInfoProvider(nullptr);
}

TEST(MeasureROI, APixelProviderWalksInPlaceOfThePixels) {
    // The record's own pixels are all 0 while the provider's hold their column number, so a walk
    // over the wrong image cannot give the expected values.
    auto image = recordOf(40, 40, 1, 1, [](int, int) { return 0; });
    auto other = kytest::makePhantom(40, 40, 1, 16, false, [](int x, int, int) { return x; });
    ForwardingProvider provider(*other);
    image->setPixelProvider(&provider);
    MeasureROI r;
    EXPECT_FALSE(r.getProviderFlag());
    ASSERT_TRUE(r.measureEllipse(*image, {0, 0, 20, 20}, 1, false, 0, {}));
    EXPECT_TRUE(r.getProviderFlag());
    std::vector<double> direct;
    double sum = 0, peak = 0;
    // Repeats the same walk directly, with no turn, no peak and a factor of 1. The comparison
    // below then covers the order of the values as well as the values.
    ASSERT_TRUE(other->collectEllipseValues(direct, sum, peak, {0, 0, 20, 20}, 0, {}, 0, 0, 0, false, 1));
    EXPECT_EQ(*r.getPixelValues(), direct) << "the provider's pixels";
    std::vector<Point> square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    ASSERT_TRUE(r.measurePolygon(*image, square, 1, false, kNoAxis, kNoAxis));
    // Columns 0 to 9 average 4.5, so polygons go through the provider as well as ellipses.
    EXPECT_DOUBLE_EQ(r.getMean(), 4.5);
    image->setPixelProvider(nullptr);
}

} // namespace measure_roi_test
