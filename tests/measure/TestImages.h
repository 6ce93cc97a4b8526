#pragma once

#include <memory>
#include <string>

#include "core/text/Numbers.h"
#include "records/image/ImageAttribute.h"
#include "records/image/ImageHeader.h"
#include "records/study/ImageInfo.h"

namespace measuretest {

/// An image record without pixels whose attribute header gives the pixel spacing (sx along
/// rows, sy along columns; 0 for none), the second spacing pair and the Modality.
/// The record with the SUV switch on: factorFound tells whether its factor was found
/// when the display settings were applied (a PET in Bq/ml has none at this site).
inline void showSuv(ImageInfo& image, bool factorFound = true) {
    image.setSuvEnabled(true);
    image.displayState().suvAvailable = factorFound;
}

inline std::unique_ptr<ImageInfo> imageWithSpacing(double sx, double sy, const std::string& modality = "CR",
                                                   double altX = 0, double altY = 0) {
    auto image = std::make_unique<ImageInfo>(nullptr, false, 0);
    const auto number = [](double v) { return v == 0 ? std::string() : util::formatDouble(v, 'g', 17); };
    image->setAttribute(ImageAttribute::PixelSpacingRow, number(sx));
    image->setAttribute(ImageAttribute::PixelSpacingColumn, number(sy));
    image->setAttribute(ImageAttribute::Modality, modality);
    image->setHeaderMode(ImageInfo::kAttributeHeaderMode);
    image->getAttributeHeader()->calibratedSpacingX = altX;
    image->getAttributeHeader()->calibratedSpacingY = altY;
    return image;
}

} // namespace measuretest
