// The statement splitting of the SQL script reader against SQLite's own test of a complete
// statement, and its speed on a large script.

#include "localdb/SQLParser.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>

namespace {

std::string fromHex(const std::string& hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    return out;
}

} // namespace

TEST(SQLParserTest, SplitsWhereSQLiteSeesCompleteStatements) {
    // No comment markers, double quotes or brackets: single quotes alone decide, as for us.
    auto scripts = kytest::randomByteStrings(15, "ab ;'\n\t", 400, 60);
    scripts.push_back("INSERT INTO t VALUES('a;b');\nSELECT 2");
    scripts.push_back("SELECT 'it''s; fine';");
    // Python cuts at every ";" that completes a statement for sqlite3; the pieces come back in
    // hex, joined by ",".
    const auto pieces = kytest::pythonForEach(R"(import sqlite3
s = b.decode()
segs, buf = [], ''
for ch in s:
    buf += ch
    if ch == ';' and sqlite3.complete_statement(buf):
        segs.append(buf[:-1])
        buf = ''
segs.append(buf)
out = ','.join(x.encode().hex() for x in segs))",
                                              scripts);
    for (size_t i = 0; i < scripts.size(); ++i) {
        std::vector<std::string> expected;
        size_t begin = 0;
        const std::string& line = pieces[i];
        for (;;) {
            const size_t comma = line.find(',', begin);
            const std::string statement = SQLParser::removeBlankLines(
                fromHex(line.substr(begin, comma == std::string::npos ? std::string::npos : comma - begin)));
            if (!statement.empty()) {
                expected.push_back(statement);
            }
            if (comma == std::string::npos) {
                break;
            }
            begin = comma + 1;
        }
        EXPECT_EQ(SQLParser::splitStatements(scripts[i]), expected) << kytest::caseName(scripts[i]);
    }
}

TEST(SQLParserTest, SplitsALargeScriptQuickly) {
    // 100,000 statements of 100 bytes, each with semicolons and doubled quotes in a literal.
    std::string statement = "INSERT INTO t(a,b) VALUES ('1.2.3','a;b;c ''q'' text; with; semi;;; colons, ";
    statement += std::string(100 - statement.size() - 4, 'x') + "');\n";
    std::string script;
    for (int i = 0; i < 100'000; ++i) {
        script += statement;
    }
    // CPU time of this thread, not wall time: the suite runs beside other busy processes. A
    // split that copied the rest of the script per statement would take minutes here.
    const auto cpuNow = [] {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
    };
    const auto started = cpuNow();
    const auto statements = SQLParser::splitStatements(SQLParser::removeBlockComments(script));
    const auto took = cpuNow() - started;
    ASSERT_EQ(statement.size(), 100u);
    EXPECT_EQ(statements.size(), 100'000u);
    EXPECT_EQ(statements.front() + ";\n", statement);
    EXPECT_LT(took, std::chrono::seconds(3));
}
