#include "mainframe/QueryConditionWriter.h"

#include <cstdlib>

#include "mainframe/ReplaceAll.h"
#include "mainframe/SearchKeys.h"
#include "net/ConditionDate.h"
#include "net/QIDOQueryCondition.h"
#include "net/QueryCondition.h"

namespace {

constexpr std::size_t kWholeDate = 8;

/// A date typed as eight digits as a condition date: invalid when no such day exists.
ConditionDate conditionDate(const std::string& digits) {
    const int year = std::atoi(digits.substr(0, 4).c_str());
    const int month = std::atoi(digits.substr(4, 2).c_str());
    const int day = std::atoi(digits.substr(6, 2).c_str());
    ConditionDate date = ConditionDate::of(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
    // The range of the OLE date the searches were written for: years 100 to 9999.
    const bool exists = month > 0 && day > 0 && year >= 100 && year <= 9999 && date.date.ok();
    date.status = exists ? ConditionDate::Valid : ConditionDate::Invalid;
    return date;
}

/// The study dates of the keys; update dates have no DICOM key, so they leave both untouched.
void writeDates(const SearchKeys& keys, ConditionDate& from, ConditionDate& to) {
    if (keys.dateKind != 0)
        return;
    if (keys.fromDate.size() == kWholeDate)
        from = conditionDate(keys.fromDate);
    if (keys.toDate.size() == kWholeDate)
        to = conditionDate(keys.toDate);
}

} // namespace

void writeQueryCondition(const SearchKeys& keys, QueryCondition& condition) {
    writeDates(keys, condition.studyDateFrom, condition.studyDateTo);
    condition.patientId = keys.patientIds;
    condition.patientName = keys.patientName;
    condition.accessionNumber = keys.accessionNumber;
    condition.modality = keys.modalityCodes("\\");
    condition.useConceptCode = keys.keyImageNote;
    if (keys.keyImageNote) {
        condition.conceptCodeValue = keys.keyImageCode;
        condition.conceptCodeMeaning = keys.keyImageName;
    }
}

void writeQidoCondition(const SearchKeys& keys, QIDOQueryCondition& condition) {
    writeDates(keys, condition.studyDateFrom, condition.studyDateTo);
    condition.accessionNumber = keys.accessionNumber;
    condition.patientId = keys.patientIds;
    condition.patientName = keys.patientName;
    std::string codes = keys.modalityCodes("\\");
    replaceAll(codes, "\\", ",");
    condition.modalities = codes;
}
