#include "localdb/DBManager.h"

#include "core/files/LogWriter.h"
#include "core/messages/MessageIds.h"
#include "core/text/TextUtil.h"
#include "localdb/DBText.h"
#include "localdb/SQLParser.h"
#include "platform/db/ConnectString.h"
#include "platform/db/Connection.h"
#include "platform/db/DriverErrors.h"
#include "platform/db/TsqlTranslator.h"
#include "platform/os/Utf8.h"

#include <strings.h>

#include <cstring>
#include <memory>
#include <span>
#include <string_view>

#include <chrono>
#include <thread>

namespace {

constexpr size_t kMaxMessage = 255;

// The driver's text, at most 255 bytes, never cut inside a character.
std::string shortMessage(const std::string& text) {
    return text.substr(0, platform::utf8CutPosition(text, kMaxMessage));
}

// DBException code from the "State:..,Native:n,Origin:.." lines: the first line naming a lock
// time-out or a duplicate key decides.
enum class Failure { Other, LockTimeout, DuplicateKey };

Failure classify(const std::string& stateNativeOrigin) {
    std::vector<std::string> lines;
    util::split(lines, stateNativeOrigin, "\n");
    for (const auto& line : lines) {
        const size_t at = line.find("Native:");
        if (at == std::string::npos) {
            continue;
        }
        const size_t begin = at + 7;
        const size_t comma = line.find(',', begin);
        const std::string digits =
            line.substr(begin, comma == std::string::npos ? std::string::npos : comma - begin);
        long number = 0;
        try {
            number = std::stol(digits);
        } catch (const std::exception&) {
            continue;
        }
        if (number == platform::db::native::LockTimeout) {
            return Failure::LockTimeout;
        }
        if (number == platform::db::native::DuplicateIndex || number == platform::db::native::DuplicateKey) {
            return Failure::DuplicateKey;
        }
    }
    return Failure::Other;
}

DBException toException(const platform::db::Error& error, int code) {
    return DBException(shortMessage(error.message()).c_str(), code);
}

// The type a column is fetched as: long binary data as such, for the reader's bytes; wide text
// as 8-bit (UTF-8) text; a text without a declared size read whole.
int fetchType(const platform::db::ColumnInfo& column) {
    namespace sqltype = platform::db::sqltype;
    const int type = column.sqlType;
    if (type == sqltype::LongVarBinary || (type == sqltype::VarBinary && column.size == 0)) {
        return sqltype::LongVarBinary;
    }
    if (type == sqltype::WVarChar || type == sqltype::WLongVarChar ||
        (type == sqltype::VarChar && column.size == 0)) {
        return sqltype::LongVarChar;
    }
    return type;
}

bool startsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

// psqlODBC's level of rollback on errors is the number after the dash of its "Protocol"
// attribute (abbreviated "A1"): 2 puts a savepoint before each statement and takes back only a
// failed one, as SQLite does; 1 would take back the whole transaction and 0 leave it aborted.
// The statements that follow a failure inside a transaction (the XML import's UPDATE after a
// duplicate INSERT) rely on 2, so it is pinned whatever the settings say.
const char* const kStatementRollback = "7.4-2";

bool namesPostgresDriver(const std::string& connectString) {
    const std::string driver = platform::db::connectAttribute(connectString, "Driver");
    return ::strcasestr(driver.c_str(), "postgres") != nullptr ||
           ::strcasestr(driver.c_str(), "psqlodbc") != nullptr;
}

bool pinsStatementRollback(const std::string& connectString) {
    return platform::db::connectAttribute(connectString, "Protocol") == kStatementRollback &&
           platform::db::connectAttribute(connectString, "A1").empty();
}

std::string withStatementRollback(const std::string& connectString) {
    return platform::db::withConnectAttribute(platform::db::withoutConnectAttribute(connectString, "A1"),
                                              "Protocol", kStatementRollback);
}

// The value of a column fetched as text: NULL as "", other kinds as formatDBValue writes them.
void fetchText(platform::db::ResultSet& result, int column, int sqlType, platform::db::DBVariant& value,
               std::string& text) {
    result.fetch(column, sqlType, value);
    if (value.kind == platform::db::DBVariant::String) {
        text.swap(value.text); // the value keeps the text's room for the next fetch
    } else {
        text = formatDBValue(value);
    }
}

// The rows of a reader that takes texts, a row at a time: the texts held whole in the fetch
// buffers as they lie there, the other values fetched into a text per column kept for the
// whole result. The row count.
int readTextRows(platform::db::ResultSet& result, const std::vector<platform::db::ColumnInfo>& columns,
                 DBResultReader* reader) {
    const size_t count = columns.size();
    std::vector<std::string_view> row(count);
    const auto held = std::make_unique<bool[]>(count);
    std::vector<std::string> fetched(count);
    platform::db::DBVariant value;
    int rows = 0;
    while (result.next()) {
        reader->onRowBegin(static_cast<int>(count));
        result.boundTexts(row, std::span<bool>(held.get(), count));
        for (size_t i = 0; i < count; ++i) {
            if (!held[i]) {
                fetchText(result, static_cast<int>(i), columns[i].sqlType, value, fetched[i]);
                row[i] = fetched[i];
            }
        }
        reader->setRowTexts(row);
        reader->onRowEnd();
        ++rows;
    }
    return rows;
}

// The rows of any reader, value by value through onColumn (or onNamedColumn for long binary
// data). The row count.
int readValueRows(platform::db::ResultSet& result, const std::vector<platform::db::ColumnInfo>& columns,
                  DBResultReader* reader) {
    using platform::db::DBVariant;
    const int count = static_cast<int>(columns.size());
    // One value for the whole result: its text keeps its room from value to value.
    DBVariant value;
    std::string formatted;
    int rows = 0;
    while (result.next()) {
        reader->onRowBegin(count);
        for (int i = 0; i < count; ++i) {
            const auto& column = columns[static_cast<size_t>(i)];
            const int type = column.sqlType;
            result.fetch(i, type, value);
            if (type == platform::db::sqltype::LongVarBinary && value.kind == DBVariant::Binary) {
                reader->onNamedColumn(column.name, i, value.binary.data(),
                                      static_cast<int>(value.binary.size()));
            } else if (value.kind == DBVariant::String) {
                reader->onColumn(column.name, i, value.text);
            } else {
                formatted = formatDBValue(value);
                reader->onColumn(column.name, i, formatted);
            }
        }
        reader->onRowEnd();
        ++rows;
    }
    return rows;
}

} // namespace

DBManager::DBManager(const char* sqlFolder, LogWriter* logWriter, std::string logSource,
                     std::string connectString)
    : DBManager(platform::db::createOdbcConnection(), sqlFolder, logWriter, std::move(logSource),
                std::move(connectString)) {}

DBManager::DBManager(std::unique_ptr<platform::db::Connection> connection, const char* sqlFolder,
                     LogWriter* logWriter, std::string logSource, std::string connectString)
    : m_logWriter(logWriter), m_logSource(std::move(logSource)), m_connectString(std::move(connectString)),
      m_connection(std::move(connection)) {
    if (sqlFolder != nullptr) {
        m_sqlFolder = sqlFolder;
    }
    if (namesPostgresDriver(m_connectString)) {
        m_connectString = withStatementRollback(m_connectString);
    }
}

DBManager::~DBManager() = default;

bool DBManager::open() {
    if (m_opensAtFirstUse && m_prepareFirstOpen) {
        m_prepareFirstOpen();
    }
    try {
        m_connection->close();
        m_connection->open(m_connectString);
        // A data source name hides the driver until the connection tells its dialect.
        if (m_connection->dialect() == platform::db::Dialect::PostgreSQL &&
            !pinsStatementRollback(m_connectString)) {
            m_connectString = withStatementRollback(m_connectString);
            m_connection->close();
            m_connection->open(m_connectString);
        }
    } catch (const platform::db::Error& e) {
        throw DBException(("database open error (" + shortMessage(e.message()) + ")").c_str(),
                          DBException::Other);
    }
    m_opensAtFirstUse = false;
    m_prepareFirstOpen = nullptr;
    return m_connection->isOpen();
}

bool DBManager::isOpen() const {
    return m_connection->isOpen();
}

void DBManager::openAtFirstUse(std::function<void()> prepare) {
    m_opensAtFirstUse = true;
    m_prepareFirstOpen = std::move(prepare);
}

void DBManager::openIfLeftToFirstUse() {
    if (!m_opensAtFirstUse) {
        return;
    }
    try {
        open();
    } catch (const DBException& e) {
        // The delete, copy and export reach the database without a connection check, and their
        // own failure lines name only the statement: the reason is said here, at every use, as
        // the local database's own lines are (without a source).
        if (m_logWriter != nullptr) {
            m_logWriter->write(LOG_ERROR, messageWith(msg::kDBConnectionError, e.what()));
        }
        throw;
    }
}

bool DBManager::isConnected() {
    if (!m_connection->isOpen()) {
        return false;
    }
    if (!m_sqlFolder) {
        return true;
    }
    const auto statements = SQLParser::parseFile(m_sqlFolder->c_str(), "ConnectCheck.sql");
    if (statements.empty()) {
        throw DBException("invalid SQL contents file.", DBException::Other);
    }
    try {
        m_connection->execute(statements.front(), {});
        return true;
    } catch (const platform::db::Error&) {
        m_connection->close();
        return false;
    }
}

void DBManager::requireConnection() {
    openIfLeftToFirstUse();
    if (!isConnected()) {
        throw DBException("database not opened.", DBException::Other);
    }
}

bool DBManager::logs(int level) const {
    return m_logWriter != nullptr && m_logWriter->outputLevel <= level;
}

void DBManager::log(int level, const std::string& text) const {
    m_logWriter->write(level, text, m_logSource);
}

void DBManager::run(const std::string& sql, DBResultReader* reader, int maxRetries, int waitMs) {
    if (startsWith(sql, "SELECT") || startsWith(sql, "{CALL")) {
        select(sql.c_str(), reader);
    } else {
        execute(sql.c_str(), maxRetries, waitMs);
    }
}

void DBManager::execute(const char* sql, int maxRetries, int waitMs) {
    execute(sql, {}, maxRetries, waitMs);
}

void DBManager::execute(const char* sql, const std::vector<std::string>& params, int maxRetries, int waitMs) {
    requireConnection();
    // Values never reach the log: literals are masked and parameters are not written.
    if (logs(LOG_DEBUG)) {
        log(LOG_DEBUG, "DB EXECUTE\n" + platform::db::maskSqlLiterals(sql));
    }
    for (int retry = 0;;) {
        try {
            m_connection->execute(sql, params);
            if (logs(LOG_DEBUG)) {
                log(LOG_DEBUG, "DB EXECUTE COMPLETE");
            }
            return;
        } catch (const platform::db::Error& e) {
            const Failure failure = classify(e.stateNativeOrigin());
            if (failure == Failure::DuplicateKey) {
                throw toException(e, DBException::DuplicateKey);
            }
            if (failure != Failure::LockTimeout) {
                throw toException(e, DBException::Other);
            }
            if (++retry > maxRetries) {
                throw toException(e, DBException::LockTimeout);
            }
            if (logs(LOG_WARNING)) {
                log(LOG_WARNING,
                    "DB EXECUTE RETRY(" + std::to_string(retry) + "/" + std::to_string(maxRetries) + ")");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(waitMs > 0 ? waitMs : 0));
        }
    }
}

void DBManager::select(const char* sql, DBResultReader* reader) {
    select(sql, {}, reader);
}

void DBManager::select(const char* sql, const std::vector<std::string>& params, DBResultReader* reader) {
    requireConnection();
    if (logs(LOG_DEBUG)) {
        log(LOG_DEBUG, std::string("DB SELECT\n") + platform::db::maskSqlLiterals(sql));
    }
    try {
        readRows(sql, params, reader);
    } catch (const platform::db::Error& e) {
        if (e.records().empty()) {
            throw DBException("could not open recordset", DBException::Other);
        }
        throw toException(e, DBException::Other);
    }
}

void DBManager::readRows(const std::string& sql, const std::vector<std::string>& params,
                         DBResultReader* reader) {
    auto result = m_connection->query(sql, params);
    reader->onResultBegin();
    const int count = result->columnCount();
    // Each column with the type its values are fetched as (its name is all the rows need of
    // the rest), declared once so that the rows can come in blocks.
    std::vector<platform::db::ColumnInfo> columns;
    columns.reserve(static_cast<size_t>(count));
    bool binary = false;
    for (int i = 0; i < count; ++i) {
        columns.push_back(result->describe(i));
        columns.back().sqlType = fetchType(columns.back());
        binary = binary || columns.back().sqlType == platform::db::sqltype::LongVarBinary;
    }
    result->bindColumns(columns);
    // Long binary values reach a reader only as bytes, value by value.
    const int rows = reader->takesTextViews() && !binary ? readTextRows(*result, columns, reader)
                                                         : readValueRows(*result, columns, reader);
    reader->onResultEnd();
    if (logs(LOG_DEBUG)) {
        log(LOG_DEBUG, "DB SELECT COMPLETE (" + std::to_string(rows) + "Record)");
    }
}

bool DBManager::beginTrans() {
    requireConnection();
    try {
        m_connection->setAutoCommit(false);
        return true;
    } catch (const platform::db::Error&) {
        return false;
    }
}

bool DBManager::commitTrans() {
    requireConnection();
    try {
        m_connection->endTransaction(true);
        m_connection->setAutoCommit(true);
        return true;
    } catch (const platform::db::Error&) {
        return false;
    }
}

bool DBManager::rollback() {
    if (!m_connection->isOpen()) {
        return false;
    }
    try {
        m_connection->endTransaction(false);
        m_connection->setAutoCommit(true);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

platform::db::Dialect DBManager::dialect() const {
    return m_connection->dialect();
}
