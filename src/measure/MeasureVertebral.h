#pragma once

#include "measure/MeasureResult.h"

class LineSegment;

/// The anterior, central and posterior heights of a vertebral body and the fracture grade
/// they give (semi-quantitative: the height losses against the anterior and posterior heights).
class MeasureVertebral : public MeasureResult {
public:
    /// Heights are written with one decimal, rounded half up.
    static constexpr int kDecimals = 1;
    static constexpr int kRoundingDigit = 4;

    /// The three heights, in millimetres when both pixel spacings are known, over the rate. True.
    bool measure(const ImageInfo& image, const LineSegment& anterior, const LineSegment& central,
                 const LineSegment& posterior, double rate);
    /// 3 (advanced), 2 (moderate), 1 (mild) or 0 (normal); -1 when a height is 0 or less.
    static int getGrade(double anterior, double central, double posterior);
    /// The grade's message text ("3:Advanced fracture" ... "0:Normal"); empty for -1.
    static std::string getGradeText(int grade);

    bool getValueText(std::string& out, int kind) const override;
    std::string getResultText(const MeasureLabelFormatter* formatter) const override;

    bool isCalibrated() const { return m_calibrated; }
    double getAnterior() const { return m_anterior; }
    double getCentral() const { return m_central; }
    double getPosterior() const { return m_posterior; }

private:
    bool m_calibrated = false;
    double m_anterior = 0;
    double m_central = 0;
    double m_posterior = 0;
};
