/*
 * Checks the text work of the database layer without a database: escaping for SQL literals, values
 * turned into text, and scripts cut into statements. Most cases sit in tables of input and
 * expected output, and a failure prints the input, so a new case is one more row. The script tests
 * run the parser's two steps by hand on strings and then as a whole on a file.
 */
#include "localdb/DBText.h"
#include "localdb/SQLParser.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using platform::db::DBVariant;

TEST(EscapeSQLStringTest, BuildsLiteralBodies) {
    // The body goes between two quotes. A special character closes the literal, adds CHAR(n) and
    // opens it again, and neighbours share one break, as "^|" shows. maxLength counts bytes of the
    // input before escaping, with -1 for no limit: three quotes cut to 2 give two doubled quotes.
    // With wildcards, * and ? become % and _, while an underscore already in the text is still
    // spelled CHAR(95).
    struct Case {
        const char* text;
        int maxLength;
        bool wildcards;
        const char* body;
    } const cases[] = {
        {"a_b'c", -1, false, "a'+CHAR(95)+'b''c"},
        {"50%_off[1]", -1, false, "50%'+CHAR(95)+'off'+CHAR(91)+'1'+CHAR(93)+'"},
        {"A*B?", -1, true, "A%B_"},
        {"A*_?", -1, true, "A%'+CHAR(95)+'_"},
        {"^|", -1, false, "'+CHAR(94)+CHAR(124)+'"},
        {"", -1, false, ""},
        {"abc", 0, false, ""},
        {"abcdef", 3, false, "abc"},
        {"ab山", 3, false, "ab"}, // the cut would split the three-byte character
        {"ab山", 5, false, "ab山"},
        {"'''", 2, false, "''''"},
        {"山_田", -1, false, "山'+CHAR(95)+'田"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(escapeSQLString(c.text, c.maxLength, c.wildcards), c.body) << c.text << " " << c.maxLength;
    }
}

TEST(FormatDBValueTest, WritesEachKind) {
    auto make = [](DBVariant::Kind kind) {
        DBVariant v;
        v.kind = kind;
        return v;
    };
    DBVariant null = make(DBVariant::Null), yes = make(DBVariant::Bool), byte = make(DBVariant::UChar),
              shortValue = make(DBVariant::Short), longValue = make(DBVariant::Long),
              single = make(DBVariant::Single), nan = make(DBVariant::Double),
              negInf = make(DBVariant::Single), date = make(DBVariant::Date),
              binary = make(DBVariant::Binary);
    yes.boolValue = true;
    byte.ucharValue = 'A';
    shortValue.shortValue = -12;
    // Written as a subtraction because 2147483648 does not fit a 32-bit long.
    longValue.longValue = -2147483647 - 1;
    // Nine significant digits, so the float nearest to 0.1 shows its rounding.
    single.singleValue = 0.1f;
    nan.doubleValue = -std::numeric_limits<double>::quiet_NaN();
    negInf.singleValue = -std::numeric_limits<float>::infinity();
    // The time of day is set but must not appear in the text.
    date.date = {2024, 3, 5, 14, 30, 0, 0};
    binary.binary = {1, 2};
    EXPECT_EQ(formatDBValue(null), "");
    EXPECT_EQ(formatDBValue(yes), "TRUE");
    EXPECT_EQ(formatDBValue(byte), "A");
    EXPECT_EQ(formatDBValue(shortValue), "-12");
    EXPECT_EQ(formatDBValue(longValue), "-2147483648");
    EXPECT_EQ(formatDBValue(single), "0.100000001");
    EXPECT_EQ(formatDBValue(nan), "-nan");
    EXPECT_EQ(formatDBValue(negInf), "-inf");
    EXPECT_EQ(formatDBValue(date), "20240305");
    EXPECT_EQ(formatDBValue(binary), "");
}

TEST(SQLParserTest, SplitsScriptsIntoStatements) {
    struct Case {
        const char* script;
        std::vector<std::string> statements;
    } const cases[] = {
        {"SELECT 1;", {"SELECT 1"}},
        {"SELECT 1;\nSELECT 2", {"SELECT 1", "SELECT 2"}},
        {"SELECT 1;\n\n  \n", {"SELECT 1"}},
        {"INSERT INTO t VALUES ('a;b');SELECT 2", {"INSERT INTO t VALUES ('a;b')", "SELECT 2"}},
        {"SELECT 'it''s; fine'", {"SELECT 'it''s; fine'"}},
        {"/* c */SELECT 3", {"SELECT 3"}},
        {"SELECT 4 /* open", {"SELECT 4 "}},
        {"SELECT a,\n\n \t\n  b FROM t", {"SELECT a,\n  b FROM t"}},
        {"SELECT 'x\n\ny'", {"SELECT 'x\n\ny'"}},
        {"", {}},
    };
    for (const auto& c : cases) {
        // Comments go first, so the splitter never sees a semicolon inside one. An unclosed
        // comment swallows the rest of the script, and blank lines are dropped except inside a
        // literal.
        EXPECT_EQ(SQLParser::splitStatements(SQLParser::removeBlockComments(c.script)), c.statements)
            << c.script;
    }
}

TEST(SQLParserTest, ReadsFilesInTextModeAndNamesAMissingOne) {
    kytest::TempDir dir;
    // A carriage return left over from these line ends would show up in the statements.
    kytest::writeFile(dir.file("s.sql"), "SELECT 1;\r\nSELECT 2;\r\n");
    EXPECT_EQ(SQLParser::parseFile(dir.path().c_str(), "s.sql"),
              (std::vector<std::string>{"SELECT 1", "SELECT 2"}));
    try {
        SQLParser::parseFile(dir.path().c_str(), "missing.sql");
        FAIL() << "no exception";
    } catch (const SQLParser::SQLParseException& e) {
        EXPECT_STREQ(e.what(), "SQL File read error: missing.sql");
    }
}
