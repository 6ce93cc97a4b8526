/*
 * Measures lengths, slopes and flow curve values from annotation points, and turns them into item
 * values and labels. Most measurements end in the single m_value, while the E/A measurement fills
 * four fields of its own. A sum over several segments is built in steps: beginSegments fixes the
 * spacing and clears the total, then each addSegment changes it. The calibration flag, set along
 * with the spacing, decides whether a label shows a real unit or pixels. The values are not
 * converted when a label is chosen, so the caller has to ask for the text that fits what was
 * measured.
 */
#include "measure/MeasureDistance.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "core/geometry/Geometry.h"
#include "core/geometry/LineSegment.h"
#include "measure/MeasureItem.h"
#include "measure/MeasureLabelFormatter.h"
#include "measure/MeasureSpacing.h"
#include "records/study/ImageInfo.h"

namespace {

constexpr double kEpsilon = 2.220446049250313e-16;
constexpr double kSqrt2 = 1.4142135623730951;
/// The ultrasound regions keep their lengths in centimetres.
constexpr double kMillimetresPerCentimetre = 10;

// The result is the length of one part: 120 at rate 1.2 with a split count of 3 gives 120 / 1.2 /
// 4 = 25. A split count of 0 keeps the whole length, and the rate must not be 0.
double partLength(const LineSegment& segment, const MeasureSpacing& spacing, double rate, int splitCount) {
    return segment.getLength(spacing.x, spacing.y) / rate / (splitCount + 1);
}

} // namespace

bool MeasureDistance::measureLine(const ImageInfo& image, const LineSegment& segment, double rate,
                                  int splitCount) {
    const MeasureSpacing spacing = pixelSpacingOf(image);
    m_calibrated = spacing.calibrated;
    m_value = partLength(segment, spacing, rate, splitCount);
    markMeasured(image);
    return true;
}

bool MeasureDistance::measurePolyline(const ImageInfo& image, const std::vector<platform::gfx::Point>& points,
                                      double rate, int splitCount) {
    m_valid = false;
    m_value = 0;
    // A single point has no length; the result was already invalidated above, so no earlier length
    // remains visible.
    if (points.size() < 2)
        return false;
    const MeasureSpacing spacing = pixelSpacingOf(image);
    m_calibrated = spacing.calibrated;
    double sum = 0;
    for (std::size_t i = 1; i < points.size(); ++i)
        sum += LineSegment(points[i - 1], points[i]).getLength(spacing.x, spacing.y);
    // Rate and split apply to the whole sum, so the parts are equal shares of the path, not of
    // each leg.
    m_value = sum / rate / (splitCount + 1);
    markMeasured(image);
    return true;
}

bool MeasureDistance::measureEcho(const ImageInfo& image, const LineSegment& segment, double rate,
                                  int splitCount, char kind) {
    const MeasureSpacing spacing = altPixelSpacingOf(image);
    // Widened before subtracting, because the difference of two far apart int coordinates can
    // overflow int.
    const long long dx = std::llabs(static_cast<long long>(segment.x2) - segment.x1);
    const long long dy = std::llabs(static_cast<long long>(segment.y2) - segment.y1);
    if (kind == 'L') {
        // A vertical line would divide by 0 below, so it has no slope.
        if (dx < 1)
            return false;
        // The slope is rise over run and uses neither rate nor split count. With dy 40, dx 20 and
        // spacings of 0.5 down and 0.01 across, it is 20 / 0.2 = 100.
        m_value = spacing.calibrated
                      ? (static_cast<double>(dy) * spacing.y) / (static_cast<double>(dx) * spacing.x)
                      : static_cast<double>(dy) / static_cast<double>(dx);
    } else {
        m_value = partLength(segment, spacing, rate, splitCount);
        // The echo distance is labelled in millimetres; its calibration is in centimetres.
        if (kind == 'I' && spacing.calibrated)
            m_value *= kMillimetresPerCentimetre;
    }
    m_calibrated = spacing.calibrated;
    markMeasured(image);
    return true;
}

bool MeasureDistance::measureParallel(const ImageInfo& image, const LineSegment& first,
                                      const LineSegment& second, double rate, int splitCount) {
    double sx = image.getPixelSpacingX(false);
    double sy = image.getPixelSpacingY(false);
    // The product is near 0 as soon as one spacing is 0, so a single unknown spacing makes the
    // whole measurement count in pixels.
    m_calibrated = std::fabs(sx * sy) >= kEpsilon;
    if (!m_calibrated)
        sx = sy = 1;
    // The sum is formed in double, which keeps half pixels (3 and 4 give 3.5) and cannot overflow
    // int.
    const auto midpoint = [](const LineSegment& s) {
        return DoublePoint{(s.x1 + static_cast<double>(s.x2)) * 0.5,
                           (s.y1 + static_cast<double>(s.y2)) * 0.5};
    };
    const auto line = [](const LineSegment& s) {
        return DoubleSegment{double(s.x1), double(s.y1), double(s.x2), double(s.y2)};
    };
    const DoublePoint m1 = midpoint(first);
    const DoublePoint m2 = midpoint(second);
    DoublePoint f1;
    DoublePoint f2;
    // Each midpoint is dropped onto the other line. Both feet are needed for the average, so one
    // failure invalidates the result.
    if (!perpendicularFootD(line(second), m1, f1) || !perpendicularFootD(line(first), m2, f2)) {
        m_value = 0;
        m_valid = false;
        return false;
    }
    const auto distance = [&](const DoublePoint& m, const DoublePoint& f) {
        return std::sqrt(std::pow((f.x - m.x) * sx, 2) + std::pow((f.y - m.y) * sy, 2));
    };
    // Lines drawn by hand are rarely quite parallel, so the two perpendicular distances are
    // averaged: 30 and 34 give 32 at rate 1 without a split.
    m_value = (distance(m1, f1) / rate + distance(m2, f2) / rate) * 0.5 / (splitCount + 1);
    markMeasured(image);
    return true;
}

bool MeasureDistance::measureEA(const ImageInfo& image, const std::vector<platform::gfx::Point>& points,
                                double rate, int splitCount) {
    m_valid = false;
    m_eVelocity = m_aVelocity = m_decelerationTime = m_pressureHalfTime = 0;
    if (points.size() < 5)
        return false;
    const MeasureSpacing spacing = altPixelSpacingOf(image);
    m_calibrated = spacing.calibrated;
    // Point 0 gives just the height of the baseline. Points 1 and 3 are measured down to it for E
    // and A, and the horizontal way from point 1 to point 2 is the deceleration time.
    const int baseline = points[0].y;
    const auto length = [&](int x1, int y1, int x2, int y2) {
        return partLength(LineSegment(x1, y1, x2, y2), spacing, rate, splitCount);
    };
    m_eVelocity = length(points[1].x, baseline, points[1].x, points[1].y);
    m_aVelocity = length(points[3].x, baseline, points[3].x, points[3].y);
    m_decelerationTime = length(points[1].x, baseline, points[2].x, baseline);
    // The velocity still left at the end of the slope; it is 0 when point 2 lies on the baseline.
    const double v = length(points[2].x, baseline, points[2].x, points[2].y);
    // The time the E velocity takes to fall to E / √2 along the deceleration slope.
    const double drop = std::fabs(m_eVelocity - v);
    // The slope is taken as straight. With E 80, v 0 and a deceleration time of 0.2, the fall to
    // 80 / √2 is about 23.43, so the time is 23.43 × 0.2 / 80, about 0.059. A level slope never
    // reaches that velocity and gives 0 instead of a division by 0.
    m_pressureHalfTime =
        drop < kEpsilon ? 0 : (m_eVelocity - m_eVelocity / kSqrt2) * (m_decelerationTime / drop);
    markMeasured(image);
    return true;
}

// Has to run before the first addSegment, which relies on the spacing stored here. The result
// stays invalid until a segment is added.
void MeasureDistance::beginSegments(const ImageInfo& image) {
    const MeasureSpacing spacing = pixelSpacingOf(image);
    m_spacingX = spacing.x;
    m_spacingY = spacing.y;
    m_calibrated = spacing.calibrated;
    m_value = 0;
    m_segmentCount = 0;
    m_valid = false;
}

bool MeasureDistance::addSegment(bool subtract, const LineSegment& segment, double rate) {
    const double length =
        (m_calibrated ? segment.getLength(m_spacingX, m_spacingY) : segment.getLength(0, 0)) / rate;
    ++m_segmentCount;
    m_valid = true;
    // Adding 50 and subtracting 20 leaves 30; the total may drop below 0 when more is subtracted
    // than added.
    m_value += subtract ? -length : length;
    return true;
}

bool MeasureDistance::getValueText(std::string& out, int kind) const {
    if (!m_valid)
        return false;
    switch (kind) {
    case MeasureItem::Length:
        return writeValue(out, m_value);
    case MeasureItem::EVelocity:
        return writeValue(out, m_eVelocity);
    case MeasureItem::AVelocity:
        return writeValue(out, m_aVelocity);
    case MeasureItem::EOverA:
        // An A velocity of 0 makes the quotient infinite or NaN; it is left to writeValue to
        // accept or refuse it.
        return writeValue(out, m_eVelocity / m_aVelocity);
    case MeasureItem::DecelerationTime:
        // Times get three decimals because they are fractions of a second, where 0.059 would
        // shrink to 0.06.
        return writeValue(out, m_decelerationTime, 3);
    case MeasureItem::PressureHalfTime:
        return writeValue(out, m_pressureHalfTime, 3);
    default:
        return false;
    }
}

// The shared fallback of the distance, time, speed and acceleration texts. They also come here
// with an invalid result, even when they have a formatter, and so return an empty text.
std::string MeasureDistance::fixedText(const char* calibratedUnit) const {
    if (!m_valid)
        return {};
    return twoDecimals(m_value) + (m_calibrated ? calibratedUnit : " pixel");
}

std::string MeasureDistance::getResultText(const MeasureLabelFormatter* formatter) const {
    if (m_valid && formatter)
        return formatter->getDistanceText(m_modality, m_calibrated, m_value);
    return fixedText(" mm");
}

std::string MeasureDistance::getItemText(const MeasureLabelFormatter* formatter, int kind) const {
    // Just Length has a unit conversion; the other kinds are written as stored.
    if (formatter && kind == MeasureItem::Length)
        return twoDecimals(formatter->convertLength(m_calibrated, m_value));
    std::string text;
    getValueText(text, kind);
    return text;
}

std::string MeasureDistance::getItemTextAlt(const MeasureLabelFormatter* formatter, int kind) const {
    if (formatter && kind == MeasureItem::Length)
        return formatter->getLengthUnitText(m_calibrated);
    return {};
}

std::string MeasureDistance::getEchoDistanceText(const MeasureLabelFormatter* formatter) const {
    if (m_valid && formatter)
        return formatter->getEchoDistanceText(m_modality, m_calibrated, m_value);
    return fixedText(" mm");
}

std::string MeasureDistance::getTimeText(const MeasureLabelFormatter* formatter) const {
    if (m_valid && formatter)
        return formatter->getTimeText(m_modality, m_calibrated, m_value);
    return fixedText(" s");
}

std::string MeasureDistance::getSpeedText(const MeasureLabelFormatter* formatter) const {
    if (m_valid && formatter)
        return formatter->getSpeedText(m_modality, m_calibrated, m_value);
    return fixedText(" cm/s");
}

std::string MeasureDistance::getAccelText(const MeasureLabelFormatter* formatter) const {
    if (m_valid && formatter)
        return formatter->getAccelText(m_modality, m_calibrated, m_value);
    return fixedText(" cm/s2");
}

std::string MeasureDistance::getEAText(const MeasureLabelFormatter* formatter) const {
    if (!m_valid)
        return {};
    if (formatter)
        return formatter->getEAText(m_modality, m_calibrated, m_eVelocity, m_aVelocity, m_decelerationTime,
                                    m_pressureHalfTime);
    const char* velocity = m_calibrated ? " cm/s" : " pixel";
    const char* time = m_calibrated ? " s" : " pixel";
    const auto item = [](const char* label, double value, int decimals, const char* unit) {
        std::string number;
        // A value that writeValue refuses shows as "--" without a unit, so one bad quotient does
        // not suppress the other lines.
        return label + (writeValue(number, value, decimals) ? number + unit : std::string("--"));
    };
    return item("E:", m_eVelocity, 2, velocity) + "\n" + item("A:", m_aVelocity, 2, velocity) + "\n" +
           item("E/A:", m_eVelocity / m_aVelocity, 2, "") + "\n" + item("DT:", m_decelerationTime, 3, time) +
           "\n" + item("PHT:", m_pressureHalfTime, 3, time);
}
