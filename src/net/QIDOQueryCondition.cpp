/*
 * Builds the query string of a study search from the fields that are filled in. Each gives one
 * piece of tag, "=" and URL-encoded value, and the pieces are joined at the end in the order they
 * were tested.
 */
#include "net/QIDOQueryCondition.h"

#include <vector>

#include "core/text/TextUtil.h"
#include "dicom/Tags.h"

namespace {

std::string piece(DicomTag tag, const std::string& value) {
    return tag.hexKey() + "=" + util::urlEncode(value);
}

} // namespace

// In the fuzzy form the asterisks are added outside the encoding so that they stay wildcards: DOE
// is sent as *DOE*. The fuzzymatching flag is part of the name piece, so it is absent when no name
// is given.
void QIDOQueryCondition::makeQueryString(bool fuzzy, std::string& query) const {
    std::vector<std::string> pieces;
    const std::string dates = ConditionDate::rangeText(studyDateFrom, studyDateTo);
    if (!dates.empty())
        pieces.push_back(piece(tags::kStudyDate, dates));
    if (!accessionNumber.empty())
        pieces.push_back(piece(tags::kAccessionNumber, accessionNumber));
    if (!modalities.empty())
        pieces.push_back(piece(tags::kModalitiesInStudy, modalities));
    // The program's texts are UTF-8 already, so the name needs no conversion before encoding.
    if (!patientName.empty())
        pieces.push_back(fuzzy ? tags::kPatientName.hexKey() + "=*" + util::urlEncode(patientName) +
                                     "*&fuzzymatching=true"
                               : piece(tags::kPatientName, patientName));
    if (!patientId.empty())
        pieces.push_back(piece(tags::kPatientID, patientId));
    if (!studyInstanceUid.empty())
        pieces.push_back(piece(tags::kStudyInstanceUID, studyInstanceUid));

    // The separator test below reads query itself, so old text has to go first.
    query.clear();
    for (const std::string& each : pieces) {
        if (!query.empty())
            query += '&';
        query += each;
    }
}
