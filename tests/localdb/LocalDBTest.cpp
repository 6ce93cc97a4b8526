// The members of the local database object that need no tables: the connection check over a
// scripted connection, the study folder rule, the modality preference and the builders of the
// studies XML import.

#include "FakeConnection.h"

#include "core/files/LogWriter.h"
#include "core/messages/Messages.h"
#include "localdb/DBManager.h"
#include "localdb/LocalDB.h"
#include "records/columns/StudyColumn.h"
#include "records/study/StudyInfo.h"
#include "records/study/StudyInfoList.h"
#include "support/TestSupport.h"

#include <boost/property_tree/ptree.hpp>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

using kytest::FakeConnection;

namespace local_db_test {

// Runs LocalDB over a FakeConnection and a real log file, so that a test can compare a check's
// result with the statements sent and the lines logged. Each call of localDB() builds a new
// connection, log, manager and database in place of the last, so the reference and the fake
// pointer of an earlier call must not be used after it. The tests of folder names, modality
// choice, cache and SQL text need no connection and make their own LocalDB from null pointers.
class LocalDBTest : public testing::Test {
protected:
    LocalDBTest() { util::loadMessageTable("en"); } // the log lines carry message texts
    /// firstUse leaves the connection to the first use instead of opening it.
    LocalDB& localDB(const std::string& connectString = "fake", bool firstUse = false) {
        auto connection = std::make_unique<FakeConnection>(&executed);
        // The raw pointer is taken before the move, as the manager owns the connection afterwards.
        // It lets a test script failures or close the connection behind the manager's back.
        fake = connection.get();
        m_log = std::make_unique<LogWriter>(LOG_DEBUG, folder.path().c_str(), "localdb", 30);
        auto manager =
            std::make_unique<DBManager>(std::move(connection), nullptr, m_log.get(), "DB", connectString);
        // Three starting states come out of this: left to the first use, opened now, or, for
        // "unreachable" without firstUse, neither opened nor told to open later.
        if (firstUse) {
            manager->openAtFirstUse({});
        } else if (connectString != "unreachable") {
            manager->open();
        }
        m_db = std::make_unique<LocalDB>(std::move(manager), m_log.get());
        return *m_db;
    }
    std::string logText() const { return kytest::readFile(m_log->currentFile()); }

    kytest::TempDir folder;
    std::vector<std::string> executed;
    FakeConnection* fake = nullptr;

private:
    // Members are destroyed in reverse order, so the database goes before the log it holds a plain
    // pointer to, and both go before the statement list and the folder.
    std::unique_ptr<LogWriter> m_log;
    std::unique_ptr<LocalDB> m_db;
};

// The search moves on by one character after each hit, so overlapping matches count too: "aa" is
// found twice in "aaa".
int countOf(const std::string& text, const std::string& piece) {
    int n = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) {
        ++n;
    }
    return n;
}

TEST_F(LocalDBTest, ConnectionCheckWithoutInitialStatementTouchesNothing) {
    // With no initial statement the check has nothing to run, so it returns true even on a
    // connection that was never opened. Only a missing manager makes it fail.
    LocalDB& db = localDB("unreachable");
    EXPECT_TRUE(db.checkConnection());
    EXPECT_TRUE(executed.empty());
    LocalDB none(nullptr, nullptr);
    EXPECT_FALSE(none.checkConnection());
}

TEST_F(LocalDBTest, ConnectionCheckReconnectsAFewRoundsThenGivesUp) {
    LocalDB& db = localDB();
    db.setInitialStatement(true, "SET LOCK_TIMEOUT 2000");
    // One scripted failure is used up by the first statement. The check then reconnects and
    // repeats the statement, which succeeds, hence two executed statements.
    fake->script({{50000, "first fails"}});
    EXPECT_TRUE(db.checkConnection());
    EXPECT_EQ(executed.size(), 2u);
    EXPECT_EQ(countOf(logText(), "DB connection error: "), 1);
    EXPECT_EQ(countOf(logText(), "first fails"), 1);
    EXPECT_EQ(countOf(logText(), "Successful to reconnect to DB"), 1);

    executed.clear();
    // The script must outlast the check, as a statement beyond its end succeeds. Five failures
    // cover the first try and up to four rounds, so a larger kReconnectRounds needs a longer
    // script.
    fake->script({{50000, "a"}, {50000, "b"}, {50000, "c"}, {50000, "d"}, {50000, "e"}});
    EXPECT_FALSE(db.checkConnection()); // the statement keeps failing on fresh connections
    EXPECT_EQ(executed.size(), 1u + LocalDB::kReconnectRounds);
    // The log still holds the one reconnect of the first half, so the rounds are added to 1. Each
    // reconnect succeeds here; it is the statement after it that fails.
    EXPECT_EQ(countOf(logText(), "Successful to reconnect to DB"), 1 + LocalDB::kReconnectRounds);

    // The flag decides, not the text: a statement that is switched off is not sent, although its
    // text is set.
    db.setInitialStatement(false, "SET LOCK_TIMEOUT 2000");
    executed.clear();
    EXPECT_TRUE(db.checkConnection());
    EXPECT_TRUE(executed.empty());
}

TEST_F(LocalDBTest, ConnectionCheckFailsWhenTheReconnectFails) {
    LocalDB& db = localDB("unreachable");
    db.setInitialStatement(true, "SELECT 1");
    EXPECT_FALSE(db.checkConnection());
    const std::string log = logText();
    // Two different reasons are logged in turn: the statement finds no open connection, then the
    // attempt to open one fails.
    EXPECT_NE(log.find("DB connection error: database not opened."), std::string::npos) << log;
    EXPECT_NE(log.find("Failed to reconnect to DB: database open error"), std::string::npos) << log;
}

// The check makes a connection left to the first use; one that cannot be made is a failed
// connection, said in the log, and the next check tries again.
TEST_F(LocalDBTest, ConnectionCheckMakesTheConnectionLeftToTheFirstUse) {
    LocalDB& db = localDB("fake", true);
    EXPECT_FALSE(fake->isOpen());
    EXPECT_TRUE(db.checkConnection());
    EXPECT_TRUE(fake->isOpen());
    EXPECT_TRUE(executed.empty());

    // This call replaces the database behind db and the connection behind fake, so only down is
    // used from here on.
    LocalDB& down = localDB("unreachable", true);
    for (int attempt = 1; attempt <= 2; ++attempt) {
        EXPECT_FALSE(down.checkConnection());
        EXPECT_EQ(countOf(logText(), "DB connection error: database open error ([Fake]server unreachable)"),
                  attempt);
    }
    StudyInfoList list(true);
    EXPECT_FALSE(down.searchStudy(&list, "", false));
    EXPECT_TRUE(executed.empty());
}

// A run over many files asks after a failure whether the database could not be reached: after a
// failed check, and after a probe closed the connection, until a check reaches it again.
TEST_F(LocalDBTest, TellsADatabaseThatCouldNotBeReached) {
    LocalDB& down = localDB("unreachable", true);
    EXPECT_FALSE(down.isUnreachable()) << "not tried yet";
    EXPECT_FALSE(down.checkConnection());
    EXPECT_TRUE(down.isUnreachable());

    // The initial statement is needed here, since without one the check would return true on this
    // unopened connection and never try to reach the server.
    LocalDB& reconnecting = localDB("unreachable");
    reconnecting.setInitialStatement(true, "SELECT 1");
    EXPECT_FALSE(reconnecting.checkConnection());
    EXPECT_TRUE(reconnecting.isUnreachable());

    LocalDB& db = localDB();
    EXPECT_TRUE(db.checkConnection());
    EXPECT_FALSE(db.isUnreachable());
    fake->close(); // as a failed probe leaves it
    EXPECT_TRUE(db.isUnreachable());
    db.setInitialStatement(true, "SELECT 1");
    EXPECT_TRUE(db.checkConnection()) << "the check reconnects";
    EXPECT_FALSE(db.isUnreachable());
}

// The uses that run no connection check (export, delete) say the failed first connection too,
// with its reason, each time, before their own failure line; the study's files stay.
TEST_F(LocalDBTest, UsesWithoutACheckSayTheFailedFirstConnection) {
    LocalDB& down = localDB("unreachable", true);
    down.setStoreRoot(folder.path());
    // The study has no date, so its folder lies directly under the store root, by the rule the
    // StudyFolders test spells out.
    const std::string studyFolder = folder.path() + "1.2.3/";
    std::filesystem::create_directories(studyFolder);
    kytest::writeFile(studyFolder + "4.5.dcm", "image");
    StudyInfo study(4);
    study.setValue(StudyColumn::StudyIuid, "1.2.3");
    const std::string reason = "DB connection error: database open error ([Fake]server unreachable)";
    const std::function<bool()> uses[] = {
        [&] { return down.exportAllStudiesXml(folder.file("index.xml")); },
        [&] { return down.exportStudiesXml(folder.file("index.xml"), {"1.2.3"}); },
        [&] { return down.deleteStudy(&study); },
    };
    int said = 0;
    for (const auto& use : uses) {
        EXPECT_FALSE(use());
        // Each use must add exactly one line with the reason, so the expected count runs 1, 2, 3.
        EXPECT_EQ(countOf(logText(), reason), ++said) << logText();
    }
    EXPECT_FALSE(std::filesystem::exists(folder.file("index.xml")));
    EXPECT_TRUE(std::filesystem::exists(studyFolder + "4.5.dcm"));
    EXPECT_TRUE(executed.empty());
}

TEST_F(LocalDBTest, StudyFolders) {
    LocalDB db(nullptr, nullptr);
    db.setStoreRoot("/data/store");
    const struct {
        const char* uid;
        const char* date;
        const char* suffix;
        const char* path;
    } cases[] = {
        {"1.2.3", "20240305", "4.5.dcm", "/data/store/2024.03/05/1.2.3/4.5.dcm"},
        {"1.2.3", "20240305", "", "/data/store/2024.03/05/1.2.3/"},
        {"1.2.3", "2024030", "", "/data/store/1.2.3/"},
        {"1.2.3", "", "x", "/data/store/1.2.3/x"},
        {"1.2.3", "../../..", "", "/data/store/1.2.3/"}, // never a folder level that climbs
        {"", "20240305", "4.5.dcm", "/data/store/"},
    };
    for (const auto& c : cases) {
        std::string out = "old";
        db.getStudyFolder(out, c.uid, c.date, c.suffix);
        EXPECT_EQ(out, c.path) << c.uid << " " << c.date;
    }
}

TEST_F(LocalDBTest, ModalityPreference) {
    LocalDB db(nullptr, nullptr);
    std::string out;
    db.chooseModality(out, "MR", "CT");
    EXPECT_EQ(out, "MR"); // an empty list keeps the current one
    db.setModalityPreference({"CT", "MR"});
    const struct {
        const char* current;
        const char* candidate;
        const char* chosen;
    } cases[] = {
        {"MR", "CT", "CT"}, {"US", "OT", "US"}, {"US", "MR", "MR"}, {"CT", "MR", "CT"}, {"ct", "MR", "MR"}};
    for (const auto& c : cases) {
        db.chooseModality(out, c.current, c.candidate);
        EXPECT_EQ(out, c.chosen) << c.current << " " << c.candidate;
    }
}

TEST_F(LocalDBTest, RegistrationCacheIsForgotten) {
    LocalDB db(nullptr, nullptr);
    db.rememberStudy("1.2", "20240305");
    db.resetRegistrationCache();
    EXPECT_EQ(db.getRememberedStudyUid(), "");
    EXPECT_EQ(db.getRememberedStudyValue(), "");
}

TEST_F(LocalDBTest, ImportBuildersWriteInsertAndUpdateTexts) {
    boost::property_tree::ptree study;
    study.put("Patient_Name", "O'Brien");
    study.put("Comment", "a_b");
    // The integer builders skip the leading blank and stop at the first letter, so this is written
    // as 12.
    study.put("Number_Of_Frame", " 12abc");
    study.put("Offset_Pos_Row", "1000000");
    study.put("Nested.Inner", "deep");
    // Unlike put, add keeps an existing child of the same key, so the tree holds two children
    // named Twice.
    study.add("Twice", "first");
    study.add("Twice", "second");
    LocalDB db(nullptr, nullptr);

    // The calls extend both strings in step, and only the two joined make the whole statement. The
    // last argument is true for the final column, which ends the lists instead of adding a comma.
    std::string columns = "INSERT INTO LocalStudy(";
    std::string values;
    db.appendInsertText(columns, values, study, "Patient_Name", false);
    db.appendInsertText(columns, values, study, "Comment", false);
    db.appendInsertText(columns, values, study, "Missing", false);
    db.appendInsertInt(columns, values, study, "Number_Of_Frame", false);
    db.appendInsertInt(columns, values, study, "Absent_Int", false);
    db.appendInsertReal(columns, values, study, "Offset_Pos_Row", false);
    db.appendInsertReal(columns, values, study, "Absent_Real", true);
    // A quote is doubled and an underscore is spliced in as CHAR(95). A missing child still gets
    // its column, with '' for text, 0 for an integer and 0.0 for a real.
    EXPECT_EQ(columns + values,
              "INSERT INTO LocalStudy(Patient_Name,Comment,Missing,Number_Of_Frame,Absent_Int,Offset_Pos_Row,"
              "Absent_Real) VALUES ('O''Brien','a'+CHAR(95)+'b','',12,0,1e+06,0.0)");

    // The update builders fill a single string of column=value pairs and treat missing children as
    // the insert ones do. True on the last call leaves off the comma.
    std::string assignments;
    db.appendUpdateText(assignments, study, "Patient_Name", false);
    db.appendUpdateText(assignments, study, "Missing", false);
    db.appendUpdateInt(assignments, study, "Number_Of_Frame", false);
    db.appendUpdateInt(assignments, study, "Absent_Int", false);
    db.appendUpdateReal(assignments, study, "Offset_Pos_Row", false);
    db.appendUpdateReal(assignments, study, "Absent_Real", true);
    EXPECT_EQ(assignments,
              "Patient_Name='O''Brien',Missing='',Number_Of_Frame=12,Absent_Int=0,Offset_Pos_Row=1e+06,"
              "Absent_Real=0.0");

    // The name is a dotted path, and of repeated children the first is taken. A failed lookup
    // returns false and leaves out as it was, here still "first".
    std::string out = "unchanged";
    EXPECT_TRUE(db.getChildText(out, study, "Nested.Inner"));
    EXPECT_EQ(out, "deep");
    EXPECT_TRUE(db.getChildText(out, study, "Twice"));
    EXPECT_EQ(out, "first");
    EXPECT_FALSE(db.getChildText(out, study, "Nested.Missing"));
    EXPECT_EQ(out, "first");
    EXPECT_FALSE(db.getLastChildText().has_value());
}

} // namespace local_db_test
