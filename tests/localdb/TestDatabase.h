#pragma once

// The two databases the local database layer is checked against: a SQLite file through the
// SQLite ODBC driver, and a PostgreSQL server started for the test, through psqlODBC.

#include "support/PostgresServer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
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
    Backend m_backend;
    TempDir m_folder;
    std::unique_ptr<PostgresServer> m_server;
};

inline std::string backendParamName(const testing::TestParamInfo<Backend>& info) {
    return backendName(info.param);
}

} // namespace kytest
