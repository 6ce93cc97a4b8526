/*
 * Turns an inner and an outer width, both taken across one axis by measureAxisWidths, into their
 * ratio and a label. measure stores the widths and marks the result valid; until then the text
 * methods give nothing.
 */
#include "measure/MeasureEvansIdx.h"

#include "core/text/Numbers.h"
#include "measure/AxisWidths.h"
#include "measure/MeasureItem.h"
#include "measure/MeasureLabelFormatter.h"

bool MeasureEvansIdx::measure(const ImageInfo& image, const LineSegment& axis, const LineSegment& inner,
                              const LineSegment& outer, double rate) {
    const AxisWidths widths = measureAxisWidths(image, axis, inner, outer, rate);
    m_calibrated = widths.calibrated;
    m_inner = widths.first;
    m_outer = widths.second;
    markMeasured(image);
    return true;
}

bool MeasureEvansIdx::getValueText(std::string& out, int kind) const {
    // Written as negated comparisons so that a NaN width is refused too, and the division below
    // never meets a zero outer width.
    if (!m_valid || !(m_inner > 0) || !(m_outer > 0))
        return false;
    switch (kind) {
    case MeasureItem::EvansIndex:
        return writeValue(out, m_inner / m_outer);
    case MeasureItem::EvansFirstWidth:
        return writeValue(out, m_inner);
    case MeasureItem::EvansSecondWidth:
        return writeValue(out, m_outer);
    default:
        return false;
    }
}

std::string MeasureEvansIdx::getResultText(const MeasureLabelFormatter* formatter) const {
    // An inner width of 0 still gets a label here, although getValueText refuses it.
    if (!m_valid || m_inner < 0)
        return {};
    if (formatter)
        return formatter->getEvansIdxText(m_modality, m_calibrated, m_inner, m_outer);
    // Without an outer width there is no ratio to form, so the inner width stands alone.
    if (!(m_outer > 0))
        return "H:" + twoDecimals(m_inner);
    return util::formatDouble(m_inner / m_outer, 'f', 1) + "(INNER:" + twoDecimals(m_inner) +
           "/OUTER:" + twoDecimals(m_outer) + ")";
}
