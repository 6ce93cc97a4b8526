#pragma once

#include "measure/MeasureResult.h"

/// The femorotibial angle that its annotation computes from its own geometry.
class MeasureFTA : public MeasureResult {
public:
    /// Brings the angle into 0 to 360 (360 itself stays 360) and stores it. True.
    bool setAngle(double angle);

    bool getValueText(std::string& out, int kind) const override;
    std::string getResultText(const MeasureLabelFormatter* formatter) const override;

    double getAngle() const { return m_angle; }

private:
    double m_angle = 0;
};
