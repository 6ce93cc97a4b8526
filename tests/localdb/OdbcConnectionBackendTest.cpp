// The ODBC connection's statement handles and result columns, kept from one run of a query to
// the next, on SQLite and PostgreSQL: every result reads what the database holds whatever ran
// before it on the handle, and a changed table is described again.

#include "RecordingReader.h"
#include "TestDatabase.h"

#include "localdb/DBManager.h"
#include "localdb/DBText.h"
#include "platform/db/Connection.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using kytest::Backend;

namespace odbc_connection_backend_test {

using Rows = std::vector<std::vector<std::string>>;
using platform::db::ColumnInfo;
using platform::db::ResultSet;

/// Reads a result as DBManager does, its columns bound first when asked: at most maxRows
/// rows, each value as text.
Rows readRows(ResultSet& result, bool bind, std::size_t maxRows = std::numeric_limits<std::size_t>::max()) {
    const int count = result.columnCount();
    std::vector<ColumnInfo> columns;
    for (int i = 0; i < count; ++i) {
        columns.push_back(result.describe(i));
    }
    if (bind) {
        result.bindColumns(columns);
    }
    Rows rows;
    platform::db::DBVariant value;
    while (rows.size() < maxRows && result.next()) {
        rows.emplace_back();
        for (int i = 0; i < count; ++i) {
            result.fetch(i, columns[static_cast<std::size_t>(i)].sqlType, value);
            rows.back().push_back(formatDBValue(value));
        }
    }
    return rows;
}

class OdbcConnectionBackendTest : public testing::TestWithParam<Backend> {
protected:
    OdbcConnectionBackendTest() : database(GetParam()) {}

    std::unique_ptr<DBManager> connect() {
        auto db = std::make_unique<DBManager>(nullptr, nullptr, "DB", database.connectString());
        EXPECT_TRUE(db->open());
        return db;
    }
    static Rows rows(DBManager& db, const char* sql) {
        kytest::RecordingReader reader;
        db.select(sql, &reader);
        return reader.rows;
    }

    kytest::TestDatabase database;
};

// The same text runs before and after its table changes, through the same connection or
// behind its back through another; each run reads the table as it then is.
TEST_P(OdbcConnectionBackendTest, DescribesATableChangedBetweenRunsAgain) {
    struct Change {
        const char* name;
        bool throughOther; ///< made through a second connection
        std::vector<const char*> statements;
        Rows after;
    };
    const std::vector<Change> changes = {
        // Same number of columns, another type: only the changing statement can tell.
        {"retyped",
         false,
         {"DROP TABLE T", "CREATE TABLE T (a varchar(20) NULL)", "INSERT INTO T (a) VALUES ('seven')"},
         {{"seven"}}},
        // Another number of columns, changed where this connection does not see it.
        {"widened", true, {"ALTER TABLE T ADD b varchar(8) NULL", "UPDATE T SET b = 'x'"}, {{"7", "x"}}},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        auto db = connect();
        db->execute("CREATE TABLE T (a int NULL)", 0, 0);
        db->execute("INSERT INTO T (a) VALUES (7)", 0, 0);
        EXPECT_EQ(rows(*db, "SELECT * FROM T"), (Rows{{"7"}}));
        auto other = change.throughOther ? connect() : nullptr;
        for (const char* statement : change.statements) {
            (other ? *other : *db).execute(statement, 0, 0);
        }
        // SQLite's driver describes a statement by the schema its connection last read: the
        // run that finds the table changed by another connection still reads the old columns,
        // with or without columns kept here.
        if (other && GetParam() == Backend::SQLite) {
            rows(*db, "SELECT * FROM T");
        }
        EXPECT_EQ(rows(*db, "SELECT * FROM T"), change.after);
        db->execute("DROP TABLE T", 0, 0);
    }
}

// One connection runs results side by side, leaves one unfinished, reads one value by value
// after bound ones and ends one after the connection closed: each reads its own rows whole.
TEST_P(OdbcConnectionBackendTest, EveryResultOnAKeptHandleReadsItsOwnRows) {
    auto db = connect();
    db->execute("CREATE TABLE N (k int NOT NULL, t varchar(8) NULL)", 0, 0);
    Rows all;
    for (int k = 1; k <= 5; ++k) {
        db->execute(
            ("INSERT INTO N (k, t) VALUES (" + std::to_string(k) + ", 't" + std::to_string(k) + "')").c_str(),
            0, 0);
        all.push_back({std::to_string(k), "t" + std::to_string(k)});
    }
    const Rows texts = {{"t5"}, {"t4"}, {"t3"}, {"t2"}, {"t1"}};
    const char* const byKey = "SELECT k, t FROM N ORDER BY k";
    const char* const textsDown = "SELECT t FROM N ORDER BY k DESC";

    auto connection = platform::db::createOdbcConnection();
    connection->open(database.connectString());
    auto first = connection->query(byKey, {});
    EXPECT_EQ(readRows(*first, true, 2), Rows(all.begin(), all.begin() + 2));
    {
        auto second = connection->query(textsDown, {});
        EXPECT_EQ(readRows(*second, true), texts);
    }
    Rows rest;
    platform::db::DBVariant value;
    while (first->next()) {
        first->fetch(0, platform::db::sqltype::Integer, value);
        rest.push_back({formatDBValue(value)});
        first->fetch(1, platform::db::sqltype::VarChar, value);
        rest.back().push_back(formatDBValue(value));
    }
    EXPECT_EQ(rest, Rows(all.begin() + 2, all.end()));
    first.reset();

    const struct {
        const char* sql;
        bool bind;
        std::size_t maxRows;
        Rows expected;
    } runs[] = {
        {byKey, false, 10, all},      // value by value on the handle the bound results left
        {byKey, true, 10, all},       // bound again
        {byKey, true, 1, {all[0]}},   // left unfinished
        {textsDown, true, 10, texts}, // another shape on the same handle
        {byKey, true, 10, all},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.sql);
        auto result = connection->query(run.sql, {});
        EXPECT_EQ(readRows(*result, run.bind, run.maxRows), run.expected);
    }

    auto outliving = connection->query(byKey, {});
    EXPECT_EQ(readRows(*outliving, true, 1), Rows{all[0]});
    connection->close();
    outliving.reset();
    connection->open(database.connectString());
    auto again = connection->query(byKey, {});
    EXPECT_EQ(readRows(*again, true), all);
}

INSTANTIATE_TEST_SUITE_P(Databases, OdbcConnectionBackendTest,
                         testing::Values(Backend::SQLite, Backend::PostgreSQL), kytest::backendParamName);

} // namespace odbc_connection_backend_test
