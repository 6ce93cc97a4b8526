/*
 * Frees an owning list's records, so no record may appear twice.
 */
#include "records/study/ImageInfoList.h"

#include "records/study/ImageInfo.h"

ImageInfoList::~ImageInfoList() {
    if (m_owns)
        for (ImageInfo* image : *this)
            delete image;
}
