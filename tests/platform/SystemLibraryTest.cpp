#include "platform/os/DynamicLibrary.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/codec/CodecEntries.h"
#include "platform/crypto/Sha256.h"
#include "platform/db/Connection.h"
#include "support/TestSupport.h"

namespace SystemLibraryTest {

using Entry = void (*)();

// A library opened at first use must say why it is missing: the loader's own words name it.
TEST(SystemLibraryTest, LoadsBySonameOrSaysWhyNot) {
    const struct {
        const char* name;
        bool loads;
    } cases[] = {{"libodbc.so.2", true}, {"libky-absent.so.1", false}, {"/nowhere/libodbc.so.2", false}};
    for (const auto& c : cases) {
        std::string reason = "old";
        void* library = platform::loadSystemLibrary(c.name, reason);
        EXPECT_EQ(library != nullptr, c.loads) << c.name;
        if (c.loads) {
            EXPECT_EQ(reason, "") << c.name;
        } else {
            EXPECT_NE(reason.find(c.name), std::string::npos) << reason;
        }
    }
}

TEST(SystemLibraryTest, AnEntryTableStopsAtTheFirstMissingEntry) {
    std::string reason;
    void* library = platform::loadSystemLibrary("libodbc.so.2", reason);
    ASSERT_NE(library, nullptr) << reason;
    Entry found = nullptr, absent = nullptr, later = nullptr;
    platform::LibraryEntries table(library, "libodbc.so.2");
    table.entry("SQLAllocHandle", found).entry("SQLNoSuchCall", absent).entry("SQLFetch", later);
    EXPECT_NE(found, nullptr);
    EXPECT_EQ(later, nullptr);
    EXPECT_FALSE(table.complete());
    EXPECT_EQ(table.reason(), "libodbc.so.2 lacks SQLNoSuchCall");

    Entry none = nullptr;
    platform::LibraryEntries unloaded(nullptr, "libcharls.so.2");
    unloaded.entry("charls_jpegls_decoder_create", none);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(unloaded.reason(), "libcharls.so.2 is not loaded");
}

// The libraries that only some commands need are opened at their first use: neither the
// platform layer nor anything linking it maps them at start.
TEST(SystemLibraryTest, OptionalLibrariesAreNotLinked) {
    const kytest::RunResult needed = kytest::run({"readelf", "-d", "/proc/self/exe"});
    ASSERT_EQ(needed.exitCode, 0) << needed.err;
    for (const char* library :
         {"libcrypto", "libssl", "libodbc", "libjpeg", "libopenjp2", "libcharls", "libcurl"}) {
        EXPECT_EQ(needed.out.find(library), std::string::npos) << library;
    }
}

constexpr const char* kChildSwitch = "KY_TEST_MISSING_LIBRARIES";

// Run in a child whose loader finds broken copies of the optional libraries first: each
// command that needs one fails with its reason instead of ending the program.
TEST(SystemLibraryTest, MissingLibrariesFailTheirCommandWithTheReason) {
    if (std::getenv(kChildSwitch) != nullptr) {
        try {
            platform::db::createOdbcConnection()->open("DRIVER={SQLite3};Database=:memory:");
            std::printf("odbc: opened\n");
        } catch (const std::exception& e) {
            std::printf("odbc: %s\n", e.what());
        }
        kytest::TempDir out;
        const std::vector<std::uint8_t> pixels(64, 128);
        std::printf("jpeg: %d\n", platform::codec::linkedCodecs().raw2Jpg(
                                      out.file("p.jpg").c_str(), pixels.data(), 8, 8, 90, 0, 0, 0, 1));
        std::printf("sha256: %s\n", platform::sha256("abc", 3) ? "made" : "none");
        return;
    }
    kytest::TempDir dir;
    for (const char* library : {"libodbc.so.2", "libjpeg.so.62", "libcrypto.so.3"}) {
        kytest::writeFile(dir.file(library), "not a library");
    }
    kytest::ScopedEnv path("LD_LIBRARY_PATH", dir.path());
    kytest::ScopedEnv child(kChildSwitch, "1");
    const kytest::RunResult run = kytest::run(
        {"/proc/self/exe", "--gtest_filter=SystemLibraryTest.MissingLibrariesFailTheirCommandWithTheReason"});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("odbc: the ODBC driver manager could not be loaded: " + dir.file("libodbc.so.2")),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("jpeg: " + std::to_string(platform::codec::kCodecWriteFailed)), std::string::npos)
        << run.out;
    EXPECT_NE(run.err.find("libjpeg.so.62 could not be loaded: " + dir.file("libjpeg.so.62")),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.out.find("sha256: none"), std::string::npos) << run.out;
}

} // namespace SystemLibraryTest
