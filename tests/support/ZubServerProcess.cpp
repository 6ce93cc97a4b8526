/*
 * Runs the image server as a child process for one test and tells the test how to reach it. The
 * constructor starts it on port 0, and start() polls its output file for the port it really got;
 * url() and restart() depend on that number. Log, request log and database lie in one temporary
 * folder, so data put in by seed() outlives a stop() and restart().
 */
#include "support/ZubServerProcess.h"

#include <sqlite3.h>

#include <chrono>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace kytest {

std::string ZubServerProcess::program() {
    const char* binary = std::getenv("KY_BINARY_DIR");
    return std::string(binary ? binary : KY_BINARY_DIR) + "/tools/zubserver/zubserver";
}

ZubServerProcess::ZubServerProcess(std::vector<std::string> extraArgs) : m_extraArgs(std::move(extraArgs)) {
    for (const auto& arg : m_extraArgs)
        if (arg == "--cert")
            m_secure = true;
    start(0);
}

// Members go in reverse order of declaration, so the process is gone before the folder it writes
// to.
ZubServerProcess::~ZubServerProcess() = default;

void ZubServerProcess::start(int port) {
    const std::string log = m_data.file("server.log");
    // A "port N" left by an earlier run must not be taken for the new server's answer.
    writeFile(log, "");
    std::vector<std::string> argv = {program(),     "--port",        std::to_string(port),       "--data",
                                     m_data.path(), "--request-log", m_data.file("requests.log")};
    argv.insert(argv.end(), m_extraArgs.begin(), m_extraArgs.end());
    m_process = std::make_unique<ChildProcess>(argv, log);
    // The stand-in prints "port N" once it accepts connections.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < deadline) {
        std::istringstream lines(readFile(log));
        std::string word;
        int value = 0;
        // A "port" without a number after it fails the stream and ends this pass; the next poll
        // reads the log afresh.
        while (lines >> word)
            if (word == "port" && lines >> value) {
                m_port = value;
                return;
            }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    throw std::runtime_error("zubserver did not start: " + readFile(log));
}

void ZubServerProcess::stop() {
    m_process.reset();
}

void ZubServerProcess::restart() {
    stop();
    start(m_port);
}

std::string ZubServerProcess::url(const std::string& object) const {
    return std::string(m_secure ? "https" : "http") + "://127.0.0.1:" + std::to_string(m_port) + "/" + object;
}

std::vector<std::string> ZubServerProcess::requestLog() const {
    std::vector<std::string> lines;
    std::istringstream in(readFile(m_data.file("requests.log")));
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

void ZubServerProcess::seed(const std::string& sql) const {
    sqlite3* db = nullptr;
    if (sqlite3_open(databasePath().c_str(), &db) != SQLITE_OK)
        throw std::runtime_error("cannot open the database");
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    const std::string message = error ? error : "";
    // The message is SQLite's memory, so it is copied first; freeing null does nothing.
    sqlite3_free(error);
    sqlite3_close(db);
    if (rc != SQLITE_OK)
        throw std::runtime_error("seed failed: " + message);
}

} // namespace kytest
