#include "localdb/LocalDBSettings.h"
#include "core/settings/IniFileMap.h"
#include "localdb/DBManager.h"
#include "platform/db/internal/SqliteFile.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>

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
    EXPECT_EQ(kytest::fileMode(home.file("localdb.sqlite3-journal")),
              0600u); // exists while the write is open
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
