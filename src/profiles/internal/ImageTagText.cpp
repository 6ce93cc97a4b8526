#include "profiles/internal/ImageTagText.h"

#include "records/study/ImageInfo.h"

// The values as the data set stores them: the site's rules and manufacturer keys are written
// against those.
std::string imageTagText(const ImageInfo& image, DicomTag tag) {
    return image.getTagText(tag.group, tag.element, nullptr, false, false);
}
