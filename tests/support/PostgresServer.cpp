#include "support/PostgresServer.h"

#include "support/QuietOdbc.h"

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
struct ServerPrograms {
    std::string bin;
    int major = -1;
};

ServerPrograms serverPrograms() {
    std::error_code ec;
    ServerPrograms best;
    for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/postgresql", ec)) {
        const std::string bin = entry.path().string() + "/bin";
        const int major = std::atoi(entry.path().filename().c_str());
        if (major > best.major && ::access((bin + "/postgres").c_str(), X_OK) == 0 &&
            ::access((bin + "/initdb").c_str(), X_OK) == 0) {
            best = {bin, major};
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

// A folder of our own for the server: as root it belongs to "nobody", who runs the server.
std::string privateFolder(const std::string& templ) {
    std::string path = templ;
    if (::mkdtemp(path.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path += "/";
    if (::geteuid() == 0) {
        const passwd* nobody = ::getpwnam("nobody");
        if (nobody == nullptr || ::chown(path.c_str(), nobody->pw_uid, nobody->pw_gid) != 0) {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
            throw std::runtime_error("cannot hand " + path + " to nobody");
        }
    }
    return path;
}

// A new cluster in dataDir, whose parent the server's user may write.
bool initCluster(const std::string& bin, const std::string& dataDir, std::string& error) {
    const RunResult init = run(unprivileged({bin + "/initdb", "-D", dataDir, "-U", "ky", "--auth=trust", "-E",
                                             "UTF8", "--locale=C.UTF-8", "--no-sync"}));
    error = init.out + init.err;
    return init.exitCode == 0;
}

// cp -a keeps the owner and modes the server insists on for its data folder.
bool copyCluster(const std::string& from, const std::string& to, std::string& error) {
    const RunResult copy = run({"cp", "-a", from, to});
    error = copy.err;
    return copy.exitCode == 0;
}

// A fresh cluster as made/data. initdb needs a folder the server's user owns, which the build
// tree is not: it runs in a scratch folder, copied when done.
bool makeClusterTemplate(const std::string& bin, const std::string& made) {
    std::string scratch;
    try {
        scratch = privateFolder("/tmp/kypg-init-XXXXXX");
    } catch (const std::runtime_error&) {
        return false;
    }
    std::string error;
    const bool ok =
        initCluster(bin, scratch + "data", error) && copyCluster(scratch + "data", made + "/data", error);
    std::error_code ec;
    std::filesystem::remove_all(scratch, ec);
    return ok;
}

// initdb costs about two seconds of CPU, starting the server a tenth of that: a build tree
// keeps one fresh cluster per server version (and version of this file, which sets initdb's
// options), made once, which every server copies. Empty outside a build tree (KY_BINARY_DIR
// unset) or when it cannot be made.
std::string clusterTemplate(const ServerPrograms& programs) {
    const char* binary = std::getenv("KY_BINARY_DIR");
    if (binary == nullptr || *binary == '\0') {
        return {};
    }
    const std::string dir =
        sharedFixtureDir("postgres-cluster-" + std::to_string(programs.major),
                         {KY_SOURCE_DIR "/tests/support/PostgresServer.cpp"},
                         [&](const std::string& made) { return makeClusterTemplate(programs.bin, made); });
    return dir.empty() ? dir : dir + "/data";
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
    return !serverPrograms().bin.empty();
}

PostgresServer::PostgresServer() {
    // The tests reach the server through psqlODBC, whose system registration may log every
    // statement to /tmp.
    quietOdbcDrivers();
    const ServerPrograms programs = serverPrograms();
    if (programs.bin.empty()) {
        throw std::runtime_error("PostgreSQL server programs not found");
    }
    m_bin = programs.bin;
    m_folder = privateFolder("/tmp/kypg-XXXXXX");
    const std::string templ = clusterTemplate(programs);
    std::string error;
    if (templ.empty() ? !initCluster(m_bin, m_folder + "data", error)
                      : !copyCluster(templ, m_folder + "data", error)) {
        removeFolder();
        throw std::runtime_error("cannot make a cluster: " + error);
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
    removeFolder();
    throw std::runtime_error("PostgreSQL did not start: " + log);
}

PostgresServer::~PostgresServer() {
    stop();
    removeFolder();
}

void PostgresServer::removeFolder() {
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
