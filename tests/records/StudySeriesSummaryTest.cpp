/*
 * Tests two things a study does with its collected data. Summarizing walks the series, sorts them
 * in place, counts series and images, and derives the PET flags and protocol words. Writing an
 * index entry turns the study into one comma-separated line of an INI section named after the exam
 * ID, in one of three layouts. Most of the index cases concern characters that would break that
 * line or the file around it.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "SubseriesFixture.h"
#include "core/settings/IniFileMap.h"

namespace {

using kytest::FixtureImage;
using kytest::StudyFixture;

TEST(StudySeriesSummary, FlagsPetFusionAndCollectsProtocolWords) {
    // PET-CT takes precedence: with PT, CT and MR all present, only the CT flag is set. PT alone
    // sets neither, and "PTX" shows that the modality must match as a whole and not by its
    // beginning.
    struct Case {
        std::vector<const char*> modalities;
        bool petCt;
        bool petMr;
    } const cases[] = {{{"PT", "CT", "MR"}, true, false},
                       {{"PT", "MR"}, false, true},
                       {{"PT"}, false, false},
                       {{"PTX", "CT"}, false, false}};
    for (const Case& c : cases) {
        StudyFixture fixture(kSourceImageServer);
        int number = 1;
        for (const char* modality : c.modalities)
            fixture.addSeries(std::to_string(number++), modality, {FixtureImage{"", 1}, FixtureImage{"", 2}});
        // The name is split at the underscore, giving the words HEAD and ROUTINE.
        fixture.study->getSeries(0)->setValue(SeriesColumn::ProtocolName, "HEAD_ROUTINE");
        // The return value counts images: two for each series, so three modalities give 6, while
        // the series count goes into its own column.
        EXPECT_EQ(fixture.study->summarizeSeries(), static_cast<int>(2 * c.modalities.size()));
        EXPECT_EQ(fixture.study->isPetCt(), c.petCt);
        EXPECT_EQ(fixture.study->isPetMr(), c.petMr);
        EXPECT_EQ(fixture.study->getValue(StudyColumn::SeriesCount), std::to_string(c.modalities.size()));
        EXPECT_EQ(fixture.study->getProtocolWords(), (std::vector<std::string>{"HEAD", "ROUTINE"}));
    }
}

TEST(StudySeriesSummary, SortsSeriesByNumberThenUid) {
    StudyFixture fixture;
    // Numbers must be compared as numbers, since as text "10" would come before "2". The two
    // series numbered 2 are then ordered by UID, A before B, and series 10 with UID C comes last.
    fixture.addSeries("10", "CT", {}, "C");
    fixture.addSeries("2", "CT", {}, "B");
    fixture.addSeries("2", "CT", {}, "A");
    fixture.study->summarizeSeries();
    std::string order;
    for (unsigned i = 0; i < fixture.study->getChildCount(); ++i)
        order += fixture.study->getSeries(i)->getValue(SeriesColumn::SeriesIuid);
    EXPECT_EQ(order, "ABC");
}

TEST(StudyIndexEntry, WritesTheLayoutsWithEscapedValues) {
    StudyInfo study(kSourceMedia);
    study.setValue(StudyColumn::ExamId, "E1");
    study.setValue(StudyColumn::PatientId, "P1");
    study.setValue(StudyColumn::Name, "YAMADA");
    study.setValue(StudyColumn::Comment2, "a,b\n");
    IniFileMap file;
    // An unknown layout is refused before anything is written, so the section for E1 does not
    // exist yet.
    EXPECT_FALSE(study.writeIndexEntry(file, false, 4));
    EXPECT_FALSE(file.hasKey("E1", "STUDYINFO"));
    struct Case {
        int layout;
        std::size_t commas;
        const char* start;
    } const cases[] = {{1, 26, "P1,YAMADA,"}, {2, 43, "P1,,,YAMADA,"}, {3, 52, "P1,,,YAMADA,"}};
    for (const Case& c : cases) {
        ASSERT_TRUE(study.writeIndexEntry(file, false, c.layout));
        const std::string line = file.getString("E1", "STUDYINFO", "");
        // Commas inside values are escaped, so those left are separators: 26, 43 and 52 commas
        // mean 27, 44 and 53 fields. A reader finds fields by position, so a changed count shifts
        // the rest.
        EXPECT_EQ(static_cast<std::size_t>(std::count(line.begin(), line.end(), ',')), c.commas) << c.layout;
        EXPECT_EQ(line.rfind(c.start, 0), 0u) << line;
    }
    // Reads the line of layout 3, the last one written under this key. The value "a,b" with its
    // line feed must appear with ^c^ for the comma and ^n^ for the break.
    EXPECT_NE(file.getString("E1", "STUDYINFO", "").find("a^c^b^n^"), std::string::npos);
}

TEST(StudyIndexEntry, EveryLineBreakOfAValueBecomesOneMark) {
    // A reader of the index may end a line at a carriage return alone: none may stay in a value.
    const struct {
        const char* value;
        const char* written;
    } cases[] = {
        {"a\rb", "a^n^b"}, {"a\r\nb", "a^n^b"}, {"a\n\rb", "a^n^^n^b"}, {"\r", "^n^"}, {"a,\r", "a^c^^n^"}};
    // A carriage return followed by a line feed is one break and gives one mark. In the reverse
    // order they are two breaks, so two marks follow each other.
    for (const auto& c : cases) {
        StudyInfo study(kSourceMedia);
        study.setValue(StudyColumn::ExamId, "E1");
        study.setValue(StudyColumn::StudyDateReceived, c.value);
        IniFileMap file;
        ASSERT_TRUE(study.writeIndexEntry(file, false, 2));
        const std::string line = file.getString("E1", "STUDYINFO", "");
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << c.written;
        // The commas on both sides make sure that the escaped text is the whole field and not part
        // of a longer one.
        EXPECT_NE(line.find(std::string(",") + c.written + ","), std::string::npos) << line;
    }
}

TEST(StudyIndexEntry, AKeyWithALineBreakWritesNothing) {
    // The rest of such a key would be read as lines of the index: here a setting of its own.
    for (const char* key : {"1.2.3\n[file]\nfullpath=false", "1.2.3\r[file]", "1.2.3\r\n"}) {
        StudyInfo study(kSourceMedia);
        study.setValue(StudyColumn::ExamId, key);
        study.setValue(StudyColumn::PatientId, "P1");
        IniFileMap file;
        EXPECT_FALSE(study.writeIndexEntry(file, false, 2)) << key;
        std::vector<std::string> sections;
        // Listing the sections also catches an entry written under a shortened or altered name,
        // which asking for the original key would miss.
        file.getSectionNames(sections, "");
        EXPECT_TRUE(sections.empty()) << key;
    }
}

} // namespace
