#pragma once

#include <string>

#include "records/conditions/StudyConditionList.h"

/// The detail search's condition set: a condition list and the named fields of the dialog,
/// kept in an INI section (the list itself is stored apart).
class StudyQueryCondition : public StudyConditionList {
public:
    StudyQueryCondition() : StudyConditionList(true) {}

    /// Assigns the list and copies every member.
    void assign(const StudyQueryCondition& other);
    StudyQueryCondition* clone() const override;
    /// Reads the members; the day count (and the day-only flag) only when both dates are empty.
    void loadIni(const IniFile& ini, const std::string& section) override;
    /// Writes every member.
    void saveIni(IniFile& ini, const std::string& section) const override;

    std::string name;
    std::string patientId;
    std::string patientName;
    std::string accessionNo;
    std::string extraKey1;
    std::string extraValue1;
    std::string extraKey2;
    std::string extraValue2;
    /// Days back from today; -1 (as the dialog stores it) for none.
    int dayCount = -1;
    bool dayOnly = false;
    std::string dateFrom;
    std::string dateTo;
    std::string modality;
};
