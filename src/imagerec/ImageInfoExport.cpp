// Writing an image record as a DICOM data set.

#include <memory>

#include "image/ImageShutter.h"
#include "records/ImageInfo.h"

void ImageInfo::setDisplayShutter(std::unique_ptr<ImageShutter> shutter) {
    m_shutter = std::move(shutter);
}
