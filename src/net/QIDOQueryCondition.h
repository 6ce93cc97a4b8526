#pragma once

#include <string>

#include "net/ConditionDate.h"

/// What the user searches for on DICOMweb servers, turned into the query string of a QIDO-RS
/// study search. Empty texts and null dates put no condition on their attribute.
class QIDOQueryCondition {
public:
    QIDOQueryCondition() = default;
    virtual ~QIDOQueryCondition() = default;
    QIDOQueryCondition(const QIDOQueryCondition&) = default;
    QIDOQueryCondition& operator=(const QIDOQueryCondition&) = default;

    /// Replaces query with the query string (no leading "?"); empty when nothing is set. With
    /// fuzzy the name is matched anywhere and "&fuzzymatching=true" follows the name piece.
    void makeQueryString(bool fuzzy, std::string& query) const;

    std::string studyInstanceUid;
    std::string accessionNumber;
    std::string patientId;
    std::string patientName; ///< UTF-8, as typed
    ConditionDate studyDateFrom;
    ConditionDate studyDateTo;
    std::string modalities; ///< modality codes joined by ","
};
