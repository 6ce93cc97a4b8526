/*
 * Checks the columns and numbers a study record works out from the texts it received: dates and
 * times, ages, body measures, dose values and display names. The tests write received columns with
 * setValue, run one derive method or buildDerivedValues for all of them, and then read the
 * results. Deriving may be repeated, so a value whose source has been emptied must go too. Derived
 * texts can share storage with received ones or with a copied record, and the later tests check
 * that a write on one side does not reach the other. The date, time and age formats are shared
 * settings, which the fixture sets before each test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "core/text/DateUtil.h"
#include "records/study/StudyInfo.h"

namespace {

// Today in local time as eight digits, the form calcAge takes for its first date.
std::string todayCompact() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[16] = "";
    std::strftime(text, sizeof text, "%Y%m%d", &local);
    return text;
}

// GoogleTest builds a new fixture for each test, so study starts empty every time, while the
// format settings outlive a test and have to be set again here.
class StudyDerived : public ::testing::Test {
protected:
    void SetUp() override {
        util::setDateFormat(0);
        util::setAmPm(false);
        util::setAgeUnits(true, true, false, true);
    }
    StudyInfo study{kSourceImageServer};
};

struct DateCase {
    const char* date;
    const char* time;
    // Eight digits without separators, or empty when the received text is no date.
    const char* compact;
    unsigned dateNumber;
    // The time read as hhmmss, so the leading zero is lost: 093000 is 93000. It is 0 when there is
    // no valid date, even if the time itself can be shown.
    unsigned timeNumber;
    const char* displayDate;
    const char* displayTime;
    const char* combined;
};

class StudyDateTime : public StudyDerived, public ::testing::WithParamInterface<DateCase> {};

// Columns 13 and 14 are the received date and time; 117, 118 and 119 are the shown date, time and
// the two together. Separators and trailing blanks are dropped, and a short time is filled up, so
// "2359  " becomes 235900. Nine digits are no date: compact form, both numbers and the combined
// text are then empty or 0, while the time still shows.
TEST_P(StudyDateTime, DerivesCompactAndDisplayForms) {
    const DateCase& c = GetParam();
    study.setValue(13, c.date);
    study.setValue(14, c.time);
    study.deriveDateTime();
    EXPECT_EQ(study.getCompactStudyDate(), c.compact);
    EXPECT_EQ(study.getStudyDateNumber(), c.dateNumber);
    EXPECT_EQ(study.getStudyTimeNumber(), c.timeNumber);
    EXPECT_EQ(study.getValue(117), c.displayDate);
    EXPECT_EQ(study.getValue(118), c.displayTime);
    EXPECT_EQ(study.getValue(119), c.combined);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StudyDateTime,
    ::testing::Values(DateCase{"20200102", "093000", "20200102", 20200102, 93000, "2020/01/02", "09:30:00",
                               "2020/01/02 09:30:00"},
                      DateCase{"2020-01-02  ", "", "20200102", 20200102, 0, "2020/01/02", "", "2020/01/02"},
                      DateCase{"202001021", "093000", "", 0, 0, "", "09:30:00", ""},
                      // Without a date, no date and time shows even when there is a time.
                      DateCase{"", "101500.25", "", 0, 0, "", "10:15:00", ""},
                      DateCase{"2020.12.31 ", "2359  ", "20201231", 20201231, 235900, "2020/12/31",
                               "23:59:00", "2020/12/31 23:59:00"}));

// Shown in 12-hour form, a time still orders by its 24-hour number.
TEST_F(StudyDerived, TwelveHourTimesKeepTheir24HourNumber) {
    util::setAmPm(true);
    struct Case {
        const char* time;
        const char* shown;
        unsigned number;
    };
    // Midnight keeps its 00 in this form: 000001 shows as 00:00:01AM. An hour alone is shown as
    // received, "12", yet still orders as 120000.
    for (const Case& c : {Case{"133000", "01:30:00PM", 133000}, Case{"0915", "09:15:00AM", 91500},
                          Case{"000001", "00:00:01AM", 1}, Case{"12", "12", 120000}}) {
        study.setValue(13, "20200102");
        study.setValue(14, c.time);
        study.deriveDateTime();
        EXPECT_EQ(study.getValue(118), c.shown) << c.time;
        EXPECT_EQ(study.getStudyTimeNumber(), c.number) << c.time;
    }
    // The fixture would set this again for its own tests, but suites that do not use it would go
    // on with 12-hour times.
    util::setAmPm(false);
}

// A refreshed study derives again: every derived column and number takes the new values, an
// empty one included.
TEST_F(StudyDerived, DerivingAgainReplacesTheDateColumns) {
    study.setValue(13, "20200102");
    study.setValue(14, "093000");
    study.deriveDateTime();
    study.setValue(13, "");
    study.setValue(14, "1015");
    study.deriveDateTime();
    EXPECT_EQ(study.getCompactStudyDate(), "");
    EXPECT_EQ(study.getStudyDateNumber(), 0u);
    // The new time 1015 is valid and shown, but its number falls to 0 along with the missing date,
    // so neither number of the first derivation is left behind.
    EXPECT_EQ(study.getStudyTimeNumber(), 0u);
    EXPECT_EQ(study.getValue(117), "");
    EXPECT_EQ(study.getValue(118), "10:15:00");
    EXPECT_EQ(study.getValue(119), "");
}

// Column 9 is the birth date and 116 the age at the study. From 25 December to 2 January is 8
// days, hence 008D; a birth exactly 40 years before gives 040Y.
TEST_F(StudyDerived, AgeFromStudyDateAndBirthDate) {
    study.setValue(13, "20200102");
    study.setValue(9, "20191225");
    study.buildDerivedValues();
    EXPECT_EQ(study.getValue(116), "008D");
    study.setValue(9, "19800102");
    study.buildDerivedValues();
    EXPECT_EQ(study.getValue(116), "040Y");
    // The age today moves with the clock, so the expected text is worked out at run time instead
    // of being written down.
    EXPECT_EQ(study.getValue(StudyColumn::AgeToday), util::calcAge(todayCompact(), "19800102"));
    // A birth date that is no date empties both ages; a study date that is none only the first.
    study.setValue(13, "2020");
    study.buildDerivedValues();
    EXPECT_EQ(study.getValue(116), "");
    EXPECT_FALSE(study.getValue(StudyColumn::AgeToday).empty());
    study.setValue(9, "19801302");
    study.buildDerivedValues();
    EXPECT_EQ(study.getValue(StudyColumn::AgeToday), "");
}

// The numbers in the names are the columns written. Column 56 goes before 31 for the height and 57
// before 32 for the weight.
struct MeasureCase {
    const char* height56;
    const char* height31;
    const char* weight57;
    const char* weight32;
    const char* height;
    const char* weight;
    const char* bmi;
};

class StudyMeasures : public StudyDerived, public ::testing::WithParamInterface<MeasureCase> {};

TEST_P(StudyMeasures, HeightWeightAndBmi) {
    const MeasureCase& c = GetParam();
    study.setValue(56, c.height56);
    study.setValue(31, c.height31);
    study.setValue(57, c.weight57);
    study.setValue(32, c.weight32);
    study.deriveBodyMeasures();
    EXPECT_EQ(study.getValue(121), c.height);
    EXPECT_EQ(study.getValue(122), c.weight);
    EXPECT_EQ(study.getValue(128), c.bmi);
    double value = 0;
    // getMeasure tells by its result whether there is a number, and this has to agree with the
    // shown text being filled.
    EXPECT_EQ(study.getMeasure(StudyInfo::kHeight, value), *c.height != '\0');
}

INSTANTIATE_TEST_SUITE_P(Cases, StudyMeasures,
                         ::testing::Values(MeasureCase{"1.65", "", "", "", "165.00", "", ""},
                                           MeasureCase{"165", "", "60", "", "165.00", "60.00", "22.04"},
                                           MeasureCase{"", "170", "", "72.5", "170.00", "72.50", "25.09"},
                                           MeasureCase{"", "", "60", "", "", "60.00", ""},
                                           MeasureCase{"0", "180", "60", "", "", "60.00", ""},
                                           MeasureCase{"abc", "", "x", "", "", "", ""}));

TEST_F(StudyDerived, BodyMeasuresOfEmptiedFieldsAreEmpty) {
    study.setValue(56, "165");
    study.setValue(57, "60");
    study.deriveBodyMeasures();
    ASSERT_EQ(study.getValue(128), "22.04");
    // Both columns of each pair are emptied, as one left filled would supply the value again.
    for (const int column : {56, 31, 57, 32})
        study.setValue(column, "");
    study.deriveBodyMeasures();
    double value = 0;
    for (const int column : {121, 122, 128})
        EXPECT_EQ(study.getValue(column), "") << column;
    EXPECT_FALSE(study.getMeasure(StudyInfo::kHeight, value));
    EXPECT_FALSE(study.getMeasure(StudyInfo::kWeight, value));
}

// Column 62 is scaled by a million on its way to the stored number: 185.5 becomes 185500000. The
// start time is kept as its digits read as one number, 101500.
TEST_F(StudyDerived, RadiopharmaceuticalValuesKeepTheDoseInBecquerel) {
    study.setValue(60, "101500");
    study.setValue(62, "185.5");
    study.setValue(63, "6586.2");
    study.deriveRadiopharmaceuticalValues();
    double value = 0;
    // Nothing was written for this measure, so it has to report that it has no value rather than
    // give 0.
    EXPECT_FALSE(study.getMeasure(StudyInfo::kMeasure61, value));
    ASSERT_TRUE(study.getMeasure(StudyInfo::kRadionuclideTotalDose, value));
    EXPECT_DOUBLE_EQ(value, 185500000.0);
    ASSERT_TRUE(study.getMeasure(StudyInfo::kRadiopharmaceuticalStartTime, value));
    EXPECT_DOUBLE_EQ(value, 101500.0);
    study.setValue(62, "");
    study.deriveRadiopharmaceuticalValues();
    // Deriving again after the text was emptied must take the earlier dose away.
    EXPECT_FALSE(study.getMeasure(StudyInfo::kRadionuclideTotalDose, value));
}

struct NameCase {
    const char* ideographic;
    const char* phonetic;
    const char* alphabetic;
    const char* unicode;
    const char* primary;
    const char* secondary;
};

class StudyNames : public StudyDerived, public ::testing::WithParamInterface<NameCase> {};

// The primary name is the first filled one of unicode, ideographic, phonetic and alphabetic; the
// secondary is the next filled one after it among phonetic and alphabetic. With only an alphabetic
// name there is no secondary, so the same name is not shown twice. Carets become blanks.
TEST_P(StudyNames, DisplayNames) {
    const NameCase& c = GetParam();
    study.setValue(4, c.ideographic);
    study.setValue(5, c.phonetic);
    study.setValue(6, c.alphabetic);
    study.setValue(7, c.unicode);
    study.deriveDisplayNames();
    EXPECT_EQ(study.getValue(112), c.primary);
    EXPECT_EQ(study.getValue(113), c.secondary);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StudyNames,
    ::testing::Values(NameCase{"YAMADA^TARO", "", "Yamada^Taro", "", "YAMADA TARO", "Yamada Taro"},
                      NameCase{"", "", "Yamada^Taro", "", "Yamada Taro", ""},
                      NameCase{"山田^太郎", "やまだ^たろう", "Yamada", "", "山田 太郎", "やまだ たろう"},
                      NameCase{"山田", "", "", "山田^太郎", "山田 太郎", ""},
                      NameCase{"", "やまだ", "Yamada", "", "やまだ", "Yamada"}));

// A copy that shares its texts with its original shows its names in texts of its own.
TEST_F(StudyDerived, NamesOfACopyAreShownInTheCopyAlone) {
    study.setValue(4, "山田^太郎");
    study.setValue(5, "やまだ^たろう");
    StudyInfo copy(kSourceImageServer);
    copy.copyValues(study);
    copy.deriveDisplayNames();
    EXPECT_EQ(copy.getValue(112), "山田 太郎");
    EXPECT_EQ(copy.getValue(113), "やまだ たろう");
    // The original was not derived, so its display name must still be empty; the two checks after
    // it show that the blanks were not written into the received name that both records share.
    EXPECT_EQ(study.getValue(112), "");
    EXPECT_EQ(study.getValue(4), "山田^太郎");
    EXPECT_EQ(copy.getValue(4), "山田^太郎");
}

// A derived value that shows a received text as it stands views that text instead of a copy;
// it must still keep its value when the received column is written again (a shorter text would
// take the received text's own room) and leave that column alone when it is written itself.
TEST_F(StudyDerived, ValuesShownAsReceivedStayWhenTheirSourceChanges) {
    const struct {
        StudyColumn shown;
        StudyColumn received;
        const char* text;
    } cases[] = {
        {StudyColumn::ViewName, StudyColumn::Name, "YAMADA"},
        {StudyColumn::ViewName, StudyColumn::Kana, "yamada"},
        {StudyColumn::ViewName, StudyColumn::NameUnicode, "山田"},
        {StudyColumn::Comment1, StudyColumn::ExtendedComment, "chest, plain"},
        {StudyColumn::Modality, StudyColumn::ModalityReceived, "CT"},
        {StudyColumn::ModalitiesInStudy, StudyColumn::ModalityReceived, "CT"},
        {StudyColumn::AeTitle, StudyColumn::AeTitleReceived, "CT01"},
        {StudyColumn::InstitutionName, StudyColumn::InstitutionNameReceived, "General Hospital"},
        {StudyColumn::ReadingPhysician, StudyColumn::ReadingPhysician3, "Tanaka"},
        {StudyColumn::PerformingPhysician, StudyColumn::PerformingPhysician2, "Sato"},
        {StudyColumn::ExamId, StudyColumn::StudyIuid, "1.2.392.200036.9116.2.1.13"},
        {StudyColumn::StudyDateTime, StudyColumn::StudyDate, "2020/01/02"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(columnIndex(c.shown));
        // One later text is shorter than the received one, one is longer than its room, and one is
        // empty, so the write goes through different ways of storing a text.
        for (const char* later : {"x", "a text far longer than the one received", ""}) {
            StudyInfo record(kSourceImageServer);
            record.setValue(StudyColumn::StudyDateReceived, "20200102");
            // StudyDate is itself a derived column: it comes from the received date set above, and
            // with no time the combined column shows just that date.
            if (c.received != StudyColumn::StudyDate)
                record.setValue(c.received, c.text);
            record.buildDerivedValues();
            ASSERT_EQ(record.getValue(c.shown), c.text);
            // getValue returns a view, so the text is copied here. A view would change along with
            // the storage under test and hide the difference.
            const std::string shownBefore(record.getValue(c.shown));
            record.setValue(c.received, later);
            EXPECT_EQ(record.getValue(c.shown), shownBefore) << later;
            EXPECT_EQ(record.getValue(c.received), later);
            // Now the other direction: with the received text back in place, writing the shown
            // column must not reach it.
            record.setValue(c.received, c.text);
            record.setValue(c.shown, later);
            EXPECT_EQ(record.getValue(c.received), c.text) << later;
            EXPECT_EQ(record.getValue(c.shown), later);
        }
    }
}

// A display name has a blank for every caret, wherever it stands and however long the name is
// (names are read a word at a time, the last word overlapping the one before): carets at each
// place, next to each other, at both ends, among bytes one bit away from a caret (0x5E) and
// among the bytes of UTF-8 characters. A name without a caret is the received text itself.
TEST_F(StudyDerived, DisplayNamesHaveABlankForEveryCaret) {
    // The literal is in two parts because a \x escape takes in all hex digits that follow it;
    // joined up, the 0 after \x9E would become part of the escape.
    const std::string fill = "a_\x5F~\xDE\x1E\x5Dz\xE5\xB1\xB1\xDE\x9E"
                             "0123456789";
    std::vector<std::string> names;
    for (std::size_t length = 1; length <= 24; ++length) {
        const std::string plain = fill.substr(0, length);
        names.push_back(plain);
        for (std::size_t at = 0; at < length; ++at) {
            std::string one = plain;
            one[at] = '^';
            names.push_back(one);
            // The string still has its caret from the step before, so this adds the neighbouring
            // one.
            if (at + 1 < length) {
                one[at + 1] = '^';
                names.push_back(one);
            }
        }
        names.push_back(std::string(length, '^'));
        // Carets at both ends with plain bytes between them; for length 1 the two ends would be
        // the same place, so a single caret is made.
        names.push_back('^' + plain.substr(1, length - 1) + (length > 1 ? "^" : ""));
    }
    for (const std::string& name : names) {
        StudyInfo record(kSourceImageServer);
        record.setValue(StudyColumn::Name, name);
        record.buildDerivedValues();
        std::string expected = name;
        std::replace(expected.begin(), expected.end(), '^', ' ');
        const ColumnText shown = record.getValue(StudyColumn::ViewName);
        ASSERT_EQ(std::string(shown), expected) << name;
        // Compares addresses, not contents: both columns must point at the same bytes exactly when
        // the name has no caret, and at different ones when blanks had to be put in.
        EXPECT_EQ(shown.data() == record.getValue(StudyColumn::Name).data(),
                  name.find('^') == std::string::npos)
            << name;
        EXPECT_EQ(record.getValue(StudyColumn::Name), name);
    }
}

// Deriving again over the texts of the first derivation, in a record and in a copy that shares
// them, gives the values of a first derivation and leaves the original as it was.
TEST_F(StudyDerived, DerivingAgainInACopyGivesTheSameValues) {
    StudyInfo record(kSourceImageServer);
    record.setValue(StudyColumn::Name, "YAMADA^TARO");
    record.setValue(StudyColumn::Alphabet, "Yamada");
    record.setValue(StudyColumn::BirthDateReceived, "19700102");
    record.setValue(StudyColumn::StudyDateReceived, "20200102");
    record.setValue(StudyColumn::StudyTimeReceived, "093000");
    record.setValue(StudyColumn::EntryDateText, "2020-01-03 11:00:00");
    record.setValue(StudyColumn::ModalityReceived, "MR");
    record.buildDerivedValues();
    // Copies of the texts, since the derivations below may write over the storage that views would
    // point to.
    std::vector<std::string> first;
    for (unsigned c = 0; c < StudyInfo::kColumnCount; ++c)
        first.emplace_back(record.getValue(static_cast<int>(c)));
    std::unique_ptr<StudyInfo> copy(record.clone(false));
    // Each round starts from the texts of the round before, so an error that builds up, or a
    // derived text taken for a received one, would show.
    for (int round = 0; round < 3; ++round)
        copy->buildDerivedValues();
    // The original derives again after its copy did, so it also shows whether the copy's rounds
    // disturbed the texts they share.
    record.buildDerivedValues();
    for (unsigned c = 0; c < StudyInfo::kColumnCount; ++c) {
        EXPECT_EQ(copy->getValue(static_cast<int>(c)), first[c]) << c;
        EXPECT_EQ(record.getValue(static_cast<int>(c)), first[c]) << c;
    }
    EXPECT_EQ(record.getValue(StudyColumn::ViewName), "YAMADA TARO");
    EXPECT_EQ(record.getValue(StudyColumn::Birthday), "1970/01/02");
    EXPECT_EQ(record.getValue(StudyColumn::StudyDateTime), "2020/01/02 09:30:00");
    EXPECT_EQ(record.getValue(StudyColumn::Entry), "2020/01/03 11:00:00");
    EXPECT_EQ(record.getValue(StudyColumn::Age), "050Y");
}

} // namespace
