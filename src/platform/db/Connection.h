#pragma once

#include "platform/db/DBVariant.h"

#include <exception>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::db {

/// The SQL dialect of the connected database. Statements are written in Transact-SQL; every
/// other dialect gets them translated (see TsqlTranslator.h).
enum class Dialect { SqlServer, SQLite, PostgreSQL, Other };

/// SQL data type codes as ODBC reports them for a result column.
namespace sqltype {
constexpr int Char = 1;
constexpr int Numeric = 2;
constexpr int Decimal = 3;
constexpr int Integer = 4;
constexpr int SmallInt = 5;
constexpr int Float = 6;
constexpr int Real = 7;
constexpr int Double = 8;
constexpr int Date = 9; // ODBC 2 date/time codes, as some drivers still report them
constexpr int Time = 10;
constexpr int Timestamp = 11;
constexpr int VarChar = 12;
constexpr int TypeDate = 91;
constexpr int TypeTime = 92;
constexpr int TypeTimestamp = 93;
constexpr int LongVarChar = -1;
constexpr int Binary = -2;
constexpr int VarBinary = -3;
constexpr int LongVarBinary = -4;
constexpr int BigInt = -5;
constexpr int TinyInt = -6;
constexpr int Bit = -7;
constexpr int WChar = -8;
constexpr int WVarChar = -9;
constexpr int WLongVarChar = -10;
} // namespace sqltype

/// One diagnostic record of a failed call. The native code is the one SQL Server would give
/// for the same condition where the driver's own code differs (see DriverErrors.h).
struct Diagnostic {
    std::string state;
    long native = 0;
    std::string origin;  ///< the bracketed vendor and driver names in front of the text
    std::string message; ///< the text without the origin
};

/// A failed driver call: every diagnostic record of it.
class Error : public std::exception {
public:
    Error(std::string summary, std::vector<Diagnostic> records);

    const char* what() const noexcept override { return m_message.c_str(); }
    /// The messages of all records, one per line.
    const std::string& message() const { return m_message; }
    /// "State:%s,Native:%ld,Origin:%s\n" per record.
    const std::string& stateNativeOrigin() const { return m_stateNativeOrigin; }
    const std::vector<Diagnostic>& records() const { return m_records; }

private:
    std::vector<Diagnostic> m_records;
    std::string m_message;
    std::string m_stateNativeOrigin;
};

/// Name, SQL type and declared size of a result column.
struct ColumnInfo {
    std::string name;
    int sqlType = 0;
    std::size_t size = 0;
};

/// A forward-only, read-only result.
class ResultSet {
public:
    virtual ~ResultSet() = default;
    virtual int columnCount() = 0;
    /// Column index from 0.
    virtual ColumnInfo describe(int column) = 0;
    /// Moves to the next row; false after the last.
    virtual bool next() = 0;
    /// Fetches a column of the current row with the default conversion of sqlType (booleans,
    /// small and 32-bit integers, reals, doubles, dates and binary as such; everything else as
    /// text, read whole however long). Each column may be fetched once per row, in order. The
    /// value's text and bytes keep their room, so a caller that passes the same value for every
    /// column of every row reads without an allocation per value.
    virtual void fetch(int column, int sqlType, DBVariant& value) = 0;
    /// Declares, before the first next(), the SQL type each column will be fetched as (with its
    /// declared size). A result that can then reads its rows in blocks through buffers bound to
    /// the columns, and fetch takes the values from there; fetch must then be called with these
    /// types. Ignoring it is a valid answer.
    virtual void bindColumns(const std::vector<ColumnInfo>& columns) { (void)columns; }
    /// When the column is bound as text and the current row holds its value whole, points text
    /// at it ("" for NULL), valid until next(), and answers true; the column then needs no
    /// fetch. Otherwise false, and the caller fetches.
    virtual bool boundText(int column, std::string_view& text) {
        (void)column;
        (void)text;
        return false;
    }
    /// boundText of every column of the current row in one call: held[i] answers for column i
    /// and texts[i] is its text where it answers true. Both spans have a place per column.
    virtual void boundTexts(std::span<std::string_view> texts, std::span<bool> held) {
        for (std::size_t i = 0; i < held.size(); ++i) {
            held[i] = boundText(static_cast<int>(i), texts[i]);
        }
    }
    DBVariant fetch(int column, int sqlType) {
        DBVariant value;
        fetch(column, sqlType, value);
        return value;
    }
};

/// A database connection. Statements are Transact-SQL: the connection translates them for its
/// dialect. Values travel as parameters bound to "?" markers, never inside the text.
class Connection {
public:
    virtual ~Connection() = default;

    /// Connects without any prompt; throws Error.
    virtual void open(const std::string& connectString) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    virtual Dialect dialect() const = 0;

    /// Runs a statement that returns no rows; throws Error.
    virtual void execute(const std::string& sql, const std::vector<std::string>& params) = 0;
    /// Runs a query; throws Error.
    virtual std::unique_ptr<ResultSet> query(const std::string& sql,
                                             const std::vector<std::string>& params) = 0;

    /// Switches automatic commit; throws Error.
    virtual void setAutoCommit(bool on) = 0;
    /// Commits or rolls back the open transaction; throws Error.
    virtual void endTransaction(bool commit) = 0;
};

/// A connection through the ODBC driver manager.
std::unique_ptr<Connection> createOdbcConnection();

} // namespace platform::db
