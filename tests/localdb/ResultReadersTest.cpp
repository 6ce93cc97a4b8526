// The general result readers, fed by real selects on both databases: rows as lists, as maps
// keyed by the schema's column names ("column_%d" for expressions, the same on both), and as
// one flat list.

#include "TestDatabase.h"

#include "core/db/DBListResultReader.h"
#include "core/db/DBMapResultReader.h"
#include "core/db/ListResultReader.h"
#include "localdb/DBManager.h"
#include "localdb/LocalDB.h"
#include "platform/db/ColumnNames.h"

#include <gtest/gtest.h>

using kytest::Backend;

namespace {

// Runs the same SELECTs on SQLite and on PostgreSQL and compares exactly what each reader leaves
// in its target container. The fixture gives each parameterized test a fresh schema holding two
// studies and one attachment, and a test passes a reader to select and then looks at the container
// it was built on. The last test needs no database: it makes the reader calls itself, in the order
// result, row, columns, row end, result end.
class ResultReadersTest : public testing::TestWithParam<Backend> {
protected:
    // Unquoted names come back from PostgreSQL in lower case, so the schema's spellings are
    // registered before a map reader is used. The database member is declared ahead of db and is
    // therefore ready when its connect string is needed.
    ResultReadersTest() : database(GetParam()) {
        database.applySchema();
        platform::db::registerColumnNames(LocalDB::schemaColumns()); // as a LocalDB does
        db = std::make_unique<DBManager>(nullptr, nullptr, "DB", database.connectString());
        db->open();
        // The NULL comment of 1.1 and the 'x' of 1.2 let the tests see that NULL reaches the text
        // readers as an empty string.
        db->execute("INSERT INTO LocalStudy(Study_Instance_UID, Patient_ID, Patient_Comment) VALUES "
                    "('1.1', 'P1', NULL), ('1.2', 'P2', 'x')",
                    0, 0);
        // Only 1.1 has an attachment, so the counting subquery of kSelect gives 1 for it and 0 for
        // 1.2.
        db->execute("INSERT INTO LocalAttach(Study_Instance_UID, Uploaded) VALUES ('1.1', 2)", 0, 0);
    }

    kytest::TestDatabase database;
    std::unique_ptr<DBManager> db;
};

using Rows = std::vector<std::vector<std::string>>;
using Maps = std::vector<std::map<std::string, std::string>>;

// The last two columns are expressions without a schema name. They stand at the zero-based
// positions 3 and 4, hence the keys column_3 and column_4.
const char* const kSelect =
    "SELECT Study_Instance_UID, Patient_ID, Patient_Comment, (SELECT COUNT(*) FROM LocalAttach WHERE "
    "LocalAttach.Study_Instance_UID = LocalStudy.Study_Instance_UID), 0 FROM LocalStudy ORDER BY "
    "Study_Instance_UID";

} // namespace

TEST_P(ResultReadersTest, ListRowsAppendAfterWhatTheTargetHolds) {
    // The row already there must survive three selects through one reader, the second of which
    // finds no row and must add none.
    Rows rows{{"kept"}};
    DBListResultReader reader(&rows);
    db->select(kSelect, &reader);
    db->select("SELECT Patient_ID FROM LocalStudy WHERE Patient_ID = 'none'", &reader);
    db->select("SELECT Patient_ID FROM LocalStudy WHERE Patient_ID = 'P2'", &reader);
    EXPECT_EQ(rows, (Rows{{"kept"}, {"1.1", "P1", "", "1", "0"}, {"1.2", "P2", "x", "0", "0"}, {"P2"}}));
}

TEST_P(ResultReadersTest, MapKeysAreTheSchemaNamesOnBothDatabases) {
    Maps maps;
    DBMapResultReader reader(&maps);
    db->select(kSelect, &reader);
    ASSERT_EQ(maps.size(), 2u);
    EXPECT_EQ(maps[0], (std::map<std::string, std::string>{{"Study_Instance_UID", "1.1"},
                                                           {"Patient_ID", "P1"},
                                                           {"Patient_Comment", ""},
                                                           {"column_3", "1"},
                                                           {"column_4", "0"}}));
    Maps all;
    DBMapResultReader star(&all);
    db->select("SELECT * FROM LocalStudy WHERE Study_Instance_UID = '1.2'", &star);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].at("Study_Instance_UID"), "1.2");
    EXPECT_EQ(all[0].at("Image_Count"), "0");
    EXPECT_EQ(all[0].count("Entry_Date"), 1u);
    // The number of columns of LocalStudy; it has to follow when the schema gains or loses one.
    EXPECT_EQ(all[0].size(), 49u);

    Maps same;
    DBMapResultReader twice(&same);
    db->select(
        "SELECT s.Patient_ID, t.Patient_ID FROM LocalStudy s, LocalStudy t WHERE s.Patient_ID = 'P1' AND "
        "t.Patient_ID = 'P2'",
        &twice);
    ASSERT_EQ(same.size(), 1u);
    EXPECT_EQ(same[0], (std::map<std::string, std::string>{{"Patient_ID", "P2"}})); // the later wins
}

TEST_P(ResultReadersTest, FlatListStartsEmptyForEachResult) {
    // The old value must go with the first result. The second select finds no row, so the clearing
    // has to happen per result and not per row.
    std::vector<std::string> values{"old"};
    ListResultReader reader(&values);
    db->select("SELECT Study_Instance_UID, Patient_ID FROM LocalStudy ORDER BY Study_Instance_UID", &reader);
    EXPECT_EQ(values, (std::vector<std::string>{"1.1", "P1", "1.2", "P2"}));
    db->select("SELECT Patient_ID FROM LocalStudy WHERE Patient_ID = 'none'", &reader);
    EXPECT_TRUE(values.empty());
}

TEST(ResultReadersTest, LongBinaryColumnsAreSkippedByTextReaders) {
    Rows rows;
    DBListResultReader list(&rows);
    std::vector<std::string> flat;
    ListResultReader all(&flat);
    const unsigned char bytes[] = {1, 2, 3};
    // The casts give the braced list one element type, which the range loop needs to deduce it.
    for (DBResultReader* reader : {static_cast<DBResultReader*>(&list), static_cast<DBResultReader*>(&all)}) {
        reader->onResultBegin();
        reader->onRowBegin(2);
        reader->onColumn("a", 0, "text");
        // A pointer with a length is the binary form of a column. It must leave no trace, not even
        // an empty string, so the announced two columns end as a row of one value.
        reader->onNamedColumn("blob", 1, bytes, 3);
        reader->onRowEnd();
        reader->onResultEnd();
    }
    EXPECT_EQ(rows, (Rows{{"text"}}));
    EXPECT_EQ(flat, (std::vector<std::string>{"text"}));
}

INSTANTIATE_TEST_SUITE_P(Backends, ResultReadersTest, testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         kytest::backendParamName);
