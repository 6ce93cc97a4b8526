#pragma once

// One installation of the local database for the maintenance tests: a fresh database of one
// kind with the shipped schema, a store folder, a log and the LocalDB over them.

#include "TestDatabase.h"

#include "core/files/LogWriter.h"
#include "core/text/TextUtil.h"
#include "localdb/DBManager.h"
#include "localdb/LocalDB.h"
#include "platform/db/TsqlTranslator.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kytest {

class LocalInstallation {
public:
    explicit LocalInstallation(Backend backend) : database(backend) {
        database.applySchema();
        log = std::make_unique<LogWriter>(LOG_DEBUG, logFolder.path().c_str(), "localdb", 30);
        auto manager = std::make_unique<DBManager>(nullptr, log.get(), "DB", database.connectString());
        manager->open();
        db = std::make_unique<LocalDB>(std::move(manager), log.get());
        db->setStoreRoot(store.path() + "store");
        db->setBackupRoot(store.path() + "backup");
    }

    /// Runs a statement through the client's connection, values bound to its "?" markers.
    void exec(const std::string& sql, const std::vector<std::string>& params = {}) {
        db->getDatabase()->execute(sql.c_str(), params, 0, 0);
    }

    /// The rows of a query as the database's shell prints them, one text per row.
    std::vector<std::string> shellRows(const std::string& tsql) const {
        std::vector<std::string> lines;
        util::split(lines,
                    database.shellQuery(platform::db::translateTsql(tsql, db->getDatabase()->dialect())),
                    "\n");
        std::erase(lines, std::string());
        return lines;
    }

    std::string logText() const { return readFile(log->currentFile()); }

    TestDatabase database;
    TempDir logFolder;
    TempDir store;
    std::unique_ptr<LogWriter> log;
    std::unique_ptr<LocalDB> db;
};

/// Every file below a folder by its relative path, with its bytes (empty for a missing folder).
inline std::map<std::string, std::string> filesBelow(const std::string& folder) {
    std::map<std::string, std::string> files;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_regular_file()) {
            files[std::filesystem::relative(it->path(), folder).string()] = readFile(it->path().string());
        }
    }
    return files;
}

inline std::vector<Backend> bothBackends() {
    return {Backend::SQLite, Backend::PostgreSQL};
}

} // namespace kytest
