/*
 * Runs the date, time and age functions of util through tables of input and expected text. The
 * display kind, the 12-hour clock and the age units are settings shared by the whole process, so a
 * test sets what it needs before it converts, and the fixture restores the plain settings
 * afterwards. Where one result can be had in several ways, as a returned string, in a caller's
 * buffer or from parts already read, the ways are compared with the same expected text. Day counts
 * are compared with Python's calendar, and separator removal with a cut-and-join built from the
 * text helpers.
 */
#include "core/text/DateUtil.h"
#include "core/startup/StartupOptions.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <sstream>

#include "core/settings/IniFileMap.h"
#include "core/text/TextUtil.h"

#include "support/TestSupport.h"

namespace {

class DateUtilTest : public ::testing::Test {
protected:
    // These settings outlive a test, so one left at kind 3 or on the 12-hour clock would change
    // the texts a later test expects. The values put back are the ones an empty settings file
    // gives: kind 0, 24 hours, and years, months and days without weeks.
    void TearDown() override {
        util::setDateFormat(0);
        util::setAmPm(false);
        util::setAgeUnits(true, true, false, true);
    }
};

TEST_F(DateUtilTest, ShowsStoredDatesInEveryKind) {
    struct Case {
        int kind;
        std::string stored;
        std::string display;
    };
    // Kinds outside 0 to 5, here 9 and -1, show as kind 0. The English kinds leave the place of a
    // missing day empty, so 202001 becomes "Jan.  2020" with two spaces, and they give an empty
    // text for month 13 or an unusual length, while kind 0 returns 202001 unchanged. The Japanese
    // literals are split because a hex escape takes in every hex digit after it: "\xB4" followed
    // directly by 01 would be read as one number.
    const Case cases[] = {
        {0, "20200102", "2020/01/02"},
        {0, "2020-01-02", "2020/01/02"},
        {0, "202001", "202001"},
        {1, "20200102", "2020.01.02"},
        {2, "20200102",
         "2020\xE5\xB9\xB4"
         "01\xE6\x9C\x88"
         "02\xE6\x97\xA5"},
        {2, "2020-01-02",
         "2020\xE5\xB9\xB4"
         "01\xE6\x9C\x88"
         "02\xE6\x97\xA5"},
        {2, "2020", "2020"},
        {3, "20200102", "Jan. 02 2020"},
        {3, "20200502", "May 02 2020"},
        {3, "2020-12-31", "Dec. 31 2020"},
        {3, "202001", "Jan.  2020"},
        {3, "2020", "2020"},
        {3, "202001021", ""},
        {3, "20201302", ""},
        {3, "123", ""},
        {4, "20200102", "2020 Jan. 02"},
        {5, "20200102", "02 Jan. 2020"},
        {9, "20200102", "2020/01/02"},
        {-1, "20200102", "2020/01/02"},
    };
    for (const auto& c : cases) {
        util::setDateFormat(c.kind);
        EXPECT_EQ(util::convertDate(c.stored, true), c.display) << c.kind << " " << c.stored;
        // The form that writes into a caller's ShownText has to give the same text as the one
        // returning a string, for the refused dates too.
        util::ShownText shown;
        EXPECT_EQ(util::showDate(c.stored, shown), c.display) << c.kind << " " << c.stored;
    }
}

TEST_F(DateUtilTest, ReadsDisplayedDatesBack) {
    struct Case {
        std::string display;
        std::string stored;
    };
    // Only a text of exactly three parts is turned into digits, with month and day padded, so
    // 2020/1/2 gives 20200102. Two or four parts, and English dates, come back untouched; the
    // English ones are read by parseDisplayDateTime.
    const Case cases[] = {
        {"2020/1/2", "20200102"},
        {"2020.01.02", "20200102"},
        {"2020/01", "2020/01"},
        {"Jan. 02 2020", "Jan. 02 2020"},
        {"", ""},
        {"2020/01/02/03", "2020/01/02/03"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(util::convertDate(c.display, false), c.stored) << c.display;
    }
}

TEST_F(DateUtilTest, ConvertsTimes) {
    struct Case {
        bool twelveHour;
        std::string stored;
        std::string display;
    };
    // Midnight shows as 00:00:00AM and not as 12, which keeps it apart from noon, 12:00:00PM. A
    // fraction is dropped and four digits get zero seconds: 1330 becomes 13:30:00. Lengths that
    // fit no form, such as 12345, pass through unchanged, while a lone hour is still converted on
    // the 12-hour clock, without a mark: 18 gives 06.
    const Case cases[] = {
        {true, "000000", "00:00:00AM"},
        {true, "120000", "12:00:00PM"},
        {true, "133000.5", "01:30:00PM"},
        {true, "1330", "01:30:00PM"},
        {false, "1330", "13:30:00"},
        {false, "133005.25", "13:30:05"},
        {false, "12345", "12345"},
        {true, "12345", "12345"},
        {false, "13:30:00", "13:30:00"},
        {true, "13:30:00", "01:30:00PM"},
        {true, "0", "0"},
        {false, "", ""},
        {true, "235959", "11:59:59PM"},
        {true, "0930", "09:30:00AM"},
        {true, "1200.5", "12:00:00PM"},
        {true, "18", "06"},
        {false, "10:15:30", "10:15:30"},
        {false, "101530999", "101530999"},
    };
    for (const auto& c : cases) {
        util::setAmPm(c.twelveHour);
        EXPECT_EQ(util::convertTime(c.stored, true), c.display) << c.stored;
        util::ShownText shown;
        EXPECT_EQ(util::showTime(c.stored, shown), c.display) << c.stored;
        // A time without a fraction in one of the usual lengths shows the same way in place.
        if (c.stored.find('.') == std::string::npos) {
            // The in-place form writes only texts of 4, 6 or 8 characters and answers
            // kNotShownInto for other lengths, even where showTime has a result, as for 18. The
            // text is taken by the returned length, so nothing here depends on a terminating zero.
            char room[util::kShownRoom];
            const std::size_t length = util::showWholeTimeInto(c.stored, room);
            const std::size_t n = c.stored.size();
            if (n == 4 || n == 6 || n == 8)
                EXPECT_EQ(std::string(room, length), c.display) << c.stored;
            else
                EXPECT_EQ(length, util::kNotShownInto) << c.stored;
        }
    }
    // In the reverse direction three parts are padded and joined, and the PM mark is dropped
    // without changing the hour: 01:30:00PM gives 013000, where parseDisplayTime gives 133000. Two
    // parts stay as they are.
    EXPECT_EQ(util::convertTime("1:2:3", false), "010203");
    EXPECT_EQ(util::convertTime("01:30:00PM", false), "013000");
    EXPECT_EQ(util::convertTime("12:30", false), "12:30");
}

TEST_F(DateUtilTest, ParsesDisplayedTimes) {
    struct Case {
        std::string display;
        std::string stored;
    };
    // PM adds twelve hours unless the hour is already 12, so 01:30:00 PM gives 133000 and
    // 12:00:00PM stays 120000. The mark may be in small letters, with or without a space before
    // it. Missing minutes and seconds become zeros, as 14 gives 140000, and a fraction is cut off.
    // A single digit is returned unchanged, and a mark without a time gives an empty text.
    const Case cases[] = {
        {"01:30:00 PM", "133000"},
        {"12:15 AM", "121500"},
        {"14", "140000"},
        {"12:00:00PM", "120000"},
        {"11:59:59 pm", "235959"},
        {"09:05", "090500"},
        {"12:30:45.123", "123045"},
        {"", ""},
        {"PM", ""},
        {"1", "1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(util::parseDisplayTime(c.display), c.stored) << c.display;
    }
}

TEST_F(DateUtilTest, ParsesDisplayedDateTimesOfEveryKind) {
    struct Case {
        int kind;
        std::string display;
        std::string stored;
    };
    // A date alone gives eight digits, a time alone six, and both together fourteen. English dates
    // contain spaces themselves, so the first space does not mark where the time begins: in "Jan.
    // 02 2020 01:30:00PM" it is the third one. A text that cannot be read, like one with the month
    // Xyz., comes back as it was given.
    const Case cases[] = {
        {0, "2020/01/02 01:30 PM", "20200102133000"},
        {0, "2020/01/02", "20200102"},
        {0, "13:45", "134500"},
        {0, "x", "x"},
        {0, "", ""},
        {1, "2020.01.02 13:45:10", "20200102134510"},
        {2,
         "2020\xE5\xB9\xB4"
         "01\xE6\x9C\x88"
         "02\xE6\x97\xA5 13:45",
         "20200102134500"},
        {2,
         "2020\xE5\xB9\xB4"
         "01\xE6\x9C\x88"
         "02\xE6\x97\xA5",
         "20200102"},
        {2, "13:45", "134500"},
        {3, "Jan. 02 2020 01:30:00PM", "20200102133000"},
        {3, "Xyz. 02 2020", "Xyz. 02 2020"},
        {3, "May 02 2020", "20200502"},
        {3, "10:00", "100000"},
        {4, "2020 Feb. 03 10:00", "20200203100000"},
        {5, "03 Dec. 2020", "20201203"},
    };
    for (const auto& c : cases) {
        util::setDateFormat(c.kind);
        EXPECT_EQ(util::parseDisplayDateTime(c.display), c.stored) << c.kind << " " << c.display;
    }
}

// What is shown must read back as what was stored, in every kind and both clocks.
TEST_F(DateUtilTest, DisplayedDateTimesReadBack) {
    // May is among the dates because its English name has no dot, unlike Jan. and Dec. Midnight
    // and noon are among the times because they are where a 12-hour clock is easily misread: they
    // show as 00:00:00AM and 12:00:00PM and have to return as 000000 and 120000.
    const std::string dates[] = {"20200102", "19991231", "20240529"};
    const std::string times[] = {"000000", "091505", "120000", "235959"};
    for (int kind = 0; kind <= 5; ++kind) {
        util::setDateFormat(kind);
        for (bool twelveHour : {false, true}) {
            util::setAmPm(twelveHour);
            for (const auto& date : dates) {
                for (const auto& time : times) {
                    const std::string shown =
                        util::convertDate(date, true) + " " + util::convertTime(time, true);
                    EXPECT_EQ(util::parseDisplayDateTime(shown), date + time) << kind << " " << shown;
                }
            }
        }
    }
}

TEST_F(DateUtilTest, FormatsDateTimesFoundInText) {
    // The date and time are found inside a longer text and the words around them are dropped. The
    // result follows the display kind and clock set at the moment of the call.
    EXPECT_EQ(util::formatDateTime("at 2020-01-02 13:45:10 UTC"), "2020/01/02 13:45:10");
    util::setDateFormat(3);
    util::setAmPm(true);
    EXPECT_EQ(util::formatDateTime("2020-05-02 13:45:10"), "May 02 2020 01:45:10PM");
    // Each text breaks one rule: a day that does not exist, hour 24, minute 60, a year below 100,
    // a T in place of the space, a month of one digit. All give an empty text and not a partly
    // converted one.
    const char* invalid[] = {"2020-02-30 00:00:00",
                             "2020-01-02 24:00:00",
                             "2020-01-02 12:60:00",
                             "0099-01-01 00:00:00",
                             "2020-01-02T13:45:10",
                             "2020-1-02 13:45:10",
                             ""};
    for (const char* text : invalid) {
        EXPECT_EQ(util::formatDateTime(text), "") << text;
    }
    // The cast gives the null the type of a C string, the argument form under test; it counts as a
    // text without a date.
    EXPECT_EQ(util::formatDateTime(static_cast<const char*>(nullptr)), "");
}

TEST_F(DateUtilTest, ComputesAges) {
    struct Case {
        std::string later;
        std::string birth;
        bool year, month, week, day;
        std::string age;
    };
    // The largest enabled unit with a count above zero is shown, padded to three digits: 25
    // December to 2 January is no full year or month, so 008D. If no enabled unit reaches one, the
    // smallest enabled one shows zero: five days with weeks but no days give 000W. An equal or
    // later birth date and an unreal date give an empty text. In 2020011x the day part 1x is read
    // as 1, which makes seven days.
    const Case cases[] = {
        {"20200102", "20190102", true, true, false, true, "001Y"},
        {"20200102", "20191225", true, true, false, true, "008D"},
        {"20200102", "20191102", true, true, false, true, "002M"},
        {"2020/01/02", "2019/01/02", true, true, false, true, "001Y"},
        {"20200102", "20200102", true, true, false, true, ""},
        {"20200102", "20200103", true, true, false, true, ""},
        {"20201302", "20190102", true, true, false, true, ""},
        {"20200102", "20190230", true, true, false, true, ""},
        {"2020010", "20190102", true, true, false, true, ""},
        {"20200112", "20200102", true, true, true, true, "001W"},
        {"20200107", "20200102", true, true, true, true, "005D"},
        {"20200107", "20200102", true, true, true, false, "000W"},
        {"20200102", "20191225", true, false, false, false, "000Y"},
        {"20200102", "20191225", false, true, false, false, "000M"},
        {"20200102", "20191225", false, false, false, false, ""},
        {"20210228", "20200229", true, true, false, true, "011M"},
        {"20210301", "20200229", true, true, false, true, "001Y"},
        {"99991231", "01000101", true, true, false, true, "9899Y"},
        // Leap days of century years: 2000 had one, 1900 had none.
        {"20000301", "20000229", true, true, false, true, "001D"},
        {"19000301", "19000229", true, true, false, true, ""},
        {"21000101", "20991231", true, true, true, true, "001D"},
        // Not all digits: each part read as a leading number.
        {"202001 2", "20191225", true, true, false, true, "008D"},
        {"2020011x", "20191225", true, true, false, true, "007D"},
        {"2020+1+2", "20191225", true, true, false, true, "008D"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(util::calcAgeWith(c.later, c.birth, c.year, c.month, c.week, c.day), c.age)
            << c.later << " " << c.birth;
    }
    EXPECT_EQ(util::calcAge("20200102", "20191225"), "008D");
    // calcAge takes its units from the stored setting, where calcAgeWith takes them as arguments.
    // With years and weeks on, eight days are no year but one full week.
    util::setAgeUnits(true, false, true, false);
    EXPECT_EQ(util::calcAge("20200102", "20191225"), "001W");
    // Dates read once give what the texts give.
    util::DateParts later;
    util::DateParts birth;
    ASSERT_TRUE(util::readDateParts("2020/01/02", later));
    ASSERT_TRUE(util::readDateParts("20191225", birth));
    EXPECT_EQ(util::calcAge(later, birth), "001W");
    EXPECT_FALSE(util::readDateParts("20190230", birth));
}

// The age of two dates already read, as a study shows it in a buffer of its own: the texts of
// calcAge, across the three-digit edge, the units and dates that are no real ones.
TEST_F(DateUtilTest, ShowsAgesOfDatesAlreadyRead) {
    struct Case {
        util::DateParts later;
        util::DateParts birth;
        bool year, month, week, day;
        const char* age;
    };
    // Three digits are the least width and not a limit, so 999D is followed by 1000D and AgeText
    // must have room for that and for 9899Y. Year 100 is the first one accepted: a birth in year
    // 99 gives no age.
    const Case cases[] = {
        {{2020, 1, 2}, {2019, 1, 2}, true, true, false, true, "001Y"},
        {{2020, 1, 1}, {2019, 1, 2}, true, true, false, true, "011M"},
        {{2020, 1, 2}, {2019, 12, 25}, true, true, false, true, "008D"},
        {{2020, 1, 2}, {2019, 12, 25}, true, true, true, true, "001W"},
        {{2020, 1, 7}, {2020, 1, 2}, true, true, true, false, "000W"},
        {{2020, 1, 2}, {2019, 12, 25}, true, false, false, false, "000Y"},
        {{2020, 1, 2}, {2019, 12, 25}, false, true, false, false, "000M"},
        {{2020, 1, 2}, {2019, 12, 25}, false, false, false, false, ""},
        // Counts of three digits and more: 999 and 1000 days, 100 and 9899 years.
        {{2022, 9, 27}, {2020, 1, 2}, false, false, false, true, "999D"},
        {{2022, 9, 28}, {2020, 1, 2}, false, false, false, true, "1000D"},
        {{2020, 1, 2}, {1920, 1, 2}, true, true, false, true, "100Y"},
        {{9999, 12, 31}, {100, 1, 1}, true, true, false, true, "9899Y"},
        // Leap days: the birthday of 29 February comes on 1 March of a common year.
        {{2021, 2, 28}, {2020, 2, 29}, true, true, false, true, "011M"},
        {{2021, 3, 1}, {2020, 2, 29}, true, true, false, true, "001Y"},
        {{2000, 3, 1}, {2000, 2, 29}, true, true, false, true, "001D"},
        // No age: the same day, a birth after the later date, dates that do not exist.
        {{2020, 1, 2}, {2020, 1, 2}, true, true, false, true, ""},
        {{2020, 1, 2}, {2020, 1, 3}, true, true, false, true, ""},
        {{2019, 2, 29}, {2010, 1, 1}, true, true, false, true, ""},
        {{2020, 1, 2}, {1900, 2, 29}, true, true, false, true, ""},
        {{2020, 13, 2}, {2010, 1, 1}, true, true, false, true, ""},
        {{2020, 1, 2}, {99, 1, 1}, true, true, false, true, ""},
        {{}, {}, true, true, false, true, ""},
    };
    for (const Case& c : cases) {
        // showAge has no unit arguments, so each case stores its units first; the calcAge below
        // reads the same ones.
        util::setAgeUnits(c.year, c.month, c.week, c.day);
        util::AgeText shown;
        EXPECT_EQ(util::showAge(c.later, c.birth, shown), c.age)
            << c.later.year << "-" << c.later.month << "-" << c.later.day << " " << c.birth.year << "-"
            << c.birth.month << "-" << c.birth.day;
        EXPECT_EQ(util::calcAge(c.later, c.birth), c.age);
    }
}

// Whole days between random dates, checked against Python's calendar.
TEST_F(DateUtilTest, CountsDaysAsPythonDoes) {
    // A fixed seed lets a failure be repeated with the same build. The order in which the
    // arguments of one call are evaluated is up to the compiler, so another one may pair the
    // random numbers differently; the check still holds, as both sides work from the finished
    // text.
    std::mt19937 random(2024);
    std::vector<std::string> samples;
    for (int i = 0; i < 400; ++i) {
        char text[32];
        const int year = 100 + static_cast<int>(random() % 9900);
        // Days stop at 28 so that each date exists in its month, February included. With a year
        // offset of 0 the first date can fall before the second, which covers the empty result as
        // well.
        std::snprintf(text, sizeof text, "%04d%02d%02d %04d%02d%02d", year + static_cast<int>(random() % 3),
                      1 + static_cast<int>(random() % 12), 1 + static_cast<int>(random() % 28), year,
                      1 + static_cast<int>(random() % 12), 1 + static_cast<int>(random() % 28));
        samples.push_back(text);
    }
    // The script gets one sample in b and leaves its answer in out. It formats as calcAgeWith
    // does, at least three digits and a D, and gives nothing when the difference is zero or
    // negative.
    const auto expected =
        kytest::pythonForEach("import datetime\n"
                              "a, c = b.decode().split()\n"
                              "p = lambda s: datetime.date(int(s[:4]), int(s[4:6]), int(s[6:]))\n"
                              "d = (p(a) - p(c)).days\n"
                              "out = '%03dD' % d if d > 0 else ''\n",
                              samples);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // The first date fills characters 0 to 7 and the second starts at 9, after the space. Only
        // days are enabled, since a full year or month would otherwise be shown in place of the
        // day count.
        EXPECT_EQ(util::calcAgeWith(samples[i].substr(0, 8), samples[i].substr(9), false, false, false, true),
                  expected[i])
            << samples[i];
    }
}

TEST_F(DateUtilTest, ReadsEightDigitsAsOneNumber) {
    struct Case {
        std::string_view text;
        bool read;
        unsigned value;
    };
    // The slash and the colon are the ASCII neighbours of 0 and 9, so they catch a digit range
    // that is one too wide. The byte B1 is the digit 1 with its top bit set, which a check that
    // ignores that bit would let through.
    for (const Case& c : {Case{"20191231", true, 20191231}, Case{"00000000", true, 0},
                          Case{"99999999", true, 99999999}, Case{"01020304", true, 1020304},
                          Case{"2019123", false, 7}, Case{"201912310", false, 7}, Case{"2019/231", false, 7},
                          Case{"2019:231", false, 7}, Case{"2019123\xB1", false, 7}, Case{"", false, 7}}) {
        // Starting from 7 shows that a refused text leaves the caller's number untouched.
        unsigned value = 7;
        EXPECT_EQ(util::readEightDigitNumber(c.text, value), c.read) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
    }
}

TEST_F(DateUtilTest, SmallConversions) {
    // The number is read as hours, minutes and seconds: 12 * 3600 + 30 * 60 + 45.5 = 45045.5.
    EXPECT_DOUBLE_EQ(util::hhmmssToSeconds(123045.5), 45045.5);
    EXPECT_DOUBLE_EQ(util::hhmmssToSeconds(0), 0);
    // The text is read as a number, its fraction dropped and the rest padded to six digits.
    // Letters count as zero, while an empty text and a number too large for a time give an empty
    // result.
    EXPECT_EQ(util::normalizeTime("123045.678"), "123045");
    EXPECT_EQ(util::normalizeTime("930"), "000930");
    EXPECT_EQ(util::normalizeTime(""), "");
    EXPECT_EQ(util::normalizeTime("abc"), "000000");
    EXPECT_EQ(util::normalizeTime("1e300"), "");
    // Only a time of three parts gets the fraction .0; with two parts just the colon goes.
    EXPECT_EQ(util::toDicomTime("12:30:45"), "123045.0");
    EXPECT_EQ(util::toDicomTime("12:30"), "1230");
    // Leading blanks are removed together with the zeros, and the first other character ends the
    // trimming, so in "0 1 0" the last zero stays.
    EXPECT_EQ(util::trimLeadingZeros("  0012"), "12");
    EXPECT_EQ(util::trimLeadingZeros("000"), "");
    EXPECT_EQ(util::trimLeadingZeros("0 1 0"), "1 0");
    EXPECT_EQ(util::monthNumberToName("5"), "May");
    EXPECT_EQ(util::monthNumberToName("09"), "Sep.");
    EXPECT_EQ(util::monthNumberToName("13"), "");
    EXPECT_EQ(util::monthNumberToName(""), "");
    EXPECT_EQ(util::monthNameToNumber("Jan"), "01");
    EXPECT_EQ(util::monthNameToNumber("Dec"), "12");
    EXPECT_EQ(util::monthNameToNumber("jan"), "");
    // The last argument is the display kind. Kind 3 keeps the gap of an empty day, and kind 2,
    // which is not an English one, gives no text.
    EXPECT_EQ(util::formatEnglishDate("2020", "01", "", 3), "Jan.  2020");
    EXPECT_EQ(util::formatEnglishDate("2020", "01", "02", 2), "");
    EXPECT_EQ(util::removeDateSeparators("2020\xE5\xB9\xB4"
                                         "01\xE6\x9C\x88"
                                         "02\xE6\x97\xA5"),
              "20200102");
    EXPECT_EQ(util::removeDateSeparators("2020-01/02.x"), "20200102x");
}

// The separators go character by character as cutting at them and joining the pieces did: a
// mark cut short, a stray byte or another multibyte character stays.
TEST_F(DateUtilTest, RemovesSeparatorsAsCuttingAndJoiningDid) {
    // Some marks are one byte long and others three, and a three-byte mark counts only when
    // complete. In the text where a slash stands inside such a mark, removing the slash brings the
    // three bytes together, yet they must stay: the result is not searched a second time.
    const std::string marks = "/.\xE5\xB9\xB4\xE6\x9C\x88\xE6\x97\xA5-";
    const std::string texts[] = {"",
                                 "20200102",
                                 "2020/01/02 10:00",
                                 "--..//",
                                 "2020\xE5\xB9\xB4\xE5\xB9\xB4"
                                 "01",
                                 "2020\xE5\xB9",
                                 "\xE5\xB9/\xB4",
                                 "a\xFF-b\x80",
                                 "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88.1",
                                 "12\xE6\x97\xA5\xE6\x97"};
    for (const std::string& text : texts) {
        EXPECT_EQ(util::removeDateSeparators(text), util::join(util::tokenizeNoEmpty(text, marks), ""))
            << text;
    }
}

TEST_F(DateUtilTest, MapsDateFormatSettings) {
    // Names match only in small letters, so English falls back to kind 0 just as an empty setting
    // does.
    const std::pair<std::string, int> cases[] = {{"normal", 0},  {"dot", 1},      {"japan", 2},
                                                 {"english", 3}, {"english2", 4}, {"english3", 5},
                                                 {"English", 0}, {"", 0}};
    for (const auto& [value, kind] : cases) {
        EXPECT_EQ(util::dateFormatFromSetting(value), kind) << value;
    }
}

// The site's choices come from [HOSPITAL_RULE]; what is absent takes its default, whatever an
// earlier call stored.
TEST_F(DateUtilTest, AppliesHospitalRuleSettings) {
    struct Case {
        std::string ini;
        std::string date;
        std::string time;
        std::string age; // of 20191225 on 20200102
    };
    // Only the exact word true turns the 12-hour clock on, so TRUE leaves 24 hours. Days are on by
    // default and only false turns them off: with AGE:DAY=no the age is still 008D. A value under
    // another section has no effect.
    const Case cases[] = {
        {"", "2020/01/02", "13:30:00", "008D"},
        {"[HOSPITAL_RULE]\nDATEFORMAT=english3\nAMPM=true\n", "02 Jan. 2020", "01:30:00PM", "008D"},
        {"[HOSPITAL_RULE]\nDATEFORMAT=dot\nAMPM=TRUE\n", "2020.01.02", "13:30:00", "008D"},
        {"[HOSPITAL_RULE]\nDATEFORMAT=Japan\n", "2020/01/02", "13:30:00", "008D"},
        {"[HOSPITAL_RULE]\nAGE:WEEK=true\nAGE:DAY=false\n", "2020/01/02", "13:30:00", "001W"},
        {"[HOSPITAL_RULE]\nAGE:MONTH=false\nAGE:DAY=no\n", "2020/01/02", "13:30:00", "008D"},
        {"[HOSPITAL_RULE]\nAGE:YEAR=false\nAGE:MONTH=false\nAGE:DAY=false\n", "2020/01/02", "13:30:00", ""},
        {"[OTHER]\nDATEFORMAT=dot\nAMPM=true\n", "2020/01/02", "13:30:00", "008D"},
    };
    for (const auto& c : cases) {
        // These values differ from every default. If loading skipped an absent key, the empty file
        // would show 2020 Jan. 02, 01:30:00PM and 001W in place of the expected texts.
        util::setDateFormat(4);
        util::setAmPm(true);
        util::setAgeUnits(false, false, true, false);
        IniFileMap settings;
        std::istringstream in(c.ini);
        settings.parse(in);
        util::loadDateSettings(settings);
        EXPECT_EQ(util::convertDate("20200102", true), c.date) << c.ini;
        EXPECT_EQ(util::convertTime("133000", true), c.time) << c.ini;
        EXPECT_EQ(util::calcAge("20200102", "20191225"), c.age) << c.ini;
    }
}

} // namespace
