#include "localdb/LocalDBSettings.h"
#include "core/settings/IniFileMap.h"
#include "localdb/DBManager.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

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
