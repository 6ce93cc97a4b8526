#include "net/QIDOQueryCondition.h"

#include <vector>

#include "core/text/TextUtil.h"

namespace {

std::string piece(const char* tag, const std::string& value) {
    return std::string(tag) + "=" + util::urlEncode(value);
}

} // namespace

void QIDOQueryCondition::makeQueryString(bool fuzzy, std::string& query) const {
    std::vector<std::string> pieces;
    const std::string dates = ConditionDate::rangeText(studyDateFrom, studyDateTo);
    if (!dates.empty())
        pieces.push_back(piece("00080020", dates));
    if (!accessionNumber.empty())
        pieces.push_back(piece("00080050", accessionNumber));
    if (!modalities.empty())
        pieces.push_back(piece("00080061", modalities));
    // The program's texts are UTF-8 already, so the name needs no conversion before encoding.
    if (!patientName.empty())
        pieces.push_back(fuzzy ? "00100010=*" + util::urlEncode(patientName) + "*&fuzzymatching=true"
                               : piece("00100010", patientName));
    if (!patientId.empty())
        pieces.push_back(piece("00100020", patientId));
    if (!studyInstanceUid.empty())
        pieces.push_back(piece("0020000D", studyInstanceUid));

    query.clear();
    for (const std::string& each : pieces) {
        if (!query.empty())
            query += '&';
        query += each;
    }
}
