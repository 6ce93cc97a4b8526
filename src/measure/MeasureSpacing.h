#pragma once

class ImageInfo;

/// The pixel spacing a measurement uses: millimetres per pixel when both sides are known
/// (calibrated), else 0 and 0, with which LineSegment::getLength counts pixels.
struct MeasureSpacing {
    double x = 0;
    double y = 0;
    bool calibrated = false;

    /// Both values as given when neither is 0, else an uncalibrated 0 and 0.
    static MeasureSpacing of(double x, double y);
};

/// The image's pixel spacing without the magnification correction.
MeasureSpacing pixelSpacingOf(const ImageInfo& image);
/// The image's second spacing pair (the ultrasound region's physical deltas) without the
/// magnification correction.
MeasureSpacing altPixelSpacingOf(const ImageInfo& image);
