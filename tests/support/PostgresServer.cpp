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

}  // namespace

bool PostgresServer::available() { return !serverBin().empty(); }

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
    const RunResult init = run(unprivileged({m_bin + "/initdb", "-D", m_folder + "data", "-U", "ky", "--auth=trust",
                                             "-E", "UTF8", "--locale=C.UTF-8", "--no-sync"}));
    if (init.exitCode != 0) {
        throw std::runtime_error("initdb failed: " + init.out + init.err);
    }
    m_port = freeLoopbackPort();
    m_server = std::make_unique<ChildProcess>(
        unprivileged({m_bin + "/postgres", "-D", m_folder + "data", "-c", "listen_addresses=127.0.0.1", "-c",
                      "port=" + std::to_string(m_port), "-c", "unix_socket_directories=" + m_folder, "-c",
                      "fsync=off", "-c", "full_page_writes=off"}),
        m_folder + "server.log");
    for (int i = 0; i < 500; ++i) {
        const RunResult ready = run({m_bin + "/pg_isready", "-q", "-h", "127.0.0.1", "-p", std::to_string(m_port)});
        if (ready.exitCode == 0) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const std::string log = readFile(m_folder + "server.log");
    stop();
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
        ::kill(m_server->pid(), SIGINT);  // fast shutdown: ends open sessions
        m_server->stop();
        m_server.reset();
    }
}

}  // namespace kytest
