#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

/// A program started by this process. The program runs from its path with an argument vector
/// split from a command-line text (never through a shell) and inherits no open files but the
/// standard three. A Process that is destroyed without having waited leaves the program running;
/// its exit is collected in the background so that no zombie remains.
class Process {
public:
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    struct Options {
        int showCommand = 1;         ///< SW_* value handed to the program (KY_SHOW)
        bool watchInputIdle = false; ///< prepare waitForInputIdle
    };

    /// Starts program (a path; "\" accepted, a missing ".exe" tolerated) with the full command
    /// line text, whose first argument names the program. Null with errno set on failure.
    static std::unique_ptr<Process> start(const std::string& program, const std::string& commandLine,
                                          const Options& options);
    /// Starts program with the argument vector as it stands (argv[0] included), in the working
    /// folder (the caller's when empty). Null with errno set on failure.
    static std::unique_ptr<Process> start(const std::string& program, const std::vector<std::string>& argv,
                                          const std::string& workingFolder, const Options& options);

    /// Starts the program held open by fd (checked by the caller) rather than whatever its
    /// path names now, so that a file swapped in after the check runs nothing. The command line
    /// is as for start.
    static std::unique_ptr<Process> startOpenFile(int fd, const std::string& commandLine,
                                                  const Options& options);

    pid_t pid() const { return m_pid; }

    /// Waits until the program announces that it waits for input (announceInputIdle), or
    /// ends. False only on time-out; no time-out without one.
    bool waitForInputIdle(std::optional<std::chrono::milliseconds> timeout = std::nullopt);
    /// Waits until the program ends; false on time-out.
    bool waitForExit(std::optional<std::chrono::milliseconds> timeout = std::nullopt);
    /// The exit code after waitForExit succeeded: the program's status, or 128 + the signal
    /// that ended it.
    int exitCode() const { return m_exitCode; }

private:
    Process() = default;
    static std::unique_ptr<Process> spawn(const std::string& path, std::vector<std::string> args,
                                          const std::string& commandLine, const std::string& workingFolder,
                                          const Options& options);
    pid_t m_pid = -1;
    int m_pidFd = -1;
    int m_idleFd = -1;
    bool m_exited = false;
    int m_exitCode = -1;
};

/// Resolves the path of a program to start: "\" becomes "/", and "x.exe" falls back to "x"
/// when only that exists. Empty when no executable file is found.
std::string resolveProgramPath(const std::string& program);
/// The executable file of that name in a folder of PATH, as a shell would find it; empty when
/// none.
std::string findProgramOnPath(const std::string& name);

/// A watch on a running process (not necessarily our child), taken before asking it to end so
/// that a reused process id cannot mislead the wait.
class ProcessWatch {
public:
    ~ProcessWatch();
    ProcessWatch(const ProcessWatch&) = delete;
    ProcessWatch& operator=(const ProcessWatch&) = delete;
    /// Null when the process does not exist (any more).
    static std::unique_ptr<ProcessWatch> open(pid_t pid);
    /// Waits until the process ends; false on time-out, no limit without one.
    bool wait(std::optional<std::chrono::milliseconds> timeout = std::nullopt);

private:
    ProcessWatch() = default;
    pid_t m_pid = 0;
    int m_fd = -1;
    unsigned long long m_start = 0;
};

/// Waits until the process with that id ends (any process, not only our children); false on
/// time-out. A process that does not exist counts as ended.
bool waitForProcessExit(pid_t pid, std::optional<std::chrono::milliseconds> timeout = std::nullopt);

/// This process's id, asked of the kernel once (a start names it in its log lines, window
/// entries and shared records dozens of times); a forked child asks anew.
pid_t currentProcessId();

/// The start time of a process (clock ticks since boot), 0 when it does not exist. With the id
/// it names one process even after the id has been reused.
unsigned long long processStartTime(pid_t pid);
/// True while the process with that id and start time runs (a zombie counts as ended).
bool isProcessAlive(pid_t pid, unsigned long long startTime);

/// Tells the program that started this one that it now waits for input. Message loops call it
/// the first time they wait; later calls do nothing.
void announceInputIdle();

/// This program's own command line as its starter wrote it (KY_COMMAND_LINE), or one rebuilt
/// from argv when it was started otherwise. Call once at start with main's arguments.
std::string ownCommandLine(int argc, char** argv);
/// The show command the starter asked for (KY_SHOW), SW_SHOWNORMAL (1) when none.
int ownShowCommand();

} // namespace platform
