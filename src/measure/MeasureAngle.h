#pragma once

#include "measure/MeasureResult.h"
#include "platform/gfx/Point.h"

class LineSegment;

/// One angle in degrees: between two lines, at the middle of three points, or the
/// centre-edge angle against the perpendicular of a line. The annotation stores the Modality.
class MeasureAngle : public MeasureResult {
public:
    /// The acute angle between the lines, or 180 minus it when obtuse. True.
    bool measure(const LineSegment& first, const LineSegment& second, bool obtuse);
    /// The angle at second between the legs to first and to third, 0 to 180. True.
    bool measureThreePoints(const platform::gfx::Point& first, const platform::gfx::Point& second,
                            const platform::gfx::Point& third);
    /// |(180 − the acute angle between a→b and b→c) − 90|: the angle of c against the
    /// perpendicular of the line at b. True.
    bool measureCE(const platform::gfx::Point& a, const platform::gfx::Point& b,
                   const platform::gfx::Point& c);

    /// Kinds Angle and AnglePair while the angle is not 0.
    bool getValueText(std::string& out, int kind) const override;
    std::string getResultText(const MeasureLabelFormatter* formatter) const override;
    platform::gfx::Point getAnchorPoint() const override;

    double getAngle() const { return m_angle; }

private:
    double m_angle = 0;
    platform::gfx::Point m_point; // no operation sets it yet
};
