#include "profiles/internal/ImageTagText.h"

#include "records/study/ImageInfo.h"

// The values as the data set stores them: the site's rules and manufacturer keys are written
// against those.
std::string imageTagText(const ImageInfo& image, std::uint16_t group, std::uint16_t element) {
    return image.getTagText(group, element, nullptr, false, false);
}
