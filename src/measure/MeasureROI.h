#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "measure/MeasureResult.h"
#include "platform/gfx/Point.h"
#include "platform/gfx/Rect.h"

class ImageInfo;
class LineSegment;

/// The result of every region annotation: the area and axes of the outline and the statistics
/// of the pixel values inside it (minimum, maximum, mean, median, population SD, total and,
/// while the settings ask for it, PEAK), shown as SUV on PET images whose patient data allow
/// it. The perimeter, Doppler trace and left-ventricle annotations measure their own values on
/// the same walk.
///
/// Geometry arrives in the annotation's display coordinates with the rate from image pixels to
/// them. Lengths are millimetres when both pixel spacings are known (calibrated), else pixels;
/// the perimeter measures in centimetres. Joined images are walked member by member.
class MeasureROI : public MeasureResult {
public:
    /// One image plane of a volume of interest: the volume of its voxels and how many of the
    /// collected values it holds (a whole number).
    struct PlaneRecord {
        double voxelVolume = 0;
        double voxelCount = 0;
    };

    bool measureEllipse(const ImageInfo& image, platform::gfx::Rect rect, double rate, bool areaOnly,
                        int angle, platform::gfx::Point centre);
    bool measureRect(const ImageInfo& image, platform::gfx::Rect rect, double rate, bool areaOnly, int angle,
                     platform::gfx::Point centre);
    /// Converts points to image pixels in place.
    bool measurePolygon(const ImageInfo& image, std::vector<platform::gfx::Point>& points, double rate,
                        bool withAxes, const LineSegment& axis1, const LineSegment& axis2);
    /// The area inside points (converted in place) and the length of the closed outline.
    bool measurePerimeter(const ImageInfo& image, std::vector<platform::gfx::Point>& points,
                          const std::vector<platform::gfx::Point>& outline, double rate, bool withAxes,
                          const LineSegment& axis1, const LineSegment& axis2);
    /// The area under the trace (the velocity time integral), the peak velocity (axis 1) and
    /// the mean height of the trace over the columns of axis 2.
    bool measureDoppler(const ImageInfo& image, std::vector<platform::gfx::Point>& points,
                        const std::vector<platform::gfx::Point>& trace, double rate, bool withAxes,
                        const LineSegment& axis1, const LineSegment& axis2);
    /// The area and the single-plane area-length volume over the long axis (axis 1).
    bool measureQlv(const ImageInfo& image, std::vector<platform::gfx::Point>& points, double rate,
                    bool withAxes, const LineSegment& axis1, const LineSegment& axis2);

    bool getValueText(std::string& out, int kind) const override;
    std::string getResultText(const MeasureLabelFormatter* formatter) const override;
    std::string getItemText(const MeasureLabelFormatter* formatter, int kind) const override;
    std::string getItemTextAlt(const MeasureLabelFormatter* formatter, int kind) const override;
    const std::vector<double>* getPixelValues() const override;

    /// The result text and, with a formatter, the SUV unit when the image shows SUV.
    std::string getStatisticsText(const MeasureLabelFormatter* formatter, const ImageInfo& image) const;
    std::string getDopplerText(const MeasureLabelFormatter* formatter) const;
    std::string getPerimeterText(const MeasureLabelFormatter* formatter) const;
    /// Stroke volume and ejection fraction from this phase's volume and the other phase's
    /// (when both are above 0), then the formatter's text; typeName "qlv_ed" or "qlv_es".
    std::string getQlvText(const MeasureLabelFormatter* formatter, const std::string& typeName,
                           double otherVolume);
    /// "(SUL)" or "(SUVbsa)" by the SUV type of the last measurement; empty without SUV.
    std::string getSuvUnitText() const;
    /// The unit text of an SUV type: "(SUL)", "(SUVbsa)" or empty.
    static std::string suvUnitText(int suvType);

    /// The factor from the image's values to SUV by the SUV mode and the patient's height,
    /// weight and sex, bodyWeightFactor being the factor the decoded image holds. False for
    /// SUV mode 0, missing height or weight, or (lean body mass) a sex other than "F" or "M".
    static bool getSuvFactor(const ImageInfo& image, double& factor, double bodyWeightFactor);

    bool isAreaOnly() const { return m_areaOnly; }
    bool isCalibrated() const { return m_calibrated; }
    bool areAxesValid() const { return m_axesValid; }
    int getSuvType() const { return m_suvType; }
    bool getProviderFlag() const { return m_providerFlag; }
    double getArea() const { return m_area; }
    double getMinimum() const { return m_minimum; }
    double getMaximum() const { return m_maximum; }
    double getMean() const { return m_mean; }
    double getMedian() const { return m_median; }
    double getSd() const { return m_sd; }
    double getPeak() const { return m_peak; }
    double getLongAxis() const { return m_longAxis; }
    double getShortAxis() const { return m_shortAxis; }
    double getTotal() const { return m_total; }
    double getVolume() const { return m_volume; }
    double getStrokeVolume() const { return m_strokeVolume; }
    double getEjectionFraction() const { return m_ejectionFraction; }
    double getPeakVelocity() const { return m_peakVelocity; }
    double getMeanVelocity() const { return m_meanVelocity; }
    double getPerimeterLength() const { return m_perimeterLength; }

protected:
    /// Median, total, mean, minimum, maximum and SD of the collected values; minimum, maximum
    /// and SD only when withSpread (the walk read a decoded image).
    void finishStatistics(double sum, bool withSpread);
    /// The middle value of values, or the mean of the two middle values; 0 for none. Works on a
    /// copy in the result's scratch list, which keeps its storage from one measurement to the
    /// next: a large region then costs no fresh pages.
    double medianOf(const std::vector<double>& values);
    /// left <= right and top <= bottom.
    static platform::gfx::Rect normalised(platform::gfx::Rect rect);

    int m_suvFlag = 0;
    int m_suvType = 0;
    bool m_areaOnly = false;
    bool m_calibrated = false;
    bool m_axesValid = false;
    bool m_providerFlag = false;
    double m_area = 0;
    double m_minimum = 0;
    double m_maximum = 0;
    double m_mean = 0;
    double m_median = 0;
    double m_sd = 0;
    double m_peak = 0;
    double m_longAxis = 0;
    double m_shortAxis = 0;
    double m_total = 0;
    double m_volume = 0;
    double m_strokeVolume = 0;
    double m_ejectionFraction = 0;
    double m_peakVelocity = 0;
    double m_meanVelocity = 0;
    double m_perimeterLength = 0;
    std::vector<double> m_values;
    std::vector<PlaneRecord> m_planes;
    std::vector<double> m_scratch;

private:
    struct Walk;
    struct Start;
    /// Steps shared by every measure operation up to the geometry; false when the rate is 0.
    bool begin(const ImageInfo& image, double rate, bool areaOnly, Start& start);
    bool beginPoints(const ImageInfo& image, std::vector<platform::gfx::Point>& points, double& rate,
                     int spacingKind, Start& start);
    /// Runs the walk over the image or, joined, over it and each member; false on failure.
    /// A walk with the PEAK, SUV and output fields of this measurement.
    Walk statisticsWalk(const Start& start);
    bool runWalk(const ImageInfo& image, const Walk& walk, std::int32_t& count, double& sum);
    bool ellipseOrRect(const ImageInfo& image, platform::gfx::Rect rect, double rate, bool areaOnly,
                       int angle, platform::gfx::Point centre, bool rectangle);
    void setAxes(bool withAxes, const LineSegment& axis1, const LineSegment& axis2, double sx, double sy,
                 double rate);
    bool finish(const ImageInfo& image);
    /// The plain walk inside an outline (no PEAK, no SUV) of the perimeter, Doppler and volume
    /// measures: the values and the area, with the axes set; false when the walk fails.
    bool walkOutlineArea(const std::vector<platform::gfx::Point>& points, double rate, bool withAxes,
                         const LineSegment& axis1, const LineSegment& axis2, const Start& start);
};
