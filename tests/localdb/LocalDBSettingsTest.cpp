#include "localdb/LocalDBSettings.h"
#include "TestDatabase.h"
#include "core/files/LogWriter.h"
#include "core/settings/IniFileMap.h"
#include "localdb/DBManager.h"
#include "localdb/LocalDB.h"
#include "platform/db/internal/SqliteFile.h"
#include "records/study/StudyInfo.h"
#include "records/study/StudyInfoList.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

TEST(LocalDBSettingsTest, EmbeddedDefaultNeedsNoSetUp) {
    kytest::TempDir home;
    ::setenv("KY_HOME", home.path().c_str(), 1);
    IniFileMap local;
    const std::string connect = localDBConnectString(local);
    EXPECT_EQ(connect, defaultLocalDBConnectString());
    DBManager db(nullptr, nullptr, "DB", connect);
    ASSERT_TRUE(db.open());
    db.execute("CREATE TABLE t (a int)", 0, 0);
    EXPECT_FALSE(kytest::readFile(home.file("localdb.sqlite3")).empty());

    local.setString("LOCALDB", "CONNECT_STRING", "DRIVER={PostgreSQL Unicode};Server=127.0.0.1");
    EXPECT_EQ(localDBConnectString(local), "DRIVER={PostgreSQL Unicode};Server=127.0.0.1");
}

// The driver would create the file 0644 whatever the umask; the database holds patient data.
TEST(LocalDBSettingsTest, TheDatabaseAndItsJournalArePrivate) {
    kytest::TempDir home;
    ::setenv("KY_HOME", home.path().c_str(), 1);
    const mode_t oldMask = ::umask(022);
    DBManager db(nullptr, nullptr, "DB", defaultLocalDBConnectString());
    ASSERT_TRUE(db.open());
    EXPECT_EQ(kytest::fileMode(home.file("localdb.sqlite3")), 0600u);
    db.execute("CREATE TABLE t (a int)", 0, 0);
    ASSERT_TRUE(db.beginTrans());
    db.execute("INSERT INTO t VALUES (1)", 0, 0);
    // The write-ahead log and its index exist while the connection is open.
    EXPECT_EQ(kytest::fileMode(home.file("localdb.sqlite3-wal")), 0600u);
    EXPECT_EQ(kytest::fileMode(home.file("localdb.sqlite3-shm")), 0600u);
    EXPECT_TRUE(db.commitTrans());
    ::umask(oldMask);
    EXPECT_EQ(kytest::fileMode(home.file("localdb.sqlite3")), 0600u);
}

TEST(LocalDBSettingsTest, FindsTheSqliteFileOfAConnectString) {
    struct Case {
        const char* connect;
        const char* file;
    } const cases[] = {
        {"DRIVER=SQLite3;Database=/h/localdb.sqlite3;Timeout=2000;", "/h/localdb.sqlite3"},
        {"driver={SQLite3 ODBC Driver}; database = /h/a b.db ", "/h/a b.db"},
        {"DATABASE={/h/x;y.db};DRIVER=SQLite3", "/h/x;y.db"},
        {"DRIVER=SQLite3;Database=:memory:", ""},
        {"DRIVER={PostgreSQL Unicode};Database=ky;Server=db", ""},
        {"DSN=local", ""},
        {"DRIVER=SQLite3", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::db::internal::sqliteFileOf(c.connect), c.file) << c.connect;
    }
}

namespace {

kytest::RunResult installLocalDB(const std::string& home) {
    kytest::ScopedEnv env("KY_HOME", home);
    return kytest::run({kytest::TestDatabase::sourceFile("scripts/install-localdb")});
}

} // namespace

// The run command gives the embedded database its tables once, beside settings tables that
// may live in the same file, and the local database then searches it.
TEST(LocalDBSettingsTest, InstallCreatesTheTablesOnceBesideTheSettings) {
    kytest::TempDir home;
    const std::string file = home.file("localdb.sqlite3");
    ASSERT_EQ(kytest::run({"sqlite3", file,
                           "CREATE TABLE KySettings(iniSection, iniKey, iniValue);"
                           "INSERT INTO KySettings VALUES ('LOG', 'KEEP_DAYS', '30');"})
                  .exitCode,
              0);
    const auto first = installLocalDB(home.path());
    ASSERT_EQ(first.exitCode, 0) << first.err;
    EXPECT_NE(first.out.find("created the local study tables"), std::string::npos);
    const auto second = installLocalDB(home.path());
    ASSERT_EQ(second.exitCode, 0) << second.err;
    EXPECT_EQ(second.out, "");
    EXPECT_EQ(
        kytest::run({"sqlite3", file,
                     "SELECT name FROM sqlite_master WHERE type IN ('table','view') ORDER BY name;"
                     "SELECT * FROM KySettings;"})
            .out,
        "KySettings\nLocalAttach\nLocalImage\nLocalStudy\nVeltoJudge\nVelto_Regist\nLOG|KEEP_DAYS|30\n");
    EXPECT_EQ(kytest::fileMode(home.file("sql/ConnectCheck.sql")), 0444u);
    EXPECT_EQ(kytest::fileMode(file), 0600u);

    ::setenv("KY_HOME", home.path().c_str(), 1);
    IniFileMap local;
    local.setString("LOCALDB", "NAME", "Here");
    local.setString("LOCALDB", "REQUESTING_SERVICES", "A, B");
    local.setString("LOCALDB", "INITIAL_STATEMENT", "SELECT 1");
    local.setString("LOCALDB", "INT_CAST_KIND", "1");
    local.setString("LOCALDB", "MODALITY_PRIORITY", "CT,MR");
    const auto db = createLocalDB(local, nullptr);
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(db->getDisplayName(), "Here");
    EXPECT_EQ(db->getStoreRoot(), home.path() + "store/");
    EXPECT_EQ(db->getIntCastKind(), 1);
    EXPECT_EQ(db->getModalityPreference(), (std::vector<std::string>{"CT", "MR"}));
    EXPECT_EQ(db->makeStudySQL("", false).find("Requesting_Service IN('A','B')") != std::string::npos, true);
    db->getDatabase()->execute(
        "INSERT INTO LocalStudy(Study_Instance_UID, Requesting_Service) VALUES ('1', 'B')", 0, 0);
    StudyInfoList list(true);
    ASSERT_TRUE(db->searchStudy(&list, "", false));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]->getValue(StudyColumn::ServerName), "Here");

    // A database that cannot be reached is one whose first use fails, each use again.
    local.setString("LOCALDB", "CONNECT_STRING", "DRIVER=NoSuchDriver;");
    const auto unreachable = createLocalDB(local, nullptr);
    ASSERT_NE(unreachable, nullptr);
    EXPECT_FALSE(unreachable->checkConnection());
    EXPECT_FALSE(unreachable->searchStudy(&list, "", false));
}

namespace {

/// What the local database's set-up and its first use wrote to a log of its own.
std::string localDBSetUpLog(const IniFileMap& local) {
    kytest::TempDir logDir;
    std::string text;
    {
        LogWriter writer(0, logDir.path().c_str(), "Test", 30);
        const auto db = createLocalDB(local, &writer);
        EXPECT_NE(db, nullptr);
        if (db != nullptr) {
            db->checkConnection();
        }
        text = kytest::readFile(writer.currentFile());
    }
    return text;
}

std::string sqliteNames(const std::string& file) {
    return kytest::run({"sqlite3", file,
                        "SELECT name FROM sqlite_master WHERE type IN ('table','view') ORDER BY name;"})
        .out;
}

} // namespace

// The client itself gives a new SQLite file the shipped schema, beside settings tables of the
// same file, all of it or nothing; a file that has the tables is left as it is.
TEST(LocalDBSettingsTest, ANewSqliteFileGetsTheShippedTablesOnce) {
    kytest::TempDir home;
    kytest::ScopedEnv env("KY_HOME", home.path());
    const std::string file = home.file("localdb.sqlite3");
    IniFileMap local;
    local.setString("LOCALDB", "NAME", "Here");

    // Without its files the client names each missing one once, and opens the bare file.
    const std::string missing = localDBSetUpLog(local) + localDBSetUpLog(local);
    for (const char* name : {"The file sql/ConnectCheck.sql", "The file sql/sqlite/localdb.sql"}) {
        const std::size_t first = missing.find(name);
        EXPECT_NE(first, std::string::npos) << missing;
        EXPECT_EQ(missing.find(name, first + 1), std::string::npos) << "said once: " << missing;
    }
    EXPECT_NE(missing.find(home.path() + "sql/ConnectCheck.sql"), std::string::npos)
        << "the places looked in";

    // A schema that fails half-way leaves no table behind.
    std::filesystem::create_directories(home.file("sql/sqlite"));
    kytest::writeFile(home.file("sql/sqlite/localdb.sql"), "CREATE TABLE LocalStudy (a);\nCREATE TABLE (;\n");
    EXPECT_NE(localDBSetUpLog(local).find("its tables could not be created"), std::string::npos);
    EXPECT_EQ(sqliteNames(file), "");

    ASSERT_EQ(
        kytest::run({"sqlite3", file, "CREATE TABLE KySettings(iniSection, iniKey, iniValue);"}).exitCode, 0);
    std::filesystem::copy_file(kytest::TestDatabase::sourceFile("data/sql/sqlite/localdb.sql"),
                               home.file("sql/sqlite/localdb.sql"),
                               std::filesystem::copy_options::overwrite_existing);
    EXPECT_NE(
        localDBSetUpLog(local).find("created its tables from " + home.path() + "sql/sqlite/localdb.sql"),
        std::string::npos);
    EXPECT_EQ(sqliteNames(file),
              "KySettings\nLocalAttach\nLocalImage\nLocalStudy\nVeltoJudge\nVelto_Regist\n");
    EXPECT_EQ(kytest::fileMode(file), 0600u);

    ASSERT_EQ(
        kytest::run({"sqlite3", file, "INSERT INTO LocalStudy(Study_Instance_UID) VALUES ('1.2');"}).exitCode,
        0);
    EXPECT_EQ(localDBSetUpLog(local).find("created its tables"), std::string::npos);
    EXPECT_EQ(kytest::run({"sqlite3", file, "SELECT Study_Instance_UID FROM LocalStudy;"}).out, "1.2\n");
}

// A start tells a file that has its tables from the stamp in the file's header, without
// SQLite; tables another program made get the stamp at the first start that finds them.
TEST(LocalDBSettingsTest, AFileWithItsTablesIsKnownByItsHeaderStamp) {
    kytest::TempDir home;
    kytest::ScopedEnv env("KY_HOME", home.path());
    const std::string file = home.file("localdb.sqlite3");
    std::filesystem::create_directories(home.file("sql/sqlite"));
    std::filesystem::copy_file(kytest::TestDatabase::sourceFile("data/sql/sqlite/localdb.sql"),
                               home.file("sql/sqlite/localdb.sql"));
    IniFileMap local;
    local.setString("LOCALDB", "NAME", "Here");
    const auto stamp = [&] { return kytest::run({"sqlite3", file, "PRAGMA application_id;"}).out; };
    const std::string kStamped = "1264141388\n";

    EXPECT_NE(localDBSetUpLog(local).find("created its tables"), std::string::npos);
    EXPECT_EQ(stamp(), kStamped) << "made in the transaction of the tables";

    std::filesystem::remove(file);
    ASSERT_EQ(kytest::run({"sqlite3", file, "CREATE TABLE LocalStudy(Study_Instance_UID);"}).exitCode, 0);
    EXPECT_EQ(localDBSetUpLog(local).find("created its tables"), std::string::npos);
    EXPECT_EQ(stamp(), kStamped) << "tables made by another program";

    // The header alone answers: a stamped file is not looked into, whatever its tables.
    std::filesystem::remove(file);
    ASSERT_EQ(
        kytest::run({"sqlite3", file, "PRAGMA application_id = 1264141388; CREATE TABLE Other(a);"}).exitCode,
        0);
    EXPECT_EQ(localDBSetUpLog(local).find("created its tables"), std::string::npos);
    EXPECT_EQ(sqliteNames(file), "Other\n");
}
