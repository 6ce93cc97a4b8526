#pragma once

#include <string>

#include "net/ConditionDate.h"

class SFDicomFile;

/// What the user searches for on DICOM peers; written into each C-FIND identifier after the
/// peer's return keys.
class QueryCondition {
public:
    QueryCondition() = default;
    virtual ~QueryCondition() = default;
    QueryCondition(const QueryCondition&) = default;
    QueryCondition& operator=(const QueryCondition&) = default;

    /// Sets every key of the condition in the identifier, empty values included (universal
    /// matching); texts of the program are encoded for the identifier's character set.
    void setIdentifier(SFDicomFile& identifier) const;
    /// The Study Date matching text of the two dates: a single day, a range or an open range.
    std::string dateRangeText() const;

    std::string studyInstanceUid;
    std::string accessionNumber;
    std::string patientId;
    std::string patientName;
    std::string patientSex;
    ConditionDate studyDateFrom;
    ConditionDate studyDateTo;
    std::string modality;
    bool useConceptCode = false;
    std::string conceptCodeValue;
    std::string conceptCodeMeaning;
};
