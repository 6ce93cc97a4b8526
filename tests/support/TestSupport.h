#pragma once

// Small helpers shared by the test suites: temporary folders, free loopback ports, outside
// programs run as peers or reference tools.

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kytest {

/// A fresh folder under $TMPDIR (or /tmp), removed with everything in it on destruction, or at
/// the exit of the process that made it when it is never destroyed.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    /// The folder, ending with '/'.
    const std::string& path() const { return m_path; }
    /// The folder joined with a relative name.
    std::string file(const std::string& name) const { return m_path + name; }

private:
    std::string m_path;
};

/// Sets (or with nullopt removes) an environment variable and puts the old state back on
/// destruction. Children started meanwhile inherit it.
class ScopedEnv {
public:
    ScopedEnv(std::string name, const std::optional<std::string>& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string m_name;
    std::optional<std::string> m_old;
};

/// Makes the named locale ("de_DE.UTF-8") the process's C locale for its lifetime, generating
/// it with localedef into a temporary folder (found through LOCPATH) when the system lacks it;
/// the "C" locale comes back on destruction. active() tells whether the switch succeeded.
class ScopedLocale {
public:
    explicit ScopedLocale(const std::string& name);
    ~ScopedLocale();
    ScopedLocale(const ScopedLocale&) = delete;
    ScopedLocale& operator=(const ScopedLocale&) = delete;
    bool active() const { return m_active; }

private:
    TempDir m_dir;
    std::unique_ptr<ScopedEnv> m_path;
    bool m_active = false;
};

/// A TCP port on 127.0.0.1 that was free a moment ago.
int freeLoopbackPort();

/// A fixture folder made once per build tree by make(dir) and then shared by every test
/// process: named after name and a digest of the inputs' contents, so a changed generator makes
/// a new one. Empty when make fails (the next caller tries again).
std::string sharedFixtureDir(const std::string& name, const std::vector<std::string>& inputs,
                             const std::function<bool(const std::string& dir)>& make);

/// Waits until something accepts TCP connections on 127.0.0.1:port; false on time-out. The
/// default is generous: a Python peer can take many seconds to start on a loaded machine.
bool waitForPort(int port, std::chrono::milliseconds timeout = std::chrono::seconds(30));

/// Output and exit status of a finished program.
struct RunResult {
    int exitCode = -1;
    std::string out; ///< standard output
    std::string err; ///< standard error
};

/// A test case name made of a description: every character but letters and digits becomes "_".
std::string caseName(const std::string& description);

/// Runs a program (argv[0] searched in PATH) without a shell and waits for it.
RunResult run(const std::vector<std::string>& argv, const std::string& input = {});

/// Runs a Python script with /usr/bin/python3 (the reference for code pages and other formats
/// Python's standard library knows), the input on its standard input.
RunResult runPython(const std::string& script, const std::string& input = {});

/// Runs a Python snippet once for each sample, with the sample's bytes in b, and returns what
/// the snippet leaves in out (a str without line breaks), one entry per sample.
std::vector<std::string> pythonForEach(const std::string& snippet, const std::vector<std::string>& samples);

/// count byte strings of 1 to maxLength bytes drawn from alphabet by a seeded generator.
std::vector<std::string> randomByteStrings(unsigned seed, const std::string& alphabet, int count,
                                           int maxLength);

/// True when a program is found in PATH (tests of outside peers skip without it).
bool haveProgram(const std::string& name);

/// A server or peer started for a test and stopped (SIGTERM, then SIGKILL) on destruction.
class ChildProcess {
public:
    explicit ChildProcess(const std::vector<std::string>& argv, const std::string& logFile = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return m_pid; }
    /// Stops the process now; returns its exit status (or -signal).
    int stop();
    /// Waits for the process to end by itself; its exit status (or -signal), nothing on time-out.
    std::optional<int> waitForExit(std::chrono::milliseconds timeout);
    /// Waits for the process to end by itself and returns its exit status (or -signal); after
    /// timeout it is stopped as by stop().
    int wait(std::chrono::milliseconds timeout);

private:
    pid_t m_pid = -1;
};

/// A private runtime folder for named objects and window messages: sets XDG_RUNTIME_DIR to a
/// fresh folder for the test (and the programs it starts) and restores it afterwards.
class RuntimeDir {
public:
    RuntimeDir();
    RuntimeDir(const RuntimeDir&) = delete;
    RuntimeDir& operator=(const RuntimeDir&) = delete;
    const std::string& path() const { return m_dir.path(); }

private:
    TempDir m_dir;
    ScopedEnv m_env;
};

/// The path of a program built under tools/ (tools/<name>/<name> in the build folder).
std::string toolPath(const std::string& name);

/// Polls the condition every 10 ms until it holds; false when the time-out passes first.
bool waitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds timeout = std::chrono::seconds(10));

/// Ends, when it goes, every process running a program of the folder by its id: the programs
/// that the code under test starts on its own (a viewer, a settings program) would outlive the
/// test and hold its output open. Declare it after the folder, so that it goes first.
class ProgramReaper {
public:
    explicit ProgramReaper(const TempDir& dir) : m_folder(dir.path()) {}
    ~ProgramReaper();
    ProgramReaper(const ProgramReaper&) = delete;
    ProgramReaper& operator=(const ProgramReaper&) = delete;

private:
    std::string m_folder;
};

/// A ky-standin started with a script (a JSON object text; its log goes to a file in dir), and
/// killed on destruction. The constructor returns once the stand-in has set itself up.
class StandIn {
public:
    StandIn(const TempDir& dir, const std::string& script, const std::vector<std::string>& arguments = {},
            const std::string& program = toolPath("ky-standin"));
    pid_t pid() const { return m_process->pid(); }
    const std::string& logPath() const { return m_log; }
    /// The JSON lines logged so far.
    std::vector<std::string> logLines() const;
    /// Waits until a logged line contains every one of the parts.
    bool waitForLog(const std::vector<std::string>& parts,
                    std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    /// Kills it with SIGKILL and collects it.
    void kill();
    /// Waits for it to end by itself; its exit status, or nothing on time-out.
    std::optional<int> waitForExit(std::chrono::milliseconds timeout);
    ChildProcess& process() { return *m_process; }

private:
    std::string m_log;
    std::unique_ptr<ChildProcess> m_process;
};

/// An FTP server (Debian's pyftpdlib under /usr/bin/python3) on a free loopback port, serving
/// a fresh folder to one user; stopped and removed on destruction. Throws when it cannot start.
class FtpServer {
public:
    /// permissions: pyftpdlib's letters for the user ("elr" read, "a" append, "d" delete,
    /// "f" rename, "m" make folder, "w" store, "M" mode, "T" time).
    explicit FtpServer(const std::string& permissions = "elradfmwMT");
    FtpServer(const FtpServer&) = delete;
    FtpServer& operator=(const FtpServer&) = delete;

    /// True when pyftpdlib is installed.
    static bool available();

    int port() const { return m_port; }
    /// The served folder, ending with '/'.
    const std::string& root() const { return m_root; }
    const std::string& user() const { return m_user; }
    const std::string& password() const { return m_password; }

private:
    TempDir m_dir;
    std::string m_root;
    std::string m_user = "ky";
    std::string m_password = "ky-pass";
    int m_port = 0;
    std::unique_ptr<ChildProcess> m_process;
};

/// The names in a folder, sorted ("." and ".." left out); empty when it cannot be read.
std::vector<std::string> namesIn(const std::string& folder);
/// Permission bits of a file or folder (links followed); 0 when it cannot be examined.
unsigned fileMode(const std::string& path);

/// Reads a whole file; empty when it cannot be read.
std::string readFile(const std::string& path);
/// Writes a whole file (created or truncated); throws on failure.
void writeFile(const std::string& path, const std::string& bytes);

/// One input a fuzz target once failed on, kept as a fixture: its file name and bytes.
struct FuzzInput {
    std::string name;
    std::string bytes;
};
/// The inputs kept in a folder whose names start with prefix, in name order.
std::vector<FuzzInput> keptFuzzInputs(const std::string& folder, const std::string& prefix);
/// The checks of a fuzz harness: 0 when an input held.
using FuzzCheck = std::function<int(const std::uint8_t*, std::size_t)>;
/// The kept inputs of tests/fixtures/<folder> whose names start with prefix that check fails,
/// each named with the number it answered; "no input kept" when there is none.
std::vector<std::string> failedFuzzInputs(const std::string& folder, const std::string& prefix,
                                          const FuzzCheck& check);

/// Lower-case hexadecimal digits of bytes ("\x81\x60" gives "8160"), and back; fromHex
/// ignores characters that are not hexadecimal digits.
std::string toHex(const std::string& bytes);
std::string fromHex(const std::string& hex);

} // namespace kytest
