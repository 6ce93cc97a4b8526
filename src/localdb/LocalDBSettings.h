#pragma once

#include <string>

class IniFile;

/// The connection string of the local database: [LOCALDB] "CONNECT_STRING" of the local
/// settings, else the embedded default.
std::string localDBConnectString(const IniFile& localSettings);

/// The embedded default: the SQLite file "localdb.sqlite3" in the program folder (KY_HOME),
/// through the SQLite ODBC driver, without a data source name; the database file is created
/// on first use. Lock waits end after two seconds, when DBManager's retries take over.
std::string defaultLocalDBConnectString();
