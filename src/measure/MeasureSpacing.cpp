/*
 * Builds a spacing from an image's first or second pair by one rule: a zero on either side drops
 * both, so 0.5 and 0 give the uncalibrated result.
 */
#include "measure/MeasureSpacing.h"

#include "records/study/ImageInfo.h"

MeasureSpacing MeasureSpacing::of(double x, double y) {
    if (x == 0 || y == 0)
        return {};
    return {x, y, true};
}

MeasureSpacing pixelSpacingOf(const ImageInfo& image) {
    return MeasureSpacing::of(image.getPixelSpacingX(false), image.getPixelSpacingY(false));
}

MeasureSpacing altPixelSpacingOf(const ImageInfo& image) {
    return MeasureSpacing::of(image.getAltPixelSpacingX(false), image.getAltPixelSpacingY(false));
}
