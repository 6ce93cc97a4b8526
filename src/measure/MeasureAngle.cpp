/*
 * Computes one angle in degrees by one of three measuring methods and renders it as an item value
 * or a label. Each measurement overwrites m_angle and sets m_valid, so the last call wins. The
 * text methods and the anchor point test m_valid before they answer.
 */
#include "measure/MeasureAngle.h"

#include <cmath>

#include "core/geometry/LineSegment.h"
#include "measure/MeasureItem.h"
#include "measure/MeasureLabelFormatter.h"

namespace {

constexpr double kRightAngle = 90;

} // namespace

bool MeasureAngle::measure(const LineSegment& first, const LineSegment& second, bool obtuse) {
    m_angle = first.angleBetween(second, obtuse);
    m_valid = true;
    return true;
}

bool MeasureAngle::measureThreePoints(const platform::gfx::Point& first, const platform::gfx::Point& second,
                                      const platform::gfx::Point& third) {
    m_angle = LineSegment(first, second).angleToPoint(third, true);
    m_valid = true;
    return true;
}

bool MeasureAngle::measureCE(const platform::gfx::Point& a, const platform::gfx::Point& b,
                             const platform::gfx::Point& c) {
    // The obtuse form is folded about 90, so 110 and 70 both give 20.
    const double obtuse = LineSegment(a, b).angleBetween(LineSegment(b, c), true);
    m_angle = std::fabs(obtuse - kRightAngle);
    m_valid = true;
    return true;
}

bool MeasureAngle::getValueText(std::string& out, int kind) const {
    // An angle of 0 counts as no value here, while getResultText still prints it.
    if (!m_valid || (kind != MeasureItem::Angle && kind != MeasureItem::AnglePair) || m_angle == 0)
        return false;
    return writeValue(out, m_angle);
}

std::string MeasureAngle::getResultText(const MeasureLabelFormatter* formatter) const {
    if (!m_valid)
        return {};
    if (formatter)
        return formatter->getAngleText(m_modality, m_angle);
    return twoDecimals(m_angle) + " deg.";
}

platform::gfx::Point MeasureAngle::getAnchorPoint() const {
    return m_valid ? m_point : platform::gfx::Point{};
}
