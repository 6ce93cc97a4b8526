#pragma once

#include <string>

namespace platform::db::internal {

/// The database file a connection string gives to the SQLite driver ("DRIVER=SQLite3;
/// Database=path;...", names without regard to case, values in braces allowed); empty for any
/// other driver, an in-memory database or a string without a file.
std::string sqliteFileOf(const std::string& connectString);

/// Creates the SQLite database file of the connection string empty and private (0600) when it
/// does not exist yet, before the driver would create it with its own mode (0644 whatever the
/// umask). SQLite gives its journals the mode of the database file, so they stay private too.
/// A file that exists keeps the mode its owner gave it.
void createPrivateSqliteFile(const std::string& connectString);

} // namespace platform::db::internal
