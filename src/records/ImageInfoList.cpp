/*
 * Erasing or overwriting an entry frees nothing; records are deleted only with an owning list.
 */
#include "records/ImageInfoList.h"

#include "records/ImageInfo.h"

ImageInfoList::~ImageInfoList() {
    if (m_owns)
        for (ImageInfo* image : *this)
            delete image;
}
