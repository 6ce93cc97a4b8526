/*
 * Pins down how T-SQL text is rewritten for SQLite and PostgreSQL, how literals are masked for
 * logging, and how driver errors are turned into SQL Server's numbers. The rewriting is driven by
 * a table whose rows hold one input and its exact output in both dialects, so a change of a single
 * blank shows up. The error tests feed a dialect, state, native code and message through the
 * mapping and compare one number. No database is opened; text and numbers go in and come out.
 */
#include "platform/db/TsqlTranslator.h"
#include "platform/db/DriverErrors.h"

#include <gtest/gtest.h>

using platform::db::Dialect;
using platform::db::translateTsql;

namespace {

// One statement with its exact expected text for two dialects. SQL Server needs no field, because
// there the input itself is the expected text.
struct Case {
    const char* tsql;
    const char* sqlite;
    const char* postgres;
};

// Rows that come back unchanged matter as much as the rewritten ones: TOP 10 PERCENT, TRY_CONVERT
// to int and a char width of 2.5 must be left as written, not half translated. A LIMIT lands at
// the end of the SELECT that held the TOP, so inside the closing parenthesis of a subquery and
// before a final semicolon. For the fixed width case, '42' as char(4) gains four blanks and is cut
// to four characters in SQLite, while rpad fills it to four in PostgreSQL; both give 42 and two
// blanks.
const Case kCases[] = {
    {"SELECT TOP 1 uid FROM study ORDER BY d", "SELECT uid FROM study ORDER BY d LIMIT 1",
     "SELECT uid FROM study ORDER BY d LIMIT 1"},
    {"SELECT DISTINCT TOP (5) a FROM t;", "SELECT DISTINCT a FROM t LIMIT 5;",
     "SELECT DISTINCT a FROM t LIMIT 5;"},
    {"SELECT a, (SELECT TOP 1 b FROM u WHERE u.k = t.k) FROM t",
     "SELECT a, (SELECT b FROM u WHERE u.k = t.k LIMIT 1) FROM t",
     "SELECT a, (SELECT b FROM u WHERE u.k = t.k LIMIT 1) FROM t"},
    {"SELECT TOP 10 PERCENT a FROM t", "SELECT TOP 10 PERCENT a FROM t", "SELECT TOP 10 PERCENT a FROM t"},
    {"SELECT CONVERT(int, Series_Number), CONVERT(bigint, x) FROM t",
     "SELECT CAST(Series_Number AS INTEGER), CAST(x AS BIGINT) FROM t",
     "SELECT CASE WHEN btrim(CAST(Series_Number AS TEXT)) = '' THEN 0 ELSE CAST(Series_Number AS INTEGER) "
     "END, "
     "CASE WHEN btrim(CAST(x AS TEXT)) = '' THEN 0 ELSE CAST(x AS BIGINT) END FROM t"},
    {"SELECT a FROM t WHERE a Like 'x'+CHAR(95)+'%' OR b Not Like '%C:\\t%' OR c LIKE d OR e LIKE 'f' ESCAPE "
     "'!'",
     "SELECT a FROM t WHERE a Like 'x_%' OR b Not Like '%C:\\t%' OR c LIKE d OR e LIKE 'f' ESCAPE '!'",
     "SELECT a FROM t WHERE a ILIKE 'x_%' ESCAPE '' OR b Not ILIKE '%C:\\t%' ESCAPE '' OR c ILIKE d OR "
     "e ILIKE 'f' ESCAPE '!'"},
    {"SELECT CONVERT(varchar, Entry_Date, 120)", "SELECT strftime('%Y-%m-%d %H:%M:%S', Entry_Date)",
     "SELECT to_char(Entry_Date, 'YYYY-MM-DD HH24:MI:SS')"},
    {"SELECT CONVERT(char(4), CONVERT(int, '42'))",
     "SELECT substr(CAST(CAST('42' AS INTEGER) AS TEXT) || printf('%4s', ''), 1, 4)",
     "SELECT rpad(CAST(CASE WHEN btrim(CAST('42' AS TEXT)) = '' THEN 0 ELSE CAST('42' AS INTEGER) END AS "
     "VARCHAR), 4)"},
    {"SELECT a FROM t WHERE TRY_CONVERT(float, NULLIF(h, ''))>1.5 AND TRY_CONVERT(int, h)=1",
     "SELECT a FROM t WHERE CASE WHEN NULLIF(h, '') = CAST(NULLIF(h, '') AS NUMERIC) THEN CAST(NULLIF(h, '') "
     "AS REAL) END>1.5 AND TRY_CONVERT(int, h)=1",
     "SELECT a FROM t WHERE CASE WHEN length(btrim(CAST(NULLIF(h, '') AS TEXT))) < 1000 AND "
     "btrim(CAST(NULLIF(h, '') AS TEXT)) ~ "
     "'^[-+]?([0-9]+[.]?[0-9]*|[.][0-9]+)([eE][-+]?[0-9][0-9]?[0-9]?)?$' "
     "THEN CAST(btrim(CAST(NULLIF(h, '') AS TEXT)) AS NUMERIC) END>1.5 AND TRY_CONVERT(int, h)=1"},
    {"UPDATE t SET Entry_Date=CURRENT_TIMESTAMP WHERE k='a'",
     "UPDATE t SET Entry_Date=datetime('now', 'localtime') WHERE k='a'",
     "UPDATE t SET Entry_Date=LOCALTIMESTAMP WHERE k='a'"},
    // Date-time literals bounding a range take SQLite's stored form there; other texts keep theirs.
    {"SELECT a FROM t WHERE Entry_Date >= '20240305 00:00:00' AND Entry_Date<='20240305 23:59:59.997'",
     "SELECT a FROM t WHERE Entry_Date >= '2024-03-05 00:00:00' AND Entry_Date<='2024-03-05 23:59:59.997'",
     "SELECT a FROM t WHERE Entry_Date >= '20240305 00:00:00' AND Entry_Date<='20240305 23:59:59.997'"},
    {"SELECT a FROM t WHERE d BETWEEN '20240301 10:00:00' AND N'20240302 10:00:00.5' OR '20240303 "
     "01:02:03'< d OR d > '2024030'+'5 00:00:00'",
     "SELECT a FROM t WHERE d BETWEEN '2024-03-01 10:00:00' AND '2024-03-02 10:00:00.5' OR '2024-03-03 "
     "01:02:03'< d OR d > '2024-03-05 00:00:00'",
     "SELECT a FROM t WHERE d BETWEEN '20240301 10:00:00' AND '20240302 10:00:00.5' OR '20240303 "
     "01:02:03'< d OR d > '20240305 00:00:00'"},
    {"SELECT a FROM t WHERE k = '20240305 00:00:00' OR k <> '20240305 00:00:00' OR k != '20240305 00:00:00' "
     "OR d > '20240305' OR d > '20240305 0:00:00' OR d < '20240305 00:00:00.1234' OR '20240305 00:00:00' <> "
     "d",
     "SELECT a FROM t WHERE k = '20240305 00:00:00' OR k <> '20240305 00:00:00' OR k != '20240305 00:00:00' "
     "OR d > '20240305' OR d > '20240305 0:00:00' OR d < '20240305 00:00:00.1234' OR '20240305 00:00:00' <> "
     "d",
     "SELECT a FROM t WHERE k = '20240305 00:00:00' OR k <> '20240305 00:00:00' OR k != '20240305 00:00:00' "
     "OR d > '20240305' OR d > '20240305 0:00:00' OR d < '20240305 00:00:00.1234' OR '20240305 00:00:00' <> "
     "d"},
    {"SELECT 'a'+CHAR(95)+'b''c'", "SELECT 'a_b''c'", "SELECT 'a_b''c'"},
    {"SELECT ''+CHAR(91)+'x'+CHAR(93)+''", "SELECT '[x]'", "SELECT '[x]'"},
    {"DELETE FROM t WHERE a=''+CHAR(94)+CHAR(124) + ''''+CHAR(95)+'' AND b='x'+c",
     "DELETE FROM t WHERE a='^|''_' AND b='x'+c", "DELETE FROM t WHERE a='^|''_' AND b='x'+c"},
    {"CREATE TABLE d (e datetime NULL, n nvarchar(8))", "CREATE TABLE d (e datetime NULL, n nvarchar(8))",
     "CREATE TABLE d (e timestamp NULL, n varchar(8))"},
    {"SELECT 'CHAR(95)', N'山田'", "SELECT 'CHAR(95)', '山田'", "SELECT 'CHAR(95)', '山田'"},
    {"SELECT [Study UID] FROM [LocalStudy]", "SELECT \"Study UID\" FROM \"LocalStudy\"",
     "SELECT \"study uid\" FROM \"localstudy\""},
    {"CREATE TABLE [T](a varchar(5) NOT NULL,CONSTRAINT PK_T PRIMARY KEY CLUSTERED (a ASC, b DESC)) ON "
     "[PRIMARY]",
     "CREATE TABLE \"T\"(a varchar(5) NOT NULL,CONSTRAINT PK_T PRIMARY KEY (a ASC, b DESC))",
     "CREATE TABLE \"t\"(a varchar(5) NOT NULL,CONSTRAINT PK_T PRIMARY KEY (a, b))"},
    {"Velto_Regist '1.2.3','A',3,'c'", "INSERT INTO Velto_Regist VALUES ('1.2.3','A',3,'c')",
     "CALL Velto_Regist('1.2.3','A',3,'c')"},
    {"EXEC dbo.Refresh", "INSERT INTO dbo.Refresh DEFAULT VALUES", "CALL dbo.Refresh()"},
    {"{CALL p(?)}", "{CALL p(?)}", "{CALL p(?)}"},
    // A width or character code that is no int leaves its call as written, like any other bad one.
    {"SELECT CONVERT(char(99999999999), x), 'a'+CHAR(99999999999)",
     "SELECT CONVERT(char(99999999999), x), 'a'+CHAR(99999999999)",
     "SELECT CONVERT(char(99999999999), x), 'a'+CHAR(99999999999)"},
    {"SELECT CONVERT(char(2.5), x)", "SELECT CONVERT(char(2.5), x)", "SELECT CONVERT(char(2.5), x)"},
    {"select a from t where b = ? -- TOP 1\n", "select a from t where b = ? -- TOP 1\n",
     "select a from t where b = ? -- TOP 1\n"},
};

} // namespace

// Runs each row through three dialects. The failure text is the input statement, which identifies
// the row in the table.
TEST(TsqlTranslatorTest, RewritesForEachDialect) {
    for (const auto& c : kCases) {
        // SQLite compares date texts character by character. Against a stored '2024-03-05
        // 10:00:00', the bound '20240305 00:00:00' differs first at the fifth character, where '-'
        // sorts before '0', so a >= test would wrongly drop the row. Hence the dashes on range
        // bounds, while = and <> keep the text as given.
        EXPECT_EQ(translateTsql(c.tsql, Dialect::SQLite), c.sqlite) << c.tsql;
        // PostgreSQL's LIKE is case sensitive, hence ILIKE in the expected text. A literal pattern
        // without its own ESCAPE gets ESCAPE '', which turns off the backslash as escape
        // character, so '%C:\t%' matches a real backslash. Its cast of an empty text to a number
        // is an error, hence the CASE that yields 0.
        EXPECT_EQ(translateTsql(c.tsql, Dialect::PostgreSQL), c.postgres) << c.tsql;
        EXPECT_EQ(translateTsql(c.tsql, Dialect::SqlServer), c.tsql);
    }
}

// The doubled quote in 'Yamada''s' belongs to the literal, so the whole becomes one '?' and no
// tail of the name is left over. An empty literal is masked too. The N prefix, the number 1 and
// the CHAR(95) call are no quoted text and stay readable.
TEST(TsqlTranslatorTest, MasksEveryLiteralForTheLog) {
    EXPECT_EQ(platform::db::maskSqlLiterals(
                  "UPDATE t SET n='Yamada''s' WHERE k=N'山田' AND x=1 AND c='a'+CHAR(95)+''"),
              "UPDATE t SET n='?' WHERE k=N'?' AND x=1 AND c='?'+CHAR(95)+'?'");
}

// The deciding input differs by dialect. The SQLite rows share the state HY000, so the native code
// decides, and for code 19 also the message: UNIQUE gives 2627, NOT NULL keeps 19. The PostgreSQL
// rows share the native code 1, so the state decides: 23505 gives 2627 and 40P01 gives 1205. A
// state without a mapping, such as 42601, returns the native code, and so does the SQL Server row.
TEST(DriverErrorsTest, MapsToSqlServerNumbers) {
    using platform::db::sqlServerNative;
    struct Mapping {
        Dialect dialect;
        const char* state;
        long native;
        const char* message;
        long expected;
    } const cases[] = {
        {Dialect::SQLite, "HY000", 5, "database is locked (5)", 1222},
        {Dialect::SQLite, "HY000", 6, "database table is locked (6)", 1222},
        {Dialect::SQLite, "HY000", 19, "UNIQUE constraint failed: a.k (19)", 2627},
        {Dialect::SQLite, "HY000", 19, "NOT NULL constraint failed: a.k (19)", 19},
        {Dialect::PostgreSQL, "23505", 1, "duplicate key value violates unique constraint", 2627},
        {Dialect::PostgreSQL, "55P03", 1, "canceling statement due to lock timeout", 1222},
        {Dialect::PostgreSQL, "40P01", 1, "deadlock detected", 1205},
        {Dialect::PostgreSQL, "42601", 1, "syntax error", 1},
        {Dialect::SqlServer, "40001", 1205, "deadlock", 1205},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sqlServerNative(c.dialect, c.state, c.native, c.message), c.expected) << c.message;
    }
}

// The origin is the unbroken run of bracketed names at the very start of a driver message, here
// two of them; the rest is the message.
TEST(DriverErrorsTest, SplitsTheOrigin) {
    std::string origin, message;
    platform::db::splitOrigin("[unixODBC][SQLite]near \"1\": syntax error", origin, message);
    EXPECT_EQ(origin, "[unixODBC][SQLite]");
    EXPECT_EQ(message, "near \"1\": syntax error");
    // The two strings still hold the earlier result, so this also checks that the origin is
    // emptied when the text has none. A bracket further inside the text does not count.
    platform::db::splitOrigin("ERROR: no [bracket] first", origin, message);
    EXPECT_EQ(origin, "");
    EXPECT_EQ(message, "ERROR: no [bracket] first");
}
