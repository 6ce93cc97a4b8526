/*
 * Starts programs with posix_spawn, waits for them to become idle or end, and watches processes
 * that need not be children. The start functions settle a path, an argument vector and a
 * command-line text and end in one spawn routine, which passes the text, the show command and an
 * idle pipe on through environment variables and descriptor 3. The started program reads these
 * back with the functions at the end. Waits rest on pidfds, which poll as readable once the
 * process ends; a child dropped unwaited hands its pidfd to a background thread that collects the
 * exit.
 */
#include "platform/os/Process.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/os/CommandLine.h"

extern char** environ;

namespace platform {
namespace {

constexpr const char* kCommandLineVar = "KY_COMMAND_LINE";
constexpr const char* kShowVar = "KY_SHOW";
constexpr const char* kIdleFdVar = "KY_INPUT_IDLE_FD";
constexpr int kIdleFd = 3; // where the started program finds the write end of its idle pipe

int pidfdOpen(pid_t pid) {
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

int pollOne(int fd, int timeoutMs) {
    pollfd p{fd, POLLIN, 0};
    int rc;
    do {
        rc = ::poll(&p, 1, timeoutMs);
    } while (rc < 0 && errno == EINTR);
    return rc;
}

// Turns a deadline into poll's timeout: no deadline gives -1, which poll takes as no limit. A
// deadline passed 20 ms ago gives 0, not -20, because a negative value would make poll wait for
// ever.
int processMsLeft(std::optional<std::chrono::steady_clock::time_point> end) {
    if (!end) {
        return -1;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(*end - std::chrono::steady_clock::now());
    return static_cast<int>(std::max<long long>(0, left.count()));
}

std::optional<std::chrono::steady_clock::time_point>
deadline(std::optional<std::chrono::milliseconds> timeout) {
    if (!timeout) {
        return std::nullopt;
    }
    return std::chrono::steady_clock::now() + *timeout;
}

bool isExecutableFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Exit status 3 gives 3; an end by SIGKILL (9) gives 137, as in a shell.
int decodeStatus(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Collects the exit of programs that were started and then left to run, so that none stays a
// zombie. One thread for the whole process, started on first use and never stopped.
class Reaper {
public:
    static Reaper& instance() {
        // Never deleted: the detached thread may go on using the object while the process exits.
        static Reaper* reaper = new Reaper();
        return *reaper;
    }

    // Takes over pidFd, which the thread closes after the exit. The child joins the list before
    // the eventfd is written, so the woken thread finds it when it rebuilds its poll set.
    void adopt(pid_t pid, int pidFd) {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_children.push_back({pid, pidFd});
        }
        const std::uint64_t one = 1;
        (void)::write(m_wake, &one, sizeof one);
    }

private:
    struct Child {
        pid_t pid;
        int pidFd;
    };

    Reaper() : m_wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
        std::thread([this] { run(); }).detach();
    }

    void run() {
        for (;;) {
            std::vector<pollfd> fds{{m_wake, POLLIN, 0}};
            {
                // The lock covers the copying but not the poll, so adopt never waits for a child
                // to end. Children are erased by this thread alone, which keeps the copied
                // descriptors open during the poll.
                std::lock_guard<std::mutex> lock(m_lock);
                for (const Child& c : m_children) {
                    fds.push_back({c.pidFd, POLLIN, 0});
                }
            }
            if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) {
                return;
            }
            // Resets the counter so that the next poll can sleep. The eventfd is non-blocking, so
            // this returns at once when a child's exit and not adopt ended the poll.
            std::uint64_t count = 0;
            (void)::read(m_wake, &count, sizeof count);
            std::lock_guard<std::mutex> lock(m_lock);
            for (size_t i = 1; i < fds.size(); ++i) {
                if (fds[i].revents == 0) {
                    continue;
                }
                // Looked up by descriptor because positions in m_children shift as entries are
                // erased, while fds keeps the old order.
                auto it = std::find_if(m_children.begin(), m_children.end(),
                                       [&](const Child& c) { return c.pidFd == fds[i].fd; });
                if (it != m_children.end()) {
                    int status = 0;
                    ::waitpid(it->pid, &status, WNOHANG);
                    ::close(it->pidFd);
                    m_children.erase(it);
                }
            }
        }
    }

    int m_wake;
    std::mutex m_lock;
    std::vector<Child> m_children;
};

// The environment of a started program: ours, with the hand-over variables replaced.
std::vector<std::string> childEnvironment(const std::string& commandLine, int showCommand, bool idle) {
    std::vector<std::string> env;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
        const std::string entry = *e;
        // An entry without '=' counts as all key. Dropping the old hand-over values keeps ones
        // this process inherited from reaching the child beside the new ones.
        const std::string key = entry.substr(0, entry.find('='));
        if (key != kCommandLineVar && key != kShowVar && key != kIdleFdVar) {
            env.push_back(entry);
        }
    }
    env.push_back(std::string(kCommandLineVar) + "=" + commandLine);
    env.push_back(std::string(kShowVar) + "=" + std::to_string(showCommand));
    if (idle) {
        env.push_back(std::string(kIdleFdVar) + "=" + std::to_string(kIdleFd));
    }
    return env;
}

// The pointers lead into the strings themselves, so the vector must outlive the result and stay
// unchanged; the final null ends the array as exec requires.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (auto& s : strings) {
        out.push_back(s.data());
    }
    out.push_back(nullptr);
    return out;
}

// Quotes one argument so that splitCommandLine gives it back unchanged.
std::string quoteArgument(const std::string& arg) {
    // Backslashes alone need no quotes. An empty argument does, or it would vanish from the line.
    if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) {
        return arg;
    }
    std::string out = "\"";
    size_t slashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++slashes;
            continue;
        }
        // Backslashes are doubled only before a quote, where they would otherwise escape it: one
        // backslash and a quote become three backslashes and a quote, while the backslash in "a\b
        // c" stays single.
        if (c == '"') {
            out.append(slashes * 2 + 1, '\\');
        } else {
            out.append(slashes, '\\');
        }
        slashes = 0;
        out += c;
    }
    out.append(slashes * 2, '\\');
    return out + "\"";
}

} // namespace

std::string resolveProgramPath(const std::string& program) {
    std::string path = program;
    std::replace(path.begin(), path.end(), '\\', '/');
    if (isExecutableFile(path)) {
        return path;
    }
    if (path.size() > 4) {
        std::string ext = path.substr(path.size() - 4);
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
        // The name as given was tried first, so Viewer.EXE runs Viewer only when no executable
        // Viewer.EXE exists. The size test above keeps a bare .exe from shrinking to an empty
        // path.
        if (ext == ".exe" && isExecutableFile(path.substr(0, path.size() - 4))) {
            return path.substr(0, path.size() - 4);
        }
    }
    return "";
}

std::unique_ptr<Process> Process::start(const std::string& program, const std::string& commandLine,
                                        const Options& options) {
    const std::string path = resolveProgramPath(program);
    if (path.empty()) {
        errno = ENOENT;
        return nullptr;
    }
    std::vector<std::string> args = splitCommandLine(commandLine);
    if (args.empty()) {
        args.push_back(path);
    }
    return spawn(path, args, commandLine, "", options);
}

std::unique_ptr<Process> Process::start(const std::string& program, const std::vector<std::string>& argv,
                                        const std::string& workingFolder, const Options& options) {
    const std::string path = resolveProgramPath(program);
    if (path.empty() || argv.empty()) {
        errno = path.empty() ? ENOENT : EINVAL;
        return nullptr;
    }
    // The sibling programs read their command line as the starter wrote it.
    std::string commandLine;
    for (const std::string& arg : argv) {
        commandLine += (commandLine.empty() ? "" : " ") + quoteArgument(arg);
    }
    return spawn(path, argv, commandLine, workingFolder, options);
}

// The path uses this process's id, as /proc/self in the child would mean the child, whose copy of
// fd the file actions close before the exec. fd must stay open here until the call returns.
std::unique_ptr<Process> Process::startOpenFile(int fd, const std::string& commandLine,
                                                const Options& options) {
    // This process's descriptor link names the open file itself (its inode), whatever the
    // folder entry names now; the child execs through it before its own descriptors close.
    const std::string path = "/proc/" + std::to_string(currentProcessId()) + "/fd/" + std::to_string(fd);
    std::vector<std::string> args = splitCommandLine(commandLine);
    if (args.empty()) {
        args.push_back(path);
    }
    return spawn(path, args, commandLine, "", options);
}

std::unique_ptr<Process> Process::spawn(const std::string& path, std::vector<std::string> args,
                                        const std::string& commandLine, const std::string& workingFolder,
                                        const Options& options) {
    int idle[2] = {-1, -1};
    if (options.watchInputIdle && ::pipe2(idle, O_CLOEXEC) != 0) {
        return nullptr;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (options.watchInputIdle) {
        // File actions run in the order added: the pipe's write end reaches descriptor 3 before
        // everything from 4 up is closed. In the other order it could already be gone.
        posix_spawn_file_actions_adddup2(&actions, idle[1], kIdleFd);
        posix_spawn_file_actions_addclosefrom_np(&actions, kIdleFd + 1);
    } else {
        posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    }
    if (!workingFolder.empty()) {
        posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
    }
    std::vector<std::string> env = childEnvironment(commandLine, options.showCommand, options.watchInputIdle);
    auto argv = pointers(args);
    auto envp = pointers(env);
    // The program starts with no signal blocked, whatever the calling thread blocks: a viewer
    // that inherited a blocked SIGTERM would outlive the session's end.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, path.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its write end, or the pipe would never reach end of file when the
    // program ends without announcing.
    if (idle[1] >= 0) {
        ::close(idle[1]);
    }
    if (rc != 0) {
        if (idle[0] >= 0) {
            ::close(idle[0]);
        }
        // posix_spawn returns its error number instead of setting errno.
        errno = rc;
        return nullptr;
    }
    std::unique_ptr<Process> process(new Process());
    process->m_pid = pid;
    process->m_pidFd = pidfdOpen(pid);
    process->m_idleFd = idle[0];
    return process;
}

std::string findProgramOnPath(const std::string& name) {
    if (name.empty() || name.find('/') != std::string::npos) {
        return resolveProgramPath(name);
    }
    const char* pathList = std::getenv("PATH");
    std::istringstream folders(pathList ? pathList : "");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        // An empty entry means the current folder: with PATH=/usr/bin::/opt the name x is tried as
        // /usr/bin/x, ./x and /opt/x.
        const std::string candidate = (folder.empty() ? std::string(".") : folder) + "/" + name;
        if (isExecutableFile(candidate)) {
            return candidate;
        }
    }
    return "";
}

Process::~Process() {
    if (m_idleFd >= 0) {
        ::close(m_idleFd);
    }
    if (m_exited) {
        if (m_pidFd >= 0) {
            ::close(m_pidFd);
        }
        return;
    }
    if (m_pidFd >= 0) {
        Reaper::instance().adopt(m_pid, m_pidFd);
    }
}

bool Process::waitForInputIdle(std::optional<std::chrono::milliseconds> timeout) {
    if (m_idleFd < 0 || m_exited) {
        return true;
    }
    const auto end = deadline(timeout);
    // Polling the pidfd as well ends the wait when the program dies while a process it started
    // still holds the pipe open. After an interruption the time left is worked out again.
    pollfd fds[2] = {{m_idleFd, POLLIN, 0}, {m_pidFd, POLLIN, 0}};
    const nfds_t count = m_pidFd >= 0 ? 2 : 1;
    for (;;) {
        const int rc = ::poll(fds, count, processMsLeft(end));
        if (rc < 0 && errno == EINTR) {
            continue;
        }
        if (rc <= 0) {
            return false;
        }
        // A byte means idle; end of file means the program ended or closed the pipe.
        ::close(m_idleFd);
        m_idleFd = -1;
        return true;
    }
}

bool Process::waitForExit(std::optional<std::chrono::milliseconds> timeout) {
    if (m_exited) {
        return true;
    }
    if (m_pidFd >= 0 && pollOne(m_pidFd, processMsLeft(deadline(timeout))) <= 0) {
        return false;
    }
    int status = 0;
    // A readable pidfd says only that the child ended; waitpid fetches its status and frees the
    // process id.
    if (::waitpid(m_pid, &status, 0) != m_pid) {
        return false;
    }
    m_exited = true;
    m_exitCode = decodeStatus(status);
    return true;
}

ProcessWatch::~ProcessWatch() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

std::unique_ptr<ProcessWatch> ProcessWatch::open(pid_t pid) {
    if (pid <= 0) {
        return nullptr;
    }
    std::unique_ptr<ProcessWatch> watch(new ProcessWatch());
    watch->m_pid = pid;
    watch->m_fd = pidfdOpen(pid);
    // ESRCH means there is no such process. Other errors fall back to the start time, which tells
    // this process from a later one with the same id.
    if (watch->m_fd < 0) {
        if (errno == ESRCH) {
            return nullptr;
        }
        watch->m_start = processStartTime(pid); // no pidfd (old kernel): look by start time
        if (watch->m_start == 0) {
            return nullptr;
        }
    }
    return watch;
}

bool ProcessWatch::wait(std::optional<std::chrono::milliseconds> timeout) {
    const auto end = deadline(timeout);
    if (m_fd >= 0) {
        return pollOne(m_fd, processMsLeft(end)) > 0;
    }
    // Without a pidfd the process is looked up about every 20 ms; a new process under the same id
    // has another start time and so counts as the end.
    while (isProcessAlive(m_pid, m_start)) {
        if (end && std::chrono::steady_clock::now() >= *end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

bool waitForProcessExit(pid_t pid, std::optional<std::chrono::milliseconds> timeout) {
    auto watch = ProcessWatch::open(pid);
    return !watch || watch->wait(timeout);
}

namespace {

unsigned long long startTimeFromProc(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    std::getline(in, stat);
    // The program name stands in brackets and may itself hold spaces and brackets, so counting
    // starts after the last closing one: in "42 (a) b) S 1" the state is S.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) {
        return 0;
    }
    std::istringstream fields(stat.substr(close + 2));
    std::string state;
    fields >> state;
    // A zombie keeps its entry under /proc until it is collected, so it is reported like a missing
    // process.
    if (state == "Z" || state == "X") {
        return 0;
    }
    // After the state come fields 4 to 21; the start time is field 22.
    std::string skip;
    for (int i = 4; i <= 21; ++i) {
        fields >> skip;
    }
    unsigned long long start = 0;
    fields >> start;
    return start;
}

std::atomic<pid_t> g_currentProcessId{0};

void forgetCurrentProcessId() {
    g_currentProcessId.store(0, std::memory_order_relaxed);
}

} // namespace

pid_t currentProcessId() {
    pid_t pid = g_currentProcessId.load(std::memory_order_relaxed);
    if (pid == 0) {
        // A child forked later would keep the parent's id: the handler clears it in the child.
        static const bool forgetsInChild = ::pthread_atfork(nullptr, nullptr, forgetCurrentProcessId) == 0;
        pid = ::getpid();
        if (forgetsInChild) {
            g_currentProcessId.store(pid, std::memory_order_relaxed);
        }
    }
    return pid;
}

unsigned long long processStartTime(pid_t pid) {
    // The process's own start time never changes, and its window entries ask for it at each
    // write: read once per thread (a forked child has another id, so it reads its own).
    static thread_local pid_t ownPid = 0;
    static thread_local unsigned long long ownStart = 0;
    if (pid != currentProcessId()) {
        return startTimeFromProc(pid);
    }
    // A start time of 0 means the last read failed, so it is tried again.
    if (ownPid != pid || ownStart == 0) {
        ownStart = startTimeFromProc(pid);
        ownPid = pid;
    }
    return ownStart;
}

bool isProcessAlive(pid_t pid, unsigned long long startTime) {
    if (pid <= 0) {
        return false;
    }
    const unsigned long long now = processStartTime(pid);
    return now != 0 && (startTime == 0 || now == startTime);
}

void announceInputIdle() {
    static std::atomic<bool> done{false};
    // Set by the first call even when no pipe was handed over; exchange lets a single thread
    // through.
    if (done.exchange(true)) {
        return;
    }
    const char* value = std::getenv(kIdleFdVar);
    if (value == nullptr) {
        return;
    }
    const int fd = std::atoi(value);
    ::unsetenv(kIdleFdVar);
    // Descriptors 0 to 2 are the standard streams, and a number taken from the environment may
    // name nothing open.
    if (fd < 3 || ::fcntl(fd, F_GETFD) < 0) {
        return;
    }
    const char byte = 1;
    (void)::write(fd, &byte, 1);
    ::close(fd);
}

std::string ownCommandLine(int argc, char** argv) {
    std::string rebuilt;
    for (int i = 0; i < argc; ++i) {
        if (i > 0) {
            rebuilt += ' ';
        }
        rebuilt += quoteArgument(argv[i]);
    }
    const char* given = std::getenv(kCommandLineVar);
    if (given == nullptr) {
        return rebuilt;
    }
    // The starter's text is kept byte for byte, but only when it really is the line this
    // program was started with (it may have been inherited from a program further up).
    const std::vector<std::string> split = splitCommandLine(given);
    // argv[0] is not compared, so a different spelling of the program's path does not matter. With
    // the text viewer "a b" and an argv of /opt/viewer and a b, the counts are both 2 and the
    // second arguments agree, so the text is returned with its quotes.
    bool same = static_cast<int>(split.size()) == argc && argc > 0;
    for (int i = 1; same && i < argc; ++i) {
        same = split[static_cast<size_t>(i)] == argv[i];
    }
    return same ? std::string(given) : rebuilt;
}

int ownShowCommand() {
    const char* value = std::getenv(kShowVar);
    return value != nullptr && *value != '\0' ? std::atoi(value) : 1;
}

} // namespace platform
