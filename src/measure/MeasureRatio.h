#pragma once

#include "measure/MeasureResult.h"

class LineSegment;

/// The length of a first line in percent of a second, in pixels whatever the image's spacing.
/// The annotation stores the Modality.
class MeasureRatio : public MeasureResult {
public:
    /// first × 100 / second; 0 when the second line has no length.
    void measure(const LineSegment& first, const LineSegment& second);

    bool getValueText(std::string& out, int kind) const override;
    std::string getResultText(const MeasureLabelFormatter* formatter) const override;

    double getRatio() const { return m_ratio; }

private:
    double m_ratio = 0;
};
