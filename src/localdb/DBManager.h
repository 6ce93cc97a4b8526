#pragma once

#include "core/db/DBAccess.h"
#include "core/db/DBException.h"
#include "core/db/DBResultReader.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class LogWriter;

namespace platform::db {
class Connection;
enum class Dialect;
} // namespace platform::db

/// The connection to the local database: opened from a connection string without any dialog,
/// an optional probe before every statement, statements retried on lock time-outs, queries
/// streamed into a DBResultReader, transactions. Statements are Transact-SQL; the connection
/// translates them for the database it reaches. Failures raise DBException.
/// Not locked: the owner serialises its use.
class DBManager : public DBAccess {
public:
    /// sqlFolder (ending with a separator) holds "ConnectCheck.sql"; null switches the probe
    /// off. logWriter may be null.
    DBManager(const char* sqlFolder, LogWriter* logWriter, std::string logSource, std::string connectString);
    /// The same over a given connection (tests drive a scripted one).
    DBManager(std::unique_ptr<platform::db::Connection> connection, const char* sqlFolder,
              LogWriter* logWriter, std::string logSource, std::string connectString);
    ~DBManager() override;
    DBManager(const DBManager&) = delete;
    DBManager& operator=(const DBManager&) = delete;

    /// Closes the connection and opens it again from the connection string (after the
    /// preparation of a connection left to its first use). True when open;
    /// raises DBException "database open error (...)" when it cannot connect.
    bool open();
    /// Leaves the connection to the first statement or check that needs it, so that a start
    /// that never reaches the database pays nothing for it. prepare (may be empty) runs
    /// before each attempt to make it, until one succeeds.
    void openAtFirstUse(std::function<void()> prepare);
    /// Whether the connection is open (a failed probe or reconnect closes it).
    bool isOpen() const;
    /// Whether the connection is still left to its first use.
    bool opensAtFirstUse() const { return m_opensAtFirstUse; }
    /// Makes the connection left to its first use, if it is; nothing otherwise. Raises
    /// DBException "database open error (...)" when it cannot be made; the next use tries
    /// again.
    void openIfLeftToFirstUse();
    /// The probe: false without a connection; true without a probe folder; otherwise runs the
    /// first statement of "ConnectCheck.sql" and, when that fails, closes the connection.
    /// Raises DBException for a script without statements, and passes
    /// SQLParser::SQLParseException through when the script cannot be read.
    bool isConnected();

    /// A statement that begins with "SELECT" or "{CALL" goes to select, any other to execute.
    void run(const std::string& sql, DBResultReader* reader, int maxRetries, int waitMs);
    void execute(const char* sql, int maxRetries, int waitMs);
    void execute(const char* sql, const std::vector<std::string>& params, int maxRetries,
                 int waitMs) override;
    void select(const char* sql, DBResultReader* reader);
    void select(const char* sql, const std::vector<std::string>& params, DBResultReader* reader) override;
    bool beginTrans() override;
    bool commitTrans() override;
    bool rollback() override;

    /// The dialect of the connected database (statements are translated into it).
    platform::db::Dialect dialect() const;

private:
    void requireConnection();
    bool logs(int level) const;
    void log(int level, const std::string& text) const;
    void readRows(const std::string& sql, const std::vector<std::string>& params, DBResultReader* reader);

    std::optional<std::string> m_sqlFolder;
    LogWriter* m_logWriter;
    std::string m_logSource;
    std::string m_connectString;
    std::unique_ptr<platform::db::Connection> m_connection;
    bool m_opensAtFirstUse = false;
    std::function<void()> m_prepareFirstOpen;
};
