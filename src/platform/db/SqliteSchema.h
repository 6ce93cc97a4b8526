#pragma once

#include <string>

namespace platform::db {

/// What ensureSqliteSchema found and did.
enum class SchemaResult {
    NotSqlite, ///< the connection string names no SQLite file: nothing done
    Present,   ///< the file already has the marker table: nothing done
    Created,   ///< the script ran and made the tables
    Failed,    ///< the file could not be opened or the script failed (error says why); nothing changed
};

/// The SQLite database file an ODBC connection string names; "" for any other database.
std::string sqliteDatabaseFile(const std::string& connectString);

/// Gives the SQLite database file of an ODBC connection string its tables when it has no table
/// named markerTable yet (a new file): runs the whole script (at most 1 MiB, read from
/// scriptPath) in one transaction, so the file gets every table or none. The file is created
/// private (0600) when missing. The transaction also stamps the file's header (its application
/// id), as does a check that finds tables without the stamp, so that a start on a file that has
/// its tables reads 72 bytes of it and loads nothing. SQLite itself (libsqlite3.so.0) is opened
/// only here, for a file without the stamp: triggers and views need its own statement splitting.
SchemaResult ensureSqliteSchema(const std::string& connectString, const std::string& scriptPath,
                                const std::string& markerTable, std::string& error);

} // namespace platform::db
