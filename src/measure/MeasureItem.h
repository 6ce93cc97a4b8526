#pragma once

/// The item kinds: one numbering of the measured values shared by every measurement result, so
/// that a caller can ask any result for the same kind. A result answers only the kinds of its
/// own measurement and refuses the others.
namespace MeasureItem {

enum Kind : int {
    Length = 0,      ///< length of a line or polyline, or the calibrated ultrasound value
    LongAxis = 1,    ///< long axis
    ShortAxis = 2,   ///< short axis
    AxisProduct = 3, ///< long axis × short axis
    Area = 4,
    MinValue = 5,  ///< smallest pixel value
    MaxValue = 6,  ///< largest pixel value
    MeanValue = 7, ///< mean pixel value, or the density of a point
    MedianValue = 8,
    StdDev = 9, ///< population standard deviation of the pixel values
    Peak = 10,  ///< the PEAK value, while the settings compute one
    Total = 11, ///< sum of the pixel values
    Angle = 12,
    AnglePair = 13, ///< an angle; for two angles both, left to right
    Ratio = 14,     ///< a ratio in percent
    FirstWidth = 15,
    SecondWidth = 16,
    AnteriorHeight = 17,
    CentralHeight = 18,
    PosteriorHeight = 19,
    CentralToAnteriorLoss = 20,   ///< (1 − central / anterior) × 100
    CentralToPosteriorLoss = 21,  ///< (1 − central / posterior) × 100
    AnteriorToPosteriorLoss = 22, ///< (1 − anterior / posterior) × 100
    VertebralGrade = 23,          ///< the fracture grade text
    PerimeterArea = 24,
    PerimeterLength = 25,
    PerimeterLongAxis = 26,
    PerimeterShortAxis = 27,
    EndDiastolicArea = 28,
    EndDiastolicVolume = 29,
    EndSystolicArea = 30,
    EndSystolicVolume = 31,
    StrokeVolume = 32,
    EjectionFraction = 33, ///< percent
    PeakVelocity = 34,
    MeanVelocity = 35,
    PeakGradient = 36, ///< 4 × (peak velocity / 100)²
    MeanGradient = 37, ///< 4 × (mean velocity / 100)²
    VelocityTimeIntegral = 38,
    EVelocity = 39,
    AVelocity = 40,
    EOverA = 41,
    DecelerationTime = 42,
    PressureHalfTime = 43,
    ThresholdType = 44,
    Threshold = 45,
    Volume = 46,
    MetabolicVolume = 47,       ///< MTV
    TotalLesionGlycolysis = 48, ///< TLG
    ThresholdMean = 49,         ///< mean of the voxels above the threshold
    EvansIndex = 50,
    EvansFirstWidth = 51,
    EvansSecondWidth = 52,
};

} // namespace MeasureItem
