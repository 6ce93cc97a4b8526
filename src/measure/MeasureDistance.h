#pragma once

#include <vector>

#include "measure/MeasureResult.h"
#include "platform/gfx/Point.h"

class LineSegment;

/// The lengths of the line annotations: a line (optionally split into equal parts), a
/// polyline, the mean distance between two nearly parallel lines, a running sum of added and
/// subtracted segments, the ultrasound line values (echo distance, time, speed, acceleration)
/// and the E/A values of a Doppler trace.
///
/// Lengths are millimetres when both pixel spacings of the image are known (calibrated), else
/// pixels; each is divided by the annotation's rate (stored units per image pixel) and, where
/// a split count applies, by the count + 1, giving the length of one part.
class MeasureDistance : public MeasureResult {
public:
    /// The segment's length. True.
    bool measureLine(const ImageInfo& image, const LineSegment& segment, double rate, int splitCount);
    /// The summed lengths between consecutive points; false, invalid, for fewer than two.
    bool measurePolyline(const ImageInfo& image, const std::vector<platform::gfx::Point>& points, double rate,
                         int splitCount);
    /// An ultrasound value with the region's calibration (the image's second spacing pair):
    /// kind 'L' the slope dy / dx of an acceleration line (false, result unchanged, without
    /// horizontal extent), kind 'I' the echo distance in millimetres, other kinds the length in
    /// the region's units. True otherwise.
    bool measureEcho(const ImageInfo& image, const LineSegment& segment, double rate, int splitCount,
                     char kind);
    /// The mean of the distances from each segment's midpoint to the other's line; false,
    /// invalid with value 0, when a segment has no length.
    bool measureParallel(const ImageInfo& image, const LineSegment& first, const LineSegment& second,
                         double rate, int splitCount);
    /// E and A velocities, deceleration time and pressure half-time from the trace points
    /// (baseline, E peak, deceleration end, A peak, end); false, invalid, for fewer than five.
    bool measureEA(const ImageInfo& image, const std::vector<platform::gfx::Point>& points, double rate,
                   int splitCount);
    /// Starts a running sum with the image's spacing; invalid until a segment is added.
    void beginSegments(const ImageInfo& image);
    /// Adds (or with subtract takes away) a segment's length over the rate. True.
    bool addSegment(bool subtract, const LineSegment& segment, double rate);

    bool getValueText(std::string& out, int kind) const override;
    std::string getResultText(const MeasureLabelFormatter* formatter) const override;
    std::string getItemText(const MeasureLabelFormatter* formatter, int kind) const override;
    std::string getItemTextAlt(const MeasureLabelFormatter* formatter, int kind) const override;

    // The ultrasound labels, by the annotation's kind.
    std::string getEchoDistanceText(const MeasureLabelFormatter* formatter) const;
    std::string getTimeText(const MeasureLabelFormatter* formatter) const;
    std::string getSpeedText(const MeasureLabelFormatter* formatter) const;
    std::string getAccelText(const MeasureLabelFormatter* formatter) const;
    /// E, A, E/A, deceleration time and pressure half-time; without a formatter one per line:
    /// "E:" and "A:" in cm/s, "E/A:", "DT:" and "PHT:" in s (" pixel" uncalibrated), "--" for a
    /// value that is not finite.
    std::string getEAText(const MeasureLabelFormatter* formatter) const;

    bool isCalibrated() const { return m_calibrated; }
    double getValue() const { return m_value; }
    int getSegmentCount() const { return m_segmentCount; }
    double getEVelocity() const { return m_eVelocity; }
    double getAVelocity() const { return m_aVelocity; }
    double getDecelerationTime() const { return m_decelerationTime; }
    double getPressureHalfTime() const { return m_pressureHalfTime; }

private:
    /// "%0.2f" of the value and the unit (" pixel" uncalibrated); empty while not valid.
    std::string fixedText(const char* calibratedUnit) const;

    bool m_calibrated = false;
    double m_spacingX = 0;
    double m_spacingY = 0;
    double m_value = 0;
    int m_segmentCount = 0;
    double m_eVelocity = 0;
    double m_aVelocity = 0;
    double m_decelerationTime = 0;
    double m_pressureHalfTime = 0;
};
