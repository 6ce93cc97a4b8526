#include "platform/db/internal/BoundRows.h"
#include "platform/db/internal/OdbcLibrary.h"

#include <algorithm>

namespace platform::db::internal {

namespace {

// A declared size counts characters; in UTF-8 one takes up to four bytes.
constexpr std::size_t kBytesPerCharacter = 4;
// Texts get room for their declared size up to this; a longer one is read again whole, which
// is rare enough (comments, report texts) to cost less than the room every row would take.
constexpr std::size_t kMaxTextRoom = 1024;
// Room for a text whose size the driver does not know.
constexpr std::size_t kUnknownTextRoom = 256;
// One block of rows stays within this, so that its buffer is reused from the heap instead of
// being mapped and faulted in afresh for every result.
constexpr std::size_t kBlockBytes = 96 * 1024;
constexpr std::size_t kAlign = alignof(SQLLEN);

struct Binding {
    SQLSMALLINT cType;
    std::size_t room;
};

std::size_t textRoom(std::size_t declared) {
    if (declared == 0) {
        return kUnknownTextRoom;
    }
    return std::min(declared, kMaxTextRoom / kBytesPerCharacter) * kBytesPerCharacter + 1;
}

// The C type the value is read as and its room; room 0 for binary data, which is not bound.
Binding bindingOf(const ColumnInfo& column) {
    const ValueReading reading = valueReadingOf(column.sqlType);
    if (reading.cType == SQL_C_CHAR) {
        return {SQL_C_CHAR, textRoom(column.size)};
    }
    return {reading.cType, reading.fixedSize};
}

std::size_t aligned(std::size_t offset) {
    return (offset + kAlign - 1) / kAlign * kAlign;
}

bool succeeded(SQLRETURN rc) {
    return SQL_SUCCEEDED(rc);
}

} // namespace

ValueReading valueReadingOf(int sqlType) {
    switch (sqlType) {
    case sqltype::Bit:
        return {SQL_C_BIT, sizeof(unsigned char)};
    case sqltype::TinyInt:
        return {SQL_C_UTINYINT, sizeof(unsigned char)};
    case sqltype::SmallInt:
        return {SQL_C_SSHORT, sizeof(SQLSMALLINT)};
    case sqltype::Integer:
        return {SQL_C_SLONG, sizeof(SQLINTEGER)};
    case sqltype::Real:
        return {SQL_C_FLOAT, sizeof(SQLREAL)};
    case sqltype::Float:
    case sqltype::Double:
        return {SQL_C_DOUBLE, sizeof(SQLDOUBLE)};
    case sqltype::Date:
    case sqltype::Time:
    case sqltype::Timestamp:
    case sqltype::TypeDate:
    case sqltype::TypeTime:
    case sqltype::TypeTimestamp:
        return {SQL_C_TYPE_TIMESTAMP, sizeof(SQL_TIMESTAMP_STRUCT)};
    case sqltype::Binary:
    case sqltype::VarBinary:
    case sqltype::LongVarBinary:
        return {SQL_C_BINARY, 0};
    default:
        return {SQL_C_CHAR, 0};
    }
}

void BoundRows::unbind(SQLHSTMT statement) {
    m_bound = false;
    m_fetched = 0;
    odbc().freeStmt(statement, SQL_UNBIND);
    odbc().setStmtAttr(statement, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(SQLULEN{1}), 0);
    odbc().setStmtAttr(statement, SQL_ATTR_ROW_STATUS_PTR, nullptr, 0);
    odbc().setStmtAttr(statement, SQL_ATTR_ROWS_FETCHED_PTR, nullptr, 0);
    odbc().setStmtAttr(statement, SQL_ATTR_ROW_BIND_TYPE,
                       reinterpret_cast<SQLPOINTER>(SQLULEN{SQL_BIND_BY_COLUMN}), 0);
}

bool BoundRows::bindsFor(const std::vector<ColumnInfo>& columns) const {
    if (!m_bound || columns.size() != m_columns.size()) {
        return false;
    }
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const Binding binding = bindingOf(columns[i]);
        if (binding.cType != m_columns[i].cType || binding.room != m_columns[i].room) {
            return false;
        }
    }
    return true;
}

bool BoundRows::plan(const std::vector<ColumnInfo>& columns) {
    m_bound = false;
    m_fetched = 0;
    m_columns.clear();
    std::size_t offset = 0;
    for (const ColumnInfo& column : columns) {
        const Binding binding = bindingOf(column);
        if (binding.room == 0) {
            return false;
        }
        Slot slot;
        slot.cType = binding.cType;
        slot.indicator = aligned(offset);
        slot.offset = slot.indicator + sizeof(SQLLEN);
        slot.room = binding.room;
        offset = slot.offset + slot.room;
        m_columns.push_back(slot);
    }
    m_rowBytes = aligned(offset);
    return !m_columns.empty();
}

bool BoundRows::bind(SQLHSTMT statement, std::size_t maxRows) {
    std::size_t rows =
        std::clamp<std::size_t>(kBlockBytes / m_rowBytes, 1, std::max<std::size_t>(maxRows, 1));
    const auto set = [statement](SQLINTEGER attribute, SQLPOINTER value) {
        return succeeded(odbc().setStmtAttr(statement, attribute, value, 0));
    };
    if (!set(SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(m_rowBytes))) ||
        !set(SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(rows)))) {
        unbind(statement);
        return false;
    }
    // A driver may take fewer rows than asked (and say so with a warning).
    SQLULEN granted = 0;
    if (!succeeded(odbc().getStmtAttr(statement, SQL_ATTR_ROW_ARRAY_SIZE, &granted, 0, nullptr)) ||
        granted == 0 || granted > rows) {
        unbind(statement);
        return false;
    }
    rows = granted;
    if (m_bufferBytes < rows * m_rowBytes) {
        m_bufferBytes = rows * m_rowBytes;
        m_buffer = std::make_unique_for_overwrite<char[]>(m_bufferBytes);
    }
    m_status.assign(rows, SQL_ROW_NOROW);
    bool bound = set(SQL_ATTR_ROW_STATUS_PTR, m_status.data()) && set(SQL_ATTR_ROWS_FETCHED_PTR, &m_fetched);
    for (std::size_t i = 0; bound && i < m_columns.size(); ++i) {
        const Slot& slot = m_columns[i];
        bound = succeeded(odbc().bindCol(statement, static_cast<SQLUSMALLINT>(i + 1), slot.cType,
                                         m_buffer.get() + slot.offset, static_cast<SQLLEN>(slot.room),
                                         reinterpret_cast<SQLLEN*>(m_buffer.get() + slot.indicator)));
    }
    if (!bound) {
        unbind(statement);
    }
    m_bound = bound;
    return bound;
}

void BoundRows::rowTexts(std::size_t row, std::span<std::string_view> texts, std::span<bool> held) const {
    const std::size_t count = std::min({held.size(), texts.size(), m_columns.size()});
    for (std::size_t i = 0; i < count; ++i) {
        held[i] = wholeText(row, static_cast<int>(i), texts[i]);
    }
    std::fill(held.begin() + static_cast<std::ptrdiff_t>(count), held.end(), false);
}

SQLRETURN BoundRows::fetchBlock(SQLHSTMT statement) {
    m_fetched = 0;
    const SQLRETURN rc = odbc().fetchScroll(statement, SQL_FETCH_NEXT, 0);
    if (!succeeded(rc)) {
        m_fetched = 0;
    }
    m_fetched = std::min<SQLULEN>(m_fetched, m_status.size());
    return rc;
}

} // namespace platform::db::internal
