#pragma once

// A PostgreSQL server for one test: a fresh cluster in a temporary folder (a copy of one made
// once per build tree), listening on a free loopback port, stopped and removed on destruction.
// PostgreSQL refuses to run as root, so as root the server runs as the user "nobody".

#include "support/TestSupport.h"

#include <memory>
#include <string>

namespace kytest {

class PostgresServer {
public:
    /// Starts the server; throws std::runtime_error with the server's output when it cannot.
    PostgresServer();
    ~PostgresServer();
    PostgresServer(const PostgresServer&) = delete;
    PostgresServer& operator=(const PostgresServer&) = delete;

    /// True when the PostgreSQL server programs are installed.
    static bool available();

    int port() const { return m_port; }
    /// An ODBC connection string for the database "postgres" through the psqlODBC driver,
    /// with extra keywords appended (such as "ConnSettings=...;").
    std::string connectString(const std::string& extra = {}) const;
    /// Stops the server now (a later connection fails as with a database that is down).
    void stop();

private:
    void removeFolder();

    std::string m_folder;
    std::string m_bin;
    int m_port = 0;
    std::unique_ptr<ChildProcess> m_server;
};

} // namespace kytest
