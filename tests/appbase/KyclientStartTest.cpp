// The start of the kyclient program: sample settings, log, and a start that ends at once.

#include "AppTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "core/system/Md5Hex.h"

using kytest::AppHome;

namespace {

std::string kyclient() {
    return std::string(KY_BINARY_DIR) + "/src/app/kyclient";
}

} // namespace

TEST(KyclientStartTest, InstallsTheSampleSettingsAndStarts) {
    AppHome home;
    kytest::ScopedEnv offscreen("QT_QPA_PLATFORM", "offscreen");
    // A first start with a command for a running client reads its settings, opens its log and
    // ends: no client runs.
    const kytest::RunResult first = kytest::run({kyclient(), "/Cclear"});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    EXPECT_NE(first.out.find("installed the sample settings " + home.file("KyLocal.ini")), std::string::npos);
    EXPECT_NE(kytest::configParser(home.file("KyLocal.ini")).find("LOG.EXIST=true\n"), std::string::npos);
    EXPECT_EQ(kytest::fileMode(home.path() + "WYN/Kylite"), 0700u);
    EXPECT_NE(home.logText().find("application ["), std::string::npos);

    // The instance names the running client that a second start hands its command to.
    kytest::writeFile(home.file("KyLocal.ini"), "[GENERAL]\nINSTANCE=WARD2\n");
    kytest::TempDir dir;
    // The running client's exit flag lives in the block named by the digest of its instance.
    std::string exitBlock;
    ASSERT_TRUE(md5Hex(exitBlock, "WARD2L", "0123456789abcdef"));
    kytest::StandIn running(dir, R"({"class": "WARD2L_KYCLIENT_LWND", "mutexes": ["WARD2L_KYCLIENT_LMT"],
                                    "sharedMemory": [{"name": ")" +
                                     exitBlock + R"(", "size": 860}]})");
    const kytest::RunResult second = kytest::run({kyclient(), "/Cclear"});
    EXPECT_EQ(second.exitCode, 0) << second.err;
    EXPECT_EQ(second.out.find("installed"), std::string::npos);
    EXPECT_TRUE(running.waitForLog({"\"message\":1069"})) << second.err;
}

TEST(KyclientStartTest, EndsWhenItsInstanceRunsAlready) {
    AppHome home;
    kytest::ScopedEnv offscreen("QT_QPA_PLATFORM", "offscreen");
    kytest::writeFile(home.file("KyLocal.ini"), "");
    kytest::TempDir dir;
    kytest::StandIn running(dir, R"({"mutexes": ["L_KYCLIENT_LMT"]})");
    kytest::ScopedEnv trace("KYPLAT_TRACE_FILE", dir.file("trace.txt"));
    const kytest::RunResult start = kytest::run({kyclient()});
    EXPECT_EQ(start.exitCode, 0);
    // The hand-over's trace is a developer's: the terminal stays quiet.
    EXPECT_NE(kytest::readFile(dir.file("trace.txt")).find("die"), std::string::npos);
    EXPECT_EQ(start.err.find("die"), std::string::npos) << start.err;
}

TEST(KyclientStartTest, StopsWithoutReadableSettings) {
    AppHome home;
    ::mkdir(home.file("KyLocal.ini").c_str(), 0700); // present, so no sample, but not readable
    kytest::ScopedEnv offscreen("QT_QPA_PLATFORM", "offscreen");
    const kytest::RunResult start = kytest::run({kyclient()});
    EXPECT_EQ(start.exitCode, 1);
    EXPECT_NE(start.err.find("Failed to read INI file."), std::string::npos) << start.err;
}

TEST(KyclientStartTest, LeavesTheFontConfigurationUnreadWhenNothingDrewText) {
    // Qt's font database frees fontconfig's configuration at exit; asked for it, fontconfig
    // would load this one first and write the cache of its font folder. A start that ends at
    // once draws no text, so nothing may read the configuration.
    AppHome home;
    kytest::ScopedEnv offscreen("QT_QPA_PLATFORM", "offscreen");
    kytest::TempDir fonts;
    ASSERT_EQ(::mkdir(fonts.file("fonts").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(fonts.file("cache").c_str(), 0700), 0);
    const std::string configuration = "<?xml version=\"1.0\"?>\n<fontconfig>\n<dir>" + fonts.file("fonts") +
                                      "</dir>\n<cachedir>" + fonts.file("cache") +
                                      "</cachedir>\n</fontconfig>\n";
    kytest::writeFile(fonts.file("fonts.conf"), configuration);
    kytest::ScopedEnv configurationFile("FONTCONFIG_FILE", fonts.file("fonts.conf"));
    const kytest::RunResult start = kytest::run({kyclient(), "/Cclear"});
    ASSERT_EQ(start.exitCode, 0) << start.err;
    EXPECT_TRUE(std::filesystem::is_empty(fonts.file("cache"))) << start.err;
}
