#pragma once

#include <memory>
#include <string>

class IniFile;
class LocalDB;
class LogWriter;

/// The connection string of the local database: [LOCALDB] "CONNECT_STRING" of the local
/// settings, else the embedded default.
std::string localDBConnectString(const IniFile& localSettings);

/// The embedded default: the SQLite file "localdb.sqlite3" in the program folder (KY_HOME),
/// through the SQLite ODBC driver, without a data source name; the database file is created
/// on first use. Lock waits end after two seconds, when DBManager's retries take over. The
/// journal is a write-ahead log synchronised at checkpoints, so one-statement commits are cheap.
std::string defaultLocalDBConnectString();

/// A local database filled from section [LOCALDB] of the local settings:
/// CONNECT_STRING, NAME, STORE_ROOT, BACKUP_ROOT, KEEP_DELETED, INITIAL_STATEMENT, RETRY_COUNT,
/// RETRY_WAIT, MODALITY_PRIORITY, REQUESTING_SERVICES, AE_TITLES (lists comma-separated),
/// INT_CAST_KIND and the registration's DATE_FOLDERS, MIRROR_FOLDER, SWAP_NAME_ID and
/// THUMBNAIL_SIZE. The connection probe reads the shipped "sql/ConnectCheck.sql" (beside the
/// program, in its installed prefix or in the program folder). The connection is made at the
/// first use (LocalDB::checkConnection or a statement), which says when it cannot be made; a
/// SQLite file without the study tables (a new one) first gets them from the shipped
/// "sql/sqlite/localdb.sql"; other databases get their schema from the site.
std::unique_ptr<LocalDB> createLocalDB(const IniFile& localSettings, LogWriter* logWriter);
