/*
 * Wraps SQLite so that failures surface as DatabaseError and handles are released by destructors.
 * A Database opens the file, sets the lock wait and builds the tables; it then hands its
 * connection to each Statement it prepares. A Statement is bound first, then stepped, and its
 * columns are read between steps. It has no reset, so it serves for one run.
 */
#include "Database.h"

#include <sqlite3.h>

#include "Schema.h"

namespace zub {

Statement::Statement(sqlite3* db, const std::string& sql) : m_db(db) {
    // If this throws, the destructor won't run, but SQLite has left m_stmt null and there is
    // nothing to finalize.
    if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &m_stmt, nullptr) != SQLITE_OK)
        throw DatabaseError(sqlite3_errmsg(db));
}

Statement::~Statement() {
    sqlite3_finalize(m_stmt);
}

void Statement::bind(int index, const SqlValue& value) {
    int rc = SQLITE_OK;
    // SQLITE_TRANSIENT makes SQLite copy the text, so the value may die before the first step.
    if (const auto* text = std::get_if<std::string>(&value))
        rc = sqlite3_bind_text(m_stmt, index, text->data(), static_cast<int>(text->size()), SQLITE_TRANSIENT);
    else if (const auto* number = std::get_if<long long>(&value))
        rc = sqlite3_bind_int64(m_stmt, index, *number);
    else if (const auto* real = std::get_if<double>(&value))
        rc = sqlite3_bind_double(m_stmt, index, *real);
    else
        rc = sqlite3_bind_null(m_stmt, index);
    if (rc != SQLITE_OK)
        throw DatabaseError(sqlite3_errmsg(m_db));
}

void Statement::bindAll(const std::vector<SqlValue>& values) {
    // SQLite counts parameters from 1 but columns from 0: values[0] goes to the first "?".
    for (std::size_t i = 0; i < values.size(); ++i)
        bind(static_cast<int>(i) + 1, values[i]);
}

bool Statement::step() {
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    throw DatabaseError(sqlite3_errmsg(m_db));
}

int Statement::columnCount() const {
    return sqlite3_column_count(m_stmt);
}

std::string Statement::text(int column) const {
    // Ask for the text before its length: the call may convert the value to UTF-8, which changes
    // the byte count.
    const auto* text = sqlite3_column_text(m_stmt, column);
    if (!text)
        return {};
    return std::string(reinterpret_cast<const char*>(text),
                       static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, column)));
}

std::string Statement::bytes(int column) const {
    const void* blob = sqlite3_column_blob(m_stmt, column);
    if (!blob)
        return {};
    return std::string(static_cast<const char*>(blob),
                       static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, column)));
}

long long Statement::integer(int column) const {
    return sqlite3_column_int64(m_stmt, column);
}

Database::Database(const std::string& path) {
    if (sqlite3_open(path.c_str(), &m_db) != SQLITE_OK) {
        // A failed open can still leave a handle that must be closed, and the message belongs to
        // it, so copy it first.
        const std::string message = m_db ? sqlite3_errmsg(m_db) : "out of memory";
        sqlite3_close(m_db);
        throw DatabaseError("cannot open " + path + ": " + message);
    }
    sqlite3_busy_timeout(m_db, 5000);
    createSchema();
}

Database::~Database() {
    // The close is refused while a statement is still open, so every prepared Statement must be
    // destroyed before its Database.
    sqlite3_close(m_db);
}

void Database::exec(const std::string& sql) {
    char* message = nullptr;
    if (sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        const std::string text = message ? message : "error";
        sqlite3_free(message);
        throw DatabaseError(text);
    }
}

std::unique_ptr<Statement> Database::prepare(const std::string& sql) {
    return std::make_unique<Statement>(m_db, sql);
}

void Database::run(const std::string& sql, const std::vector<SqlValue>& values) {
    Statement statement(m_db, sql);
    statement.bindAll(values);
    while (statement.step()) {
    }
}

std::vector<std::string> Database::qualifiedColumns() {
    // LIKE reads "_" as any character, hence the escape; only SQLite's own "sqlite_" tables are
    // left out.
    auto statement = prepare(
        "SELECT t.name || '.' || c.name FROM sqlite_master AS t, pragma_table_info(t.name) AS c"
        " WHERE t.type = 'table' AND t.name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY t.name, c.cid");
    std::vector<std::string> columns;
    while (statement->step())
        columns.push_back(statement->text(0));
    return columns;
}

void Database::createSchema() {
    // One transaction: a file sync per table would make every start slow.
    exec(std::string("BEGIN;") + kSchemaSql + "COMMIT;");
}

} // namespace zub
