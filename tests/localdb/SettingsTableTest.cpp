// The settings stores on a settings table in real databases (SQLite and PostgreSQL through
// ODBC), through the database access class.

#include "RecordingReader.h"
#include "TestDatabase.h"

#include "core/settings/IniFileManager.h"
#include "core/settings/IniFileMap.h"
#include "core/settings/SettingsTable.h"
#include "localdb/DBManager.h"

#include <gtest/gtest.h>

using kytest::Backend;

namespace {

using Rows = std::vector<std::vector<std::string>>;

// Puts the two settings stores, IniFileMap and IniFileManager, on a settings table in a real
// database and checks both what they read and which rows a save leaves behind. The fixture opens
// one DBManager on a fresh database; createTable fills a table through the product's own
// statements, and tableRows reads it back without a store. A store normally goes through open,
// some changes and saveToDB, and its modified flag tells whether changes are still waiting.
// Refused names, texts that are too long, a held table and a lost database must each end in a
// false answer with nothing lost.
class SettingsTableTest : public testing::TestWithParam<Backend> {
protected:
    SettingsTableTest() : database(GetParam()), db(nullptr, nullptr, "DB", database.connectString()) {
        db.open();
    }

    // Each row is bound as the three parameters section, key and value, in that order, so quotes
    // and Japanese text need no escaping.
    void createTable(const char* table, const Rows& rows) {
        db.execute(settingstable::createStatement(table).c_str(), 0, 0);
        for (const auto& row : rows) {
            db.execute(settingstable::insertStatement(table).c_str(), row, 0, 0);
        }
    }
    // Sorting by section and key makes the expected rows independent of the order in which a save
    // wrote them.
    Rows tableRows(const char* table) {
        kytest::RecordingReader reader;
        db.select(("SELECT iniSection, iniKey, iniValue FROM [" + std::string(table) +
                   "] ORDER BY iniSection, iniKey")
                      .c_str(),
                  &reader);
        return reader.rows;
    }

    // Declared before db, because members are built in this order and the connect string comes
    // from here. It is also destroyed after db.
    kytest::TestDatabase database;
    DBManager db;
};

} // namespace

TEST_P(SettingsTableTest, MapStoreReadsTheTable) {
    createTable("KySettings", {{"B", "K", "2"},
                               {"A", "Q", "\"quoted\""},
                               {"A", "O'Neil", "it's"},
                               {"E", "", "x"},
                               {"日本", "名前", "山田^太郎"}});
    IniFileMap store;
    // A value set before the open shows that the table's row replaces it.
    store.setString("A", "Q", "earlier");
    ASSERT_TRUE(store.open(&db, "KySettings", 0, 0));
    std::vector<std::string> names;
    store.getSectionNames(names, "");
    EXPECT_EQ(names,
              (std::vector<std::string>{"A", "B", "E", "日本"})); // an empty key still makes its section
    EXPECT_EQ(store.getString("A", "Q", ""), "\"quoted\"");       // replaced, quotes kept
    EXPECT_EQ(store.getString("A", "O'Neil", ""), "it's");
    // The row with the empty key creates section E but no key that can be looked up.
    EXPECT_FALSE(store.hasKey("E", ""));
    EXPECT_EQ(store.getString("日本", "名前", ""), "山田^太郎"); // bound as UTF-8 bytes, read back unchanged
    EXPECT_FALSE(store.save(nullptr, 0, 0));
}

TEST_P(SettingsTableTest, RefusesTableNamesThatAreNotPlainNames) {
    createTable("Good", {{"S", "K", "v"}});
    IniFileMap store;
    // None of these may reach the database as part of a statement. The first would drop the table,
    // and the last would close the bracket that quotes a name.
    for (const char* bad : {"Good; DROP TABLE Good", "Go od", "1Good", "", "Good]"}) {
        EXPECT_FALSE(store.open(&db, bad, 0, 0)) << bad;
    }
    EXPECT_FALSE(store.open(nullptr, "Good", 0, 0));
    EXPECT_EQ(tableRows("Good"), (Rows{{"S", "K", "v"}}));
    // A well-formed name, so here the failure comes from the absent table and not from the check
    // of the name.
    EXPECT_FALSE(store.open(&db, "Missing", 0, 0));
    EXPECT_TRUE(store.open(&db, "Good", 0, 0));
}

TEST_P(SettingsTableTest, ManagerStoreReadsSectionsInOrder) {
    createTable("Empty", {});
    IniFileManager empty;
    // A table without rows opens successfully, so a true answer does not mean that any setting was
    // read.
    ASSERT_TRUE(empty.open(&db, "Empty", 0, 0));
    EXPECT_TRUE(empty.isEmpty());

    createTable("Conf", {{"B", "K", "2"}, {"A", "Q", "\"a b\""}, {"A", "O'Neil", "it's"}});
    IniFileManager store;
    ASSERT_TRUE(store.open(&db, "Conf", 0, 0));
    std::vector<std::string> names;
    store.getSectionNames(names, "");
    EXPECT_EQ(names, (std::vector<std::string>{"A", "B"})); // the keys come in the database's order
    // This store takes the surrounding quotes off when a value is read, while IniFileMap hands the
    // same kind of value out with them.
    EXPECT_EQ(store.getString("A", "Q", ""), "a b");
    EXPECT_EQ(store.getString("A", "O'Neil", ""), "it's");
    EXPECT_EQ(store.toString().find('\n'), 3u); // no kept text: "[A]" is the first line
    EXPECT_FALSE(store.isModified());
    EXPECT_TRUE(store.path().empty());
    // A second open appends the sections again; lookups find the first.
    ASSERT_TRUE(store.open(&db, "Conf", 0, 0));
    names.clear();
    store.getSectionNames(names, "");
    EXPECT_EQ(names, (std::vector<std::string>{"A", "B", "A", "B"}));
    EXPECT_FALSE(store.open(&db, "Missing", 0, 0));
}

TEST_P(SettingsTableTest, SavesOnlyChangedAndRemovedSections) {
    createTable("Conf", {{"S", "A", "1"}, {"S", "B", "2"}, {"T", "C", "3"}, {"U", "D", "4"}});
    IniFileManager store;
    ASSERT_TRUE(store.open(&db, "Conf", 0, 0));
    EXPECT_TRUE(store.saveToDB(&db, "NoSuchTable", 0, 0)); // nothing changed: no statement at all
    // Rows written behind the store's back stay unless their section is saved.
    db.execute("UPDATE Conf SET iniValue='outside' WHERE iniSection='U'", 0, 0);
    // Sections S, T and V are changed, emptied out and added, while U is only touched in the
    // database.
    store.setString("S", "A", "one's");
    store.setString("S", "N", "new");
    store.removeSection("T", false);
    store.setString("V", "E", "5");
    ASSERT_TRUE(store.saveToDB(&db, "Conf", 0, 0));
    EXPECT_FALSE(store.isModified());
    // S/B was never set but is still there after its section was saved, and U keeps 'outside'
    // because the store had no change of its own in it.
    EXPECT_EQ(tableRows("Conf"), (Rows{{"S", "A", "one's"},
                                       {"S", "B", "2"},
                                       {"S", "N", "new"},
                                       {"U", "D", "outside"},
                                       {"V", "E", "5"}}));
    store.removeSection("S", true); // kept but emptied: its rows go, nothing is inserted
    ASSERT_TRUE(store.saveToDB(&db, "Conf", 0, 0));
    EXPECT_EQ(tableRows("Conf"), (Rows{{"U", "D", "outside"}, {"V", "E", "5"}}));
}

TEST_P(SettingsTableTest, FileStoreCreatesItsTableAndSavesAgain) {
    kytest::TempDir dir;
    // The line that starts with a tab continues the value of B, which is therefore stored as
    // "x\ny". The quotes around q reach the table as they are.
    kytest::writeFile(dir.file("user.ini"), "; comment\r\n[S]\r\nA=1\r\nQ=\"q\"\r\n[T]\r\nB=x\r\n\ty\r\n");
    IniFileManager store;
    ASSERT_TRUE(store.load(dir.file("user.ini").c_str(), 0));
    store.setString("S", "A", "1"); // modified, so that the table save writes
    // No createTable ran for UserConf: the first save of a store loaded from a file makes the
    // table itself.
    ASSERT_TRUE(store.saveToDB(&db, "UserConf", 0, 0));
    EXPECT_EQ(tableRows("UserConf"), (Rows{{"S", "A", "1"}, {"S", "Q", "\"q\""}, {"T", "B", "x\ny"}}));
    store.setString("T", "B", "z");
    ASSERT_TRUE(store.saveToDB(&db, "UserConf", 0, 0)); // the table exists now: only T is replaced
    EXPECT_EQ(tableRows("UserConf"), (Rows{{"S", "A", "1"}, {"S", "Q", "\"q\""}, {"T", "B", "z"}}));

    // Another file store cannot take over an existing table.
    IniFileManager other;
    // This store has neither opened nor saved UserConf, so its save would have to create a table
    // that already exists.
    other.setString("S", "A", "other");
    EXPECT_FALSE(other.saveToDB(&db, "UserConf", 0, 0));
    EXPECT_TRUE(other.isModified());
    EXPECT_EQ(tableRows("UserConf"), (Rows{{"S", "A", "1"}, {"S", "Q", "\"q\""}, {"T", "B", "z"}}));
}

TEST_P(SettingsTableTest, RefusesTextsLongerThanTheColumns) {
    createTable("Conf", {{"S", "A", "1"}});
    // The limits are 512 for a section, 256 for a key and 4096 for a value, each tried at the
    // limit and just beyond it. They count bytes: 4095 letters and one three-byte character are
    // 4096 characters but 4098 bytes, and are refused.
    struct Case {
        std::string section, key, value;
        bool fits;
    } const cases[] = {
        {std::string(512, 's'), "K", "v", true},
        {std::string(513, 's'), "K", "v", false},
        {"S", std::string(256, 'k'), "v", true},
        {"S", std::string(257, 'k'), "v", false},
        {"S", "V", std::string(4096, 'v'), true},
        {"S", "V", std::string(4095, 'v') + "山", false}, // 4098 bytes
    };
    for (const auto& c : cases) {
        IniFileManager store;
        ASSERT_TRUE(store.open(&db, "Conf", 0, 0));
        store.setString(c.section, c.key, c.value);
        EXPECT_EQ(store.saveToDB(&db, "Conf", 0, 0), c.fits) << c.section.size() << " " << c.key.size();
        EXPECT_EQ(store.isModified(), !c.fits);
        // A second store of the other class reads the table afresh, so the check sees the database
        // and not the memory of the store that saved.
        IniFileMap check;
        ASSERT_TRUE(check.open(&db, "Conf", 0, 0));
        EXPECT_EQ(check.getString(c.section, c.key, "absent"), c.fits ? c.value : "absent");
        // Only S/A survives, so the next case starts from the same table. Saving another key in S
        // must not have cost this row, which the final check confirms.
        db.execute("DELETE FROM Conf WHERE iniSection <> 'S' OR iniKey <> 'A'", 0, 0);
    }
    EXPECT_EQ(tableRows("Conf"), (Rows{{"S", "A", "1"}}));
}

TEST_P(SettingsTableTest, RolledBackSaveLosesNothing) {
    createTable("Conf", {{"S", "A", "1"}, {"T", "B", "2"}});
    IniFileManager store;
    ASSERT_TRUE(store.open(&db, "Conf", 0, 0));
    store.setString("S", "A", "changed");
    store.removeSection("T", false);

    // Another connection holds the table: every attempt times out and the save rolls back.
    DBManager holder(nullptr, nullptr, "DB", database.connectString());
    holder.open();
    ASSERT_TRUE(holder.beginTrans());
    // The open transaction has changed a row of T, and the save has to delete that row, so it
    // cannot finish while holder keeps its transaction.
    holder.execute("UPDATE Conf SET iniValue='held' WHERE iniSection='T'", 0, 0);
    EXPECT_FALSE(store.saveToDB(&db, "Conf", 1, 10));
    EXPECT_TRUE(store.isModified());
    ASSERT_TRUE(holder.rollback());
    // S is still "1", so no half of the save was kept, and 'held' went with the holder's own
    // rollback.
    EXPECT_EQ(tableRows("Conf"), (Rows{{"S", "A", "1"}, {"T", "B", "2"}}));

    // The same store saves every change once the table is free.
    ASSERT_TRUE(store.saveToDB(&db, "Conf", 1, 10));
    // Both waiting changes arrive now, the new value in S and the removal of T, without being set
    // again.
    EXPECT_EQ(tableRows("Conf"), (Rows{{"S", "A", "changed"}}));
}

TEST_P(SettingsTableTest, DownDatabaseIsAFailedSaveNotALoss) {
    IniFileManager store;
    store.setString("S", "A", "1");
    // The connection was opened by the fixture, so it is lost while in use and not refused at the
    // start.
    database.takeDown();
    EXPECT_FALSE(store.saveToDB(&db, "Conf", 0, 0));
    EXPECT_TRUE(store.isModified());
    EXPECT_EQ(store.getString("S", "A", ""), "1");
    IniFileMap map;
    EXPECT_FALSE(map.open(&db, "Conf", 0, 0));
}

INSTANTIATE_TEST_SUITE_P(Databases, SettingsTableTest, testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         kytest::backendParamName);
