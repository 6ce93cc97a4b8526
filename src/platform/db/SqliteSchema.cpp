#include "platform/db/SqliteSchema.h"

#include <cstdint>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <unistd.h>

#include "platform/db/SqlLiteral.h"
#include "platform/db/internal/SqliteFile.h"
#include "platform/os/DynamicLibrary.h"
#include "platform/os/RegularFile.h"

namespace platform::db {
namespace {

constexpr const char* kSqliteLibraryName = "libsqlite3.so.0";
constexpr std::uint64_t kMaxScriptBytes = 1 << 20;
// sqlite3_open_v2 flags: SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW.
constexpr int kOpenFlags = 0x00000002 | 0x00000004 | 0x01000000;
constexpr int kSqliteOk = 0;
// How long a database another program holds locked is waited for (ms).
constexpr int kBusyWaitMs = 5000;
// The application id (the header's big-endian word at offset 68) written in the transaction that
// makes the tables: a later start tells a file that has them from its header, without SQLite.
constexpr std::uint32_t kTablesStamp = 0x4B59444C; // "KYDL"
constexpr const char* kStampStatement = "PRAGMA application_id = 1264141388;";
static_assert(kTablesStamp == 1264141388u, "the statement writes the stamp");
constexpr char kHeaderMagic[] = "SQLite format 3";
constexpr std::size_t kApplicationIdOffset = 68;
constexpr std::size_t kHeaderBytes = kApplicationIdOffset + 4;

struct SqliteEntries {
    int (*open)(const char*, void**, int, const char*);
    int (*close)(void*);
    int (*exec)(void*, const char*, int (*)(void*, int, char**, char**), void*, char**);
    void (*freeText)(void*);
    const char* (*errorMessage)(void*);
    int (*busyTimeout)(void*, int);
};

void fillSqliteEntries(LibraryEntries& table, SqliteEntries& entries) {
    table.entry("sqlite3_open_v2", entries.open)
        .entry("sqlite3_close", entries.close)
        .entry("sqlite3_exec", entries.exec)
        .entry("sqlite3_free", entries.freeText)
        .entry("sqlite3_errmsg", entries.errorMessage)
        .entry("sqlite3_busy_timeout", entries.busyTimeout);
}

/// One open database file, closed at the end of the scope.
class SqliteFile {
public:
    SqliteFile(const SqliteEntries& sqlite, const std::string& path) : m_sqlite(sqlite) {
        m_ok = m_sqlite.open(path.c_str(), &m_db, kOpenFlags, nullptr) == kSqliteOk;
        if (!m_ok) {
            m_error = m_db != nullptr ? m_sqlite.errorMessage(m_db) : "out of memory";
        } else {
            m_sqlite.busyTimeout(m_db, kBusyWaitMs);
        }
    }
    ~SqliteFile() { m_sqlite.close(m_db); }
    SqliteFile(const SqliteFile&) = delete;
    SqliteFile& operator=(const SqliteFile&) = delete;

    bool ok() const { return m_ok; }
    const std::string& error() const { return m_error; }

    /// Runs the statements; false with error() set when one fails.
    bool run(const std::string& sql, int (*row)(void*, int, char**, char**) = nullptr,
             void* context = nullptr) {
        char* message = nullptr;
        if (m_sqlite.exec(m_db, sql.c_str(), row, context, &message) == kSqliteOk) {
            return true;
        }
        m_error = message != nullptr ? message : m_sqlite.errorMessage(m_db);
        m_sqlite.freeText(message);
        return false;
    }

private:
    const SqliteEntries& m_sqlite;
    void* m_db = nullptr;
    bool m_ok = false;
    std::string m_error;
};

int countRow(void* context, int, char**, char**) {
    ++*static_cast<int*>(context);
    return 0;
}

/// True when the file is an SQLite database whose header carries the stamp of its tables: one
/// open and one read of its first 72 bytes (non-blocking, so a FIFO in its place is no wait).
bool hasTablesStamp(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    unsigned char header[kHeaderBytes];
    const bool whole = ::pread(fd, header, sizeof header, 0) == static_cast<ssize_t>(sizeof header);
    ::close(fd);
    if (!whole || std::memcmp(header, kHeaderMagic, sizeof kHeaderMagic) != 0) {
        return false;
    }
    const unsigned char* id = header + kApplicationIdOffset;
    const std::uint32_t stamp = (std::uint32_t{id[0]} << 24) | (std::uint32_t{id[1]} << 16) |
                                (std::uint32_t{id[2]} << 8) | std::uint32_t{id[3]};
    return stamp == kTablesStamp;
}

} // namespace

std::string sqliteDatabaseFile(const std::string& connectString) {
    return internal::sqliteFileOf(connectString);
}

SchemaResult ensureSqliteSchema(const std::string& connectString, const std::string& scriptPath,
                                const std::string& markerTable, std::string& error) {
    error.clear();
    const std::string path = internal::sqliteFileOf(connectString);
    if (path.empty()) {
        return SchemaResult::NotSqlite;
    }
    if (hasTablesStamp(path)) {
        return SchemaResult::Present;
    }
    const auto& library = openedEntryTable<SqliteEntries>(kSqliteLibraryName,
                                                          "SQLite could not be loaded: ", fillSqliteEntries);
    if (library.table() == nullptr) {
        error = library.reason();
        return SchemaResult::Failed;
    }
    internal::createPrivateSqliteFile(connectString);
    SqliteFile file(*library.table(), path);
    if (!file.ok()) {
        error = path + ": " + file.error();
        return SchemaResult::Failed;
    }
    const std::string hasMarker =
        "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = " + stringLiteral(markerTable) + ";";
    int rows = 0;
    if (!file.run(hasMarker, countRow, &rows)) {
        error = path + ": " + file.error();
        return SchemaResult::Failed;
    }
    if (rows > 0) {
        // Tables another program made: stamped, so that the next start looks no further than
        // the header. A file held locked is stamped another time.
        file.run(kStampStatement);
        return SchemaResult::Present;
    }
    std::string script;
    try {
        script = loadRegularFile(scriptPath, kMaxScriptBytes);
    } catch (const std::exception& e) {
        error = e.what();
        return SchemaResult::Failed;
    }
    // BEGIN IMMEDIATE: a second program that starts on the same new file waits, then finds the
    // tables made.
    rows = 0;
    if (!file.run("BEGIN IMMEDIATE;") || !file.run(hasMarker, countRow, &rows)) {
        error = path + ": " + file.error();
        return SchemaResult::Failed;
    }
    if (rows > 0) {
        file.run("COMMIT;");
        return SchemaResult::Present;
    }
    if (!file.run(script) || !file.run(kStampStatement) || !file.run("COMMIT;")) {
        error = scriptPath + ": " + file.error();
        file.run("ROLLBACK;");
        return SchemaResult::Failed;
    }
    return SchemaResult::Created;
}

} // namespace platform::db
