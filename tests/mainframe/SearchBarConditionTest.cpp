// The WHERE texts of the local database and of the image servers, byte for byte.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BarTestSupport.h"
#include "core/messages/Language.h"
#include "mainframe/ExtraKeyInfo.h"
#include "mainframe/ModalityCheckBoxList.h"
#include "mainframe/SearchBar.h"
#include "mainframe/SearchDocument.h"

namespace {

// One search with the texts that both condition makers must give for it. The local text is
// compared in every row, even where result is false. A nullptr server skips the server maker
// altogether, while an empty string demands a server text with nothing in it.
struct WhereCase {
    const char* description;
    const char* settings; ///< [HOSPITAL_RULE] lines and others
    kytest::BarInput input;
    // Expected return value of both makers; false means the input was refused, as with a date
    // typed while no date kind is chosen.
    bool result;
    // Without a leading AND, unlike the server text. Quotes are doubled, a typed * or ? becomes %
    // or _, and a typed underscore is spliced in as CHAR(95) so that LIKE does not take it for a
    // wildcard. An ID behind a hospital code is the exception: 12* stays as it is.
    const char* local;
    const char* server;
};

// Rows do not depend on each other. The ID rows are the least obvious. HOSPITAL_ID=H1 with
// PID_LENGTH=8 turns 123 into H1000123, the zeros going between code and number. PID_CUT with
// PID_LENGTH=4 drops leading characters, so 000123 becomes 0123. VALID_HOSPITAL=000 with
// PID_LENGTH=6 pads 12 to 000012, which now begins with a valid code, yet it is searched as LIKE
// '%000012' because the two typed characters held no code.
const std::vector<WhereCase>& whereCases() {
    // Built on the first call and shared by the two tests that walk it. Input members that a row
    // leaves out keep BarInput's defaults, so a row names just what it is about.
    static const std::vector<WhereCase> cases = {
        {"nothing", "", {}, true, "", ""},
        {"date range and two IDs",
         "",
         {.from = "2024/01/01", .to = "2024/01/31", .ids = "123 456"},
         true,
         "Study_Date >= '20240101' AND Study_Date <= '20240131' AND (Patient_ID = '123' OR Patient_ID = "
         "'456')",
         " AND (StudyInfo.Study_Date >= '20240101') AND (StudyInfo.Study_Date <= '20240131') AND "
         "(PatientInfo.Patient_ID = '123' OR PatientInfo.Patient_ID = '456')"},
        {"update dates cover whole days",
         "",
         {.from = "2024/03/01", .to = "2024/03/05", .dateKind = 1},
         true,
         "Entry_Date >= '20240301 00:00:00' AND Entry_Date <= '20240305 23:59:59.997'",
         " AND (StudyInfo.Update_Date >= '20240301 00:00:00') AND (StudyInfo.Update_Date <= '20240305 "
         "23:59:59.997')"},
        {"a date without a date kind",
         "",
         {.from = "2024/03/01", .ids = "1", .dateKind = -1},
         false,
         "",
         nullptr},
        {"no date kind needs no date",
         "",
         {.ids = "1", .dateKind = -1},
         true,
         "Patient_ID = '1'",
         " AND PatientInfo.Patient_ID = '1'"},
        {"name with a wildcard",
         "",
         {.names = "YAMA*"},
         true,
         "((Patient_Name LIKE 'YAMA%') OR (Patient_Kana LIKE 'YAMA%') OR (Patient_Alphabet LIKE 'YAMA%'))",
         " AND ((PatientInfo.Patient_Name LIKE 'YAMA%') OR (PatientInfo.Patient_Kana LIKE 'YAMA%') OR "
         "(PatientInfo.Patient_Alphabet LIKE 'YAMA%') OR (PatientInfo.Patient_Name_Unicode LIKE 'YAMA%'))"},
        {"two name words must both occur",
         "",
         {.names = "O'Brien  A_1"},
         true,
         "(((Patient_Name LIKE '%O''Brien%') OR (Patient_Kana LIKE '%O''Brien%') OR (Patient_Alphabet LIKE "
         "'%O''Brien%')) AND ((Patient_Name LIKE '%A'+CHAR(95)+'1%') OR (Patient_Kana LIKE "
         "'%A'+CHAR(95)+'1%') OR "
         "(Patient_Alphabet LIKE '%A'+CHAR(95)+'1%')))",
         nullptr},
        {"accession numbers",
         "",
         {.accession = "A_1 B*"},
         true,
         "(Accession_Number = 'A'+CHAR(95)+'1' OR Accession_Number LIKE 'B%')",
         " AND (BaseInfo.Accession_Number = 'A'+CHAR(95)+'1' OR BaseInfo.Accession_Number LIKE 'B%')"},
        {"hospital code pads to the length",
         "[HOSPITAL_RULE]\nHOSPITAL_ID=H1\nPID_LENGTH=8\n",
         {.ids = "123"},
         true,
         "Patient_ID = 'H1000123'",
         " AND PatientInfo.Patient_ID = 'H1000123'"},
        {"hospital code without an ID",
         "[HOSPITAL_RULE]\nHOSPITAL_ID=H1\n",
         {.names = "X"},
         true,
         "((Patient_Name LIKE '%X%') OR (Patient_Kana LIKE '%X%') OR (Patient_Alphabet LIKE '%X%'))",
         " AND PatientInfo.Patient_ID LIKE 'H1%' AND ((PatientInfo.Patient_Name LIKE '%X%') OR "
         "(PatientInfo.Patient_Kana LIKE '%X%') OR (PatientInfo.Patient_Alphabet LIKE '%X%') OR "
         "(PatientInfo.Patient_Name_Unicode LIKE '%X%'))"},
        {"two blanks without a code",
         "",
         {.ids = "1  2"},
         true,
         "(Patient_ID = '1' OR Patient_ID = '2')",
         " AND (PatientInfo.Patient_ID = '1' OR PatientInfo.Patient_ID = '2')"},
        {"two blanks with a code",
         "[HOSPITAL_RULE]\nHOSPITAL_ID=H1\n",
         {.ids = "1  2"},
         true,
         "(Patient_ID = 'H11' OR Patient_ID LIKE 'H1%' OR Patient_ID = 'H12')",
         " AND (PatientInfo.Patient_ID = 'H11' OR PatientInfo.Patient_ID LIKE 'H1%' OR "
         "PatientInfo.Patient_ID = "
         "'H12')"},
        {"a star behind a code is compared as it is",
         "[HOSPITAL_RULE]\nHOSPITAL_ID=H1\n",
         {.ids = "12*"},
         true,
         "Patient_ID = 'H112*'",
         " AND PatientInfo.Patient_ID = 'H112*'"},
        {"valid codes",
         "[HOSPITAL_RULE]\nVALID_HOSPITAL=H1/H2\n",
         {.ids = "123 H2123"},
         true,
         "(Patient_ID LIKE '%123' OR Patient_ID = 'H2123')",
         " AND (PatientInfo.Patient_ID LIKE '%123' OR PatientInfo.Patient_ID = 'H2123')"},
        {"cut to the length",
         "[HOSPITAL_RULE]\nPID_CUT=true\nPID_LENGTH=4\n",
         {.ids = "000123"},
         true,
         "Patient_ID = '0123'",
         " AND PatientInfo.Patient_ID = '0123'"},
        {"no cut without a length",
         "[HOSPITAL_RULE]\nPID_CUT=true\nVALID_HOSPITAL=H1\n",
         {.ids = "123456"},
         true,
         "Patient_ID LIKE '%123456'",
         " AND PatientInfo.Patient_ID LIKE '%123456'"},
        {"the code check uses the typed length",
         "[HOSPITAL_RULE]\nPID_LENGTH=6\nVALID_HOSPITAL=000\n",
         {.ids = "12"},
         true,
         "Patient_ID LIKE '%000012'",
         " AND PatientInfo.Patient_ID LIKE '%000012'"},
        {"a wildcard ID without a code",
         "[HOSPITAL_RULE]\nPID_LENGTH=6\n",
         {.ids = "1?3"},
         true,
         "Patient_ID LIKE '1_3'",
         " AND PatientInfo.Patient_ID LIKE '1_3'"},
        {"exact extra key",
         "",
         {.extraKey = "studyID", .extraValue = "S1 S2"},
         true,
         "((Study_ID = 'S1') OR (Study_ID = 'S2'))",
         " AND ((StudyInfo.Study_ID = 'S1') OR (StudyInfo.Study_ID = 'S2'))"},
        {"contains extra key",
         "",
         {.extraKey = "comment", .extraValue = "a"},
         true,
         "((Patient_Comment LIKE '%a%' ) OR (Study_Description LIKE '%a%'))",
         nullptr},
        {"station has no server column",
         "",
         {.extraKey = "station", .extraValue = "ST*"},
         true,
         "(Station_Name LIKE 'ST%')",
         ""},
        {"modalities",
         "",
         {.modalities = "CT|Chest"},
         true,
         "(Modality='CT' OR (Modality='CR' AND Body_Part_Examined='CHEST'))",
         " AND (StudyInfo.Modality='CT' OR (StudyInfo.Modality='CR' AND "
         "StudyInfo.Body_Part_Examined='CHEST'))"},
        {"staff patients",
         "[OPTION]\nSTAFFSTUDY=true\nSTAFFID=S1//S'2\n",
         {},
         true,
         "",
         " AND PatientInfo.Patient_ID NOT IN('S1','S''2')"},
    };
    return cases;
}

} // namespace

// Runs both makers on the same filled bar, the local one first. A fresh app and bar for each row
// keep one row's settings and fields out of the next.
TEST(SearchBarWhere, LocalAndServerTexts) {
    for (const WhereCase& c : whereCases()) {
        kytest::BarApp app(c.settings);
        auto bar = app.makeBar();
        kytest::fillBar(*bar, c.input);
        // The non-empty start shows that the maker replaces the string instead of appending to it,
        // and that a refused search leaves it empty.
        std::string where = "left over";
        EXPECT_EQ(bar->makeLocalCondition(where), c.result) << c.description;
        EXPECT_EQ(where, c.local) << c.description;
        // Must come before the comparison below, since comparing a std::string with a null char
        // pointer is undefined.
        if (c.server == nullptr)
            continue;
        // The string still holds the local text here, so the server maker has to replace it as
        // well.
        EXPECT_EQ(bar->makeServerCondition(nullptr, where, 0), c.result) << c.description;
        if (c.result) {
            EXPECT_EQ(where, c.server) << c.description;
        }
    }
}

// The last argument of the server maker picks the text: 0 gives the full one, 1 the one without
// the typed patient IDs. The second text is checked against what a bar with an empty ID box gives,
// so the table needs no third expected string.
TEST(SearchBarWhere, SecondServerTextLacksOnlyThePatientClause) {
    for (const WhereCase& c : whereCases()) {
        // A refused row would fail the ASSERT_TRUE calls below, and that would end the test before
        // the remaining rows.
        if (!c.result)
            continue;
        kytest::BarApp app(c.settings);
        auto bar = app.makeBar();
        kytest::fillBar(*bar, c.input);
        std::string full;
        std::string second;
        ASSERT_TRUE(bar->makeServerCondition(nullptr, full, 0));
        ASSERT_TRUE(bar->makeServerCondition(nullptr, second, 1));
        // Emptied after both texts are taken, because the maker works from the fields as they are
        // at the time of the call.
        bar->fields.texts[SearchBar::kPatientId] = "";
        std::string withoutIds;
        bar->makeServerCondition(nullptr, withoutIds, 0);
        // With HOSPITAL_ID set, an empty ID box still gives a clause such as Patient_ID LIKE
        // 'H1%', so emptying the box does not remove the patient clause. Those rows get just the
        // two looser checks that follow.
        if (std::string(c.settings).find("HOSPITAL_ID") == std::string::npos) {
            EXPECT_EQ(second, withoutIds) << c.description;
        }
        EXPECT_TRUE(full.size() >= second.size()) << c.description;
        // Rules out comparisons with a typed ID, not every mention of the column: the staff row's
        // Patient_ID NOT IN clause belongs in the second text too.
        EXPECT_EQ(second.find("Patient_ID ="), std::string::npos) << c.description;
    }
}

// With SERIES_SEARCH the modality moves into a subquery, so a study is found as soon as one of its
// series or images matches.
TEST(SearchBarWhere, SeriesSearchAsksTheSeriesTables) {
    kytest::BarApp app("");
    auto bar = app.makeBar();
    // The plain bar loads its settings in the same way as the series bar below, so the texts
    // differ through SERIES_SEARCH alone.
    bar->loadSettings(nullptr, app.app().getIniFile(1));
    kytest::fillBar(*bar, {.modalities = "MR"});
    std::string where;
    ASSERT_TRUE(bar->makeLocalCondition(where));
    EXPECT_EQ(where, "(Modality='MR')");
    kytest::BarApp seriesApp("[SEARCH]\nSERIES_SEARCH=true\n");
    auto seriesBar = seriesApp.makeBar();
    seriesBar->loadSettings(nullptr, seriesApp.app().getIniFile(1));
    kytest::fillBar(*seriesBar, {.modalities = "MR"});
    ASSERT_TRUE(seriesBar->makeLocalCondition(where));
    EXPECT_EQ(where, "(Study_Instance_UID IN (SELECT DISTINCT Study_Instance_UID FROM LocalImage WHERE "
                     "Modality='MR'))");
    // The server joins on Exam_ID through SeriesInfo, where the local text uses Study_Instance_UID
    // and LocalImage.
    ASSERT_TRUE(seriesBar->makeServerCondition(nullptr, where, 0));
    EXPECT_EQ(where,
              " AND (StudyInfo.Exam_ID IN (SELECT DISTINCT Exam_ID FROM SeriesInfo WHERE Modality='MR'))");
}

// Covers the visibility of the key's choice box; the effect of a chosen query peer is covered by
// ChosenQueryPeerBlocksExtraKeys.
TEST(SearchBarWhere, ExtraKeysNeedAVisibleChoiceAndNoQueryPeer) {
    kytest::BarApp app("");
    auto bar = app.makeBar();
    kytest::fillBar(*bar, {.extraKey = "bodypart", .extraValue = "CHEST"});
    std::string where;
    // Hides the control but leaves key and value in the fields, so an empty text can come from the
    // hiding alone.
    bar->fields.hidden.insert(SearchBar::kExtraKey1);
    ASSERT_TRUE(bar->makeLocalCondition(where));
    EXPECT_EQ(where, "");
    // Showing the control again is enough to bring the clause back without refilling the bar.
    bar->fields.hidden.erase(SearchBar::kExtraKey1);
    ASSERT_TRUE(bar->makeLocalCondition(where));
    EXPECT_EQ(where, "(Body_Part_Examined = 'CHEST')");
}

TEST(SearchBarWhere, ThaiNamesCompareBinary) {
    kytest::BarApp app("");
    // Set before the bar is made, and put back below, because the language belongs to no object of
    // this test and would stay Thai for the tests that run after it.
    util::setLanguage("th");
    auto bar = app.makeBar();
    kytest::fillBar(*bar, {.names = "A"});
    std::string where;
    ASSERT_TRUE(bar->makeServerCondition(nullptr, where, 0));
    util::setLanguage("en");
    // The collation follows each of the four name comparisons, and its three blanks before and two
    // after COLLATE are part of the expected text.
    EXPECT_EQ(
        where,
        " AND ((PatientInfo.Patient_Name LIKE '%A%'   COLLATE  Thai_100_bin) OR "
        "(PatientInfo.Patient_Kana LIKE '%A%'   COLLATE  Thai_100_bin) OR (PatientInfo.Patient_Alphabet "
        "LIKE '%A%'   COLLATE  Thai_100_bin) OR (PatientInfo.Patient_Name_Unicode LIKE '%A%'   COLLATE  "
        "Thai_100_bin))");
}
