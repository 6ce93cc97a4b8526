/*
 * Gives the lookup tables value semantics: a copy clones each table that is present and keeps an
 * absent one null, while a move hands them over.
 */
#include "records/image/ImageLookUpTables.h"

#include "image/OpacityData.h"

ImageLookUpTables::ImageLookUpTables() = default;

ImageLookUpTables::ImageLookUpTables(const ImageLookUpTables& other)
    : modality(other.modality ? other.modality->clone() : nullptr),
      voiList(other.voiList ? other.voiList->clone() : nullptr),
      voiControl(other.voiControl ? other.voiControl->clone() : nullptr) {}

ImageLookUpTables& ImageLookUpTables::operator=(const ImageLookUpTables& other) {
    // Clones into a temporary and moves that in, so an exception while cloning leaves this object
    // unchanged.
    if (this != &other)
        *this = ImageLookUpTables(other);
    return *this;
}

ImageLookUpTables::ImageLookUpTables(ImageLookUpTables&&) noexcept = default;
ImageLookUpTables& ImageLookUpTables::operator=(ImageLookUpTables&&) noexcept = default;
ImageLookUpTables::~ImageLookUpTables() = default;
