/*
 * Checks helpers that ask the system for names, paths, error texts and time, along with address
 * sorting and message cutting. Expected values come from independent sources where there is one,
 * such as strerror or the uname program. Some tests rely on their surroundings: the program must
 * be called test_core, and KY_HOME is changed for one test and then put back.
 */
#include "core/system/SystemHelpers.h"

#include <dlfcn.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "core/system/StopWatch.h"
#include "support/TestSupport.h"

namespace {

TEST(SystemHelpersTest, SortsAddressesByTheirNumbers) {
    struct Case {
        std::vector<std::string> input;
        std::vector<std::string> sorted;
    };
    const Case cases[] = {
        {{"10.0.0.2", "9.255.0.1", "10.0.0.10"}, {"9.255.0.1", "10.0.0.2", "10.0.0.10"}},
        {{"192.168.1.20", "192.168.1.3", "127.0.0.1"}, {"127.0.0.1", "192.168.1.3", "192.168.1.20"}},
        {{"10.1", "10.0.5.5"}, {"10.0.5.5", "10.1"}}, // missing parts read as 0
        {{}, {}},
    };
    // Taken by value because the sort works in place and the table is const.
    for (auto c : cases) {
        util::sortIpAddresses(c.input);
        EXPECT_EQ(c.input, c.sorted);
    }
}

TEST(SystemHelpersTest, ErrorMessageIsCutBetweenCharacters) {
    EXPECT_EQ(util::getErrorMessage(nullptr), "");
    const std::runtime_error shortError("connection refused");
    EXPECT_EQ(util::getErrorMessage(&shortError), "connection refused");
    std::string text = "a";
    for (int i = 0; i < 100; ++i)
        text += "検"; // 3 bytes each: byte 255 falls inside one
    const std::runtime_error longError(text);
    const std::string cut = util::getErrorMessage(&longError);
    // One byte for the a plus 84 characters of 3 bytes gives 253; an 85th would end at 256.
    EXPECT_EQ(cut.size(), 253u);
    EXPECT_EQ(cut, text.substr(0, 253));
}

TEST(SystemHelpersTest, ErrorTextsComeFromTheSystem) {
    EXPECT_EQ(util::getErrorText(ENOENT), std::strerror(ENOENT));
    // An unknown number gives an empty text, not a phrase such as strerror's for unknown errors.
    EXPECT_EQ(util::getErrorText(987654), "");
    // Set directly before the call, since library calls in between may change errno.
    errno = EACCES;
    EXPECT_EQ(util::getLastErrorText(), std::strerror(EACCES));
}

TEST(SystemHelpersTest, HostNameMatchesUname) {
    const kytest::RunResult uname = kytest::run({"uname", "-n"});
    ASSERT_EQ(uname.exitCode, 0);
    EXPECT_EQ(util::getHostName() + "\n", uname.out);
}

TEST(SystemHelpersTest, ModulePathsOfProgramAndLibrary) {
    EXPECT_EQ(util::getModuleName(), "test_core");
    EXPECT_EQ(std::filesystem::path(util::getModuleFilePath()).filename(), "test_core");
    // RTLD_NOLOAD only finds a library that is already loaded. It still counts as an open, which
    // the dlclose at the end balances.
    void* libc = ::dlopen("libc.so.6", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(libc, nullptr);
    const std::string folder = util::getModuleFolder(libc);
    EXPECT_EQ(folder.back(), '/');
    EXPECT_TRUE(std::filesystem::is_regular_file(util::getModuleFolder(libc, "libc.so.6")));
    // Only the last extension is dropped: libc.so.6 becomes libc.so.
    EXPECT_EQ(util::getModuleName(libc), "libc.so");
    ::dlclose(libc);
}

TEST(SystemHelpersTest, ProgramFolderPlaysTheFolderBesideTheProgram) {
    kytest::TempDir home;
    const char* old = std::getenv("KY_HOME");
    // Copied before setenv, which may make the pointer from getenv invalid.
    const std::string saved = old != nullptr ? old : "";
    ::setenv("KY_HOME", home.path().c_str(), 1);
    EXPECT_EQ(util::getModuleFolder(nullptr, "KyLocal.ini"), home.file("KyLocal.ini"));
    EXPECT_EQ(util::getModuleFolder(), home.path());
    // An unset variable is removed again, not left as an empty one.
    old != nullptr ? ::setenv("KY_HOME", saved.c_str(), 1) : ::unsetenv("KY_HOME");
}

TEST(SystemHelpersTest, StopWatchCountsFromConstruction) {
    util::StopWatch watch;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const double first = watch.getElapsedMsec();
    EXPECT_GE(first, 30.0);
    // The sleep lasts at least 30 ms but may run far longer on a busy machine, hence the wide
    // upper bound.
    EXPECT_LT(first, 5000.0);
    EXPECT_GE(watch.getElapsedMsec(), first);
}

} // namespace
