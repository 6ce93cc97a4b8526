// The factor that turns a PET image's modality values into standardized uptake values.

#include "records/study/SuvFactor.h"

#include <cctype>

#include "core/text/TextUtil.h"
#include "dicom/SFDicomFile.h"
#include "records/study/ImageInfo.h"

namespace {

std::string upperTrimmed(const SFElementSet& set, std::uint16_t group, std::uint16_t element) {
    std::string text = util::trimRight(set.getString(group, element));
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
    if (set.getUShort(0x0028, 0x0002) != 1 || set.getUShort(0x0028, 0x0100) != 16)
        return false;
    const std::string units = upperTrimmed(set, 0x0054, 0x1001);
    if (units.empty())
        return false;
    // Images already in SUV from this scanner store them scaled by 1000.
    if ((units == "NONE" || units == "SUV") && upperTrimmed(set, 0x0008, 0x1090) == "SHR_92000") {
        factor = 0.001;
        return true;
    }
    // Body-weight, decay and manufacturer rules are not switched on at this site.
    return false;
}
