// The settings stores on a settings table in real databases (SQLite and PostgreSQL through
// ODBC), through the database access class.

#include "RecordingReader.h"
#include "TestDatabase.h"

#include "core/IniFileMap.h"
#include "core/SettingsTable.h"
#include "localdb/DBManager.h"

#include <gtest/gtest.h>

using kytest::Backend;

namespace {

using Rows = std::vector<std::vector<std::string>>;

class SettingsTableTest : public testing::TestWithParam<Backend> {
protected:
    SettingsTableTest() : database(GetParam()), db(nullptr, nullptr, "DB", database.connectString()) {
        db.open();
    }

    void createTable(const char* table, const Rows& rows) {
        db.execute(settingstable::createStatement(table).c_str(), 0, 0);
        for (const auto& row : rows) {
            db.execute(settingstable::insertStatement(table).c_str(), row, 0, 0);
        }
    }
    Rows tableRows(const char* table) {
        kytest::RecordingReader reader;
        db.select(("SELECT iniSection, iniKey, iniValue FROM [" + std::string(table) +
                   "] ORDER BY iniSection, iniKey")
                      .c_str(),
                  &reader);
        return reader.rows;
    }

    kytest::TestDatabase database;
    DBManager db;
};

} // namespace

TEST_P(SettingsTableTest, MapStoreReadsTheTable) {
    createTable("KySettings",
                {{"B", "K", "2"}, {"A", "Q", "\"quoted\""}, {"A", "O'Neil", "it's"}, {"E", "", "x"}});
    IniFileMap store;
    store.setString("A", "Q", "earlier");
    ASSERT_TRUE(store.open(&db, "KySettings", 0, 0));
    std::vector<std::string> names;
    store.getSectionNames(names, "");
    EXPECT_EQ(names, (std::vector<std::string>{"A", "B", "E"})); // an empty key still makes its section
    EXPECT_EQ(store.getString("A", "Q", ""), "\"quoted\"");      // replaced, quotes kept
    EXPECT_EQ(store.getString("A", "O'Neil", ""), "it's");
    EXPECT_FALSE(store.hasKey("E", ""));
    EXPECT_FALSE(store.save(nullptr, 0, 0));
}

TEST_P(SettingsTableTest, RefusesTableNamesThatAreNotPlainNames) {
    createTable("Good", {{"S", "K", "v"}});
    IniFileMap store;
    for (const char* bad : {"Good; DROP TABLE Good", "Go od", "1Good", "", "Good]"}) {
        EXPECT_FALSE(store.open(&db, bad, 0, 0)) << bad;
    }
    EXPECT_FALSE(store.open(nullptr, "Good", 0, 0));
    EXPECT_EQ(tableRows("Good"), (Rows{{"S", "K", "v"}}));
    EXPECT_FALSE(store.open(&db, "Missing", 0, 0));
    EXPECT_TRUE(store.open(&db, "Good", 0, 0));
}

INSTANTIATE_TEST_SUITE_P(Databases, SettingsTableTest, testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         kytest::backendParamName);
