#include "localdb/LocalDBSettings.h"

#include "core/files/LogWriter.h"
#include "core/files/ShippedFile.h"
#include "core/settings/IniFile.h"
#include "core/text/TextUtil.h"
#include "localdb/DBManager.h"
#include "localdb/LocalDB.h"
#include "platform/db/SqliteSchema.h"
#include "platform/os/ProgramFolder.h"

namespace {

constexpr const char* kSection = "LOCALDB";
// The shipped SQL files: the connection probe and the SQLite schema, and the table whose
// presence tells a SQLite file that has the schema.
constexpr const char* kConnectCheckFile = "sql/ConnectCheck.sql";
constexpr const char* kSqliteSchemaFile = "sql/sqlite/localdb.sql";
constexpr const char* kMarkerTable = "LocalStudy";

std::vector<std::string> listSetting(const IniFile& ini, const char* key) {
    std::vector<std::string> items;
    const std::string value = ini.getString(kSection, key, "");
    if (!value.empty()) {
        util::split(items, value, ",");
    }
    for (auto& item : items) {
        item = util::trim(item);
    }
    return items;
}

std::string folderSetting(const IniFile& ini, const char* key, const char* fallback) {
    const std::string value = ini.getString(kSection, key, "");
    return value.empty() ? platform::programFolder() + fallback : value;
}

/// A new SQLite file gets the client's tables; a failure is logged and left to the first
/// statement, which then names the missing table.
void createSqliteTables(const std::string& connectString, LogWriter* logWriter) {
    if (platform::db::sqliteDatabaseFile(connectString).empty()) {
        return;
    }
    std::string error;
    const std::string schema = util::shippedFile(kSqliteSchemaFile, logWriter);
    const platform::db::SchemaResult result =
        platform::db::ensureSqliteSchema(connectString, schema, kMarkerTable, error);
    if (logWriter == nullptr) {
        return;
    }
    if (result == platform::db::SchemaResult::Created) {
        logWriter->write(LOG_MESSAGE, "local database: created its tables from " + schema);
    } else if (result == platform::db::SchemaResult::Failed) {
        logWriter->write(LOG_ERROR, "local database: its tables could not be created: " + error);
    }
}

} // namespace

std::string localDBConnectString(const IniFile& localSettings) {
    const std::string configured = localSettings.getString(kSection, "CONNECT_STRING", "");
    return configured.empty() ? defaultLocalDBConnectString() : configured;
}

std::string defaultLocalDBConnectString() {
    // WAL with synchronous NORMAL: a statement's commit appends to the log without waiting for
    // the disk; a crash of the program loses nothing, a power loss at most the last commits.
    return "DRIVER=SQLite3;Database=" + platform::programFolder() +
           "localdb.sqlite3;Timeout=2000;JournalMode=WAL;SyncPragma=NORMAL;";
}

std::unique_ptr<LocalDB> createLocalDB(const IniFile& ini, LogWriter* logWriter) {
    const std::string probe = util::shippedFile(kConnectCheckFile, logWriter);
    const std::string sqlFolder = probe.substr(0, probe.rfind('/') + 1);
    const std::string connectString = localDBConnectString(ini);
    auto database = std::make_unique<DBManager>(sqlFolder.c_str(), logWriter, "LocalDB", connectString);
    // Loading the driver and connecting cost a start more than the rest of it: a start that
    // never reaches the database does neither.
    database->openAtFirstUse([connectString, logWriter] { createSqliteTables(connectString, logWriter); });
    auto db = std::make_unique<LocalDB>(std::move(database), logWriter);
    db->setDisplayName(ini.getString(kSection, "NAME", "Local"));
    db->setStoreRoot(folderSetting(ini, "STORE_ROOT", "store/"));
    db->setBackupRoot(folderSetting(ini, "BACKUP_ROOT", "backup/"));
    db->setKeepDeletedFiles(ini.getBool(kSection, "KEEP_DELETED", false));
    const std::string initial = ini.getString(kSection, "INITIAL_STATEMENT", "");
    db->setInitialStatement(!initial.empty(), initial);
    db->setRetries(ini.getInt(kSection, "RETRY_COUNT", 3), ini.getInt(kSection, "RETRY_WAIT", 1000));
    db->setModalityPreference(listSetting(ini, "MODALITY_PRIORITY"));
    db->setRequestingServices(listSetting(ini, "REQUESTING_SERVICES"));
    db->setAETitles(listSetting(ini, "AE_TITLES"));
    db->setIntCastKind(ini.getInt(kSection, "INT_CAST_KIND", 0));
    db->setDateFolders(ini.getBool(kSection, "DATE_FOLDERS", true));
    db->setMirrorFolder(ini.getString(kSection, "MIRROR_FOLDER", ""));
    db->setSwapPatientNameAndId(ini.getBool(kSection, "SWAP_NAME_ID", false));
    db->setThumbnailSize(ini.getInt(kSection, "THUMBNAIL_SIZE", 128));
    return db;
}
