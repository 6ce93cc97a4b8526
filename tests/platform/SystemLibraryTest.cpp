#include "platform/os/DynamicLibrary.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>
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

// A table two entries long: one every C library exports, one none does.
struct ProbeTable {
    Entry present = nullptr;
    Entry absent = nullptr;
};

void fillPresentOnly(platform::LibraryEntries& entries, ProbeTable& table) {
    entries.entry("strlen", table.present);
}

void fillWithAbsent(platform::LibraryEntries& entries, ProbeTable& table) {
    entries.entry("strlen", table.present).entry("ky_no_such_entry", table.absent);
}

// What a command that needs the library reports: the library's own prefix, then the loader's
// words for a missing file or the first entry the file lacks.
TEST(SystemLibraryTest, AnOpenedTableSaysWhichLibraryOrEntryIsMissing) {
    const struct {
        const char* file;
        void (*fill)(platform::LibraryEntries&, ProbeTable&);
        bool whole;
        const char* reasonStart;
        const char* reasonNames;
    } cases[] = {
        {"libc.so.6", fillPresentOnly, true, "", ""},
        {"libc.so.6", fillWithAbsent, false, "Probe could not be loaded: libc.so.6 lacks ky_no_such_entry",
         "ky_no_such_entry"},
        {"libky-absent.so.1", fillPresentOnly, false, "Probe could not be loaded: libky-absent.so.1",
         "libky-absent.so.1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const platform::OpenedEntryTable<ProbeTable> opened(c.file, "Probe could not be loaded: ", c.fill);
        EXPECT_EQ(opened.table() != nullptr, c.whole);
        EXPECT_EQ(opened.reason().rfind(c.reasonStart, 0), 0u) << opened.reason();
        EXPECT_NE(opened.reason().find(c.reasonNames), std::string::npos) << opened.reason();
        if (c.whole) {
            EXPECT_EQ(opened.reason(), "");
            EXPECT_NE(opened.table()->present, nullptr);
        }
    }
}

struct CountedTable {
    Entry present = nullptr;
};

std::atomic<int> g_countedFills{0};

void fillCounted(platform::LibraryEntries& entries, CountedTable& table) {
    ++g_countedFills;
    entries.entry("strlen", table.present);
}

// The first use opens the library, once for the run, however many threads ask at the same time.
TEST(SystemLibraryTest, AnOpenedTableIsFilledOnceForEveryThread) {
    constexpr int kThreads = 8;
    std::vector<const CountedTable*> seen(kThreads, nullptr);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&seen, i] {
            seen[static_cast<std::size_t>(i)] =
                platform::openedEntryTable<CountedTable>("libc.so.6", "unused: ", fillCounted).table();
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(g_countedFills.load(), 1);
    EXPECT_EQ(std::set<const CountedTable*>(seen.begin(), seen.end()).size(), 1u);
    ASSERT_NE(seen.front(), nullptr);
    EXPECT_NE(seen.front()->present, nullptr);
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
