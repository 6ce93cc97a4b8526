#pragma once

/// The process-wide settings every measurement reads: SUV conversion and the PEAK values of
/// regions and volumes of interest. All are 0 as the program starts and nothing in the program
/// changes them, so SUV and PEAK values are off as delivered.
struct MeasureSettings {
    /// 0 no SUV; 1 lean-body-mass SUV ("(SUL)"); 2 body-surface-area SUV ("(SUVbsa)"); other
    /// values convert with factor 1.0.
    int suvMode = 0;
    /// 1 the body-mass-index formula of the lean body mass; other values the height/weight ratio.
    int leanBodyMassFormula = 0;
    /// 0 no ROI PEAK; 1 the disc mean at the largest value, 2 the largest disc mean.
    int roiPeakMode = 0;
    /// Diameter of the ROI PEAK disc in millimetres (pixels on uncalibrated images).
    int roiPeakSize = 0;
    /// 0 no VOI PEAK; other values start the PEAK search.
    int voiPeakType = 0;
    /// Volume of the VOI PEAK sphere in cubic millimetres.
    double voiPeakVolume = 0;
};

/// The settings in force.
const MeasureSettings& getMeasureSettings();

/// Puts other settings in force for its lifetime and the previous ones back afterwards; for
/// tests, which set them while no measurement runs.
class ScopedMeasureSettings {
public:
    explicit ScopedMeasureSettings(const MeasureSettings& settings);
    ~ScopedMeasureSettings();
    ScopedMeasureSettings(const ScopedMeasureSettings&) = delete;
    ScopedMeasureSettings& operator=(const ScopedMeasureSettings&) = delete;

private:
    MeasureSettings m_previous;
};
