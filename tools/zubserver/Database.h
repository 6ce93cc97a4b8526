#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace zub {

class DatabaseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// A value bound to a statement parameter: text (UTF-8), integer, or NULL.
using SqlValue = std::variant<std::monostate, std::string, long long, double>;

/// One prepared statement; values are always bound, never written into the SQL text.
class Statement {
public:
    Statement(sqlite3* db, const std::string& sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    void bind(int index, const SqlValue& value);
    void bindAll(const std::vector<SqlValue>& values);
    /// Advances to the next row; false at the end.
    bool step();
    int columnCount() const;
    /// Column text (UTF-8) of the current row; NULL gives "".
    std::string text(int column) const;
    /// Column bytes as stored (BLOB or text).
    std::string bytes(int column) const;
    long long integer(int column) const;

private:
    sqlite3* m_db;
    sqlite3_stmt* m_stmt = nullptr;
};

/// The stand-in's own SQLite database: created with its tables when the file is new.
class Database {
public:
    explicit Database(const std::string& path);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    void exec(const std::string& sql);
    std::unique_ptr<Statement> prepare(const std::string& sql);
    /// Runs a statement that returns no rows with bound values.
    void run(const std::string& sql, const std::vector<SqlValue>& values);
    /// Every column of every table, as "Table.Column", read from the database's catalogue.
    std::vector<std::string> qualifiedColumns();

private:
    void createSchema();
    sqlite3* m_db = nullptr;
};

} // namespace zub
