#pragma once

#include <memory>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace kytest {

/// The image server stand-in (tools/zubserver) started for a test on a free loopback port, its
/// data folder and database in a temporary folder; stopped on destruction.
class ZubServerProcess {
public:
    /// extraArgs go to the program as they are (--cert, --key, --codepage, ...).
    explicit ZubServerProcess(std::vector<std::string> extraArgs = {});
    ~ZubServerProcess();

    int port() const { return m_port; }
    /// "http://127.0.0.1:<port>/<object>" (https with a certificate).
    std::string url(const std::string& object = "ZubServer/ZubServer.dll") const;
    /// The data folder (profiles/, options.ini), ending with '/'.
    const std::string& dataFolder() const { return m_data.path(); }
    std::string databasePath() const { return m_data.file("zubserver.db"); }
    /// The lines the stand-in logged for each request (path, Accept, Content-Type, body).
    std::vector<std::string> requestLog() const;
    /// Runs SQL on the stand-in's database (test data).
    void seed(const std::string& sql) const;
    /// Stops the server; restart() starts it again on the same port and data.
    void stop();
    void restart();

    /// The program under test.
    static std::string program();

private:
    void start(int port);

    TempDir m_data;
    std::vector<std::string> m_extraArgs;
    std::unique_ptr<ChildProcess> m_process;
    int m_port = 0;
    bool m_secure = false;
};

} // namespace kytest
