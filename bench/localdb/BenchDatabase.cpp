/*
 * Builds SQLite files for the benchmarks through sqlite3's C API. createSchema runs the SQL script
 * on a file, and fillStudies then inserts into the tables it made, so it has to come second. Each
 * opens its own connection for the length of the call, and check turns a failed open, prepare,
 * step or exec into an exception.
 */
#include "BenchDatabase.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace benchdb {
namespace {

/// A prepared statement bound with one row of texts per run.
class Insert {
public:
    Insert(sqlite3* db, const char* sql) : m_db(db) {
        check(sqlite3_prepare_v2(db, sql, -1, &m_statement, nullptr), db, "prepare insert");
    }
    ~Insert() { sqlite3_finalize(m_statement); }
    Insert(const Insert&) = delete;
    Insert& operator=(const Insert&) = delete;

    void run(const std::vector<std::string>& values) {
        // SQLite numbers parameters from 1, so values[0] goes to the first question mark.
        for (std::size_t i = 0; i < values.size(); ++i)
            sqlite3_bind_text(m_statement, static_cast<int>(i + 1), values[i].c_str(), -1, SQLITE_TRANSIENT);
        check(sqlite3_step(m_statement), m_db, "insert");
        // A stepped statement has to be reset before it can be bound again for the next row.
        sqlite3_reset(m_statement);
    }

private:
    sqlite3* m_db;
    sqlite3_stmt* m_statement = nullptr;
};

/// An open database that closes at the end of the scope.
struct Open {
    explicit Open(const std::string& file) { check(sqlite3_open(file.c_str(), &db), db, "open"); }
    ~Open() { sqlite3_close(db); }
    sqlite3* db = nullptr;
};

} // namespace

void check(int rc, sqlite3* db, const char* what) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
}

std::string readText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void createSchema(const std::string& file) {
    const Open open(file);
    const std::string schema = readText(std::string(KY_SOURCE_DIR) + "/data/sql/sqlite/localdb.sql");
    check(sqlite3_exec(open.db, schema.c_str(), nullptr, nullptr, nullptr), open.db, "schema");
}

void fillStudies(const std::string& file, const StudyFill& fill) {
    const Open open(file);
    check(sqlite3_exec(open.db, "BEGIN", nullptr, nullptr, nullptr), open.db, "begin");
    {
        // Both statements are finalized at the end of this block, before COMMIT. If a row throws,
        // COMMIT is never reached and closing the connection rolls back the rows inserted so far.
        Insert study(open.db, fill.studyInsert);
        Insert image(open.db, fill.imageInsert);
        for (int i = 0; i < fill.studies; ++i) {
            study.run(fill.studyValues(i));
            for (int n = 0; n < fill.imagesPerStudy; ++n)
                image.run(fill.imageValues(i, n));
        }
    }
    check(sqlite3_exec(open.db, fill.analyze ? "COMMIT; ANALYZE;" : "COMMIT", nullptr, nullptr, nullptr),
          open.db, "commit");
}

} // namespace benchdb
