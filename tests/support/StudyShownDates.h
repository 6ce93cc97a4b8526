#pragma once

#include <chrono>
#include <string>
#include <string_view>

class StudyInfo;

namespace kytest {

/// The shown birth date, the ages at the study date and today, and the entry date and time of
/// a study with these received texts, made straight from the date functions (the entry through
/// StudyInfo::setEntryDate), as a study made them when its source read it.
struct ShownDates {
    std::string birthday;
    std::string age;
    std::string ageToday;
    std::string entry;
    bool entryValid = false;
    std::chrono::sys_seconds entryWhen{};
};
ShownDates expectedShownDates(std::string_view birthDate, std::string_view studyDate,
                              std::string_view entryText);
/// Expects the study's four columns, and its entry time, to be expectedShownDates of its texts.
void expectShownDates(const StudyInfo& study);

} // namespace kytest
