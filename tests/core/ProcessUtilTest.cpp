#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>

#include "core/system/ProcessUtil.h"
#include "platform/ipc/Messaging.h"
#include "support/TestSupport.h"

namespace {

class ProcessUtilTest : public ::testing::Test {
protected:
    // A copy of the stand-in whose script lies beside it, so that it can be started with any
    // arguments at all.
    std::string program(const std::string& name, const std::string& script) {
        // The name may include a folder, which must exist before the copy.
        const std::string path = dir.file(name);
        std::filesystem::copy_file(kytest::toolPath("ky-standin"), path);
        kytest::writeFile(path + ".standin.json", script);
        return path;
    }
    std::string logText() const { return kytest::readFile(dir.file("log.jsonl")); }
    // The extra text is spliced in straight after the log entry, so it has to begin with a comma.
    std::string logScript(const std::string& more = "") const {
        return "{\"log\": \"" + dir.file("log.jsonl") + "\"" + more + "}";
    }

    kytest::RuntimeDir runtime;
    kytest::TempDir dir;
};

TEST_F(ProcessUtilTest, QuotesThePathAndAddsTheArguments) {
    const std::string path = program("Viewer", logScript(R"(, "class": "V", "exitAfterMs": 10)"));
    int exitCode = -1;
    ASSERT_TRUE(runProcessAndWait(path, "/S", 0, exitCode, nullptr));
    ASSERT_TRUE(runProcessAndWait(path, nullptr, 0, exitCode, nullptr));
    const std::string log = logText();
    EXPECT_NE(log.find("\"commandLine\":\"\\\"" + path + "\\\" /S\""), std::string::npos) << log;
    // The closing quote directly after the path lets this match only the run without arguments,
    // not the one with /S.
    EXPECT_NE(log.find("\"commandLine\":\"\\\"" + path + "\\\"\""), std::string::npos) << log;
    EXPECT_NE(log.find("\"show\":0"), std::string::npos);

    // A blank in the path stays inside the quotes: the program sees its whole path and one argument.
    std::filesystem::create_directories(dir.file("A B"));
    const std::string blank = program("A B/x", logScript(R"(, "class": "X", "exitAfterMs": 10)"));
    ASSERT_TRUE(runProcessAndWait(blank, "/S", 0, exitCode, nullptr));
    EXPECT_NE(logText().find("\"argv\":[\"" + blank + "\",\"/S\"]"), std::string::npos) << logText();
}

TEST_F(ProcessUtilTest, ArgumentsNeverReachAShell) {
    const std::string path = program("Tool", logScript(R"(, "class": "T", "exitAfterMs": 10)"));
    const std::string d = dir.path();
    // Each file would be created by a different shell feature: command substitution, a semicolon,
    // a pipe and backticks.
    const std::string arguments =
        "/A $(touch " + d + "x1) ; touch " + d + "x2 | touch " + d + "x3 `touch " + d + "x4`";
    int exitCode = -1;
    ASSERT_TRUE(runProcessAndWait(path, arguments.c_str(), 1, exitCode, nullptr));
    for (const char* name : {"x1", "x2", "x3", "x4"}) {
        EXPECT_FALSE(std::filesystem::exists(dir.file(name))) << name;
    }
    // The arguments are split at blanks only, so "$(touch" arrives as plain text.
    EXPECT_NE(logText().find("\"argv\":[\"" + path + "\",\"/A\",\"$(touch\""), std::string::npos)
        << logText();
}

TEST_F(ProcessUtilTest, RunAndWaitGivesTheExitCodeAndTheError) {
    const std::string path =
        program("Exits", logScript(R"(, "class": "E", "exitAfterMs": 10, "exitCode": 3)"));
    int exitCode = -1;
    int lastError = -1;
    EXPECT_TRUE(runProcessAndWait(path, "", 0, exitCode, &lastError));
    EXPECT_EQ(exitCode, 3);
    EXPECT_EQ(lastError, 0);
    exitCode = -1;
    // A program that cannot be started leaves the exit code as the caller set it and reports the
    // reason through the last argument.
    EXPECT_FALSE(runProcessAndWait(dir.file("Missing.exe"), nullptr, 0, exitCode, &lastError));
    EXPECT_EQ(exitCode, -1);
    EXPECT_EQ(lastError, ENOENT);
}

TEST_F(ProcessUtilTest, CreateProcessWaitsForInputIdleWhenAsked) {
    const std::string path =
        program("KyImageLight", logScript(R"(, "class": "KyImageL_MainFrame", "startDelayMs": 300)"));
    int pid = 0;
    // The copy was made without an extension, so the call has to find the program although the
    // path given ends in .exe.
    ASSERT_TRUE(createProcess(path + ".exe", "/Study \"1.2\"", true, false, &pid));
    EXPECT_GT(pid, 0);
    // Idle means its window is up: no waiting needed to find it.
    EXPECT_NE(platform::ipc::findWindow("KyImageL_MainFrame"), 0u);
    EXPECT_NE(logText().find("\"show\":4"), std::string::npos); // SW_SHOWNOACTIVATE
    // The id handed back belongs to the program itself, not to some process in between.
    EXPECT_NE(logText().find("\"pid\":" + std::to_string(pid)), std::string::npos);
    ::kill(pid, SIGTERM);
    // The signal takes effect asynchronously, so the window's disappearance has to be polled for.
    EXPECT_TRUE(kytest::waitUntil([&] { return platform::ipc::findWindow("KyImageL_MainFrame") == 0; }));
    EXPECT_FALSE(createProcess(dir.file("Missing.exe"), nullptr, true, true, &pid));
}

TEST_F(ProcessUtilTest, CreateProcessStopsWaitingForAProgramThatNeverAnnounces) {
    const std::string path = dir.file("Silent");
    std::filesystem::copy_file("/bin/sleep", path); // runs on and never says it is idle
    int pid = 0;
    const auto start = std::chrono::steady_clock::now();
    // The 30 seconds of sleep must outlast the wait limit, or the program would end by itself
    // before the limit is reached.
    ASSERT_TRUE(createProcess(path, "30", true, true, &pid));
    const auto waited = std::chrono::steady_clock::now() - start;
    // The lower bound shows that the limit ended the wait; the upper one leaves 3 seconds for a
    // slow machine.
    EXPECT_GE(waited, kInputIdleWaitLimit - std::chrono::milliseconds(100));
    EXPECT_LT(waited, kInputIdleWaitLimit + std::chrono::seconds(3));
    // Signal 0 delivers nothing and only tests that the process exists.
    EXPECT_EQ(::kill(pid, 0), 0) << "the program should still run";
    ::kill(pid, SIGKILL);
}

} // namespace
