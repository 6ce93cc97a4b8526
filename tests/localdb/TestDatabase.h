#pragma once

// The two databases the local database layer is checked against: a SQLite file through the
// SQLite ODBC driver, and a PostgreSQL server started for the test, through psqlODBC.

#include "support/PostgresServer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

namespace kytest {

enum class Backend { SQLite, PostgreSQL };

inline const char* backendName(Backend b) {
    return b == Backend::SQLite ? "SQLite" : "PostgreSQL";
}

/// A fresh, empty database of the given kind for one test.
class TestDatabase {
public:
    explicit TestDatabase(Backend backend) : m_backend(backend) {
        if (backend == Backend::PostgreSQL) {
            m_server = std::make_unique<PostgresServer>();
        }
    }

    Backend backend() const { return m_backend; }

    /// A connection string whose lock waits end after lockTimeoutMs.
    std::string connectString(int lockTimeoutMs = 200) const {
        const std::string ms = std::to_string(lockTimeoutMs);
        if (m_backend == Backend::SQLite) {
            return "DRIVER=SQLite3;Database=" + m_folder.file("test.sqlite3") + ";Timeout=" + ms + ";";
        }
        return m_server->connectString("ConnSettings={SET lock_timeout=" + ms + "};");
    }

    /// The keywords of an odbc.ini data source for this database, one a line, with the extra
    /// lines appended: the driver is named only there, never in the connection string.
    std::string dataSourceEntry(const std::string& extra = {}) const {
        if (m_backend == Backend::SQLite) {
            return "Driver=SQLite3\nDatabase=" + m_folder.file("test.sqlite3") + "\n" + extra;
        }
        return "Driver=PostgreSQL Unicode\nServername=127.0.0.1\nPort=" + std::to_string(m_server->port()) +
               "\nDatabase=postgres\nUsername=ky\n" + extra;
    }

    /// Applies the shipped schema of the local study database with the database's own shell
    /// (sqlite3 or psql), as an installation does; throws when the shell reports an error.
    void applySchema() const {
        runScriptFile(sourceFile(m_backend == Backend::SQLite ? "data/sql/sqlite/localdb.sql"
                                                              : "data/sql/postgresql/localdb.sql"));
    }

    /// Runs a script file with the database's shell; throws with its output on failure.
    void runScriptFile(const std::string& path) const {
        const RunResult r = m_backend == Backend::SQLite
                                ? run({"sqlite3", "-bail", m_folder.file("test.sqlite3"), ".read " + path})
                                : run(psqlCommand({"-v", "ON_ERROR_STOP=1", "-q", "-f", path}));
        if (r.exitCode != 0 || !r.err.empty()) {
            throw std::runtime_error("script " + path + " failed: " + r.out + r.err);
        }
    }

    /// The rows of a query as the shell prints them: columns joined by "|", one row a line
    /// (sqlite3 -separator "|", psql -At).
    std::string shellQuery(const std::string& sql) const {
        const RunResult r = m_backend == Backend::SQLite
                                ? run({"sqlite3", "-separator", "|", m_folder.file("test.sqlite3"), sql})
                                : run(psqlCommand({"-At", "-F", "|", "-c", sql}));
        if (r.exitCode != 0 || !r.err.empty()) {
            throw std::runtime_error("query failed: " + r.out + r.err);
        }
        return r.out;
    }

    /// A file of the source tree.
    static std::string sourceFile(const std::string& relative) {
        const char* root = std::getenv("KY_SOURCE_DIR");
        return std::string(root != nullptr ? root : KY_SOURCE_DIR) + "/" + relative;
    }

    /// Makes the database unusable: the server stops; SQLite has none, so its file is
    /// overwritten with bytes that are no database (as a damaged disk would leave it).
    void takeDown() {
        if (m_server) {
            m_server->stop();
        } else {
            writeFile(m_folder.file("test.sqlite3"), std::string(8192, 'x'));
        }
    }

private:
    std::vector<std::string> psqlCommand(std::vector<std::string> args) const {
        std::vector<std::string> argv = {
            "psql", "-X", "-h", "127.0.0.1", "-p", std::to_string(m_server->port()),
            "-U",   "ky", "-d", "postgres"};
        argv.insert(argv.end(), args.begin(), args.end());
        return argv;
    }

    Backend m_backend;
    TempDir m_folder;
    std::unique_ptr<PostgresServer> m_server;
};

inline std::string backendParamName(const testing::TestParamInfo<Backend>& info) {
    return backendName(info.param);
}

} // namespace kytest
