#pragma once

#include "platform/db/Connection.h"

#include <sql.h>
#include <sqlext.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace platform::db::internal {

/// How a value of an SQL type is read, bound or value by value: the C type it is converted to
/// and the size of a fixed-size value; 0 for a text (SQL_C_CHAR) or binary data (SQL_C_BINARY),
/// which have any length.
struct ValueReading {
    SQLSMALLINT cType;
    std::size_t fixedSize;
};
ValueReading valueReadingOf(int sqlType);
/// The largest fixed-size value (a timestamp).
constexpr std::size_t kLargestFixedValue = sizeof(SQL_TIMESTAMP_STRUCT);

/// The fixed-size value of the C type that data holds as the driver wrote it, into v. Kept here,
/// where callers inline it: it runs for every such value of every row.
inline void readFixedValue(SQLSMALLINT cType, const char* data, DBVariant& v) {
    const auto take = [&](auto& target, DBVariant::Kind kind) {
        std::memcpy(&target, data, sizeof target);
        v.kind = kind;
    };
    switch (cType) {
    case SQL_C_BIT:
        v.kind = DBVariant::Bool;
        v.boolValue = *reinterpret_cast<const unsigned char*>(data) != 0;
        return;
    case SQL_C_UTINYINT:
        take(v.ucharValue, DBVariant::UChar);
        return;
    case SQL_C_SSHORT:
        take(v.shortValue, DBVariant::Short);
        return;
    case SQL_C_SLONG:
        take(v.longValue, DBVariant::Long);
        return;
    case SQL_C_FLOAT:
        take(v.singleValue, DBVariant::Single);
        return;
    case SQL_C_DOUBLE:
        take(v.doubleValue, DBVariant::Double);
        return;
    case SQL_C_TYPE_TIMESTAMP: {
        SQL_TIMESTAMP_STRUCT ts;
        std::memcpy(&ts, data, sizeof ts);
        v.kind = DBVariant::Date;
        v.date = {ts.year, ts.month, ts.day, ts.hour, ts.minute, ts.second, ts.fraction};
        return;
    }
    default:
        return;
    }
}

/// Buffers bound to every column of a result, row by row, so that one fetch call brings a block
/// of rows with all their values instead of one driver call per value. A text longer than its
/// room arrives cut; the caller reads it again whole through SQLGetData. The binding outlives
/// the result: a statement handle run again for columns of the same types keeps it.
class BoundRows {
public:
    /// Lays out one row: each column gets the C type of the SQL type it is fetched as and room
    /// for its declared size. False when a column cannot be bound (binary data), and then the
    /// result is read value by value.
    bool plan(const std::vector<ColumnInfo>& columns);
    /// Binds the buffers to the statement for blocks of at most maxRows rows (fewer when the
    /// row is wide or the driver takes fewer). False when the driver refuses a binding; the
    /// statement then has none left.
    bool bind(SQLHSTMT statement, std::size_t maxRows);
    bool isBound() const { return m_bound; }
    /// Whether the buffers are bound for columns of these types and sizes.
    bool bindsFor(const std::vector<ColumnInfo>& columns) const;
    /// Takes the binding off the statement; the buffers stay allocated for the next one.
    void unbind(SQLHSTMT statement);
    /// Forgets the rows of an earlier result before the first fetch of a new one.
    void reset() { m_fetched = 0; }

    /// Fetches the next block; the driver's return code. After it, rowCount() rows are valid.
    SQLRETURN fetchBlock(SQLHSTMT statement);
    std::size_t rowCount() const { return m_fetched; }
    /// Whether the driver could not deliver that row of the block.
    bool isErrorRow(std::size_t row) const { return m_status[row] == SQL_ROW_ERROR; }
    std::size_t blockRows() const { return m_status.size(); }

    SQLSMALLINT cType(int column) const { return m_columns[static_cast<std::size_t>(column)].cType; }
    // The accessors run once per value of every row: kept here, where callers inline them.
    /// The length or SQL_NULL_DATA the driver gave for the value.
    SQLLEN indicator(std::size_t row, int column) const {
        SQLLEN length;
        std::memcpy(&length, rowStart(row) + slot(column).indicator, sizeof length);
        return length;
    }
    const char* value(std::size_t row, int column) const { return rowStart(row) + slot(column).offset; }
    /// Whether a text value did not fit its room (its length unknown or too large).
    bool isCut(std::size_t row, int column) const {
        const SQLLEN length = indicator(row, column);
        return length != SQL_NULL_DATA && !fits(length, slot(column).room);
    }
    /// Whether the value is a text held whole in its room; text then views it ("" for NULL).
    bool wholeText(std::size_t row, int column, std::string_view& text) const {
        const Slot& s = slot(column);
        if (s.cType != SQL_C_CHAR) {
            return false;
        }
        const SQLLEN length = indicator(row, column);
        if (length == SQL_NULL_DATA) {
            text = {};
            return true;
        }
        if (!fits(length, s.room)) {
            return false;
        }
        text = std::string_view(rowStart(row) + s.offset, static_cast<std::size_t>(length));
        return true;
    }

    /// wholeText for each column of the row: held[i] tells whether texts[i] views its value.
    void rowTexts(std::size_t row, std::span<std::string_view> texts, std::span<bool> held) const;

private:
    struct Slot {
        SQLSMALLINT cType = SQL_C_CHAR;
        std::size_t offset = 0;    ///< of the value in the row
        std::size_t indicator = 0; ///< offset of its length in the row
        std::size_t room = 0;      ///< bytes of the value, a text's terminator included
    };

    /// A length that says the text lies whole in room bytes (SQL_NO_TOTAL and the other
    /// negative lengths do not; the room keeps a byte for the terminator).
    static bool fits(SQLLEN length, std::size_t room) {
        return length >= 0 && static_cast<std::size_t>(length) < room;
    }
    const char* rowStart(std::size_t row) const { return m_buffer.get() + row * m_rowBytes; }
    const Slot& slot(int column) const { return m_columns[static_cast<std::size_t>(column)]; }

    std::vector<Slot> m_columns;
    std::size_t m_rowBytes = 0;
    bool m_bound = false;
    /// Not cleared: the driver writes every value and length of the rows it fetches.
    std::unique_ptr<char[]> m_buffer;
    std::size_t m_bufferBytes = 0;
    std::vector<SQLUSMALLINT> m_status;
    SQLULEN m_fetched = 0;
};

} // namespace platform::db::internal
