#pragma once

// Mammography images for the site rules' tests: records filled from DICOM files that dump2dcm
// makes from small dumps, or bare records with attributes only.

#include <memory>
#include <string>

#include "dicom/DicomFileRef.h"
#include "dicom/SFDicomFile.h"
#include "imagerec/ImageDicomConvUtil.h"
#include "imagerec/ImageRecordDicom.h"
#include "records/study/ImageInfo.h"
#include "support/DicomFixtures.h"
#include "support/TestSupport.h"

namespace mammofix {

inline constexpr const char* kMgClass = "1.2.840.10008.5.1.4.1.1.1.2";
inline constexpr const char* kBtClass = "1.2.840.10008.5.1.4.1.1.13.1.3";
inline constexpr const char* kCrClass = "1.2.840.10008.5.1.4.1.1.1";
inline constexpr const char* kDxClass = "1.2.840.10008.5.1.4.1.1.1.1";

/// A record filled from a file made of the dump, with the file attached; null when DCMTK
/// could not make it.
inline std::unique_ptr<ImageInfo> fromDump(const std::string& body) {
    static int counter = 0;
    static kytest::TempDir dir;
    const std::string name = "m" + std::to_string(++counter) + ".dcm";
    const std::string dump = "(0008,0018) UI [2.25." + std::to_string(counter) + "]\n" + body;
    if (!dicomfix::makeFromDump(dir, dump, name))
        return nullptr;
    const DicomFileRef file(std::make_unique<SFDicomFile>(dicomfix::dictionary()));
    if (!file->open(dir.file(name), false, nullptr, nullptr, nullptr))
        return nullptr;
    auto image = std::make_unique<ImageInfo>(nullptr, false, 0);
    ImageDicomConvUtil::toImageInfo(*file, nullptr, *image, true);
    imagerec::setDicom(*image, file.get());
    return image;
}

/// A record with the SOP class, view text, laterality and modifiers only.
inline std::unique_ptr<ImageInfo> bare(const char* sopClass, const char* view, const char* side,
                                       const char* modifiers = "") {
    auto image = std::make_unique<ImageInfo>(nullptr, false, 0);
    image->setAttribute(ImageAttribute::SopClassUid, sopClass);
    image->setAttribute(ImageAttribute::ViewPosition, view);
    image->setAttribute(ImageAttribute::Laterality, side);
    image->setAttribute(ImageAttribute::ViewModifier, modifiers);
    return image;
}

} // namespace mammofix
