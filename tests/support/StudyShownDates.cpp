/*
 * Computes the dates and ages a study should show from its received texts, and compares them with
 * what the study returns. expectShownDates reads the three texts from the study itself and hands
 * them to expectedShownDates, so the check covers the derived columns, not the received texts.
 */
#include "support/StudyShownDates.h"

#include <gtest/gtest.h>

#include <ctime>

#include "core/text/DateUtil.h"
#include "records/study/StudyInfo.h"

namespace kytest {

ShownDates expectedShownDates(std::string_view birthDate, std::string_view studyDate,
                              std::string_view entryText) {
    ShownDates shown;
    util::ShownText out;
    shown.birthday = std::string(util::showDate(birthDate, out));
    util::DateParts birth;
    if (util::readDateParts(birthDate, birth)) {
        // The two ages are independent: an unreadable study date leaves age empty while ageToday
        // is still filled. Without a readable birth date both stay empty.
        if (util::DateParts study; util::readDateParts(studyDate, study))
            shown.age = util::calcAge(study, birth);
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        // std::tm counts years from 1900 and months from 0, hence the two corrections.
        shown.ageToday = util::calcAge({local.tm_year + 1900, local.tm_mon + 1, local.tm_mday}, birth);
    }
    // An empty entry text leaves entry empty and entryValid false.
    if (!entryText.empty()) {
        StudyInfo entry(kSourceImageServer);
        entry.setEntryDate(entryText);
        shown.entry = std::string(entry.getValue(StudyColumn::Entry));
        shown.entryValid = entry.getEntryDateTime(shown.entryWhen);
    }
    return shown;
}

void expectShownDates(const StudyInfo& study) {
    const ColumnText birth = study.getValue(StudyColumn::BirthDateReceived);
    const ColumnText date = study.getValue(StudyColumn::StudyDateReceived);
    const ColumnText entryText = study.getValue(StudyColumn::EntryDateText);
    // Adds the three source texts to every failure reported below.
    SCOPED_TRACE("birth \"" + std::string(birth) + "\", study date \"" + std::string(date) + "\", entry \"" +
                 std::string(entryText) + "\"");
    const ShownDates expected = expectedShownDates(birth, date, entryText);
    EXPECT_EQ(study.getValue(StudyColumn::Birthday), expected.birthday);
    EXPECT_EQ(study.getValue(StudyColumn::Age), expected.age);
    EXPECT_EQ(study.getValue(StudyColumn::AgeToday), expected.ageToday);
    EXPECT_EQ(study.getValue(StudyColumn::Entry), expected.entry);
    std::chrono::sys_seconds when{};
    EXPECT_EQ(study.getEntryDateTime(when), expected.entryValid);
    // The time is compared only when one is expected, since otherwise only the false result
    // matters.
    if (expected.entryValid) {
        EXPECT_EQ(when, expected.entryWhen);
    }
}

} // namespace kytest
