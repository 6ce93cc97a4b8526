/*
 * Gives tests temporary folders, outside programs, loopback ports, byte and file helpers, and
 * fixtures shared between processes. Programs start through posix_spawnp in two ways: run collects
 * the output of one that ends, while ChildProcess keeps the pid of a peer that stays up, and
 * StandIn and FtpServer are built on it. Those two constructors poll for a sign of life, a log
 * line or an open port, before they return. Owners undo their work in destructors, so the order in
 * which members and locals are declared decides the order of clean-up. Temporary folders are also
 * listed in a process-wide table for an exit handler.
 */
#include "support/TestSupport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

// Both spawn calls hand this to the child, so variables changed with setenv before the start are
// seen by it.
extern char** environ;

namespace kytest {

// Descriptions that differ only in punctuation collapse to one name: "a-b" and "a b" both give
// "a_b".
std::string caseName(const std::string& description) {
    std::string name = description;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

namespace {

// The result points into the strings of argv, which must stay alive and unchanged until the spawn
// call has returned. The const_cast is there for the char* const[] parameter of posix_spawnp, and
// the closing null marks the end of the list.
std::vector<char*> toArgv(const std::vector<std::string>& argv) {
    std::vector<char*> out;
    for (const auto& a : argv) {
        out.push_back(const_cast<char*>(a.c_str()));
    }
    out.push_back(nullptr);
    return out;
}

// Port 0 is a valid argument: bind then lets the kernel choose a free port. Port and address are
// stored in network byte order.
sockaddr_in loopback(int port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return addr;
}

} // namespace

namespace {

// Suites keep their fixture folders in objects made once and never destroyed, so that no
// static destructor pulls a folder away from a later one; the folders still go when the
// process exits. Each records the process that made it: a forked child that exits removes
// only its own.
struct LiveFolders {
    std::mutex mutex;
    // Folder path, with its closing '/', to the process that made it.
    std::map<std::string, pid_t> made;
};

LiveFolders& liveFolders() {
    static auto* folders = new LiveFolders; // outlives every static destructor
    return *folders;
}

// Runs at process exit. A forked child inherits both the table and this handler, so the pid test
// keeps it from deleting its parent's folders. Errors go to ec and are ignored, because nothing
// could handle an exception here.
void removeLeftFolders() {
    LiveFolders& folders = liveFolders();
    const std::lock_guard<std::mutex> lock(folders.mutex);
    for (const auto& [path, maker] : folders.made) {
        if (maker == ::getpid()) {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
    }
}

void addLiveFolder(const std::string& path) {
    // The static is initialised once, so the handler is registered with the first folder and not
    // again for later ones.
    static const bool registered = std::atexit(removeLeftFolders) == 0;
    (void)registered;
    LiveFolders& folders = liveFolders();
    const std::lock_guard<std::mutex> lock(folders.mutex);
    folders.made[path] = ::getpid();
}

void dropLiveFolder(const std::string& path) {
    LiveFolders& folders = liveFolders();
    const std::lock_guard<std::mutex> lock(folders.mutex);
    folders.made.erase(path);
}

} // namespace

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    // An unset and an empty TMPDIR both fall back to /tmp. mkdtemp overwrites the six X's in
    // place, so templ holds the real name afterwards.
    std::string templ = std::string(base != nullptr && *base ? base : "/tmp") + "/kytest-XXXXXX";
    if (::mkdtemp(templ.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    // The closing slash lets file() join by plain appending, and makes the path usable as an exact
    // folder prefix in processesRunningFrom.
    m_path = templ + "/";
    addLiveFolder(m_path);
}

TempDir::~TempDir() {
    // The entry goes before the folder does: once the folder is gone, mkdtemp may give the same
    // name to a TempDir in another thread, and a late erase would drop that one's entry.
    dropLiveFolder(m_path);
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

namespace {

/// The ids of the processes whose program lies in the folder.
std::vector<pid_t> processesRunningFrom(const std::string& folder) {
    std::vector<pid_t> found;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        // /proc also holds entries such as "self" and "meminfo"; only names made wholly of digits
        // are process ids.
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        // The exe link cannot be read for kernel threads, for processes that have just ended or
        // for many of other users; those are passed over.
        std::error_code linkError;
        const std::string program = std::filesystem::read_symlink(entry.path() / "exe", linkError).string();
        // A prefix test. With the closing slash, "/tmp/kytest-ab/" does not match a program in
        // "/tmp/kytest-abc/".
        if (!linkError && program.compare(0, folder.size(), folder) == 0) {
            found.push_back(static_cast<pid_t>(std::stol(name)));
        }
    }
    return found;
}

} // namespace

// Processes are found by where their program lies, not by parentage, so grandchildren and detached
// programs are caught too. The folder must still exist under its path, hence the rule to declare
// the reaper after it.
ProgramReaper::~ProgramReaper() {
    for (pid_t pid : processesRunningFrom(m_folder)) {
        ::kill(pid, SIGKILL);
    }
    // kill returns before the process is gone, so the scan repeats for up to two seconds. A zombie
    // has no readable exe link, so a killed child that nobody has collected does not prolong the
    // wait.
    waitUntil([this] { return processesRunningFrom(m_folder).empty(); }, std::chrono::seconds(2));
}

int freeLoopbackPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr = loopback(0);
    socklen_t len = sizeof addr;
    // bind with port 0 makes the kernel pick, and getsockname then writes the chosen port into
    // addr. The socket is closed before returning so that the caller's server can bind the port;
    // until it does, another process may take it.
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        if (fd >= 0)
            ::close(fd);
        throw std::runtime_error("no free loopback port");
    }
    ::close(fd);
    return ntohs(addr.sin_port);
}

bool waitForPort(int port, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    // The deadline is tested before each attempt, so a zero timeout gives false without trying to
    // connect.
    while (std::chrono::steady_clock::now() < end) {
        // Each attempt gets a new socket, because the state of a socket after a failed connect is
        // unspecified.
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr = loopback(port);
        bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        // With nothing listening yet, a connect whose own port the kernel happens to pick equal
        // to the one asked for meets itself (a simultaneous open) and succeeds: not the server.
        sockaddr_in own{};
        socklen_t ownLength = sizeof own;
        if (ok && ::getsockname(fd, reinterpret_cast<sockaddr*>(&own), &ownLength) == 0 &&
            own.sin_port == addr.sin_port) {
            ok = false;
        }
        ::close(fd);
        if (ok)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// Three pipes carry input, output and errors. A thread feeds the input while this one drains both
// outputs, so neither side can block the other when a pipe is full.
RunResult run(const std::vector<std::string>& argv, const std::string& input) {
    int in[2], out[2], err[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0 || ::pipe(err) != 0) {
        throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    // The child must not keep the original descriptors: holding in[1] itself, it would never see
    // the end of its own input.
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) {
        posix_spawn_file_actions_addclose(&actions, fd);
    }
    auto args = toArgv(argv);
    pid_t pid = -1;
    const int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    // The parent gives up the child's ends as well. If it kept out[1] or err[1], the read loop
    // would never reach end of file.
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    RunResult result;
    // posix_spawnp returns an error number instead of setting errno. exitCode keeps its initial -1
    // here.
    if (rc != 0) {
        ::close(in[1]);
        ::close(out[0]);
        ::close(err[0]);
        result.err = "cannot start " + argv[0];
        return result;
    }
    // input is captured by reference, which holds because the thread is joined before run returns.
    // Closing the descriptor at the end is what tells the child that its input is complete.
    std::thread writer([fd = in[1], &input] {
        size_t done = 0;
        while (done < input.size()) {
            ssize_t n = ::write(fd, input.data() + done, input.size() - done);
            if (n <= 0)
                break;
            done += static_cast<size_t>(n);
        }
        ::close(fd);
    });
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open = 2;
    char buf[65536];
    // Ends when both pipes report end of file, not when the program exits. A background process
    // that inherited either pipe therefore keeps run waiting.
    while (open > 0) {
        if (::poll(fds, 2, -1) < 0 && errno != EINTR)
            break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            // A read of 0 means every writer has closed. poll reports that as a hang-up even
            // though only POLLIN was asked for.
            if (n > 0) {
                sinks[i]->append(buf, static_cast<size_t>(n));
            } else {
                ::close(fds[i].fd);
                // poll ignores entries with a negative descriptor, so the other pipe can go on
                // alone.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    writer.join();
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A normal exit gives its status, a death by signal the negated number: exit(3) gives 3,
    // SIGKILL gives -9.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    return result;
}

bool haveProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        if (::access((dir + "/" + name).c_str(), X_OK) == 0)
            return true;
    }
    return false;
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::string& logFile) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string log = logFile.empty() ? "/dev/null" : logFile;
    // Appending keeps what an earlier process wrote to the same log. Descriptor 1 has to be opened
    // first, since the next action copies it to 2 so that both streams end up in one file.
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    auto args = toArgv(argv);
    const int rc = ::posix_spawnp(&m_pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        m_pid = -1;
        throw std::runtime_error("cannot start " + argv[0]);
    }
}

ChildProcess::~ChildProcess() {
    stop();
}

std::optional<int> ChildProcess::waitForExit(std::chrono::milliseconds timeout) {
    // -1 marks a process that was already collected, so a second call gives nothing rather than
    // the earlier status.
    if (m_pid <= 0) {
        return std::nullopt;
    }
    const auto end = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    // With WNOHANG, waitpid returns 0 while the child runs. The check comes before the deadline
    // test, so a zero timeout still notices a child that has ended.
    while (::waitpid(m_pid, &status, WNOHANG) != m_pid) {
        if (std::chrono::steady_clock::now() >= end) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Once collected, the number may be reused by the kernel; clearing it keeps stop() from
    // signalling an unrelated process.
    m_pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

// Returns 0 when there is nothing left to stop, also if waitForExit collected another status
// before.
int ChildProcess::stop() {
    if (m_pid <= 0)
        return 0;
    ::kill(m_pid, SIGTERM);
    int status = 0;
    // 500 rounds of 10 ms give the process about five seconds to react to SIGTERM before SIGKILL.
    for (int i = 0; i < 500; ++i) {
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, &status, 0);
    m_pid = -1;
    return -SIGKILL;
}

// m_dir is declared before m_env, so the folder exists when its path is read, and the variable is
// restored before the folder is removed.
RuntimeDir::RuntimeDir() : m_env("XDG_RUNTIME_DIR", m_dir.path()) {}

std::string toolPath(const std::string& name) {
    // The environment variable wins over the path compiled in.
    const char* build = std::getenv("KY_BINARY_DIR");
#ifdef KY_BINARY_DIR
    const std::string root = build != nullptr ? build : KY_BINARY_DIR;
#else
    const std::string root = build != nullptr ? build : ".";
#endif
    return root + "/tools/" + name + "/" + name;
}

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    // The condition is tested before the clock, so it runs at least once even with a zero timeout.
    // A condition that blocks is not interrupted.
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

StandIn::StandIn(const TempDir& dir, const std::string& script, const std::vector<std::string>& arguments,
                 const std::string& program) {
    static int count = 0;
    const std::string name = "standin-" + std::to_string(::getpid()) + "-" + std::to_string(++count);
    m_log = dir.file(name + ".log");
    std::string withLog = script;
    // The last brace closes the outer object, so a member inserted just before it belongs to the
    // top level.
    const size_t close = withLog.rfind('}');
    if (close == std::string::npos) {
        throw std::runtime_error("a stand-in script must be a JSON object");
    }
    // Decides whether a comma is needed. In "{}" the first character after the opening brace is
    // the closing one at index 1, so no comma is added; in {"a":1} it is the quote at index 1
    // while the closing brace is at 6, giving {"a":1,"log":"..."}.
    const bool empty = withLog.find_first_not_of(" \t\n{", withLog.find('{') + 1) == close;
    withLog.insert(close, std::string(empty ? "" : ",") + "\"log\":\"" + m_log + "\"");
    const std::string scriptPath = dir.file(name + ".json");
    writeFile(scriptPath, withLog);
    std::vector<std::string> argv{program, "--script", scriptPath};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    m_process = std::make_unique<ChildProcess>(argv, dir.file(name + ".out"));
    // If this throws, m_process is already constructed, so its destructor still stops the child.
    // The .out file holds the program's own output, apart from the .log file polled here.
    if (!waitForLog({"\"event\":\"ready\""})) {
        throw std::runtime_error("the stand-in did not get ready: " + readFile(dir.file(name + ".out")));
    }
}

std::vector<std::string> StandIn::logLines() const {
    std::vector<std::string> lines;
    // The file is read afresh on each call. A missing log gives no lines, and a last line without
    // its line break is returned as it stands.
    std::istringstream in(readFile(m_log));
    std::string line;
    while (std::getline(in, line)) {
        lines.push_back(line);
    }
    return lines;
}

bool StandIn::waitForLog(const std::vector<std::string>& parts, std::chrono::milliseconds timeout) const {
    return waitUntil(
        [&] {
            // The whole log is searched on each poll, so a line written before the call counts
            // too. The parts must all be in one line, in whatever order.
            for (const std::string& line : logLines()) {
                bool all = true;
                for (const std::string& part : parts) {
                    all = all && line.find(part) != std::string::npos;
                }
                if (all) {
                    return true;
                }
            }
            return false;
        },
        timeout);
}

void StandIn::kill() {
    if (m_process->pid() > 0) {
        ::kill(m_process->pid(), SIGKILL);
        // stop() finds the killed child and collects it, which sets the pid to -1 and makes a
        // second kill() do nothing.
        m_process->stop();
    }
}

std::optional<int> StandIn::waitForExit(std::chrono::milliseconds timeout) {
    return m_process->waitForExit(timeout);
}

ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string>& value) : m_name(std::move(name)) {
    // The value is copied because setenv may invalidate the pointer from getenv. An empty m_old
    // means the variable was not set, which differs from being set to an empty string.
    if (const char* old = std::getenv(m_name.c_str())) {
        m_old = old;
    }
    value ? ::setenv(m_name.c_str(), value->c_str(), 1) : ::unsetenv(m_name.c_str());
}

// Objects nested on the same name must go in reverse order, or an outer one's value is overwritten
// by an inner one's.
ScopedEnv::~ScopedEnv() {
    m_old ? ::setenv(m_name.c_str(), m_old->c_str(), 1) : ::unsetenv(m_name.c_str());
}

ScopedLocale::ScopedLocale(const std::string& name) {
    m_active = std::setlocale(LC_ALL, name.c_str()) != nullptr;
    if (m_active) {
        return;
    }
    // "de_DE.UTF-8" is built from the source "de_DE" in the character map "UTF-8".
    const std::size_t dot = name.find('.');
    // Without a dot, substr(0, npos) takes the whole name, and the character map defaults to
    // UTF-8.
    const std::string source = name.substr(0, dot);
    const std::string charmap = dot == std::string::npos ? "UTF-8" : name.substr(dot + 1);
    // The compiled locale is stored under the full requested name, because setlocale looks for a
    // folder of that name below LOCPATH. The option -c makes localedef write its output despite
    // warnings.
    const RunResult made = run({"localedef", "-c", "-i", source, "-f", charmap, m_dir.file(name)});
    if (made.exitCode != 0 && made.exitCode != 1) { // 1: written with warnings
        return;
    }
    // Has to be set before setlocale is tried again. m_path is declared after m_dir, so LOCPATH is
    // restored before the folder is deleted.
    m_path = std::make_unique<ScopedEnv>("LOCPATH", m_dir.path());
    m_active = std::setlocale(LC_ALL, name.c_str()) != nullptr;
}

ScopedLocale::~ScopedLocale() {
    // The destructor body runs before the members go, so the process leaves the generated locale
    // while its files still exist.
    std::setlocale(LC_ALL, "C");
}

int ChildProcess::wait(std::chrono::milliseconds timeout) {
    // The test is for a value being present, so an exit status of 0 counts as ended.
    if (const auto status = waitForExit(timeout)) {
        return *status;
    }
    return stop();
}

namespace {

// The server with one user whose permissions the test chooses (the command-line server knows
// only read-only or everything).
const char* const kFtpServerScript = R"(
import sys
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer
port, root, user, password, perm = sys.argv[1:6]
authorizer = DummyAuthorizer()
authorizer.add_user(user, password, root, perm=perm)
FTPHandler.authorizer = authorizer
FTPServer(("127.0.0.1", int(port)), FTPHandler).serve_forever()
)";

const char* const kSystemPython = "/usr/bin/python3"; // pyenv's python3 lacks Debian's modules

} // namespace

bool FtpServer::available() {
    // The cheap file check comes first; only then is Python started to try the import.
    return ::access(kSystemPython, X_OK) == 0 && run({kSystemPython, "-c", "import pyftpdlib"}).exitCode == 0;
}

FtpServer::FtpServer(const std::string& permissions) : m_root(m_dir.file("root/")) {
    std::filesystem::create_directory(m_root);
    // The port is chosen here because the script takes it as an argument and has no way to report
    // one back.
    m_port = freeLoopbackPort();
    // With -c, Python puts "-c" in sys.argv[0], so the five values after the script are its
    // argv[1:6], in the order it unpacks them.
    const std::vector<std::string> argv = {kSystemPython, "-c",   kFtpServerScript, std::to_string(m_port),
                                           m_root,        m_user, m_password,       permissions};
    m_process = std::make_unique<ChildProcess>(argv, m_dir.file("ftpd.log"));
    if (!waitForPort(m_port)) {
        // The server is stopped before its log is read, so the message includes what it wrote
        // while ending.
        m_process.reset();
        throw std::runtime_error("FTP server did not start: " + readFile(m_dir.file("ftpd.log")));
    }
}

std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        names.push_back(entry.path().filename());
    }
    // directory_iterator gives no fixed order; sorting lets tests compare the list directly.
    std::sort(names.begin(), names.end());
    return names;
}

unsigned fileMode(const std::string& path) {
    struct stat st {};
    // The mask keeps the set-user-id, set-group-id and sticky bits beside the nine permission
    // bits. A file with mode 0 gives the same answer as a missing one.
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<FuzzInput> keptFuzzInputs(const std::string& folder, const std::string& prefix) {
    std::vector<FuzzInput> inputs;
    // No error code is passed, so a missing folder throws here, whereas namesIn returns an empty
    // list.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        // rfind with position 0 can match only at the start, which makes this a starts-with test;
        // an empty prefix takes every entry.
        if (name.rfind(prefix, 0) == 0) {
            inputs.push_back({name, readFile(entry.path().string())});
        }
    }
    std::sort(inputs.begin(), inputs.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    return inputs;
}

std::vector<std::string> failedFuzzInputs(const std::string& folder, const std::string& prefix,
                                          const FuzzCheck& check) {
    const auto inputs = keptFuzzInputs(std::string(KY_SOURCE_DIR) + "/tests/fixtures/" + folder, prefix);
    // Reported like a failure, so that a wrong prefix does not look like a run in which every
    // input held.
    if (inputs.empty())
        return {"no input kept"};
    std::vector<std::string> failed;
    for (const auto& input : inputs) {
        const auto* data = reinterpret_cast<const std::uint8_t*>(input.bytes.data());
        if (const int answer = check(data, input.bytes.size()); answer != 0)
            failed.push_back(input.name + ": " + std::to_string(answer));
    }
    return failed;
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so a full disk shows up in the stream state tested next.
    out.close();
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

RunResult runPython(const std::string& script, const std::string& input) {
    return run({"/usr/bin/python3", "-c", script}, input);
}

std::vector<std::string> pythonForEach(const std::string& snippet, const std::vector<std::string>& samples) {
    // Samples travel as hexadecimal, one per line, so line feeds or zero bytes in them cannot
    // upset the framing, and one interpreter serves them all.
    std::string script = "import sys\nfor line in sys.stdin:\n    b = bytes.fromhex(line)\n";
    std::istringstream lines(snippet);
    for (std::string line; std::getline(lines, line);) {
        // Each snippet line is indented by four spaces to sit inside the loop; its own deeper
        // indentation is kept.
        script += "    " + line + "\n";
    }
    script += "    print(out)\n";
    std::string input;
    for (const auto& sample : samples) {
        input += toHex(sample) + "\n";
    }
    const RunResult result = runPython(script, input);
    if (result.exitCode != 0) {
        throw std::runtime_error("python3 failed: " + result.err);
    }
    std::vector<std::string> outputs;
    std::istringstream out(result.out);
    for (std::string line; std::getline(out, line);) {
        outputs.push_back(line);
    }
    // A line break in out, for example, would shift later answers against their samples, so a
    // differing count is an error.
    if (outputs.size() != samples.size()) {
        throw std::runtime_error("python3 gave " + std::to_string(outputs.size()) + " answers for " +
                                 std::to_string(samples.size()) + " samples");
    }
    return outputs;
}

std::vector<std::string> randomByteStrings(unsigned seed, const std::string& alphabet, int count,
                                           int maxLength) {
    // The sequence of mt19937 is fixed by the C++ standard, and plain remainders are used rather
    // than a distribution, whose results may differ between libraries. The same seed thus repeats
    // the same samples.
    std::mt19937 random(seed);
    std::vector<std::string> samples;
    for (int i = 0; i < count; ++i) {
        std::string bytes;
        // The remainder runs from 0 to maxLength - 1, so with maxLength 3 the lengths are 1 to 3.
        // maxLength must be positive and alphabet not empty, or the remainder divides by zero.
        for (int j = 0, n = 1 + static_cast<int>(random() % maxLength); j < n; ++j) {
            bytes += alphabet[random() % alphabet.size()];
        }
        samples.push_back(bytes);
    }
    return samples;
}

std::string toHex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    // The unsigned type matters: as a negative char, a byte such as 0x81 would give a negative
    // index instead of 8 and 1.
    for (unsigned char c : bytes) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

std::string fromHex(const std::string& hex) {
    std::string bytes;
    // The first digit of a pair waiting for its second; -1 when none is pending.
    int high = -1;
    for (char c : hex) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) {
            continue;
        }
        // Setting bit 0x20 turns upper case into lower case: 'B' becomes 'b', and 'b' - 'a' + 10
        // is 11.
        const int value = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (c | 0x20) - 'a' + 10;
        if (high < 0) {
            high = value;
        } else {
            // "81" gives 8 * 16 + 1 = 129, the byte 0x81. A digit left without a partner at the
            // end is dropped.
            bytes += static_cast<char>(high * 16 + value);
            high = -1;
        }
    }
    return bytes;
}

} // namespace kytest

namespace kytest {

std::string sharedFixtureDir(const std::string& name, const std::vector<std::string>& inputs,
                             const std::function<bool(const std::string& dir)>& make) {
    std::uint64_t digest = 1469598103934665603ULL; // FNV-1a over the inputs' bytes
    // Only contents count, in the order of the list; paths do not. An unreadable input adds
    // nothing, because readFile returns an empty string for it.
    for (const std::string& input : inputs)
        for (const unsigned char c : readFile(input)) {
            digest ^= c;
            digest *= 1099511628211ULL;
        }
    // Sixteen digits for 64 bits, and the closing null.
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(digest));
    const char* binary = std::getenv("KY_BINARY_DIR");
    const std::filesystem::path root =
        std::filesystem::path(binary && *binary ? binary : std::filesystem::temp_directory_path().string()) /
        "test-cache";
    std::filesystem::create_directories(root);
    const std::filesystem::path dir = root / (name + "-" + hex);
    // The lock file lies beside the folder, since the folder itself is deleted and remade under
    // the lock. O_CLOEXEC keeps programs started by make from inheriting the descriptor, which
    // would hold the lock after it is closed here.
    const int lock = ::open((dir.string() + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock < 0)
        return {};
    ::flock(lock, LOCK_EX);
    std::string made;
    // Tested under the lock: processes that waited while another one ran make find the marker and
    // reuse its folder.
    if (std::filesystem::exists(dir / ".done")) {
        made = dir.string();
    } else {
        // Without the marker, what lies here is left from a make that failed or was cut short, so
        // it is cleared first.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        if (make(dir.string())) {
            // Written last, so that the marker stands only in a folder whose make returned true.
            std::ofstream(dir / ".done") << "made\n";
            made = dir.string();
        }
    }
    ::close(lock);
    return made;
}

} // namespace kytest
