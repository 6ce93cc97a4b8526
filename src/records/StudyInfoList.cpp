/*
 * Deletes the studies along with an owning list; erasing an entry frees nothing.
 */
#include "records/StudyInfoList.h"

#include "records/StudyInfo.h"

StudyInfoList::~StudyInfoList() {
    if (m_ownsItems)
        for (StudyInfo* study : *this)
            delete study;
}
