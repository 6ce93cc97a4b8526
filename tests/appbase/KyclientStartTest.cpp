// The headless start of the kyclient program: sample settings, log, claim and previous values.

#include "AppTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using kytest::AppHome;

namespace {

std::string kyclient() {
    return std::string(KY_BINARY_DIR) + "/src/app/kyclient";
}

} // namespace

TEST(KyclientStartTest, InstallsTheSampleSettingsAndStarts) {
    AppHome home;
    const kytest::RunResult first = kytest::run({kyclient()});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    EXPECT_NE(first.out.find("installed the sample settings " + home.file("KyLocal.ini")), std::string::npos);
    EXPECT_NE(kytest::configParser(home.file("KyLocal.ini")).find("LOG.EXIST=true\n"), std::string::npos);
    EXPECT_NE(first.out.find("instance L, window L_KYCLIENT_LWND, previous values " + home.path() +
                             "WYN/Kylite/KyClient_local.ini"),
              std::string::npos)
        << first.out;
    EXPECT_EQ(kytest::fileMode(home.path() + "WYN/Kylite"), 0700u);
    EXPECT_NE(home.logText().find("application ["), std::string::npos);

    kytest::writeFile(home.file("KyLocal.ini"), "[GENERAL]\nINSTANCE=WARD2\n");
    const kytest::RunResult second = kytest::run({kyclient()});
    EXPECT_EQ(second.out.find("installed"), std::string::npos);
    EXPECT_NE(second.out.find("instance WARD2L, window WARD2L_KYCLIENT_LWND"), std::string::npos)
        << second.out;
}

TEST(KyclientStartTest, EndsWhenItsInstanceRunsAlready) {
    AppHome home;
    kytest::writeFile(home.file("KyLocal.ini"), "");
    kytest::TempDir dir;
    kytest::StandIn running(dir, R"({"mutexes": ["L_KYCLIENT_LMT"]})");
    const kytest::RunResult start = kytest::run({kyclient()});
    EXPECT_EQ(start.exitCode, 0);
    EXPECT_NE(start.out.find("another client of instance L runs (L_KYCLIENT_LMT)"), std::string::npos)
        << start.out;
    EXPECT_EQ(start.out.find("Application start"), std::string::npos);
}

TEST(KyclientStartTest, StopsWithoutReadableSettings) {
    AppHome home;
    ::mkdir(home.file("KyLocal.ini").c_str(), 0700); // present, so no sample, but not readable
    const kytest::RunResult start = kytest::run({kyclient()});
    EXPECT_EQ(start.exitCode, 1);
    EXPECT_NE(start.err.find("Failed to read INI file."), std::string::npos) << start.err;
}
