// The image-server WHERE texts run on the stand-in image server, whose parser must accept every
// text the builder writes and answer the seeded studies the text names.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "BarTestSupport.h"
#include "appbase/LoginInfo.h"
#include "core/messages/Language.h"
#include "core/messages/Messages.h"
#include "core/streams/ZubStream.h"
#include "core/text/TextUtil.h"
#include "server/ZubHandler.h"
#include "server/ZubRequester.h"
#include "support/ZubServerProcess.h"

namespace {

/// The study UIDs the stand-in answers, one field each.
class UidHandler : public ZubHandler {
public:
    void onField(ZubStream& stream, std::int32_t length) override {
        uids.push_back(readText(stream, length));
    }
    // Grows with each field and is not cleared here, so a request needs a handler of its own.
    std::vector<std::string> uids;
};

// Four studies, one per patient, with values that nearly match each other: accession A_1 beside A1
// shows whether an underscore acts as a wildcard, and the update at 23:59:59 whether an end date
// covers its whole day. Names and IDs with quotes, brackets and Japanese text test the escaping.
const char* const kSeed =
    "INSERT INTO PatientInfo (Patient_ID, Patient_Name, Patient_Kana, Patient_Alphabet) VALUES"
    " ('P001', '山田^太郎', 'ヤマダ', 'YAMADA'), ('P002', 'O''Brien', '', ''), ('H1003', 'Name[x]', '', ''),"
    " ('S1', 'Staff', '', '');"
    "INSERT INTO BaseInfo VALUES ('E1', 'P001', 'A_1'), ('E2', 'P002', 'A1'), ('E3', 'H1003', 'B[1]'),"
    " ('E4', 'S1', 'X');"
    "INSERT INTO StudyInfo (Exam_ID, Study_Instance_UID, Study_Date, Modality, Study_ID, Body_Part_Examined,"
    " Update_Date) VALUES ('E1', '1.1', '20240105', 'CT', 'S1', 'CHEST', '20240105 10:00:00'),"
    " ('E2', '1.2', '20240110', 'MR', 'S2', 'HEAD', '20240110 10:00:00'),"
    " ('E3', '1.3', '20240201', 'CR', 'S3', 'CHEST', '20240201 10:00:00'),"
    " ('E4', '1.4', '20240301', 'CT', 'S4', '', '20240301 23:59:59');";

/// The sorted Study Instance UIDs the stand-in finds for the WHERE text; a refused text fails
/// the test.
std::vector<std::string> studyUids(const kytest::ZubServerProcess& server, const std::string& where) {
    ZubRequester requester(nullptr);
    requester.setServerUrl(server.url(), "");
    UidHandler handler;
    // The WHERE text travels as a form value and has to be URL-encoded, since it may hold quotes,
    // spaces and percent signs. After an exception the function still returns what it collected,
    // but the test is already marked as failed.
    EXPECT_NO_THROW(
        requester.request("sqlminus", "file=SelectStudyUID.sql&where=" + util::urlEncode(where), handler))
        << where;
    // The answer's order is not part of the check, so the expected lists must be written in
    // ascending order.
    std::sort(handler.uids.begin(), handler.uids.end());
    return handler.uids;
}

} // namespace

TEST(ServerConditionRun, TheStandInRunsEveryTextTheBuilderWrites) {
    util::loadMessageTable("en");
    kytest::ZubServerProcess server;
    server.seed(kSeed);
    // In the hospital code case the ID 3 is filled up to five characters including the code, H1 +
    // 003 = H1003, which is study 1.3. Staff patient S1 owns study 1.4, hence its absence when
    // staff is hidden. The body part CHE finds nothing, although two studies have CHEST, because
    // that key compares whole values.
    const struct {
        const char* description;
        const char* settings;
        // Members not named in a case keep their defaults, so a case shows just the input it is
        // about.
        kytest::BarInput input;
        bool thai;
        std::vector<std::string> found;
    } cases[] = {
        {"nothing", "", {}, false, {"1.1", "1.2", "1.3", "1.4"}},
        {"two IDs", "", {.ids = "P001 P002"}, false, {"1.1", "1.2"}},
        {"japanese name", "", {.names = "山田"}, false, {"1.1"}},
        {"kana", "", {.names = "ヤマダ"}, false, {"1.1"}},
        {"quote", "", {.names = "O'Brien"}, false, {"1.2"}},
        {"bracket", "", {.names = "[x]"}, false, {"1.3"}},
        {"hostile name", "", {.names = "'; DROP TABLE PatientInfo; --"}, false, {}},
        {"underscore", "", {.accession = "A_1"}, false, {"1.1"}},
        {"study dates", "", {.from = "2024/01/06", .to = "2024/02/28"}, false, {"1.2", "1.3"}},
        {"update dates", "", {.from = "2024/03/01", .to = "2024/03/01", .dateKind = 1}, false, {"1.4"}},
        {"hospital code", "[HOSPITAL_RULE]\nHOSPITAL_ID=H1\nPID_LENGTH=5\n", {.ids = "3"}, false, {"1.3"}},
        {"hospital code alone", "[HOSPITAL_RULE]\nHOSPITAL_ID=H1\n", {}, false, {"1.3"}},
        {"valid codes", "[HOSPITAL_RULE]\nVALID_HOSPITAL=H1\n", {.ids = "003"}, false, {"1.3"}},
        {"exact extra key", "", {.extraKey = "studyID", .extraValue = "S1 S3"}, false, {"1.1", "1.3"}},
        {"exact body part", "", {.extraKey = "bodypart", .extraValue = "CHE"}, false, {}},
        {"device extra key", "", {.extraKey = "aeTitle", .extraValue = "X"}, false, {}},
        {"modalities", "", {.modalities = "CT|MR"}, false, {"1.1", "1.2", "1.4"}},
        {"staff hidden", "[OPTION]\nSTAFFSTUDY=true\nSTAFFID=S1/Q'1\n", {}, false, {"1.1", "1.2", "1.3"}},
        {"thai names compare bytes", "", {.names = "山田"}, true, {"1.1"}},
    };
    for (const auto& c : cases) {
        // A new client for each case, so that the settings of one do not reach the next.
        kytest::BarApp app(c.settings);
        auto bar = app.makeBar();
        kytest::fillBar(*bar, c.input);
        if (c.thai)
            util::setLanguage("th");
        std::string where;
        // No requester is passed and no user is set; the column filter has its own test below.
        const bool built = bar->makeServerCondition(nullptr, where, 0);
        // Set back before the assertion, which leaves the test on failure and would otherwise keep
        // Thai for the tests that follow.
        util::setLanguage("en");
        ASSERT_TRUE(built) << c.description;
        EXPECT_EQ(studyUids(server, where), c.found) << c.description << ": " << where;
    }
    // Asks the database file directly, past the image server, and expects the four seeded
    // patients.
    const kytest::RunResult tables =
        kytest::run({"sqlite3", server.databasePath(), "SELECT COUNT(*) FROM PatientInfo"});
    EXPECT_EQ(tables.out, "4\n") << "the tables are intact";
}

TEST(ServerConditionRun, ColumnFilterOfTheLoggedInUser) {
    util::loadMessageTable("en");
    kytest::ZubServerProcess server;
    server.seed(kSeed);
    // Gives studies 1.2 and 1.3 an institution and leaves 1.1 and 1.4 without one, so that the
    // empty and NULL parts of the filter have something to find.
    server.seed("UPDATE StudyInfo SET Institution_name = 'HB' WHERE Exam_ID = 'E2';"
                "UPDATE StudyInfo SET Institution_name = 'H''A' WHERE Exam_ID = 'E3';");
    std::filesystem::create_directories(server.dataFolder() + "profiles");
    // Each DATA key names a column value and lists the users who may see it. The file has to be in
    // place before the conditions are built, as the filter comes from the server.
    kytest::writeFile(server.dataFolder() + "profiles/KyAuthorize.ini",
                      "[FILTER]\nCOLUMN=StudyInfo.Institution_name\nDATA:H'A=u1,u2\nDATA:HB=u2\nDATA:=u1\n");
    ZubRequester requester(nullptr);
    requester.setServerUrl(server.url(), "");
    const struct {
        const char* user;
        // The exact text expected. It starts with AND because it is added to an existing WHERE.
        // One value is compared with "=", several go into an IN list, and rows without an
        // institution are let through for all three users. User "u" is listed nowhere and must not
        // match as the beginning of u1 or u2.
        const char* where;
        std::vector<std::string> found;
    } cases[] = {
        {"u1",
         " AND (StudyInfo.Institution_name IN ('H''A','') OR StudyInfo.Institution_name IS NULL)",
         {"1.1", "1.3", "1.4"}},
        {"u2",
         " AND (StudyInfo.Institution_name IN ('H''A','HB','') OR StudyInfo.Institution_name IS NULL)",
         {"1.1", "1.2", "1.3", "1.4"}},
        {"u", " AND (StudyInfo.Institution_name='' OR StudyInfo.Institution_name IS NULL)", {"1.1", "1.4"}},
    };
    for (const auto& c : cases) {
        kytest::BarApp app;
        app.app().getLoginInfo()->setUserID(c.user);
        app.app().getLoginInfo()->setRights(1, 0);
        auto bar = app.makeBar();
        SearchSources sources;
        sources.mainServer = &requester;
        bar->setSources(sources);
        std::string where;
        // The requester passed here is the one that fetches the filter; the same one then runs the
        // finished text.
        ASSERT_TRUE(bar->makeServerCondition(&requester, where, 0)) << c.user;
        EXPECT_EQ(where, c.where) << c.user;
        UidHandler handler;
        ASSERT_NO_THROW(
            requester.request("sqlminus", "file=SelectStudyUID.sql&where=" + util::urlEncode(where), handler))
            << where;
        std::sort(handler.uids.begin(), handler.uids.end());
        EXPECT_EQ(handler.uids, c.found) << c.user;
    }
}

TEST(ServerConditionRun, SeriesModalitiesAndTheCommentTableRun) {
    util::loadMessageTable("en");
    kytest::ZubServerProcess server;
    server.seed(kSeed);
    // The series differ from their studies on purpose: study 1.2 is MR but has a CR series, and
    // study 1.3 is CR but has an MR series. A search that looked at the wrong table would return
    // another study.
    server.seed(
        "INSERT INTO SeriesInfo (Exam_ID, Series_Instance_UID, Series_Number, Modality, BUI) VALUES"
        " ('E1', 's1', '1', 'CR', 'CHEST'), ('E1', 's2', '2', 'CT', ''), ('E2', 's3', '1', 'CR', 'HAND'),"
        " ('E3', 's4', '1', 'MR', '');"
        "INSERT INTO StudyInfoEx VALUES ('E2', 'follow-up needed'), ('E4', 'ok');");
    const struct {
        const char* description;
        // Chooses whether modalities are looked up in the series or in the study itself. CR-CHEST
        // asks for modality and body part together: among the series it finds 1.1, whose study is
        // CT, and among the studies it finds 1.3. The CR series of study 1.2 is HAND and drops
        // out.
        bool seriesSearch;
        kytest::BarInput input;
        std::vector<std::string> found;
    } cases[] = {
        {"a series of the modality", true, {.modalities = "MR"}, {"1.3"}},
        {"a series of the modality and body part", true, {.modalities = "CR-CHEST"}, {"1.1"}},
        {"the study's own modality", false, {.modalities = "CR-CHEST"}, {"1.3"}},
        {"the comment of the extra table", false, {.extraKey = "comment", .extraValue = "follow"}, {"1.2"}},
    };
    for (const auto& c : cases) {
        kytest::BarApp app(c.seriesSearch ? "[SEARCH]\nSERIES_SEARCH=true\n" : "");
        auto bar = app.makeBar();
        bar->loadSettings(nullptr, app.app().getIniFile(1));
        // Filled after the settings are loaded, so the input meets a bar that already has its
        // series setting.
        kytest::fillBar(*bar, c.input);
        std::string where;
        ASSERT_TRUE(bar->makeServerCondition(nullptr, where, 0)) << c.description;
        EXPECT_EQ(studyUids(server, where), c.found) << c.description << ": " << where;
    }
}
