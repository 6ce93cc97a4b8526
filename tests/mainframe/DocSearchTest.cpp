// One search over the image servers and the local database: the stand-in image server as main
// and as history server over loopback, a SQLite database through ODBC, and a ky-standin viewer
// that hears the connection notice. The stand-ins' request logs show what was asked.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ClientTestSupport.h"
#include "appbase/LoginInfo.h"
#include "core/files/LogWriter.h"
#include "localdb/DBManager.h"
#include "localdb/LocalDB.h"
#include "localdb/LocalDBSettings.h"
#include "localdb/TestDatabase.h"
#include "mainframe/ConnectionNotice.h"
#include "mainframe/KyClientDoc.h"
#include "platform/base/MessageBox.h"
#include "records/study/StudyInfo.h"
#include "records/study/StudyInfoList.h"
#include "server/ZubRequester.h"
#include "support/ZubServerProcess.h"

namespace {

/// One study of a stand-in: exam, patient, Study Instance UID and the optional columns.
struct Row {
    const char* exam;
    const char* patient;
    const char* uid;
    // Left out, these columns are stored as empty text, not as NULL, because seedStudies puts
    // quotes around whatever it gets.
    const char* referring = "";
    const char* accession = "";
    const char* date = "20240105";
};

// Builds one SQL script for all rows and sends it in a single call. The values go between single
// quotes as they are, so a Row must not hold a quote itself; the hospital code with a quote in
// LinkedPatientsOfTheMainServer is therefore seeded by hand.
void seedStudies(const kytest::ZubServerProcess& server, const std::vector<Row>& rows) {
    std::string sql;
    const auto q = [](const std::string& text) { return "'" + text + "'"; };
    for (const Row& row : rows) {
        // Several studies may belong to one patient: UnifiedBySettings seeds three exams of
        // patient 001. OR IGNORE skips the repeated patient, where a plain INSERT would break off
        // the script on a duplicate key.
        sql += "INSERT OR IGNORE INTO PatientInfo (Patient_ID, Patient_Name) VALUES (" + q(row.patient) +
               ", 'N');";
        sql += "INSERT INTO BaseInfo VALUES (" + q(row.exam) + ", " + q(row.patient) + ", " +
               q(row.accession) + ");";
        // The columns are named because the row fills just these five; any other column of the
        // table takes its default.
        sql += "INSERT INTO StudyInfo (Exam_ID, Study_Instance_UID, Study_Date, Modality, "
               "Referring_Physician_Name)"
               " VALUES (" +
               q(row.exam) + ", " + q(row.uid) + ", " + q(row.date) + ", 'CT', " + q(row.referring) + ");";
    }
    server.seed(sql);
}

/// How often the stand-in was asked for the template.
int asked(const kytest::ZubServerProcess& server, const std::string& what) {
    // Counts log lines, so a line that holds the text twice still counts once. The text is
    // compared as the log has it, which is why a looked-up value has to be given URL-encoded.
    const std::vector<std::string> log = server.requestLog();
    return static_cast<int>(std::count_if(log.begin(), log.end(), [&what](const std::string& line) {
        return line.find(what) != std::string::npos;
    }));
}

const char* const kMainRows = "main";

/// A client whose main server is a stand-in with three studies of patients 001, 002 and 003.
struct MainServerClient {
    explicit MainServerClient(const std::string& local = {}, const std::string& user = {})
        : client(local, user), main(client.setMainServer(server.url())), document(&client.app()) {
        // The main server takes part from here on and no history server is named. This alone finds
        // nothing: a search also needs a condition, which the tests set through condition() or
        // directly on the document.
        seedStudies(server, {{"E1", "001", "1.1"}, {"E2", "002", "1.2"}, {"E3", "003", "1.3"}});
        document.setServerQuery(true, "");
    }
    /// The condition of the main server and the typed IDs, as the bar hands them over.
    void condition(const std::string& where, const std::vector<std::string>& ids = {}) {
        // Clearing comes first, so that nothing is left from an earlier setup. Callers therefore
        // set the conditions of the local database or of a history server after this call, never
        // before it.
        document.clearConditions();
        // An empty text is a condition too: it restricts nothing and brings all three studies,
        // whereas a run for which no condition was set finds none. A restricting one is an SQL
        // fragment that starts with AND.
        document.setServerCondition(main, where);
        document.setServerSecondCondition(main, "");
        document.setServerPatientIds(main, ids);
    }

    // The order of these members matters, as they are built from top to bottom: the client needs
    // the URL of the running server, main refers to a requester that the client holds, and the
    // document points to the client's app. They are destroyed in reverse, so the document goes
    // before the app it points to.
    kytest::ZubServerProcess server;
    kytest::ClientApp client;
    ZubRequester& main;
    KyClientDoc document;
};

// Returns a database that is already connected, in contrast to createLocalDB, which leaves
// connecting to the first search. The schema has to be there before the seed script fills it, and
// the log must outlive the result, since both the manager and the LocalDB are given it.
std::unique_ptr<LocalDB> openLocalDb(const kytest::TestDatabase& database, LogWriter* log) {
    database.applySchema();
    database.runScriptFile(kytest::TestDatabase::sourceFile("tests/localdb/fixtures/localdb-seed.sql"));
    auto manager = std::make_unique<DBManager>(nullptr, log, "DB", database.connectString());
    manager->open();
    return std::make_unique<LocalDB>(std::move(manager), log);
}

} // namespace

TEST(DocSearch, NoConditionFindsNothingAndSucceeds) {
    MainServerClient run;
    kytest::HintLog hints(run.document);
    // A leftover of an earlier search. The run has to empty the list even though it asks no
    // source.
    run.document.getStudies().push_back(new StudyInfo(kSourceImageServer));
    EXPECT_TRUE(run.document.doSearch());
    EXPECT_TRUE(run.document.getStudies().empty());
    // One 101 less than in a run that searches a server, see MainServerAndHintSequence.
    EXPECT_EQ(hints.hints, (std::vector<int>{104, 101}));
    EXPECT_EQ(asked(run.server, "SelectStudy26.sql"), 0);
}

TEST(DocSearch, MainServerAndHintSequence) {
    MainServerClient run;
    kytest::HintLog hints(run.document);
    run.condition(" AND (PatientInfo.Patient_ID = '002')");
    ASSERT_TRUE(run.document.doSearch());
    EXPECT_EQ(kytest::sortedUids(run.document.getStudies()), std::vector<std::string>{"1.2"});
    // The opening pair 104, 101 is sent before any server is asked, as the run without a condition
    // shows. The second 101 follows when the search has gone through; after a refused count check
    // it is missing.
    EXPECT_EQ(hints.hints, (std::vector<int>{104, 101, 101}));
    EXPECT_TRUE(run.document.isSearchDone());
    EXPECT_TRUE(run.document.isServerSearched());
    // The conditions stay for a search again; the list is made anew.
    ASSERT_TRUE(run.document.doSearch());
    EXPECT_EQ(run.document.getStudies().size(), 1u);
}

TEST(DocSearch, CountCheckAskedBeforeTheSearch) {
    const std::vector<std::string> local{"1.2.392.1", "1.2.392.2", "1.2.392.3"};
    const std::vector<std::string> all{"1.1", "1.2", "1.2.392.1", "1.2.392.2", "1.2.392.3", "1.3"};
    // The main server holds 3 matching studies, and the question comes only when the count is
    // greater than the limit: 3 against 3 passes, 3 against 2 asks. Where no question is expected
    // the answer is still No, so a box that came up by mistake would also show as a refused
    // search.
    const struct {
        const char* description;
        const char* limit;
        int answer;
        bool result;
        bool question;
        int counts;
        // Refers to one of the two lists above, which have to live as long as this table.
        const std::vector<std::string>& found;
    } cases[] = {
        {"count at the limit", "3", platform::kIdNo, true, false, 1, all},
        {"count below the limit", "4", platform::kIdNo, true, false, 1, all},
        {"above, the user goes on", "2", platform::kIdYes, true, true, 1, all},
        {"above, the user declines: the local rows stay", "2", platform::kIdNo, false, true, 1, local},
        {"limit 0 asks nothing", "0", platform::kIdNo, true, false, 0, all},
    };
    for (const auto& c : cases) {
        // A new client and server for each case, so the request log and the message boxes start
        // empty. The second argument holds the user's settings.
        MainServerClient run({}, std::string("[SEARCH]\nSEARCH_CHECK_COUNT=true\nSEARCH_CHECK_COUNT_NUM=") +
                                     c.limit);
        kytest::TestDatabase database(kytest::Backend::SQLite);
        run.client.app().setLocalDb(openLocalDb(database, run.client.app().getLogger()));
        // Has to be set before doSearch, because the message box is answered while the search is
        // running.
        run.client.answer = c.answer;
        run.document.setLocalQuery(true);
        run.condition("");
        run.document.setLocalCondition("");
        kytest::HintLog hints(run.document);
        // After a refusal the result is false, but the three local rows remain: the local database
        // has been searched by the time the question is asked.
        EXPECT_EQ(run.document.doSearch(), c.result) << c.description;
        ASSERT_EQ(run.client.messageBoxes.size(), c.question ? 1u : 0u) << c.description;
        if (c.question) {
            // The number counts the server's cases alone. With the three local rows already found
            // it would be 6.
            EXPECT_NE(run.client.messageBoxes[0].find("searches with [3] cases."), std::string::npos)
                << run.client.messageBoxes[0];
        }
        // The count is a request of its own and is made even if the limit is not exceeded. A limit
        // of 0 switches off the count along with the question.
        EXPECT_EQ(asked(run.server, "SelectStudy20Count.sql"), c.counts) << c.description;
        EXPECT_EQ(kytest::sortedUids(run.document.getStudies()), c.found) << c.description;
        EXPECT_TRUE(run.document.isLocalSearched()) << c.description;
        if (!c.result) {
            EXPECT_EQ(hints.hints, (std::vector<int>{104, 101})) << "no further hint after the refusal";
        }
        // The database was declared after run and is destroyed before it. Dropping the LocalDB
        // here closes its connection while the database still exists.
        run.client.app().setLocalDb(nullptr);
    }
}

// The start leaves the local database's connection to the search that first needs it: one
// that cannot be made is logged as a failed connection there, the run ends naming the local
// database as failed, and the next search tries the connection again.
TEST(DocSearch, ALocalDatabaseThatCannotConnectFailsTheSearchThatNeedsIt) {
    // The driver name exists nowhere, so ODBC refuses the connection at once and no database
    // server is needed. NAME is the text by which the failed source is reported below.
    MainServerClient run("[LOCALDB]\nNAME=Ward\nCONNECT_STRING=DRIVER=NoSuchDriver;\n");
    kytest::TempDir logDir;
    // A log of its own, whose file holds the messages of this local database and can be counted
    // below.
    LogWriter writer(LOG_DEBUG, logDir.path().c_str(), "local", 30);
    LogWriter* log = &writer;
    // Has to return an object although the connect string is unusable: the settings are read here,
    // and the connection is not tried before doSearch.
    run.client.app().setLocalDb(createLocalDB(*run.client.app().getIniFile(1), log));
    ASSERT_NE(run.client.app().getLocalDb(), nullptr) << "the settings name it";
    run.document.setLocalQuery(true);
    run.condition("");
    run.document.setLocalCondition("");
    // The log file keeps growing, so after search n the message must stand in it n times. If the
    // failure were remembered instead of the connection being tried again, the second pass would
    // still count 1.
    for (int search = 1; search <= 2; ++search) {
        EXPECT_FALSE(run.document.doSearch());
        EXPECT_EQ(run.document.getFailedSources(), std::vector<std::string>{"Ward"});
        EXPECT_FALSE(run.document.isLocalSearched());
        const std::string text = kytest::readFile(log->currentFile());
        size_t said = 0;
        for (size_t at = text.find("DB connection error: database open error"); at != std::string::npos;
             at = text.find("DB connection error: database open error", at + 1))
            ++said;
        EXPECT_EQ(said, static_cast<size_t>(search)) << text;
    }
    // The LocalDB was given the writer, which is destroyed before run. It has to go first.
    run.client.app().setLocalDb(nullptr);
}

TEST(DocSearch, ScenesLoadedOnlyWithBothOptionsAndTheColumn) {
    // Loading needs STUDYSCENE, SCENE_STATUS_LOAD and the column in the study list together; beta
    // counts as on, like true. Column names are compared whole: Study.SCENE_STATUS_X does not
    // stand for Study.SCENE_STATUS.
    const struct {
        const char* description;
        const char* local;
        const char* user;
        bool loaded;
    } cases[] = {
        {"both options and the column", "[OPTION]\nSTUDYSCENE=true\nSCENE_STATUS_LOAD=beta\n",
         "[STUDYLIST]\nLIST=Study.PATIENT_ID,Study.SCENE_STATUS\n", true},
        {"one option", "[OPTION]\nSTUDYSCENE=true\n", "[STUDYLIST]\nLIST=Study.SCENE_STATUS\n", false},
        {"the column not listed", "[OPTION]\nSTUDYSCENE=true\nSCENE_STATUS_LOAD=true\n",
         "[STUDYLIST]\nLIST=Study.SCENE_STATUS_X\n", false},
    };
    for (const auto& c : cases) {
        MainServerClient run(c.local, c.user);
        std::filesystem::create_directories(run.server.dataFolder() + "profiles/Patient/002/1.2");
        // The folder is made of patient ID and Study Instance UID. Just one of the three studies
        // gets a scene file, so the other two show what happens when there is none.
        kytest::writeFile(run.server.dataFolder() + "profiles/Patient/002/1.2/index.ini",
                          "[LIST]\r\nCOUNT=1\r\n[SCENE:1]\r\nID=s1\r\nPUBLISH=true\r\n");
        run.condition("");
        ASSERT_TRUE(run.document.doSearch()) << c.description;
        // One request for each of the three studies found, whether or not its file exists; when
        // loading is off, not a single one.
        EXPECT_EQ(asked(run.server, "index.ini"), c.loaded ? 3 : 0) << c.description;
        for (const StudyInfo* study : run.document.getStudies()) {
            const bool marked = !study->getValue(StudyColumn::SceneStatus).empty();
            // A study without an index file keeps an empty scene status and does not fail the
            // search.
            EXPECT_EQ(marked, c.loaded && study->getValue(StudyColumn::StudyIuid) == "1.2") << c.description;
        }
    }
}

TEST(DocSearch, LinkedPatientsOfTheMainServer) {
    // Typed 1 is padded to 001, whose group G1 also holds 003: studies 1.1 and 1.3. With the
    // hospital code, 8 less the two characters of H' leaves 6, so 123 becomes 000123; its group G2
    // has 002 at the same hospital, which gives 1.2. In the third case PID_CUT has no PID_LENGTH
    // to cut to, and 001 is looked up as typed.
    const struct {
        const char* description;
        const char* rules;
        std::vector<std::string> typed;
        const char* linkCondition; ///< what the link lookup asks for, URL-encoded
        std::vector<std::string> found;
    } cases[] = {
        {"without hospital code: IDs padded to PID_LENGTH",
         "[HOSPITAL_RULE]\nSEARCH_REFPATIENT=true\nPID_LENGTH=3\n",
         {"1"},
         "PatientRefInfo.Patient_ID+%3D+%27001%27%29",
         {"1.1", "1.3"}},
        {"with hospital code: PID_LENGTH 8 less the two-character code pads to 6",
         "[HOSPITAL_RULE]\nSEARCH_REFPATIENT=true\nSEARCH_REFPATIENT_WITH_HOSPITAL_CODE=true\n"
         "SEARCH_HOSPITAL_ID=H'\nPID_LENGTH=8\n",
         {"123"},
         "PatientRefInfo.Patient_ID+%3D+%27000123%27%29+AND+%28PatientRefInfo.Hospital_Code+%3D+%27H%27%27%"
         "27%29",
         {"1.2"}},
        {"cutting with no target length leaves the IDs whole",
         "[HOSPITAL_RULE]\nSEARCH_REFPATIENT=true\nPID_CUT=true\n",
         {"001"},
         "PatientRefInfo.Patient_ID+%3D+%27001%27%29",
         {"1.1", "1.3"}},
    };
    for (const auto& c : cases) {
        MainServerClient run(c.rules);
        // Group G2 holds two patients at hospital H' and one elsewhere.
        run.server.seed("INSERT INTO PatientRefInfo VALUES ('001', 'A', 'G1'), ('003', 'B', 'G1'),"
                        " ('000123', 'H''', 'G2'), ('002', 'H''', 'G2'), ('003', 'C', 'G2');");
        // The typed condition matches nobody: only the links bring studies.
        run.condition(" AND (PatientInfo.Patient_ID = 'none')", c.typed);
        ASSERT_TRUE(run.document.doSearch()) << c.description;
        // Checks the exact text of the lookup, padding and doubled quote included, and that it is
        // sent once.
        EXPECT_EQ(asked(run.server, c.linkCondition), 1) << c.description;
        EXPECT_EQ(kytest::sortedUids(run.document.getStudies()), c.found) << c.description;
    }
}

TEST(DocSearch, HistoryServersInTheirThreeModes) {
    // KEY in the history condition tells by its replacement whose file converted it. First mode:
    // the history server's file gives h02, study 2.2. Second: the main file gives h01, study 2.1,
    // and the typed h01 leads through group HG to 2.1 and 2.3, hence two searches. Third: the main
    // server's group G1 links 001 to h02 at code HS, giving 2.2; neither the history condition nor
    // HG is used, so 2.1 and 2.3 stay out.
    const struct {
        const char* description;
        const char* rules;
        const char* mainCondition;
        std::vector<std::string> mainIds;
        std::vector<std::string> historyIds;
        int historyStudySearches;
        std::vector<std::string> found;
    } cases[] = {
        {"no links: the history condition converted by its own file",
         "",
         " AND (PatientInfo.Patient_ID = '002')",
         {},
         {},
         1,
         {"1.2", "2.2"}},
        {"links without hospital code: converted by the main file, the history server's own links",
         "[HOSPITAL_RULE]\nSEARCH_REFPATIENT=true\n",
         " AND (PatientInfo.Patient_ID = '002')",
         {},
         {"h01"},
         2,
         {"1.2", "2.1", "2.3"}},
        {"links with hospital code: only the main server's groups, at the history server's code",
         "[HOSPITAL_RULE]\nSEARCH_REFPATIENT=true\nSEARCH_REFPATIENT_WITH_HOSPITAL_CODE=true\n"
         "SEARCH_HOSPITAL_ID=HM\n",
         " AND (PatientInfo.Patient_ID = 'none')",
         {"001"},
         {"h01"},
         1,
         {"1.1", "2.2"}},
    };
    for (const auto& c : cases) {
        MainServerClient run(c.rules);
        kytest::ZubServerProcess history;
        seedStudies(history, {{"H1", "h01", "2.1"}, {"H2", "h02", "2.2"}, {"H3", "h03", "2.3"}});
        // Known to the history server alone. In the third mode these links must have no effect.
        history.seed("INSERT INTO PatientRefInfo VALUES ('h01', 'X', 'HG'), ('h03', 'Y', 'HG');");
        // The group joins patient 001 at the main server's code HM with h02 at the history
        // server's code HS.
        run.server.seed("INSERT INTO PatientRefInfo VALUES ('001', 'HM', 'G1'), ('h02', 'HS', 'G1');");
        // Both servers get the same key with different values, so the patient found shows which
        // file was applied.
        for (const auto& [server, value] : {std::pair{&run.server, "h01"}, std::pair{&history, "h02"}}) {
            std::filesystem::create_directories(server->dataFolder() + "profiles");
            kytest::writeFile(server->dataFolder() + "profiles/Condition.ini",
                              std::string("[CONVERT]\nKEY=") + value);
        }
        // The last argument is the hospital code that selects this server's patients from the main
        // server's groups.
        ZubRequester& sub = run.client.addSubServer("HIST", history.url(), "HS");
        run.document.setServerQuery(true, "HIST");
        // Comes before the two calls for sub, because it clears the conditions of all servers.
        run.condition(c.mainCondition, c.mainIds);
        run.document.setServerCondition(sub, " AND (PatientInfo.Patient_ID = 'KEY')");
        run.document.setServerPatientIds(sub, c.historyIds);
        ASSERT_TRUE(run.document.doSearch()) << c.description;
        EXPECT_EQ(kytest::sortedUids(run.document.getStudies()), c.found) << c.description;
        EXPECT_EQ(run.document.getHistorySearched(), "HIST") << c.description;
        EXPECT_EQ(asked(history, "SelectStudy26.sql"), c.historyStudySearches) << c.description;
    }
}

TEST(DocSearch, HistoryServersOffLineFailingAndShared) {
    MainServerClient run;
    kytest::ZubServerProcess history;
    kytest::ZubServerProcess gone;
    seedStudies(history, {{"H1", "001", "1.1"}, {"H2", "h02", "2.2"}});
    // HIST and OFF share one address, so a request sent for the off-line one would show up as a
    // second search in the same log.
    ZubRequester& shared = run.client.addSubServer("HIST", history.url());
    ZubRequester& offline = run.client.addSubServer("OFF", history.url());
    offline.setOffline(true);
    ZubRequester& failing = run.client.addSubServer("GONE", gone.url());
    run.document.setServerQuery(false, "OFF,HIST");
    run.document.clearConditions();
    // Having a condition is not enough to be asked: GONE gets one here, but stays out until
    // setServerQuery names it. The conditions last through all the runs below.
    for (ZubRequester* requester : {&shared, &offline, &failing})
        run.document.setServerCondition(*requester, "");
    kytest::HintLog hints(run.document);
    ASSERT_TRUE(run.document.doSearch());
    EXPECT_EQ(kytest::sortedUids(run.document.getStudies()), (std::vector<std::string>{"1.1", "2.2"}))
        << "the server switch is off: only the history server; its 1.1 is listed once";
    EXPECT_EQ(run.document.getHistorySearched(), "HIST") << "the off-line server is not named";
    EXPECT_EQ(asked(run.server, "SelectStudy26.sql"), 0);
    EXPECT_EQ(asked(history, "SelectStudy26.sql"), 1) << "the off-line server is not asked";

    // Both on main and on the history server: one entry.
    run.document.setServerQuery(true, "HIST");
    ASSERT_TRUE(run.document.doSearch());
    EXPECT_EQ(kytest::sortedUids(run.document.getStudies()),
              (std::vector<std::string>{"1.1", "1.2", "1.3", "2.2"}));

    // A history server that does not answer fails the run and the viewer hears of it.
    kytest::TempDir viewerDir;
    // The window class has to be the image window name of this client's app, by which the notice
    // finds the viewer.
    kytest::StandIn viewer(viewerDir, R"({"windows": [{"class": ")" + run.client.app().getImageWindowName() +
                                          R"(", "title": "KyImage"}]})");
    // Stopped only now, because its address was needed while it was running.
    gone.stop();
    run.document.setServerQuery(true, "HIST,GONE");
    hints.hints.clear();
    // One failing server spoils the whole run: although main and HIST can answer, the list ends up
    // empty, HIST is not named as searched and GONE alone is named as failed.
    EXPECT_FALSE(run.document.doSearch());
    EXPECT_TRUE(run.document.getStudies().empty());
    EXPECT_TRUE(run.document.getHistorySearched().empty());
    EXPECT_EQ(run.document.getFailedSources(), std::vector<std::string>{"GONE"});
    // The opening pair is sent a second time, in line with the list being empty at the end, and a
    // last 101 closes the run.
    EXPECT_EQ(hints.hints, (std::vector<int>{104, 101, 104, 101, 101}));
    // This state lets the next run succeed with the same server names: GONE is skipped like OFF
    // above.
    EXPECT_TRUE(failing.isOffline());
    EXPECT_TRUE(viewer.waitForLog({"\"message\":1063", "posted"}));
    // The next run neither asks nor names the server that went off line, and posts nothing.
    EXPECT_TRUE(run.document.doSearch());
    EXPECT_EQ(run.document.getHistorySearched(), "HIST");
}

TEST(DocSearch, ExaminationVisibilityComparesWholeUserIds) {
    // The referring column holds user IDs separated by commas. For user AB, the items XAB and ABC
    // must not match, blanks around an item are ignored, its place in the list does not matter,
    // and an empty column hides the study: 1.2, 1.3 and 1.5 remain.
    const std::vector<Row> rows = {
        {"E1", "001", "1.1", "XAB,CD"}, {"E2", "002", "1.2", "  AB , CD "}, {"E3", "003", "1.3", "AB"},
        {"E4", "004", "1.4", ""},       {"E5", "005", "1.5", "CD,AB"},      {"E6", "006", "1.6", "ABC"},
    };
    // Role 0 is the case without a login: the search returns false and does not count as done, yet
    // all six studies stay listed. With Patient_ID as the column no value equals AB, so the list
    // is empty while the search still succeeds.
    const struct {
        const char* description;
        const char* settings;
        int role;
        std::uint32_t rights;
        bool result;
        std::vector<std::string> found;
    } cases[] = {
        {"user AB sees only studies that list AB as an item",
         "[OPTION]\nVIEW_INSPECTION=true\n",
         1,
         0,
         true,
         {"1.2", "1.3", "1.5"}},
        {"beta counts as on", "[OPTION]\nVIEW_INSPECTION=beta\n", 1, 0, true, {"1.2", "1.3", "1.5"}},
        {"the right sees everything",
         "[OPTION]\nVIEW_INSPECTION=true\n",
         1,
         0x10000000,
         true,
         {"1.1", "1.2", "1.3", "1.4", "1.5", "1.6"}},
        {"no login: false, the list unfiltered",
         "[OPTION]\nVIEW_INSPECTION=true\n",
         0,
         0,
         false,
         {"1.1", "1.2", "1.3", "1.4", "1.5", "1.6"}},
        {"another column",
         "[OPTION]\nVIEW_INSPECTION=true\nVIEW_INSPECTION_USE_COLUMN=PatientInfo.Patient_ID\n",
         1,
         0,
         true,
         {}},
        {"off", "", 1, 0, true, {"1.1", "1.2", "1.3", "1.4", "1.5", "1.6"}},
    };
    for (const auto& c : cases) {
        // Built by hand instead of through MainServerClient, which would already have seeded exams
        // E1 to E3.
        kytest::ZubServerProcess server;
        seedStudies(server, rows);
        kytest::ClientApp client(c.settings);
        client.setMainServer(server.url());
        client.app().getLoginInfo()->setUserID("AB");
        client.app().getLoginInfo()->setRights(c.role, c.rights);
        KyClientDoc document(&client.app());
        document.setServerQuery(true, "");
        document.setServerConditionForAll("");
        EXPECT_EQ(document.doSearch(), c.result) << c.description;
        EXPECT_EQ(kytest::sortedUids(document.getStudies()), c.found) << c.description;
        EXPECT_EQ(document.isSearchDone(), c.result) << c.description;
    }
}

TEST(DocSearch, UnifiedBySettings) {
    for (const bool on : {false, true}) {
        kytest::ZubServerProcess server;
        seedStudies(server, {{"E1", "001", "1.1", "", "ACC"},
                             {"E2", "001", "1.2", "", "ACC"},
                             {"E3", "001", "1.3", "", "OTHER"}});
        kytest::ClientApp client(on ? "[STUDY_UNIFY]\nUSE=true\nSTUDY_UNIFY_KEY=1\n" : "");
        client.setMainServer(server.url());
        KyClientDoc document(&client.app());
        document.setServerQuery(true, "");
        document.setServerConditionForAll("");
        ASSERT_TRUE(document.doSearch());
        // E1 and E2 agree in patient and accession number ACC and become one entry; E3 has another
        // accession number and stays apart, so three rows give two entries.
        EXPECT_EQ(document.getStudies().size(), on ? 2u : 3u);
    }
}
