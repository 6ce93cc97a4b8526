// The factor that turns a PET image's modality values into standardized uptake values.

#include "records/study/SuvFactor.h"

#include <cctype>

#include "core/text/TextUtil.h"
#include "dicom/SFDicomFile.h"
#include "dicom/Tags.h"
#include "records/study/ImageInfo.h"

namespace {

std::string upperTrimmed(const SFElementSet& set, DicomTag tag) {
    std::string text = util::trimRight(set.getString(tag));
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

bool getSUVFactor(double& factor, const ImageInfo* image) {
    factor = 0;
    if (!image || !image->getDicom() || !image->getOwner())
        return false;
    const SFDicomFile& set = *image->getDicom();
    if (set.getUShort(tags::kSamplesPerPixel) != 1 || set.getUShort(tags::kBitsAllocated) != 16)
        return false;
    const std::string units = upperTrimmed(set, tags::kUnits);
    if (units.empty())
        return false;
    // Images already in SUV from this scanner store them scaled by 1000.
    if ((units == "NONE" || units == "SUV") &&
        upperTrimmed(set, tags::kManufacturerModelName) == "SHR_92000") {
        factor = 0.001;
        return true;
    }
    // Body-weight, decay and manufacturer rules are not switched on at this site.
    return false;
}
