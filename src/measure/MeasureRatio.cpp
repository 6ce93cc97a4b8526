/*
 * Works out one line's length as a percentage of another's; measure stores the figure and marks it
 * valid, and until then both text methods give nothing.
 */
#include "measure/MeasureRatio.h"

#include "core/geometry/LineSegment.h"
#include "measure/MeasureItem.h"
#include "measure/MeasureLabelFormatter.h"

void MeasureRatio::measure(const LineSegment& first, const LineSegment& second) {
    const double l1 = first.getLength(0, 0);
    const double l2 = second.getLength(0, 0);
    // Lines of 30 and 40 pixels give 75; testing l2 first avoids a division by zero.
    m_ratio = l2 == 0 ? 0 : l1 * 100 / l2;
    m_valid = true;
}

bool MeasureRatio::getValueText(std::string& out, int kind) const {
    return m_valid && kind == MeasureItem::Ratio && writeValue(out, m_ratio);
}

std::string MeasureRatio::getResultText(const MeasureLabelFormatter* formatter) const {
    if (!m_valid)
        return {};
    if (formatter)
        return formatter->getRatioText(m_modality, m_ratio);
    return twoDecimals(m_ratio) + " %";
}
