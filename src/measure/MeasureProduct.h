#pragma once

#include "measure/MeasureResult.h"

class LineSegment;

/// The long and short axis of two lines and their product, or running sums of them over
/// several axis pairs. Lengths in millimetres when both pixel spacings are known, else pixels,
/// over the annotation's rate.
class MeasureProduct : public MeasureResult {
public:
    /// The longer line's length is the long axis. hideProduct leaves the product out of a
    /// formatter's label. True.
    bool measure(const ImageInfo& image, const LineSegment& first, const LineSegment& second, double rate,
                 bool hideProduct);
    /// Starts running sums with the image's spacing; invalid until a pair is added.
    void beginAxes(const ImageInfo& image);
    /// Adds (or with subtract takes away) the longer, the shorter length and their product. True.
    bool addAxes(bool subtract, const LineSegment& first, const LineSegment& second, double rate,
                 bool hideProduct);

    bool getValueText(std::string& out, int kind) const override;
    std::string getResultText(const MeasureLabelFormatter* formatter) const override;
    std::string getItemText(const MeasureLabelFormatter* formatter, int kind) const override;
    std::string getItemTextAlt(const MeasureLabelFormatter* formatter, int kind) const override;

    bool isCalibrated() const { return m_calibrated; }
    double getLongAxis() const { return m_longAxis; }
    double getShortAxis() const { return m_shortAxis; }
    double getProduct() const { return m_product; }
    int getAxisCount() const { return m_axisCount; }
    bool isProductHidden() const { return m_hideProduct; }

private:
    bool m_calibrated = false;
    double m_spacingX = 0;
    double m_spacingY = 0;
    double m_shortAxis = 0;
    double m_longAxis = 0;
    double m_product = 0;
    int m_axisCount = 0;
    bool m_hideProduct = false;
};
