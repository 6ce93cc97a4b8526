#pragma once

#include "measure/MeasureResult.h"
#include "platform/gfx/Point.h"

/// The value of one pixel under a point annotation, converted by the image's value scale or,
/// on an image shown as SUV, to SUV; with the pixel and its position in patient coordinates.
class MeasureDensity : public MeasureResult {
public:
    /// Reads the pixel at point (image pixels; of the joined image when it is one). False,
    /// invalid, when the point lies on no image or the image has no pixels.
    bool measure(const ImageInfo& image, platform::gfx::Point point);

    /// Kind MeanValue: the density.
    bool getValueText(std::string& out, int kind) const override;
    std::string getResultText(const MeasureLabelFormatter* formatter) const override;
    /// The label by the Modality of image, with the SUV unit where the display mode asks for
    /// it; image may be null only without a formatter.
    std::string getText(const MeasureLabelFormatter* formatter, const ImageInfo* image) const;

    int getSuvType() const { return m_suvType; }
    double getDensity() const { return m_density; }
    platform::gfx::Point getPoint() const { return {m_pointX, m_pointY}; }
    bool hasPatientPosition() const { return m_hasPatientPosition; }
    int getPatientX() const { return m_patientX; }
    int getPatientY() const { return m_patientY; }
    int getPatientZ() const { return m_patientZ; }

private:
    std::string formatted(const MeasureLabelFormatter* formatter, const std::string& modality) const;

    int m_suvType = 0;
    double m_density = 0;
    int m_pointX = 0;
    int m_pointY = 0;
    bool m_hasPatientPosition = false;
    int m_patientX = 0;
    int m_patientY = 0;
    int m_patientZ = 0;
};
