#pragma once

#include "measure/MeasureResult.h"

class LineSegment;

/// The Evans index: an inner and an outer width measured across a reference axis (the
/// midline), and their ratio.
class MeasureEvansIdx : public MeasureResult {
public:
    /// Both widths across the axis, in millimetres when both pixel spacings are known, over the
    /// rate; an outer segment without length gives an outer width of 0. True.
    bool measure(const ImageInfo& image, const LineSegment& axis, const LineSegment& inner,
                 const LineSegment& outer, double rate);

    /// Kinds EvansIndex, EvansFirstWidth and EvansSecondWidth while both widths are above 0.
    bool getValueText(std::string& out, int kind) const override;
    std::string getResultText(const MeasureLabelFormatter* formatter) const override;

    bool isCalibrated() const { return m_calibrated; }
    double getInnerWidth() const { return m_inner; }
    double getOuterWidth() const { return m_outer; }

private:
    bool m_calibrated = false;
    double m_inner = 0;
    double m_outer = 0;
};
