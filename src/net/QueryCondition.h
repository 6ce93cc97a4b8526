#pragma once

#include <chrono>
#include <string>

class SFDicomFile;

/// A date of a search condition with its status, in place of an OLE date.
struct ConditionDate {
    enum Status { Valid, Invalid, Null };
    Status status = Null;
    std::chrono::year_month_day date{};

    static ConditionDate of(int year, unsigned month, unsigned day) {
        return {Valid, std::chrono::year_month_day{std::chrono::year{year}, std::chrono::month{month},
                                                   std::chrono::day{day}}};
    }
    bool isValid() const { return status == Valid && date.ok(); }
    /// "yyyymmdd".
    std::string text() const;
};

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
