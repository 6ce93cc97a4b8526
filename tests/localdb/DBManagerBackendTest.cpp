// DBManager on real databases through ODBC: SQLite through the SQLite ODBC driver and a
// PostgreSQL server through psqlODBC, both fed the Transact-SQL the local database writes.

#include "RecordingReader.h"
#include "TestDatabase.h"

#include "core/files/LogWriter.h"
#include "localdb/DBManager.h"
#include "localdb/DBText.h"

#include <gtest/gtest.h>

#include <thread>

using kytest::Backend;

namespace {

class DBManagerBackendTest : public testing::TestWithParam<Backend> {
protected:
    DBManagerBackendTest() : database(GetParam()) {}

    std::unique_ptr<DBManager> connect(LogWriter* log = nullptr) {
        auto db = std::make_unique<DBManager>(nullptr, log, "DB", database.connectString());
        EXPECT_TRUE(db->open());
        return db;
    }
    std::vector<std::vector<std::string>> rows(DBManager& db, const char* sql, bool views = false) {
        kytest::RecordingReader reader(views);
        db.select(sql, &reader);
        return reader.rows;
    }

    kytest::TestDatabase database;
};

using Rows = std::vector<std::vector<std::string>>;

/// A duplicate key between two inserts of one transaction leaves both of them.
void expectStatementRollback(DBManager& db) {
    db.execute("CREATE TABLE T(k int NOT NULL PRIMARY KEY)", 0, 0);
    db.beginTrans();
    db.execute("INSERT INTO T(k) VALUES (1)", 0, 0);
    EXPECT_THROW(db.execute("INSERT INTO T(k) VALUES (1)", 0, 0), DBException);
    db.execute("INSERT INTO T(k) VALUES (2)", 0, 0);
    db.commitTrans();
    kytest::RecordingReader reader;
    db.select("SELECT k FROM T ORDER BY k", &reader);
    EXPECT_EQ(reader.rows, (Rows{{"1"}, {"2"}}));
    db.execute("DROP TABLE T", 0, 0);
}

} // namespace

TEST_P(DBManagerBackendTest, StreamsRowsColumnByColumn) {
    auto db = connect();
    db->execute("CREATE TABLE [Study](uid varchar(64) NOT NULL, n int NULL, name varchar(64) NULL,"
                "CONSTRAINT PK_Study PRIMARY KEY CLUSTERED (uid ASC)) ON [PRIMARY]",
                0, 0);
    db->execute("INSERT INTO Study(uid, n, name) VALUES ('1.2', 7, '山田^太郎')", 0, 0);
    db->execute("INSERT INTO Study(uid, n, name) VALUES (?, NULL, ?)", {"1.3", "O'Brien"}, 0, 0);
    // Value by value under the column names, and a row of texts at a time.
    for (const bool views : {false, true}) {
        SCOPED_TRACE(views);
        kytest::RecordingReader reader(views);
        db->select("SELECT uid, n, name FROM Study ORDER BY uid", &reader);
        EXPECT_EQ(reader.calls,
                  (std::vector<std::string>{"begin", "row 3", "rowend", "row 3", "rowend", "end"}));
        EXPECT_EQ(reader.rows, (Rows{{"1.2", "7", "山田^太郎"}, {"1.3", "", "O'Brien"}}));
        EXPECT_EQ(reader.names.size(), views ? 0u : 6u);
    }

    kytest::RecordingReader empty;
    db->select("SELECT uid FROM Study WHERE uid = ?", {"none"}, &empty);
    EXPECT_EQ(empty.calls, (std::vector<std::string>{"begin", "end"}));
}

// A failed statement inside a transaction takes back only itself, on PostgreSQL too, whatever
// rollback level the connection string asks psqlODBC for.
TEST_P(DBManagerBackendTest, AFailedStatementInATransactionTakesBackOnlyItself) {
    const char* const extras[] = {"", "Protocol=7.4-1;", "A1=7.4-0;", "protocol={7.4-1};"};
    for (const char* extra : extras) {
        SCOPED_TRACE(extra);
        DBManager db(nullptr, nullptr, "DB", database.connectString() + extra);
        ASSERT_TRUE(db.open());
        expectStatementRollback(db);
    }
}

// A data source name hides the driver from the connection string; the pin still holds, found
// from the open connection, even where the data source asks psqlODBC to take back the whole
// transaction. The data source lives in an odbc.ini of the test's own folder, under a name of
// its database's own: unixODBC keeps what it read of an odbc.ini for a few seconds, whatever
// file ODBCINI names, so one name would find the other database's driver.
TEST_P(DBManagerBackendTest, AFailedStatementTakesBackOnlyItselfThroughADataSourceName) {
    kytest::TempDir folder;
    const std::string name = std::string("kytest_") + kytest::backendName(GetParam());
    kytest::writeFile(folder.file("odbc.ini"),
                      "[" + name + "]\n" + database.dataSourceEntry("Protocol=7.4-1\n"));
    kytest::ScopedEnv odbcIni("ODBCINI", folder.file("odbc.ini"));
    DBManager db(nullptr, nullptr, "DB", "DSN=" + name + ";");
    ASSERT_TRUE(db.open());
    expectStatementRollback(db);
}

TEST_P(DBManagerBackendTest, FormatsValuesByTheirType) {
    auto db = connect();
    const bool pg = GetParam() == Backend::PostgreSQL;
    db->execute(pg ? "CREATE TABLE v (ts timestamp, r real, d double precision, big bigint, t text, b bytea)"
                   : "CREATE TABLE v (ts timestamp, r real, d double, big bigint, t text, b longvarbinary)",
                0, 0);
    db->execute(
        pg ? "INSERT INTO v VALUES ('2024-03-05 14:30:00', 0.1, 0.1, 9000000000, ?, '\\x00ff41'::bytea)"
           : "INSERT INTO v VALUES ('2024-03-05 14:30:00', 0.1, 0.1, 9000000000, ?, x'00ff41')",
        {std::string(20000, 'x')}, 0, 0);
    const Rows got = rows(*db, "SELECT ts, r, d, big, t, b FROM v");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0][0], "20240305");
    // SQLite keeps every real as a double.
    EXPECT_EQ(got[0][1], pg ? "0.100000001" : "0.10000000000000001");
    EXPECT_EQ(got[0][2], "0.10000000000000001");
    EXPECT_EQ(got[0][3], "9000000000");
    EXPECT_EQ(got[0][4], std::string(20000, 'x'));
    EXPECT_EQ(got[0][5], std::string("bytes:\0\xff"
                                     "A",
                                     9));
}

// Rows come in blocks through bound buffers; a text longer than its buffer, in any row of a
// block, is read again whole, and the numbers and NULLs around it keep their values, whether
// read value by value or a row of texts at a time. The rows are checked against what the
// database's own shell prints.
TEST_P(DBManagerBackendTest, ReadsTextsLongerThanTheirBufferInAnyRow) {
    auto db = connect();
    db->execute("CREATE TABLE Notes (k int NOT NULL, note varchar(2000) NULL, name varchar(8) NULL, "
                "n int NULL)",
                0, 0);
    const std::string wide = "\xe5\xb1\xb1"; // three bytes of UTF-8 for one character
    std::string longNote;
    for (int i = 0; i < 1500; ++i) {
        longNote += i % 2 == 0 ? wide : "x";
    }
    Rows expected;
    for (int k = 0; k < 150; ++k) {
        const bool isLong = k % 7 == 3;
        const std::string note = isLong ? longNote + std::to_string(k) : "short " + std::to_string(k);
        const std::string n = k % 5 == 0 ? "" : std::to_string(k * 3);
        const std::string insert = "INSERT INTO Notes(k, note, name, n) VALUES (" + std::to_string(k) +
                                   ", ?, ?, " + (n.empty() ? "NULL" : n) + ")";
        db->execute(insert.c_str(), {note, k % 4 == 0 ? "" : "N" + std::to_string(k)}, 0, 0);
        expected.push_back({std::to_string(k), note, k % 4 == 0 ? "" : "N" + std::to_string(k), n});
    }
    const Rows got = rows(*db, "SELECT k, note, name, n FROM Notes ORDER BY k");
    EXPECT_EQ(got, expected);
    EXPECT_EQ(rows(*db, "SELECT k, note, name, n FROM Notes ORDER BY k", true), expected);
    const std::string shell = database.shellQuery("SELECT k, note, name, n FROM Notes ORDER BY k");
    std::string printed;
    for (const auto& row : got) {
        printed += row[0] + "|" + row[1] + "|" + row[2] + "|" + row[3] + "\n";
    }
    EXPECT_EQ(printed, shell);
}

TEST_P(DBManagerBackendTest, TranslatesTheDialectTheLocalDatabaseWrites) {
    auto db = connect();
    db->execute(
        "CREATE TABLE LocalImage (SOP_Instance_UID varchar(64) NOT NULL, Series_Number varchar(8) NULL, "
        "Entry_Date datetime NULL)",
        0, 0);
    db->execute("INSERT INTO LocalImage VALUES ('1.2.3', '12', '2024-03-05 14:30:00')", 0, 0);
    db->execute("INSERT INTO LocalImage VALUES ('1.2.4', '3', NULL)", 0, 0);
    EXPECT_EQ(
        rows(*db, "SELECT TOP 1 CONVERT(int, Series_Number) + 1 FROM LocalImage ORDER BY SOP_Instance_UID"),
        (Rows{{"13"}}));
    EXPECT_EQ(rows(*db,
                   "SELECT CONVERT(char, Entry_Date, 120), CONVERT(bigint, Series_Number) FROM LocalImage "
                   "ORDER BY SOP_Instance_UID"),
              (Rows{{"2024-03-05 14:30:00           ", "12"}, {"", "3"}}));
    db->execute("UPDATE LocalImage SET Entry_Date=CURRENT_TIMESTAMP WHERE SOP_Instance_UID='1.2.4'", 0, 0);
    const Rows stamped = rows(*db, "SELECT CONVERT(varchar, Entry_Date, 120) FROM [LocalImage] WHERE "
                                   "[SOP_Instance_UID]='1.2.4'");
    char today[16];
    const std::time_t now = std::time(nullptr);
    std::strftime(today, sizeof today, "%Y-%m-%d", std::localtime(&now));
    ASSERT_EQ(stamped.size(), 1u);
    EXPECT_EQ(stamped[0][0].substr(0, 10), today);
}

TEST_P(DBManagerBackendTest, CallsAProcedureOfTheDatabase) {
    auto db = connect();
    db->execute("CREATE TABLE Judge (uid varchar(64) NOT NULL, visit int NOT NULL)", 0, 0);
    if (GetParam() == Backend::PostgreSQL) {
        db->execute("CREATE PROCEDURE Velto_Regist(u varchar, v int) LANGUAGE SQL AS "
                    "$$ INSERT INTO Judge VALUES (u, v) $$",
                    0, 0);
    } else {
        // SQLite has no procedures: a view stands for it and its trigger is the body.
        db->execute("CREATE VIEW Velto_Regist AS SELECT NULL AS uid, NULL AS visit", 0, 0);
        db->execute("CREATE TRIGGER Velto_Regist_call INSTEAD OF INSERT ON Velto_Regist "
                    "BEGIN INSERT INTO Judge VALUES (NEW.uid, NEW.visit); END",
                    0, 0);
    }
    db->execute("Velto_Regist '1.2.'+CHAR(95)+'3',4", 0, 0);
    EXPECT_EQ(rows(*db, "SELECT uid, visit FROM Judge"), (Rows{{"1.2._3", "4"}}));
}

TEST_P(DBManagerBackendTest, EscapedLiteralsEvaluateToTheText) {
    auto db = connect();
    const char* const texts[] = {"a_b'c", "50%_off[1]", "^|[]_", "'", "", "山田_太郎", "x]"};
    for (const char* text : texts) {
        const std::string sql = "SELECT '" + escapeSQLString(text, -1, false) + "'";
        EXPECT_EQ(rows(*db, sql.c_str()), (Rows{{text}})) << sql;
    }
}

TEST_P(DBManagerBackendTest, ReportsDuplicateKeysAsCode2) {
    auto db = connect();
    db->execute("CREATE TABLE k (id varchar(8) NOT NULL PRIMARY KEY)", 0, 0);
    db->execute("INSERT INTO k VALUES ('a')", 0, 0);
    try {
        db->execute("INSERT INTO k VALUES ('a')", 3, 1);
        FAIL() << "no exception";
    } catch (const DBException& e) {
        EXPECT_EQ(e.code, DBException::DuplicateKey) << e.what();
    }
    try {
        db->execute("INSERT INTO nosuchtable VALUES ('a')", 3, 1);
        FAIL() << "no exception";
    } catch (const DBException& e) {
        EXPECT_EQ(e.code, DBException::Other) << e.what();
    }
}

TEST_P(DBManagerBackendTest, RetriesWhileAnotherConnectionHoldsTheLock) {
    auto holder = connect();
    auto waiter = connect();
    holder->execute("CREATE TABLE c (id int NOT NULL, n int NOT NULL)", 0, 0);
    holder->execute("INSERT INTO c VALUES (1, 0)", 0, 0);
    ASSERT_TRUE(holder->beginTrans());
    holder->execute("UPDATE c SET n = 1 WHERE id = 1", 0, 0);
    try {
        waiter->execute("UPDATE c SET n = 2 WHERE id = 1", 1, 10);
        FAIL() << "no exception";
    } catch (const DBException& e) {
        EXPECT_EQ(e.code, DBException::LockTimeout) << e.what();
    }
    // The holder commits while the waiter is still retrying: the waiter then gets through.
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        holder->commitTrans();
    });
    EXPECT_NO_THROW(waiter->execute("UPDATE c SET n = 2 WHERE id = 1", 20, 100));
    release.join();
    EXPECT_EQ(rows(*holder, "SELECT n FROM c"), (Rows{{"2"}}));
}

TEST_P(DBManagerBackendTest, RollbackLosesTheTransactionCommitKeepsIt) {
    auto db = connect();
    db->execute("CREATE TABLE r (id int NOT NULL)", 0, 0);
    ASSERT_TRUE(db->beginTrans());
    db->execute("INSERT INTO r VALUES (1)", 0, 0);
    EXPECT_TRUE(db->rollback());
    ASSERT_TRUE(db->beginTrans());
    db->execute("INSERT INTO r VALUES (2)", 0, 0);
    EXPECT_THROW(db->execute("INSERT INTO nosuchtable VALUES (3)", 0, 0), DBException);
    db->execute("INSERT INTO r VALUES (4)", 0, 0);
    EXPECT_TRUE(db->commitTrans());
    EXPECT_EQ(rows(*db, "SELECT id FROM r ORDER BY id"), (Rows{{"2"}, {"4"}}));
}

TEST_P(DBManagerBackendTest, DownDatabaseFailsWithAClearError) {
    kytest::TempDir sql;
    kytest::writeFile(sql.file("ConnectCheck.sql"), "SELECT 1;\n");
    DBManager db(sql.path().c_str(), nullptr, "DB", database.connectString());
    ASSERT_TRUE(db.open());
    EXPECT_TRUE(db.isConnected());
    database.takeDown();
    if (GetParam() == Backend::PostgreSQL) {
        EXPECT_FALSE(db.isConnected());
        try {
            db.execute("SELECT 1", 0, 0);
            FAIL() << "no exception";
        } catch (const DBException& e) {
            EXPECT_STREQ(e.what(), "database not opened.");
        }
        try {
            db.open();
            FAIL() << "no exception";
        } catch (const DBException& e) {
            EXPECT_EQ(std::string(e.what()).rfind("database open error (", 0), 0u) << e.what();
        }
    } else {
        // The probe touches no table; the first statement that reads the file names the fault.
        try {
            db.execute("CREATE TABLE x (a int)", 0, 0);
            FAIL() << "no exception";
        } catch (const DBException& e) {
            EXPECT_EQ(e.code, DBException::Other);
            EXPECT_NE(std::string(e.what()).find("not a database"), std::string::npos) << e.what();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Databases, DBManagerBackendTest,
                         testing::Values(Backend::SQLite, Backend::PostgreSQL), kytest::backendParamName);
