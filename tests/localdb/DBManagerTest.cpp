// DBManager over a scripted connection: retries on lock time-outs, error codes, the
// connection probe and what reaches the log.

#include "FakeConnection.h"

#include "core/files/LogWriter.h"
#include "localdb/DBManager.h"
#include "localdb/SQLParser.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>

using kytest::FakeConnection;

namespace db_manager_test {

// Puts a DBManager on top of a fake connection whose outcomes each test queues, then checks the
// exception, the statements that reached the connection and the log. A test calls manager() first,
// because that call creates the log and sets the fake pointer; only then can it queue outcomes
// with script() and read logText(). The executed list belongs to the fixture, and the fake appends
// to it through a pointer. The last test does without the fixture, since it needs a manager that
// has not been opened yet.
class DBManagerTest : public testing::Test {
protected:
    // A manager over a fake connection, opened, logging everything to a file in the folder.
    DBManager& manager(const char* sqlFolder = nullptr, const std::string& connectString = "fake") {
        auto connection = std::make_unique<FakeConnection>(&executed);
        // The raw pointer is taken before the move, because the manager owns the connection
        // afterwards; it is valid only as long as m_manager lives.
        fake = connection.get();
        m_log = std::make_unique<LogWriter>(LOG_DEBUG, folder.path().c_str(), "db", 30);
        m_manager =
            std::make_unique<DBManager>(std::move(connection), sqlFolder, m_log.get(), "DB", connectString);
        // The fake's open() throws for "unreachable", so that manager is handed out closed and the
        // test makes the failing call itself.
        if (connectString != "unreachable") {
            m_manager->open();
        }
        return *m_manager;
    }
    std::string logText() const { return kytest::readFile(m_log->currentFile()); }

    kytest::TempDir folder;
    std::vector<std::string> executed;
    FakeConnection* fake = nullptr;

private:
    std::unique_ptr<LogWriter> m_log;
    std::unique_ptr<DBManager> m_manager;
};

int countOf(const std::string& text, const std::string& piece) {
    int n = 0;
    // The search goes on one character after each hit, so overlapping hits count too: "aa" is
    // found twice in "aaa".
    for (size_t pos = text.find(piece); pos != std::string::npos; pos = text.find(piece, pos + 1)) {
        ++n;
    }
    return n;
}

TEST_F(DBManagerTest, RetriesLockTimeoutsThenGivesUpWithCode1) {
    DBManager& db = manager();
    // One outcome for the first try and one for each of the two retries. Only the last has the
    // long message, which shows that the final error is the one reported.
    fake->script(
        {{1222, "lock timeout"}, {1222, "lock timeout"}, {1222, "lock request time out period exceeded"}});
    const auto start = std::chrono::steady_clock::now();
    try {
        db.execute("UPDATE t SET a=1", 2, 100);
        FAIL() << "no exception";
    } catch (const DBException& e) {
        EXPECT_EQ(e.code, DBException::LockTimeout);
        EXPECT_NE(std::string(e.what()).find("lock request time out period exceeded"), std::string::npos);
    }
    // Two retries with a wait of 100 ms each give at least 200 ms. There is no upper bound, so a
    // slow machine cannot fail the test.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
    EXPECT_EQ(executed.size(), 3u);
    const std::string log = logText();
    // Three failures but two warnings: the last one ends in the exception, not in another retry.
    EXPECT_EQ(countOf(log, "DB EXECUTE RETRY("), 2);
    EXPECT_NE(log.find("DB EXECUTE RETRY(1/2)"), std::string::npos);
    EXPECT_NE(log.find("DB EXECUTE RETRY(2/2)"), std::string::npos);
}

TEST_F(DBManagerTest, ClassifiesFailuresWithoutRetryingOthers) {
    // A driver error number, the retries allowed, the code expected in the exception and how often
    // the statement must reach the connection.
    struct Case {
        long native;
        int retries;
        int code;
        size_t runs;
    } const cases[] = {
        {1222, 0, DBException::LockTimeout, 1}, // no retries allowed: at once, no warning
        {2627, 3, DBException::DuplicateKey, 1},
        {2601, 3, DBException::DuplicateKey, 1},
        {1205, 3, DBException::Other, 1},
    };
    DBManager& db = manager();
    for (const auto& c : cases) {
        executed.clear();
        // The fake puts this number in the second record of its error, behind a first record with
        // number 0, so the code cannot be taken from the first record alone.
        fake->script({{c.native, "failure"}});
        try {
            db.execute("INSERT INTO t VALUES (1)", c.retries, 1);
            // ADD_FAILURE lets the loop go on to the next case, where FAIL would leave the test.
            ADD_FAILURE() << c.native << ": no exception";
        } catch (const DBException& e) {
            EXPECT_EQ(e.code, c.code) << c.native;
        }
        EXPECT_EQ(executed.size(), c.runs) << c.native;
    }
    // All four cases write to the same log, so one search at the end covers them.
    EXPECT_EQ(logText().find("RETRY"), std::string::npos);
}

TEST_F(DBManagerTest, SucceedsWhenTheLockIsFreedWithinTheRetries) {
    DBManager& db = manager();
    // Number 0 is a success. The second run ends the loop, although three retries were allowed.
    fake->script({{1222, "lock timeout"}, {0, ""}});
    EXPECT_NO_THROW(db.execute("DELETE FROM t", 3, 1));
    EXPECT_EQ(executed.size(), 2u);
    EXPECT_NE(logText().find("DB EXECUTE COMPLETE"), std::string::npos);
}

TEST_F(DBManagerTest, LogsStatementsWithoutTheirValues) {
    DBManager& db = manager();
    // Covers both ways a value can travel: inside the SQL as a quoted literal, which is logged as
    // '?', and as a bound parameter, of which only the marker shows.
    db.execute("UPDATE LocalStudy SET Patient_Name='Yamada^Taro' WHERE k=?", {"secret-id"}, 0, 0);
    const std::string log = logText();
    EXPECT_NE(log.find("UPDATE LocalStudy SET Patient_Name='?' WHERE k=?"), std::string::npos) << log;
    EXPECT_EQ(log.find("Yamada"), std::string::npos);
    EXPECT_EQ(log.find("secret-id"), std::string::npos);
}

TEST_F(DBManagerTest, RunSelectsOnlyWhatStartsWithSelectOrCall) {
    DBManager& db = manager();
    struct Reader : DBResultReader {
        void onResultBegin() override {}
        void onResultEnd() override {}
        void onRowBegin(int) override {}
        void onRowEnd() override {}
    } reader;
    // Lower case or a leading space is enough to send a statement down the execute path, even when
    // it is a select.
    for (const char* sql : {"select 1", " SELECT 1", "DELETE FROM t"}) {
        db.run(sql, &reader, 0, 0);
    }
    for (const char* sql : {"SELECT 1", "{CALL p}"}) {
        EXPECT_THROW(db.run(sql, &reader, 0, 0), DBException); // the fake answers no query
    }
    // The fake's query() adds the "QUERY " prefix, so the list shows which path each statement
    // took.
    EXPECT_EQ(executed, (std::vector<std::string>{"select 1", " SELECT 1", "DELETE FROM t", "QUERY SELECT 1",
                                                  "QUERY {CALL p}"}));
}

TEST_F(DBManagerTest, ProbeClosesADeadConnection) {
    kytest::writeFile(folder.file("ConnectCheck.sql"), "/* probe */\nSELECT 1;\nSELECT 2;\n");
    DBManager& db = manager(folder.path().c_str());
    EXPECT_TRUE(db.isConnected());
    // Seeing "SELECT 1" last, without the "QUERY " prefix, shows that the probe goes through
    // execute() and sends just the first statement of the script.
    EXPECT_EQ(executed.back(), "SELECT 1");
    fake->script({{10054, "connection reset"}});
    // The failed probe also closes the connection, hence the "database not opened." below until
    // open() is called again.
    EXPECT_FALSE(db.isConnected());
    try {
        db.execute("DELETE FROM t", 0, 0);
        FAIL() << "no exception";
    } catch (const DBException& e) {
        EXPECT_STREQ(e.what(), "database not opened.");
    }
    EXPECT_FALSE(db.rollback());
    EXPECT_TRUE(db.open());
    EXPECT_NO_THROW(db.execute("DELETE FROM t", 0, 0));
}

TEST_F(DBManagerTest, ProbeScriptFaultsReachTheCaller) {
    DBManager& db = manager(folder.path().c_str());
    // The folder has no ConnectCheck.sql yet. The parser's own exception comes through, not a
    // DBException or a plain false.
    EXPECT_THROW(db.isConnected(), SQLParser::SQLParseException);
    // A comment and a lone semicolon leave no statement to send; beginTrans() runs into this
    // because it probes first.
    kytest::writeFile(folder.file("ConnectCheck.sql"), "/* nothing */\n;\n");
    try {
        db.beginTrans();
        FAIL() << "no exception";
    } catch (const DBException& e) {
        EXPECT_STREQ(e.what(), "invalid SQL contents file.");
    }
}

TEST_F(DBManagerTest, OpenFailureNamesTheDriverMessage) {
    DBManager& db = manager(nullptr, "unreachable");
    try {
        db.open();
        FAIL() << "no exception";
    } catch (const DBException& e) {
        // The text in brackets is the origin and the message of the driver's record, joined
        // without a space.
        EXPECT_STREQ(e.what(), "database open error ([Fake]server unreachable)");
        EXPECT_EQ(e.code, DBException::Other);
    }
    EXPECT_THROW(db.select("SELECT 1", nullptr), DBException);
}

} // namespace db_manager_test

namespace db_manager_test {

// A connection left to its first use is made by the first statement, after its preparation;
// one that cannot be made fails that statement and is tried again, preparation and all, by the
// next.
TEST(DBManagerFirstUse, OpensAtTheFirstStatementAfterItsPreparation) {
    for (const std::string connectString : {"fake", "unreachable"}) {
        std::vector<std::string> executed;
        auto connection = std::make_unique<FakeConnection>(&executed);
        FakeConnection* fake = connection.get();
        DBManager db(std::move(connection), nullptr, nullptr, "DB", connectString);
        int prepared = 0;
        db.openAtFirstUse([&] {
            EXPECT_FALSE(fake->isOpen()) << "prepared before the connection is made";
            ++prepared;
        });
        EXPECT_TRUE(db.opensAtFirstUse());
        EXPECT_FALSE(fake->isOpen()) << "nothing is made before a statement needs it";
        EXPECT_EQ(prepared, 0);
        if (connectString == "fake") {
            db.execute("DELETE FROM t", 0, 0);
            db.execute("DELETE FROM u", 0, 0);
            EXPECT_TRUE(fake->isOpen());
            EXPECT_FALSE(db.opensAtFirstUse());
            EXPECT_EQ(prepared, 1) << "prepared once";
            EXPECT_EQ(executed, (std::vector<std::string>{"DELETE FROM t", "DELETE FROM u"}));
            continue;
        }
        // Two rounds show that a failed attempt leaves the manager waiting for its first use: the
        // preparation has run once after the first and twice after the second.
        for (int attempt = 1; attempt <= 2; ++attempt) {
            try {
                db.execute("DELETE FROM t", 0, 0);
                FAIL() << "no exception";
            } catch (const DBException& e) {
                EXPECT_STREQ(e.what(), "database open error ([Fake]server unreachable)");
            }
            EXPECT_EQ(prepared, attempt);
            EXPECT_TRUE(db.opensAtFirstUse());
        }
        // The open fails before the statement is passed on, so the fake records nothing.
        EXPECT_TRUE(executed.empty());
    }
}

} // namespace db_manager_test
