/*
 * Rewrites column 0 only when its compact form has exactly eight characters.
 */
#include "records/rows/FatInfo.h"

#include "core/text/DateUtil.h"

void FatInfo::buildDerivedValues() {
    const std::string compact = util::parseDisplayDateTime(getValue(0));
    if (compact.size() == 8)
        setValue(0, util::convertDate(compact, true));
}
