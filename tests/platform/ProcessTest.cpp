/*
 * Starts real programs through platform::Process and checks what reaches them, when they count as
 * idle, how their end is reported and how their paths are resolved. Many tests write a JSON
 * script, start ky-standin on it and read back the JSON lines it logs; /bin/sleep serves where no
 * script is needed. The fixture gives each test its own folders and one log path that goes into
 * its scripts. The log is written by another process, so a test waits for an event or for the
 * program's end before it relies on the entries.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>

#include "platform/ipc/Messaging.h"
#include "platform/os/NamedMutex.h"
#include "platform/os/Process.h"
#include "platform/os/RuntimeFolder.h"
#include "platform/os/SharedMemory.h"
#include "support/TestSupport.h"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;

class ProcessTest : public ::testing::Test {
protected:
    // A script for a stand-in started through platform::Process, with its log in dir.
    std::string script(const std::string& body) {
        // The counter goes up before use, so a test's first script is script1.json and a second
        // one does not overwrite it.
        const std::string path = dir.file("script" + std::to_string(++m_scripts) + ".json");
        json s = json::parse(body);
        // Set after parsing, so it replaces any log path in the body. The body must be a JSON
        // object, as a key cannot be set on an array; "{}" yields a script with the log alone.
        s["log"] = log();
        kytest::writeFile(path, s.dump());
        return path;
    }
    std::string log() const { return dir.file("standin.log"); }
    // Reads the whole log again on every call, so polling sees new entries. Each line must be a
    // complete JSON text, because json::parse throws on anything else.
    std::vector<json> logged() const {
        std::vector<json> entries;
        std::istringstream in(kytest::readFile(log()));
        std::string line;
        while (std::getline(in, line)) {
            entries.push_back(json::parse(line));
        }
        return entries;
    }
    // Returns a copy of the earliest match, which outlives the temporary vector. Every entry must
    // have an "event" key: operator[] on a const json does not add a missing one.
    std::optional<json> firstEvent(const std::string& event) const {
        for (const json& e : logged()) {
            if (e["event"] == event) {
                return e;
            }
        }
        return std::nullopt;
    }

    kytest::RuntimeDir runtime;
    kytest::TempDir dir;

private:
    int m_scripts = 0;
};

TEST_F(ProcessTest, ArgumentTextNeverReachesAShell) {
    const std::string standin = kytest::toolPath("ky-standin");
    const std::string d = dir.path();
    // Each of p1 to p6 hangs on a different piece of shell syntax, so a shell reading this line
    // would create files. The double blanks and the quoted "1.2 3" test that the text is passed on
    // unchanged and still split correctly.
    const std::string arguments = "--script \"" + script("{}") + "\"  /Study  \"1.2 3\" $(touch " + d +
                                  "p1) ; touch " + d + "p2 | touch " + d + "p3 && touch " + d + "p4 `touch " +
                                  d + "p5` > " + d + "p6";
    const std::string line = "\"" + standin + "\" " + arguments;
    auto process = platform::Process::start(standin, line, {});
    ASSERT_NE(process, nullptr);
    // The next line dereferences the start entry unchecked, which relies on the program logging it
    // before "ready".
    ASSERT_TRUE(kytest::waitUntil([&] { return firstEvent("ready").has_value(); }));
    const json start = *firstEvent("start");
    EXPECT_EQ(start["commandLine"], line); // byte for byte, blanks included
    std::vector<std::string> argv = start["argv"];
    // Guards the indexes below: 0 is the program, 1 and 2 the script option and its path, 3 to 5
    // the words checked here. The quotes are gone from "1.2 3", but it stays one argument.
    ASSERT_GE(argv.size(), 6u);
    EXPECT_EQ(argv[3], "/Study");
    EXPECT_EQ(argv[4], "1.2 3");
    EXPECT_EQ(argv[5], "$(touch");
    EXPECT_EQ(argv.back(), d + "p6");
    for (const char* name : {"p1", "p2", "p3", "p4", "p5", "p6"}) {
        EXPECT_FALSE(std::filesystem::exists(dir.file(name))) << name;
    }
    ::kill(process->pid(), SIGKILL);
    EXPECT_TRUE(process->waitForExit(10s));
}

TEST_F(ProcessTest, WaitsUntilTheProgramIsIdleForInput) {
    const std::string standin = kytest::toolPath("ky-standin");
    const std::string path = script(R"({"class": "Idle_MainFrame", "startDelayMs": 400})");
    platform::Process::Options options;
    options.watchInputIdle = true;
    options.showCommand = 4;
    const auto begin = std::chrono::steady_clock::now();
    auto process = platform::Process::start(standin, "\"" + standin + "\" --script " + path, options);
    ASSERT_NE(process, nullptr);
    // 100 ms ends well inside the 400 ms start delay, so this wait must time out. The wait after
    // it covers the rest of the delay.
    EXPECT_FALSE(process->waitForInputIdle(100ms));
    EXPECT_TRUE(process->waitForInputIdle());
    // The clock was read before the start, so the span includes the whole delay; less than 400 ms
    // would mean that idle was reported too early.
    EXPECT_GE(std::chrono::steady_clock::now() - begin, 400ms);
    EXPECT_NE(platform::ipc::findWindow("Idle_MainFrame"), 0u); // its window is there by then
    EXPECT_EQ((*firstEvent("start"))["show"], 4);
    ::kill(process->pid(), SIGTERM);
    EXPECT_TRUE(process->waitForExit(10s));
}

// A runtime folder removed under a running program takes the program's names with it; the
// program publishes them again in the folder made anew, so that a second start finds it: its
// claim, its shared block with the bytes it holds, and its window, which answers.
TEST_F(ProcessTest, ARunningProgramPublishesItsNamesAgainWhenItsRuntimeFolderIsRemoved) {
    namespace fs = std::filesystem;
    const std::string standin = kytest::toolPath("ky-standin");
    // The block has 8 bytes but the hex text fills only the first five, with 1 to 5; those are the
    // ones compared later.
    const std::string path = script(R"({"class": "Held_MainFrame", "mutexes": ["KYCLIENT_HELD"],
        "sharedMemory": [{"name": "KYCLIENT_HELD_MAP", "size": 8, "hex": "0102030405"}],
        "replies": [{"message": 1025, "reply": 42}]})");
    auto process = platform::Process::start(standin, "\"" + standin + "\" --script " + path, {});
    ASSERT_NE(process, nullptr);
    ASSERT_TRUE(kytest::waitUntil([&] { return firstEvent("ready").has_value(); }));
    // A window that is merely listed does not count: it must also reply, and with the scripted 42.
    const auto answers = [] {
        const platform::ipc::WindowHandle window = platform::ipc::findWindow("Held_MainFrame");
        const platform::ipc::SendResult sent = platform::ipc::sendMessage(window, 1025, 0, 0);
        return window != 0 && sent.status == platform::ipc::SendStatus::Replied && sent.result == 42;
    };
    // Opens the block by name on each call, so it reads what is published now and not an earlier
    // mapping. A missing block gives an empty string, which differs from the held bytes.
    const auto block = [] {
        const auto memory = platform::SharedMemory::open("KYCLIENT_HELD_MAP", false);
        return memory ? std::string(memory->data(), memory->data() + 5) : std::string();
    };
    const std::string held = "\1\2\3\4\5";
    ASSERT_TRUE(answers());
    // The first round removes the whole folder, the second only wm inside it, so the loss of a
    // subfolder must be noticed too. The second round builds on what the first one restored.
    for (const char* removed : {"ky", "ky/wm"}) {
        SCOPED_TRACE(removed);
        fs::remove_all(runtime.path() + removed);
        ASSERT_FALSE(fs::exists(runtime.path() + removed));
        // This process looks as a second start would, which holds no folder from before.
        platform::renewRemovedRuntimeFolders();
        EXPECT_TRUE(kytest::waitUntil([] { return platform::NamedMutex::exists("KYCLIENT_HELD"); }, 5s));
        EXPECT_TRUE(kytest::waitUntil(answers, 5s));
        // Read once and not polled, so the block must be back by the time the claim and the window
        // are.
        EXPECT_EQ(block(), held);
        EXPECT_EQ(kytest::fileMode(runtime.path() + "ky"), 0700u);
    }
    ::kill(process->pid(), SIGTERM);
    EXPECT_TRUE(process->waitForExit(10s));
}

TEST_F(ProcessTest, AProgramThatNeverAnnouncesCountsAsIdleWhenItEnds) {
    // Designated initializers must follow the order of declaration, so showCommand has to stand
    // before watchInputIdle in Options.
    auto process =
        platform::Process::start("/bin/sleep", "sleep 0.2", {.showCommand = 1, .watchInputIdle = true});
    ASSERT_NE(process, nullptr);
    // The sleep ends after 0.2 s without a sign of being idle; the wait must then return true, so
    // true alone does not prove that a window exists.
    EXPECT_TRUE(process->waitForInputIdle(10s));
    EXPECT_TRUE(process->waitForExit(10s));
    EXPECT_EQ(process->exitCode(), 0);
}

TEST_F(ProcessTest, ReportsTheExitCodeOrTheSignal) {
    const std::string standin = kytest::toolPath("ky-standin");
    // The first argument selects the program; the "x" in the command line is only its argv[0].
    auto exits = platform::Process::start(
        standin, "x --script " + script(R"({"class": "Exit_MainFrame", "exitAfterMs": 30, "exitCode": 7})"),
        {});
    ASSERT_NE(exits, nullptr);
    ASSERT_TRUE(exits->waitForExit(10s));
    EXPECT_EQ(exits->exitCode(), 7);

    auto killed = platform::Process::start("/bin/sleep", "sleep 30", {});
    ASSERT_NE(killed, nullptr);
    EXPECT_FALSE(killed->waitForExit(20ms));
    ::kill(killed->pid(), SIGTERM);
    ASSERT_TRUE(killed->waitForExit(10s));
    // An end by signal is reported as 128 plus its number: SIGTERM is 15, so 143.
    EXPECT_EQ(killed->exitCode(), 128 + SIGTERM);
}

TEST_F(ProcessTest, AStartedProgramBlocksNoSignalWhateverTheStarterBlocks) {
    // Started from a thread that blocks the end signals (as a worker may), the program must
    // still end on them: it starts with an empty mask.
    std::string blocked;
    std::unique_ptr<platform::Process> sleeper;
    // The signal mask belongs to a thread, so blocking in a separate one leaves the test's own
    // thread as it was.
    std::thread starter([&] {
        sigset_t ends;
        sigemptyset(&ends);
        for (int signal : {SIGTERM, SIGHUP, SIGINT}) {
            sigaddset(&ends, signal);
        }
        ::pthread_sigmask(SIG_BLOCK, &ends, nullptr);
        // thread-self is needed here, since /proc/self/status would show the main thread's mask.
        blocked = kytest::readFile("/proc/thread-self/status");
        sleeper = platform::Process::start("/bin/sleep", "sleep 30", {});
    });
    starter.join();
    // Checks the premise. Signal n is bit n - 1: SIGHUP (1) gives 0x1, SIGINT (2) 0x2 and SIGTERM
    // (15) 0x4000, together 0x4003.
    ASSERT_NE(blocked.find("SigBlk:\t0000000000004003"), std::string::npos) << blocked;
    ASSERT_NE(sleeper, nullptr);
    const std::string status = kytest::readFile("/proc/" + std::to_string(sleeper->pid()) + "/status");
    EXPECT_NE(status.find("SigBlk:\t0000000000000000"), std::string::npos) << status;
    ::kill(sleeper->pid(), SIGTERM);
    ASSERT_TRUE(sleeper->waitForExit(10s));
    EXPECT_EQ(sleeper->exitCode(), 128 + SIGTERM);
}

TEST_F(ProcessTest, FindsProgramsByWindowsStylePaths) {
    // The copy has no extension but is asked for as Viewer.exe with backslashes throughout, so
    // resolving must both turn the separators and drop the ".exe".
    const std::string copy = dir.file("Viewer");
    std::filesystem::copy_file(kytest::toolPath("ky-standin"), copy);
    std::string windowsStyle = dir.path() + "Viewer.exe";
    std::replace(windowsStyle.begin(), windowsStyle.end(), '/', '\\');
    EXPECT_EQ(platform::resolveProgramPath(windowsStyle), copy);
    EXPECT_EQ(platform::resolveProgramPath(dir.file("Missing.exe")), "");
    EXPECT_EQ(platform::Process::start(dir.file("Missing.exe"), "x", {}), nullptr);
    // A failed start returns null and leaves its reason in errno, which must be read before
    // another call can change it.
    EXPECT_EQ(errno, ENOENT);
    auto process = platform::Process::start(
        windowsStyle, "Viewer.exe --script " + script(R"({"class": "Viewer_MainFrame", "exitAfterMs": 1})"),
        {});
    ASSERT_NE(process, nullptr);
    EXPECT_TRUE(process->waitForExit(10s));
}

TEST(ProcessIdTest, AForkedChildAsksForItsOwnId) {
    // The id is asked once and kept; a child forked after that must not report its parent's.
    ASSERT_EQ(platform::currentProcessId(), ::getpid());
    // The parent has asked for its id by now, so a kept value exists for the child to inherit;
    // without that the test would prove nothing.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child reports through its exit status and leaves by _exit, so it neither runs the
        // remaining tests nor flushes output buffers copied from the parent.
        const pid_t own = platform::currentProcessId();
        ::_exit(own == ::getpid() && own != ::getppid() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the child reported its parent's id";
    EXPECT_EQ(platform::currentProcessId(), ::getpid());
}

TEST_F(ProcessTest, WatchesProcessesThatAreNotItsChildren) {
    kytest::StandIn other(dir, R"({"class": "Other_MainFrame"})");
    auto watch = platform::ProcessWatch::open(other.pid());
    ASSERT_NE(watch, nullptr);
    EXPECT_FALSE(watch->wait(30ms));
    other.kill();
    EXPECT_TRUE(watch->wait(10s));
    // Asks about a process that has already ended, which must count as success and not as an
    // error.
    EXPECT_TRUE(platform::waitForProcessExit(other.pid(), 1s));
}

} // namespace
