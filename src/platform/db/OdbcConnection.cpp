// The ODBC connection: unixODBC's driver manager with the narrow (8-bit) calls. Texts travel
// as UTF-8 bytes both ways; the wide calls would go through the locale's character set.
#include "platform/db/ColumnNames.h"
#include "platform/db/ConnectString.h"
#include "platform/db/Connection.h"
#include "platform/db/DriverErrors.h"
#include "platform/db/internal/BoundRows.h"
#include "platform/db/internal/OdbcLibrary.h"
#include "platform/db/internal/SqliteFile.h"
#include "platform/db/internal/TranslatedStatements.h"

#include <sql.h>
#include <sqlext.h>

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstring>
#include <span>
#include <string_view>

namespace platform::db {

namespace {

constexpr size_t kChunk = 8192;
// Rows fetched at once when the driver lets a value of any row of a block be read again.
constexpr size_t kMaxBlockRows = 64;

SQLHENV environment() {
    static SQLHENV env = [] {
        if (internal::odbcLibrary() == nullptr) {
            throw Error(internal::odbcLoadError(), {});
        }
        SQLHENV h = SQL_NULL_HENV;
        if (!SQL_SUCCEEDED(internal::odbc().allocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &h))) {
            throw Error("cannot allocate the ODBC environment", {});
        }
        internal::odbc().setEnvAttr(h, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        return h;
    }();
    return env;
}

std::vector<Diagnostic> diagnostics(SQLSMALLINT type, SQLHANDLE handle, Dialect dialect) {
    std::vector<Diagnostic> out;
    for (SQLSMALLINT i = 1;; ++i) {
        SQLCHAR state[6] = {};
        SQLINTEGER nativeError = 0;
        SQLSMALLINT length = 0;
        std::vector<SQLCHAR> text(1024);
        SQLRETURN rc = internal::odbc().getDiagRec(type, handle, i, state, &nativeError, text.data(),
                                                   static_cast<SQLSMALLINT>(text.size()), &length);
        if (rc == SQL_SUCCESS_WITH_INFO && length >= static_cast<SQLSMALLINT>(text.size())) {
            text.resize(static_cast<size_t>(length) + 1);
            rc = internal::odbc().getDiagRec(type, handle, i, state, &nativeError, text.data(),
                                             static_cast<SQLSMALLINT>(text.size()), &length);
        }
        if (!SQL_SUCCEEDED(rc)) {
            break;
        }
        Diagnostic d;
        d.state = reinterpret_cast<const char*>(state);
        splitOrigin(reinterpret_cast<const char*>(text.data()), d.origin, d.message);
        d.native = sqlServerNative(dialect, d.state, nativeError, d.message);
        out.push_back(std::move(d));
    }
    return out;
}

[[noreturn]] void throwDriverError(const char* what, SQLSMALLINT type, SQLHANDLE handle, Dialect dialect) {
    throw Error(what, diagnostics(type, handle, dialect));
}

// A statement handle freed on scope exit.
class Statement {
public:
    Statement(SQLHDBC dbc, Dialect dialect) : m_dialect(dialect) {
        if (!SQL_SUCCEEDED(internal::odbc().allocHandle(SQL_HANDLE_STMT, dbc, &m_handle))) {
            throwDriverError("cannot allocate a statement", SQL_HANDLE_DBC, dbc, dialect);
        }
    }
    ~Statement() {
        if (m_handle != SQL_NULL_HSTMT) {
            internal::odbc().freeHandle(SQL_HANDLE_STMT, m_handle);
        }
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    SQLHSTMT handle() const { return m_handle; }
    Dialect dialect() const { return m_dialect; }
    [[noreturn]] void fail(const char* what) const {
        throwDriverError(what, SQL_HANDLE_STMT, m_handle, m_dialect);
    }

    // Binds every value as text to the "?" markers in order, then runs the statement. The
    // values must outlive the call, which they do: they are the caller's arguments.
    void execute(const std::string& sql, const std::vector<std::string>& params) {
        m_paramsBound = !params.empty();
        m_lengths.assign(params.size(), 0);
        for (size_t i = 0; i < params.size(); ++i) {
            m_lengths[i] = static_cast<SQLLEN>(params[i].size());
            const SQLULEN columnSize = params[i].empty() ? 1 : params[i].size();
            const SQLRETURN rc = internal::odbc().bindParameter(
                m_handle, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR,
                columnSize, 0, const_cast<char*>(params[i].data()), m_lengths[i], &m_lengths[i]);
            if (!SQL_SUCCEEDED(rc)) {
                fail("cannot bind a parameter");
            }
        }
        std::string text = sql;
        const SQLRETURN rc = internal::odbc().execDirect(m_handle, reinterpret_cast<SQLCHAR*>(text.data()),
                                                         static_cast<SQLINTEGER>(text.size()));
        if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA) {
            fail("statement failed");
        }
    }

    // Closes the cursor and lets go of the parameters, keeping the column buffers bound, so that
    // the handle can run the next statement. False when the driver refuses.
    bool closeForReuse() {
        if (!SQL_SUCCEEDED(internal::odbc().freeStmt(m_handle, SQL_CLOSE))) {
            return false;
        }
        if (m_paramsBound && !SQL_SUCCEEDED(internal::odbc().freeStmt(m_handle, SQL_RESET_PARAMS))) {
            return false;
        }
        m_paramsBound = false;
        return true;
    }

    /// Buffers bound to columns of these types for blocks of at most maxRows rows: those of
    /// the statement's last result when they fit, else bound anew. Null when the driver
    /// refuses a binding, and then nothing is bound.
    internal::BoundRows* bindRows(const std::vector<ColumnInfo>& columns, size_t maxRows) {
        if (!m_rows) {
            m_rows = std::make_unique<internal::BoundRows>();
        } else if (m_rows->bindsFor(columns)) {
            m_rows->reset();
            return m_rows.get();
        } else if (m_rows->isBound()) {
            m_rows->unbind(m_handle);
        }
        return m_rows->plan(columns) && m_rows->bind(m_handle, maxRows) ? m_rows.get() : nullptr;
    }
    /// Takes an earlier result's buffers off the columns, for a result read value by value.
    void unbindRows() {
        if (m_rows && m_rows->isBound()) {
            m_rows->unbind(m_handle);
        }
    }

private:
    SQLHSTMT m_handle = SQL_NULL_HSTMT;
    Dialect m_dialect;
    std::vector<SQLLEN> m_lengths;
    bool m_paramsBound = false;
    std::unique_ptr<internal::BoundRows> m_rows;
};

// The statement handle a finished result leaves for the next query of its connection, its
// column buffers still bound: a search run again neither allocates a handle nor binds its
// columns again. Shared by the connection and its results, so that a result that ends after
// its connection closed frees its handle instead of keeping it.
class StatementShelf {
public:
    /// The kept statement, or null.
    std::unique_ptr<Statement> take() { return std::move(m_kept); }
    /// Keeps the statement when the shelf is open and empty and the statement closes cleanly;
    /// otherwise frees it.
    void put(std::unique_ptr<Statement> statement) {
        if (m_open && !m_kept && statement->closeForReuse()) {
            m_kept = std::move(statement);
        }
    }
    /// Frees the kept statement; from now on every statement put is freed.
    void close() {
        m_kept.reset();
        m_open = false;
    }

private:
    std::unique_ptr<Statement> m_kept;
    bool m_open = true;
};

class OdbcResultSet : public ResultSet {
public:
    /// translated: the statement run, which keeps the names the caller wrote and the columns
    /// described at its first run; getDataExtensions: the driver's SQL_GETDATA_EXTENSIONS;
    /// shelf: where the statement goes when the result ends.
    OdbcResultSet(std::unique_ptr<Statement> statement,
                  std::shared_ptr<internal::TranslatedStatement> translated, SQLUINTEGER getDataExtensions,
                  std::shared_ptr<StatementShelf> shelf)
        : m_statement(std::move(statement)), m_translated(std::move(translated)),
          m_getDataExtensions(getDataExtensions), m_shelf(std::move(shelf)) {}
    ~OdbcResultSet() override { m_shelf->put(std::move(m_statement)); }
    OdbcResultSet(const OdbcResultSet&) = delete;
    OdbcResultSet& operator=(const OdbcResultSet&) = delete;

    // The driver counts the columns on every run; a count that differs from the one described
    // (a table changed under a kept description) has them described again.
    int columnCount() override {
        SQLSMALLINT count = 0;
        if (!SQL_SUCCEEDED(internal::odbc().numResultCols(h(), &count))) {
            m_statement->fail("cannot count the result columns");
        }
        auto& described = m_translated->columns;
        if (described && described->size() != static_cast<size_t>(count)) {
            described.reset();
        }
        return count;
    }

    // Every column is described at the first call of a statement's first run, and kept with
    // the statement for its later runs.
    ColumnInfo describe(int column) override {
        auto& described = m_translated->columns;
        if (!described) {
            std::vector<ColumnInfo> columns;
            const int count = columnCount();
            columns.reserve(static_cast<size_t>(count));
            for (int i = 0; i < count; ++i) {
                columns.push_back(describeByDriver(i));
            }
            described = std::move(columns);
        }
        return described->at(static_cast<size_t>(column));
    }

    // A text cut by its room is read again whole with SQLGetData, on a bound column and, in a
    // block of several rows, on the row positioned to: without the driver's leave to do so the
    // result is read value by value.
    void bindColumns(const std::vector<ColumnInfo>& columns) override {
        const SQLUINTEGER reread = SQL_GD_BOUND | SQL_GD_ANY_COLUMN;
        if ((m_getDataExtensions & reread) != reread) {
            return;
        }
        m_bindingChosen = true;
        const size_t maxRows = (m_getDataExtensions & SQL_GD_BLOCK) != 0 ? kMaxBlockRows : 1;
        m_bound = m_statement->bindRows(columns, maxRows);
    }

    bool next() override {
        if (m_bound) {
            return nextBound();
        }
        // A result read value by value on a handle kept from a bound one.
        if (!m_bindingChosen) {
            m_bindingChosen = true;
            m_statement->unbindRows();
        }
        const SQLRETURN rc = internal::odbc().fetch(h());
        if (rc == SQL_NO_DATA) {
            return false;
        }
        if (!SQL_SUCCEEDED(rc)) {
            m_statement->fail("cannot fetch a row");
        }
        return true;
    }

    bool boundText(int column, std::string_view& text) override {
        return m_bound && m_bound->wholeText(m_row, column, text);
    }

    void boundTexts(std::span<std::string_view> texts, std::span<bool> held) override {
        if (m_bound) {
            m_bound->rowTexts(m_row, texts, held);
        } else {
            std::fill(held.begin(), held.end(), false);
        }
    }

    using ResultSet::fetch;

    void fetch(int column, int sqlType, DBVariant& v) override {
        const auto col = static_cast<SQLUSMALLINT>(column + 1);
        v.kind = DBVariant::Null;
        v.text.clear();
        v.binary.clear();
        if (m_bound) {
            fetchBound(column, v);
            return;
        }
        const internal::ValueReading reading = internal::valueReadingOf(sqlType);
        if (reading.fixedSize == 0) {
            chunked(col, reading.cType, v);
            return;
        }
        alignas(std::max_align_t) char data[internal::kLargestFixedValue];
        if (fixed(col, reading.cType, data, static_cast<SQLLEN>(reading.fixedSize))) {
            internal::readFixedValue(reading.cType, data, v);
        }
    }

private:
    SQLHSTMT h() const { return m_statement->handle(); }

    ColumnInfo describeByDriver(int column) {
        std::vector<SQLCHAR> name(256);
        SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        const auto col = static_cast<SQLUSMALLINT>(column + 1);
        SQLRETURN rc =
            internal::odbc().describeCol(h(), col, name.data(), static_cast<SQLSMALLINT>(name.size()),
                                         &nameLength, &type, &size, &digits, &nullable);
        if (SQL_SUCCEEDED(rc) && nameLength >= static_cast<SQLSMALLINT>(name.size())) {
            name.resize(static_cast<size_t>(nameLength) + 1);
            rc = internal::odbc().describeCol(h(), col, name.data(), static_cast<SQLSMALLINT>(name.size()),
                                              &nameLength, &type, &size, &digits, &nullable);
        }
        if (!SQL_SUCCEEDED(rc)) {
            m_statement->fail("cannot describe a result column");
        }
        return {reportedName(col, reinterpret_cast<const char*>(name.data())), type,
                static_cast<std::size_t>(size)};
    }

    // The next row of the block, fetching the next block after the last. A row the driver could
    // not deliver fails when it is reached, after the rows before it.
    bool nextBound() {
        if (++m_row >= m_bound->rowCount()) {
            m_row = 0;
            const SQLRETURN rc = m_bound->fetchBlock(h());
            if (rc == SQL_NO_DATA) {
                return false;
            }
            if (!SQL_SUCCEEDED(rc)) {
                m_statement->fail("cannot fetch a row");
            }
            m_rowError.reset();
            for (size_t row = 0; row < m_bound->rowCount(); ++row) {
                if (m_bound->isErrorRow(row)) {
                    m_rowError = std::make_unique<Error>(
                        "cannot fetch a row", diagnostics(SQL_HANDLE_STMT, h(), m_statement->dialect()));
                    break;
                }
            }
            if (m_bound->rowCount() == 0) {
                return false;
            }
        }
        if (m_rowError && m_bound->isErrorRow(m_row)) {
            throw *m_rowError;
        }
        return true;
    }

    // A value from the buffers of the current row, converted as fetch converts it unbound.
    void fetchBound(int column, DBVariant& v) {
        const internal::BoundRows& rows = *m_bound;
        if (rows.indicator(m_row, column) == SQL_NULL_DATA) {
            return;
        }
        const char* data = rows.value(m_row, column);
        if (rows.cType(column) == SQL_C_CHAR) {
            boundText(column, data, v);
            return;
        }
        internal::readFixedValue(rows.cType(column), data, v);
    }

    void boundText(int column, const char* data, DBVariant& v) {
        if (!m_bound->isCut(m_row, column)) {
            v.text.assign(data, static_cast<size_t>(m_bound->indicator(m_row, column)));
            v.kind = DBVariant::String;
            return;
        }
        if (m_bound->blockRows() > 1 &&
            !SQL_SUCCEEDED(internal::odbc().setPos(h(), static_cast<SQLSETPOSIROW>(m_row + 1), SQL_POSITION,
                                                   SQL_LOCK_NO_CHANGE))) {
            m_statement->fail("cannot read a column");
        }
        chunked(static_cast<SQLUSMALLINT>(column + 1), SQL_C_CHAR, v);
    }

    // SQL Server names a table column as the schema spells it and leaves an expression without a
    // name; SQLite names an expression by its text and PostgreSQL folds names to lower case and
    // calls expressions "count", "?column?" and the like. The other databases' names are brought
    // to SQL Server's: an expression has a name only when the statement gives it one.
    std::string reportedName(SQLUSMALLINT col, const std::string& name) {
        const Dialect dialect = m_statement->dialect();
        if (dialect != Dialect::SQLite && dialect != Dialect::PostgreSQL) {
            return name;
        }
        // A column of a table has the table's name; an expression has none.
        char table[256] = {};
        SQLSMALLINT length = 0;
        if (!SQL_SUCCEEDED(internal::odbc().colAttribute(h(), col, SQL_DESC_BASE_TABLE_NAME, table,
                                                         sizeof table, &length, nullptr))) {
            table[0] = '\0';
        }
        StatementNames& names = *m_translated->names;
        if (table[0] == '\0' && !names.isAlias(name)) {
            return {};
        }
        return dialect == Dialect::PostgreSQL ? names.spelled(name) : name;
    }

    // A fixed-size value; false for NULL.
    bool fixed(SQLUSMALLINT col, SQLSMALLINT cType, void* target, SQLLEN size) {
        SQLLEN indicator = 0;
        if (!SQL_SUCCEEDED(internal::odbc().getData(h(), col, cType, target, size, &indicator))) {
            m_statement->fail("cannot read a column");
        }
        return indicator != SQL_NULL_DATA;
    }

    // A text or binary value of any length, read in pieces through one buffer of the result
    // straight into the value's text or bytes, whose room is reused.
    void chunked(SQLUSMALLINT col, SQLSMALLINT cType, DBVariant& v) {
        std::vector<char>& buffer = m_buffer;
        const size_t terminator = cType == SQL_C_CHAR ? 1 : 0;
        for (;;) {
            SQLLEN indicator = 0;
            const SQLRETURN rc = internal::odbc().getData(h(), col, cType, buffer.data(),
                                                          static_cast<SQLLEN>(buffer.size()), &indicator);
            if (rc == SQL_NO_DATA) {
                break;
            }
            if (!SQL_SUCCEEDED(rc)) {
                m_statement->fail("cannot read a column");
            }
            if (indicator == SQL_NULL_DATA) {
                v.text.clear();
                v.binary.clear();
                return;
            }
            const size_t room = buffer.size() - terminator;
            const size_t got = (indicator == SQL_NO_TOTAL || static_cast<size_t>(indicator) > room)
                                   ? room
                                   : static_cast<size_t>(indicator);
            if (cType == SQL_C_CHAR) {
                v.text.append(buffer.data(), got);
            } else {
                v.binary.insert(v.binary.end(), buffer.begin(), buffer.begin() + static_cast<long>(got));
            }
            if (rc == SQL_SUCCESS) {
                break;
            }
        }
        v.kind = cType == SQL_C_CHAR ? DBVariant::String : DBVariant::Binary;
    }

    std::unique_ptr<Statement> m_statement;
    std::shared_ptr<internal::TranslatedStatement> m_translated;
    SQLUINTEGER m_getDataExtensions;
    std::shared_ptr<StatementShelf> m_shelf;
    std::vector<char> m_buffer = std::vector<char>(kChunk);
    internal::BoundRows* m_bound = nullptr; ///< the statement's; null while read value by value
    bool m_bindingChosen = false;           ///< whether the columns are bound for this result
    size_t m_row = 0;                       ///< the current row of the bound block
    std::unique_ptr<Error> m_rowError;      ///< the failure of a row of the block
};

// SQLite's driver runs a query to its end and keeps every row in memory before the first fetch
// unless it is told to step through the rows as they are fetched; a setting given is kept.
std::string withSteppedRows(const std::string& connectString) {
    const std::string driver = connectAttribute(connectString, "Driver");
    if (::strcasestr(driver.c_str(), "sqlite") == nullptr) {
        return connectString;
    }
    for (const ConnectAttribute& attribute : connectAttributes(connectString)) {
        if (::strcasecmp(attribute.name.c_str(), "StepAPI") == 0) {
            return connectString;
        }
    }
    return withConnectAttribute(connectString, "StepAPI", "1");
}

// Whether a statement only reads or changes rows (SELECT, INSERT, UPDATE, DELETE), and so
// leaves every table's columns as they are.
bool changesRowsOnly(const std::string& sql) {
    const size_t start = sql.find_first_not_of(" \t\r\n(");
    if (start == std::string::npos) {
        return true;
    }
    const std::string_view text = std::string_view(sql).substr(start);
    for (const char* verb : {"SELECT", "INSERT", "UPDATE", "DELETE"}) {
        const size_t length = std::strlen(verb);
        if (text.size() >= length && ::strncasecmp(text.data(), verb, length) == 0 &&
            (text.size() == length || std::isalpha(static_cast<unsigned char>(text[length])) == 0)) {
            return true;
        }
    }
    return false;
}

Dialect dialectOf(const std::string& dbmsName) {
    if (dbmsName.find("SQLite") != std::string::npos) {
        return Dialect::SQLite;
    }
    if (dbmsName.find("PostgreSQL") != std::string::npos) {
        return Dialect::PostgreSQL;
    }
    if (dbmsName.find("SQL Server") != std::string::npos) {
        return Dialect::SqlServer;
    }
    return Dialect::Other;
}

class OdbcConnection : public Connection {
public:
    ~OdbcConnection() override { close(); }

    void open(const std::string& connectString) override {
        close();
        // The environment first: it opens the driver manager, or says why it cannot.
        const SQLHENV env = environment();
        SQLHDBC dbc = SQL_NULL_HDBC;
        if (!SQL_SUCCEEDED(internal::odbc().allocHandle(SQL_HANDLE_DBC, env, &dbc))) {
            throwDriverError("cannot allocate a connection", SQL_HANDLE_ENV, env, Dialect::Other);
        }
        internal::createPrivateSqliteFile(connectString);
        std::string text = withSteppedRows(connectString);
        const SQLRETURN rc = internal::odbc().driverConnect(
            dbc, nullptr, reinterpret_cast<SQLCHAR*>(text.data()), static_cast<SQLSMALLINT>(text.size()),
            nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
        if (!SQL_SUCCEEDED(rc)) {
            Error error("cannot connect", diagnostics(SQL_HANDLE_DBC, dbc, Dialect::Other));
            internal::odbc().freeHandle(SQL_HANDLE_DBC, dbc);
            throw error;
        }
        m_dbc = dbc;
        char name[256] = {};
        SQLSMALLINT length = 0;
        if (SQL_SUCCEEDED(internal::odbc().getInfo(m_dbc, SQL_DBMS_NAME, name, sizeof name, &length))) {
            m_dialect = dialectOf(name);
        }
        m_getDataExtensions = 0;
        internal::odbc().getInfo(m_dbc, SQL_GETDATA_EXTENSIONS, &m_getDataExtensions,
                                 sizeof m_getDataExtensions, nullptr);
        if (m_dialect == Dialect::PostgreSQL) {
            requireStandardStrings();
        }
    }

    void close() override {
        if (m_dbc == SQL_NULL_HDBC) {
            return;
        }
        // The next connection may reach another database: its own handles, its own columns.
        m_shelf->close();
        m_shelf = std::make_shared<StatementShelf>();
        m_statements.forgetColumns();
        internal::odbc().disconnect(m_dbc);
        internal::odbc().freeHandle(SQL_HANDLE_DBC, m_dbc);
        m_dbc = SQL_NULL_HDBC;
    }

    bool isOpen() const override { return m_dbc != SQL_NULL_HDBC; }
    Dialect dialect() const override { return m_dialect; }

    // The statement runs on the kept handle too (a failed one frees it): the connection probe
    // before every search and the rows a registration writes need no handle of their own.
    void execute(const std::string& sql, const std::vector<std::string>& params) override {
        std::unique_ptr<Statement> statement = takeStatement();
        // A statement other than a row change may change tables (or a setting a result depends
        // on): the kept result columns go, whether it succeeds or not.
        if (!changesRowsOnly(sql)) {
            m_statements.forgetColumns();
        }
        statement->execute(m_statements.get(sql, m_dialect)->text, params);
        m_shelf->put(std::move(statement));
    }

    std::unique_ptr<ResultSet> query(const std::string& sql,
                                     const std::vector<std::string>& params) override {
        std::unique_ptr<Statement> statement = takeStatement();
        auto translated = m_statements.get(sql, m_dialect);
        statement->execute(translated->text, params);
        return std::make_unique<OdbcResultSet>(std::move(statement), std::move(translated),
                                               m_getDataExtensions, m_shelf);
    }

    void setAutoCommit(bool on) override {
        const auto value = on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF;
        if (!SQL_SUCCEEDED(internal::odbc().setConnectAttr(
                connected(), SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(value)),
                0))) {
            throwDriverError("cannot switch automatic commit", SQL_HANDLE_DBC, m_dbc, m_dialect);
        }
    }

    void endTransaction(bool commit) override {
        if (!SQL_SUCCEEDED(
                internal::odbc().endTran(SQL_HANDLE_DBC, connected(), commit ? SQL_COMMIT : SQL_ROLLBACK))) {
            throwDriverError(commit ? "commit failed" : "rollback failed", SQL_HANDLE_DBC, m_dbc, m_dialect);
        }
    }

private:
    // Our literals double their quotes and keep backslashes as they are; a server that still
    // reads backslash escapes in plain literals would read them otherwise.
    void requireStandardStrings() {
        std::string value;
        try {
            auto result = query("SHOW standard_conforming_strings", {});
            if (result->next()) {
                value = result->fetch(0, sqltype::VarChar).text;
            }
        } catch (const Error&) {
            close();
            throw;
        }
        if (value != "on") {
            close();
            throw Error("cannot connect",
                        {{"08001", 0, "",
                          "standard_conforming_strings is \"" + value + "\"; the client needs it on"}});
        }
    }

    // The handle a finished statement left, else a new one.
    std::unique_ptr<Statement> takeStatement() {
        const SQLHDBC dbc = connected();
        std::unique_ptr<Statement> statement = m_shelf->take();
        return statement ? std::move(statement) : std::make_unique<Statement>(dbc, m_dialect);
    }

    SQLHDBC connected() const {
        if (m_dbc == SQL_NULL_HDBC) {
            throw Error("not connected", {});
        }
        return m_dbc;
    }

    SQLHDBC m_dbc = SQL_NULL_HDBC;
    Dialect m_dialect = Dialect::Other;
    SQLUINTEGER m_getDataExtensions = 0;
    internal::TranslatedStatements m_statements;
    std::shared_ptr<StatementShelf> m_shelf = std::make_shared<StatementShelf>();
};

} // namespace

std::unique_ptr<Connection> createOdbcConnection() {
    return std::make_unique<OdbcConnection>();
}

} // namespace platform::db
