#pragma once

#include <array>

#include "measure/MeasureResult.h"
#include "platform/gfx/Point.h"
#include "platform/gfx/Rect.h"

class LineSegment;

/// Two angles, each between two lines of the annotation, with the crossing points of those
/// lines. The two positions are measured and invalidated independently; the result is valid
/// while either is. The annotation stores the Modality.
class Measure2Angles : public MeasureResult {
public:
    /// The default of the angle annotations' obtuse flags when their stored form has none;
    /// false unless set.
    static bool getDefaultObtuse();
    /// Nothing in the program changes the default; tests and embedders may.
    static void setDefaultObtuse(bool obtuse);

    /// True when either position is valid.
    bool isValid() const override;
    /// Invalidates both positions.
    void invalidate() override;
    /// Kind AnglePair: both angles, the one with the crossing further left first, when both
    /// positions are valid and neither angle is 0. While a crossing point is (0, 0) it answers
    /// true and leaves out as it was.
    bool getValueText(std::string& out, int kind) const override;
    /// Both angle texts, separated by " ", when both positions are valid.
    std::string getResultText(const MeasureLabelFormatter* formatter) const override;

    /// The position's crossing point while it is valid, else (0, 0).
    virtual platform::gfx::Point getIntersectionPoint(int position) const;
    /// Invalidates one position.
    virtual void invalidateAt(int position);
    /// Whether one position holds a measured angle.
    bool isValidAt(int position) const { return isPosition(position) && m_validAt[index(position)]; }

    /// The directed angle from the first line to the second (0 to 360), or 180 minus it when
    /// obtuse, at position 0 or 1; false for another position.
    bool measureAngle(const LineSegment& first, const LineSegment& second, bool obtuse, int position);
    /// Stores the crossing of the two lines at the position (parallel lines keep the old one);
    /// true when they cross inside the rectangle. False for a position other than 0 or 1.
    bool getIntersection(const LineSegment& first, const LineSegment& second, const platform::gfx::Rect& rect,
                         int position);
    /// The position's angle text; empty while it is not valid.
    std::string getAngleText(const MeasureLabelFormatter* formatter, int position) const;

    double getAngle(int position) const { return m_angles[index(position)]; }

private:
    static std::size_t index(int position) { return position == 1 ? 1 : 0; }
    static bool isPosition(int position) { return position == 0 || position == 1; }

    std::array<double, 2> m_angles{};
    std::array<platform::gfx::Point, 2> m_points{};
    std::array<bool, 2> m_validAt{};
};
