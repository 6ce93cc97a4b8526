#pragma once

/// One calibrated region of an echo image, an item of the Sequence of Ultrasound Regions
/// (0018,6011): its rectangle and its physical scales per pixel (0 where the region has none).
struct UltrasoundRegion {
    double spacingX = 0;                ///< cm per pixel along x
    double spacingY = 0;                ///< cm per pixel along y
    double secondsPerPixel = 0;         ///< time scale
    double velocityPerPixel = 0;        ///< cm/s per pixel
    int spatialFormat = 0;              ///< Region Spatial Format (0018,6012)
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0; ///< Region Location Min X0, Min Y0, Max X1, Max Y1
};
