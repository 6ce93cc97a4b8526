#include "profiles/internal/ImageTagText.h"

#include "imagerec/ImageRecordDicom.h"
#include "records/study/ImageInfo.h"

// The values as the data set stores them: the site's rules and manufacturer keys are written
// against those.
std::string imageTagText(const ImageInfo& image, DicomTag tag) {
    return imagerec::getTagText(image, tag.group, tag.element, nullptr, false, false);
}
