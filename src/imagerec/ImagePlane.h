#pragma once

#include "core/geometry/dPoint.h"

/// The plane of an image in patient space: where its first pixel lies and how far one step along
/// a row and down a column goes. Pixel (i, j), i counting columns and j rows, lies at
/// origin + i × row step + j × column step.
class ImagePlane {
public:
    /// rowDirection and columnDirection are the unit directions of Image Orientation; the steps are
    /// them scaled by the horizontal and the vertical pixel spacing.
    ImagePlane(const dPoint& origin, const dPoint& rowDirection, const dPoint& columnDirection,
               double horizontalSpacing, double verticalSpacing);
    virtual ~ImagePlane() = default;

    /// The position of pixel (i, j), or of any point between pixels.
    dPoint pointAt(double i, double j) const;

    dPoint origin;
    double rowStep[3];
    double columnStep[3];
};
