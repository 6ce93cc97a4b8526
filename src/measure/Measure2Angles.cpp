/*
 * Holds two angles in separate slots, each with its value, crossing point and valid flag.
 * measureAngle fills the value and sets the flag, getIntersection fills the point on its own, and
 * the readers check the flags first. m_valid is kept true while at least one slot is valid.
 */
#include "measure/Measure2Angles.h"

#include <atomic>

#include "core/geometry/LineSegment.h"
#include "measure/MeasureItem.h"
#include "measure/MeasureLabelFormatter.h"

namespace {

constexpr double kStraightAngle = 180;

// Process-wide and atomic, so threads may read and set it without a lock. measureAngle does not
// consult it; the caller passes its choice.
std::atomic<bool> g_defaultObtuse{false};

} // namespace

bool Measure2Angles::getDefaultObtuse() {
    return g_defaultObtuse;
}

void Measure2Angles::setDefaultObtuse(bool obtuse) {
    g_defaultObtuse = obtuse;
}

bool Measure2Angles::isValid() const {
    return m_validAt[0] || m_validAt[1];
}

// Only the flags are cleared; old angles and points stay stored behind them.
void Measure2Angles::invalidate() {
    m_validAt = {false, false};
    m_valid = false;
}

bool Measure2Angles::measureAngle(const LineSegment& first, const LineSegment& second, bool obtuse,
                                  int position) {
    if (!isPosition(position))
        return false;
    const double directed = first.angleTo(second, false);
    // The flag selects the supplement, not the larger angle: 30 becomes 150, but 120 becomes 60.
    m_angles[index(position)] = obtuse ? kStraightAngle - directed : directed;
    m_validAt[index(position)] = true;
    m_valid = true;
    return true;
}

bool Measure2Angles::getIntersection(const LineSegment& first, const LineSegment& second,
                                     const platform::gfx::Rect& rect, int position) {
    if (!isPosition(position))
        return false;
    platform::gfx::Point crossing;
    if (!first.intersectLine(second, crossing))
        return false;
    // Stored even when it lies outside the rectangle, so a false result does not mean that the
    // slot kept its old point.
    m_points[index(position)] = crossing;
    return rect.contains(crossing);
}

platform::gfx::Point Measure2Angles::getIntersectionPoint(int position) const {
    if (!isPosition(position) || !m_validAt[index(position)])
        return {};
    return m_points[index(position)];
}

void Measure2Angles::invalidateAt(int position) {
    if (!isPosition(position))
        return;
    m_validAt[index(position)] = false;
    // Stays true while the other slot still holds an angle.
    m_valid = isValid();
}

bool Measure2Angles::getValueText(std::string& out, int kind) const {
    if (kind != MeasureItem::AnglePair || !m_validAt[0] || !m_validAt[1] || m_angles[0] == 0 ||
        m_angles[1] == 0)
        return false;
    const platform::gfx::Point p0 = getIntersectionPoint(0);
    const platform::gfx::Point p1 = getIntersectionPoint(1);
    if (p0 == platform::gfx::Point{} || p1 == platform::gfx::Point{})
        return true;
    // Orders the angles as their crossings lie from left to right: with p0.x at 300 and p1.x at
    // 100, the second angle is written first. Equal positions keep the slot order.
    const bool secondFirst = p0.x > p1.x;
    std::string left;
    std::string right;
    if (!writeValue(left, m_angles[secondFirst ? 1 : 0]) || !writeValue(right, m_angles[secondFirst ? 0 : 1]))
        return false;
    // Assigned only after both values were written, so a failed write leaves the caller's text
    // alone.
    out = left + " " + right;
    return true;
}

std::string Measure2Angles::getAngleText(const MeasureLabelFormatter* formatter, int position) const {
    if (!isPosition(position) || !m_validAt[index(position)])
        return {};
    const double angle = m_angles[index(position)];
    if (formatter)
        return formatter->getAngleText(m_modality, angle);
    return twoDecimals(angle) + " deg.";
}

std::string Measure2Angles::getResultText(const MeasureLabelFormatter* formatter) const {
    // Both slots must be valid, but unlike getValueText this keeps the slot order and accepts an
    // angle of zero.
    if (!m_validAt[0] || !m_validAt[1])
        return {};
    if (formatter)
        return formatter->getAngleText(m_modality, m_angles[0]) + " " +
               formatter->getAngleText(m_modality, m_angles[1]);
    return twoDecimals(m_angles[0]) + " deg " + twoDecimals(m_angles[1]) + " deg.";
}
