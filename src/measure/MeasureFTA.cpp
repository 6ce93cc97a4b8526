#include "measure/MeasureFTA.h"

#include <cmath>

#include "measure/MeasureItem.h"
#include "measure/MeasureLabelFormatter.h"

namespace {

constexpr double kFullTurn = 360;

} // namespace

bool MeasureFTA::setAngle(double angle) {
    // Whole turns come off at once: a remainder instead of repeated subtraction, which would
    // never end for an angle too large to change by a turn.
    if (std::isfinite(angle) && angle > kFullTurn) {
        angle = std::fmod(angle, kFullTurn);
        if (angle == 0)
            angle = kFullTurn;
    } else if (std::isfinite(angle) && angle < 0) {
        angle = std::fmod(angle, kFullTurn);
        angle = angle < 0 ? angle + kFullTurn : 0.0;
    }
    m_angle = angle;
    m_valid = true;
    return true;
}

bool MeasureFTA::getValueText(std::string& out, int kind) const {
    return m_valid && kind == MeasureItem::Angle && writeValue(out, m_angle);
}

std::string MeasureFTA::getResultText(const MeasureLabelFormatter* formatter) const {
    if (!m_valid)
        return {};
    if (formatter)
        return formatter->getDefaultAngleText(m_angle);
    return twoDecimals(m_angle) + " deg.";
}
