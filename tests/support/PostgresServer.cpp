#include "support/PostgresServer.h"

#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <thread>

namespace kytest {

namespace {

// The newest installed server, as Debian lays them out: /usr/lib/postgresql/<major>/bin.
std::string serverBin() {
    std::error_code ec;
    std::string best;
    int bestMajor = -1;
    for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/postgresql", ec)) {
        const std::string bin = entry.path().string() + "/bin";
        const int major = std::atoi(entry.path().filename().c_str());
        if (major > bestMajor && ::access((bin + "/postgres").c_str(), X_OK) == 0 &&
            ::access((bin + "/initdb").c_str(), X_OK) == 0) {
            best = bin;
            bestMajor = major;
        }
    }
    return best;
}

// As root, the argv runs as "nobody": PostgreSQL will not run as root.
std::vector<std::string> unprivileged(std::vector<std::string> argv) {
    if (::geteuid() != 0) {
        return argv;
    }
    std::vector<std::string> out = {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--"};
    out.insert(out.end(), argv.begin(), argv.end());
    return out;
}

// True once the server's own log says it accepts connections; false when it exits first (its
// port was taken) or takes longer than ten seconds.
bool waitUntilReady(pid_t pid, const std::string& logFile) {
    for (int i = 0; i < 1000; ++i) {
        if (readFile(logFile).find("ready to accept connections") != std::string::npos) {
            return true;
        }
        const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
        const size_t paren = stat.rfind(')');
        if (stat.empty() ||
            (paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] == 'Z')) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

} // namespace

bool PostgresServer::available() {
    return !serverBin().empty();
}

PostgresServer::PostgresServer() : m_bin(serverBin()) {
    if (m_bin.empty()) {
        throw std::runtime_error("PostgreSQL server programs not found");
    }
    std::string templ = "/tmp/kypg-XXXXXX";
    if (::mkdtemp(templ.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    m_folder = templ + "/";
    if (::geteuid() == 0) {
        const passwd* nobody = ::getpwnam("nobody");
        if (nobody == nullptr || ::chown(m_folder.c_str(), nobody->pw_uid, nobody->pw_gid) != 0) {
            throw std::runtime_error("cannot hand " + m_folder + " to nobody");
        }
    }
    const RunResult init = run(unprivileged({m_bin + "/initdb", "-D", m_folder + "data", "-U", "ky",
                                             "--auth=trust", "-E", "UTF8", "--locale=C.UTF-8", "--no-sync"}));
    if (init.exitCode != 0) {
        throw std::runtime_error("initdb failed: " + init.out + init.err);
    }
    // A port that was free a moment ago may be taken by another test's server before ours binds
    // it: then ours exits, and another port is tried.
    std::string log;
    for (int attempt = 0; attempt < 5; ++attempt) {
        m_port = freeLoopbackPort();
        const std::string logFile = m_folder + "server" + std::to_string(attempt) + ".log";
        m_server = std::make_unique<ChildProcess>(
            unprivileged({m_bin + "/postgres", "-D", m_folder + "data", "-c", "listen_addresses=127.0.0.1",
                          "-c", "port=" + std::to_string(m_port), "-c", "unix_socket_directories=" + m_folder,
                          "-c", "fsync=off", "-c", "full_page_writes=off"}),
            logFile);
        if (waitUntilReady(m_server->pid(), logFile)) {
            return;
        }
        log += readFile(logFile);
        stop();
    }
    throw std::runtime_error("PostgreSQL did not start: " + log);
}

PostgresServer::~PostgresServer() {
    stop();
    std::error_code ec;
    std::filesystem::remove_all(m_folder, ec);
}

std::string PostgresServer::connectString(const std::string& extra) const {
    return "DRIVER={PostgreSQL Unicode};Server=127.0.0.1;Port=" + std::to_string(m_port) +
           ";Database=postgres;UID=ky;" + extra;
}

void PostgresServer::stop() {
    if (m_server) {
        ::kill(m_server->pid(), SIGINT); // fast shutdown: ends open sessions
        m_server->stop();
        m_server.reset();
    }
}

} // namespace kytest
