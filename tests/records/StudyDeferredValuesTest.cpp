#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/text/DateUtil.h"
#include "records/study/StudyInfo.h"
#include "support/StudyShownDates.h"

namespace {

class StudyShownDates : public ::testing::Test {
protected:
    void SetUp() override {
        util::setDateFormat(0);
        util::setAmPm(false);
        util::setAgeUnits(true, true, false, true);
    }
};

struct ReceivedDates {
    const char* birth;
    const char* study;
    const char* entry;
};

/// A study read with these texts and completed as a source completes it.
std::unique_ptr<StudyInfo> studyOf(const ReceivedDates& dates) {
    auto study = std::make_unique<StudyInfo>(kSourceImageServer);
    study->setValue(StudyColumn::BirthDateReceived, dates.birth);
    study->setValue(StudyColumn::StudyDateReceived, dates.study);
    study->setValue(StudyColumn::EntryDateText, dates.entry);
    study->buildDerivedValues();
    return study;
}

// The birth date, the ages and the entry made at their first ask are those the date functions
// make of the texts received: empty, short and impossible dates, dates with separators, births
// on and after the study date, leap days, entries valid and not.
TEST_F(StudyShownDates, MadeAtTheFirstAskAsTheDateFunctionsMakeThem) {
    const ReceivedDates cases[] = {
        {"", "", ""},
        {"19800102", "20200102", "2020-01-03 11:00:00"},
        {"19800229", "20210228", "2021-02-28 23:59:59"},
        {"19800229", "20240229", "2024-02-29 00:00:00"},
        {"20191225", "20200102", "2019-02-29 10:00:00"},
        {"20200102", "20200102", "0099-12-31 00:00:00"},
        {"20200103", "20200102", "2021-1x-05 10:00:00"},
        {"1980/01/02", "2020/01/02", "2021/12/31T23:59:59"},
        {"198001", "20200102", "short"},
        {"19801302", "20200102", "2021-13-01 00:00:00"},
        {"19800100", "2020", ""},
        {"abcdefgh", "20200102 ", "2020-02-29 23:59:59 and more"},
        {"1980-01-02", "", "2020-01-03 11:00:00"},
        {"00991231", "20200102", "0100-01-01 00:00:00"},
    };
    for (const ReceivedDates& c : cases)
        kytest::expectShownDates(*studyOf(c));
    // Pinned as the study list has always shown them.
    const auto study = studyOf({"19800229", "20210228", "2021-02-28 23:59:59"});
    EXPECT_EQ(study->getValue(StudyColumn::Birthday), "1980/02/29");
    EXPECT_EQ(study->getValue(StudyColumn::Age), "040Y");
    EXPECT_EQ(study->getValue(StudyColumn::Entry), "2021/02/28 23:59:59");
    EXPECT_EQ(studyOf({"20191225", "20200102", ""})->getValue(StudyColumn::Age), "008D");
    EXPECT_EQ(studyOf({"20200103", "20200102", ""})->getValue(StudyColumn::Age), "");
}

// A received text written after the values were asked makes them again, from the new text;
// the texts asked before stay where they were for the callers that hold them.
TEST_F(StudyShownDates, ANewReceivedTextMakesThemAgain) {
    const auto study = studyOf({"19800102", "20200102", "2020-01-03 11:00:00"});
    const ColumnText age = study->getValue(StudyColumn::Age);
    const ColumnText entry = study->getValue(StudyColumn::Entry);
    ASSERT_EQ(age, "040Y");
    study->setValue(StudyColumn::BirthDateReceived, "19900102");
    EXPECT_EQ(study->getValue(StudyColumn::Age), "030Y");
    EXPECT_EQ(study->getValue(StudyColumn::Birthday), "1990/01/02");
    study->setValue(StudyColumn::StudyDateReceived, "20100102");
    EXPECT_EQ(study->getValue(StudyColumn::Age), "020Y");
    study->setValue(StudyColumn::EntryDateText, "2022-05-06 07:08:09");
    EXPECT_EQ(study->getValue(StudyColumn::Entry), "2022/05/06 07:08:09");
    EXPECT_EQ(age, "040Y");
    EXPECT_EQ(entry, "2020/01/03 11:00:00");
    kytest::expectShownDates(*study);
}

// A column written over keeps what was written, an empty text too, whatever its received
// texts do after; a column that shows one of them as it stands shows it made.
TEST_F(StudyShownDates, AWrittenColumnKeepsItsText) {
    for (const char* written : {"written", ""}) {
        const auto study = studyOf({"19800102", "20200102", "2020-01-03 11:00:00"});
        study->setValue(StudyColumn::Age, written);
        study->setValue(StudyColumn::Entry, written);
        study->setValue(StudyColumn::BirthDateReceived, "19900102");
        EXPECT_EQ(study->getValue(StudyColumn::Age), written);
        EXPECT_EQ(study->getValue(StudyColumn::Entry), written);
        EXPECT_EQ(study->getValue(StudyColumn::AgeToday),
                  kytest::expectedShownDates("19900102", "", "").ageToday);
    }
    const auto study = studyOf({"19800102", "20200102", ""});
    study->setValueSameAs(columnIndex(StudyColumn::Comment1), columnIndex(StudyColumn::Birthday));
    EXPECT_EQ(study->getValue(StudyColumn::Comment1), "1980/01/02");
    // Made again by the source: its texts once more.
    study->setValue(StudyColumn::Age, "written");
    study->buildDerivedValues();
    EXPECT_EQ(study->getValue(StudyColumn::Age), "040Y");
}

// A copy, made before the first ask or after it, shows what the record shows; a copy that
// takes texts of its own (a write into it) still makes its values, from its own texts, and
// leaves the record's alone. (The record holds a long text written over, so that the copy's
// texts are packed one by one rather than copied whole.)
TEST_F(StudyShownDates, CopiesShowWhatTheRecordShows) {
    const auto study = studyOf({"19800102", "20200102", "2020-01-03 11:00:00"});
    study->setValue(StudyColumn::Comment2, std::string(600, 'c'));
    study->setValue(StudyColumn::Comment2, "");
    const std::unique_ptr<StudyInfo> before(study->clone(false));
    EXPECT_EQ(study->getValue(StudyColumn::Age), "040Y");
    const std::unique_ptr<StudyInfo> after(study->clone(false));
    for (const StudyInfo* copy : {before.get(), after.get()}) {
        kytest::expectShownDates(*copy);
        EXPECT_EQ(copy->getValue(StudyColumn::AgeToday), study->getValue(StudyColumn::AgeToday));
    }
    after->setValue(StudyColumn::StudyDateReceived, "20100102");
    EXPECT_EQ(after->getValue(StudyColumn::Age), "030Y");
    after->setValue(StudyColumn::StudyDateReceived, "20000102");
    EXPECT_EQ(after->getValue(StudyColumn::Age), "020Y");
    EXPECT_EQ(after->getValue(StudyColumn::Birthday), "1980/01/02");
    EXPECT_EQ(after->getValue(StudyColumn::Entry), "2020/01/03 11:00:00");
    EXPECT_EQ(study->getValue(StudyColumn::Age), "040Y");
}

// Several threads asking the values of the same records at once all read the one set the
// first of them published.
TEST_F(StudyShownDates, AskedOnSeveralThreadsAtOnce) {
    std::vector<std::unique_ptr<StudyInfo>> studies;
    for (int i = 0; i < 200; ++i)
        studies.push_back(studyOf({i % 2 ? "19800102" : "20010229", "20200102", "2020-01-03 11:00:00"}));
    constexpr int kThreads = 4;
    std::vector<std::vector<const char*>> seen(kThreads);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            ++ready;
            while (ready < kThreads) {
            }
            for (const auto& study : studies)
                seen[t].push_back(study->getValue(StudyColumn::Age).data());
        });
    for (std::thread& thread : threads)
        thread.join();
    for (std::size_t i = 0; i < studies.size(); ++i) {
        for (int t = 0; t < kThreads; ++t)
            EXPECT_EQ(seen[t][i], studies[i]->getValue(StudyColumn::Age).data()) << i;
        kytest::expectShownDates(*studies[i]);
    }
}

} // namespace
