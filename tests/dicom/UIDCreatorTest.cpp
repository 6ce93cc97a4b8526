/*
 * Checks the making of DICOM UIDs from a site prefix, a level digit, a date and a running serial
 * that is kept in KySerial.ini. The fixture points KY_HOME at a fresh folder, so the serials a
 * test expects follow from what it writes there itself. Creators are short-lived, and the file
 * carries the count from one creator to the next and between processes. For the test with two
 * processes this program starts itself again, and a static initializer turns those copies into
 * plain UID makers.
 */
#include "dicom/UIDCreator.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/settings/IniFileMap.h"
#include "dicom/SerialCounterFile.h"
#include "support/TestSupport.h"

namespace {

using namespace std::chrono;

// Builds a wall-clock time without a time zone, so the digits expected in a UID do not depend on
// where the test runs. Years outside 1000 to 9999 are accepted, which the test of refused dates
// relies on.
local_seconds at(int y, unsigned mo, unsigned d, int h, int mi, int s) {
    return local_days{year{y} / month{mo} / day{d}} + hours{h} + minutes{mi} + seconds{s};
}

// Appears in a UID as 20240131235959. A shift forward by even one second would change the day and
// the month as well, so it could not go unnoticed.
const local_seconds kLastSecondOfJanuary = at(2024, 1, 31, 23, 59, 59);

// Child mode: the test program started again with KY_UID_CHILD_OUT set makes
// KY_UID_CHILD_COUNT SOP Instance UIDs, all for one second, once the file KY_UID_CHILD_GO
// exists, and writes them one a line to KY_UID_CHILD_OUT. It runs before the tests are even
// listed and never returns.
[[maybe_unused]] const bool kChildMode = [] {
    // This lambda runs while the globals are initialised, ahead of main. In a normal run the
    // variable is absent and the false returned here is not used.
    const char* out = std::getenv("KY_UID_CHILD_OUT");
    if (out == nullptr) {
        return false;
    }
    // Whoever sets KY_UID_CHILD_OUT must set the other two variables too, because they are read
    // without a fallback.
    const int count = std::atoi(std::getenv("KY_UID_CHILD_COUNT"));
    const std::string go = std::getenv("KY_UID_CHILD_GO");
    // Polling for the file lines the children up: one that starts faster waits here, so that they
    // make their UIDs at the same time.
    while (!std::filesystem::exists(go)) {
        std::this_thread::sleep_for(milliseconds(1));
    }
    // The UIDs are gathered in memory and written once at the end, so that output does not slow
    // down the contest for serials.
    std::string uids;
    try {
        UIDCreator creator;
        // The codes are those of defaultCreator and the date is fixed, so the serial alone can
        // tell two UIDs apart.
        creator.init("20000", "000", UIDCreator::kProductCode);
        for (int i = 0; i < count; ++i) {
            uids += creator.createInstanceUID(kLastSecondOfJanuary) + "\n";
        }
        kytest::writeFile(out, uids);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        // The parent expects exit code 0, so the 2 makes its test fail. _Exit leaves without
        // running destructors or exit handlers, as the globals are still being set up at this
        // point.
        std::_Exit(2);
    }
    // Without this exit the copy would go on to main and run the tests itself.
    std::_Exit(0);
}();

// Each test gets its own program folder, so the counter file starts absent.
class UIDCreatorTest : public ::testing::Test {
protected:
    std::string counterPath() const { return m_home.file("KySerial.ini"); }
    std::string counterText() const { return kytest::readFile(counterPath()); }
    void writeCounters(const std::string& text) const { kytest::writeFile(counterPath(), text); }

    // With these codes the prefix ends in 1020000000: 10, then 20000, then 000. Creators returned
    // here share the counter file, so a later one goes on from the serial an earlier one saved.
    UIDCreator defaultCreator() const {
        UIDCreator creator;
        creator.init("20000", "000", UIDCreator::kProductCode);
        return creator;
    }

    // m_home must be declared before m_env, whose initialiser takes the path from it. Destruction
    // runs the other way round, so the folder outlives the variable that names it.
    kytest::TempDir m_home;
    kytest::ScopedEnv m_env{"KY_HOME", m_home.path()};
};

// Independent of the code under test: DICOM's UID rules.
::testing::AssertionResult isValidUID(const std::string& uid) {
    // A component is a lone 0 or starts with 1 to 9, so 1.0.2 passes while 1.02 and 1..2 do not.
    // The pattern is static so that it is compiled once and not again for the thousands of UIDs
    // checked.
    static const std::regex components("(0|[1-9][0-9]*)(\\.(0|[1-9][0-9]*))*");
    if (uid.size() > 64) {
        return ::testing::AssertionFailure() << uid << " has " << uid.size() << " characters";
    }
    if (!std::regex_match(uid, components)) {
        return ::testing::AssertionFailure() << uid << " is not dotted numbers without leading zeros";
    }
    return ::testing::AssertionSuccess();
}

// Gives the serial of a UID. Without a dot rfind returns npos, adding 1 wraps it to 0, and the
// whole text comes back.
std::string lastComponent(const std::string& uid) {
    return uid.substr(uid.rfind('.') + 1);
}

TEST_F(UIDCreatorTest, MakesUIDsFromPrefixLevelDateAndSerial) {
    struct Case {
        const char* hospital;
        const char* terminal;
        const char* counters; // file content before, "" for no file
        bool series;
        const char* uid;
    };
    // The prefix ends in 10 followed by the two codes, so 123 and 45 give 1012345. Then come the
    // level, 3 for an instance and 2 for a series, the date, and the saved serial plus one: SOP=41
    // gives 42.
    const Case cases[] = {
        {"20000", "000", "[SERIAL]\r\nSOP=41\r\n", false,
         "1.2.392.299999.4728.10002202.1020000000.3.20240131235959.42"},
        {"123", "45", "[SERIAL]\r\nSOP=6\r\n", false,
         "1.2.392.299999.4728.10002202.1012345.3.20240131235959.7"},
        {"123", "45", "", true, "1.2.392.299999.4728.10002202.1012345.2.20240131235959.1"},
        {"", "", "[SERIAL]\r\nSERIES=99998\r\n", true,
         "1.2.392.299999.4728.10002202.10.2.20240131235959.99999"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uid);
        // Clears what the case before left behind. Removing a file that does not exist is no
        // error, so the first case passes here too.
        std::filesystem::remove(counterPath());
        if (*c.counters != '\0') {
            writeCounters(c.counters);
        }
        UIDCreator creator;
        creator.init(c.hospital, c.terminal, UIDCreator::kProductCode);
        EXPECT_EQ(c.series ? creator.createSeriesUID(kLastSecondOfJanuary)
                           : creator.createInstanceUID(kLastSecondOfJanuary),
                  c.uid);
    }
}

TEST_F(UIDCreatorTest, PrefixNamesTheSiteWhileTheImplementationUIDIsTheSameEverywhere) {
    UIDCreator site;
    site.init("123", "45", UIDCreator::kProductCode);
    // The site shows in the last component alone. The implementation class UID stops before it,
    // which is why it is the same for both creators.
    EXPECT_EQ(site.getUidPrefix(), "1.2.392.299999.4728.10002202.1012345");
    EXPECT_EQ(site.getImplementationClassUID(), "1.2.392.299999.4728.10002202");
    EXPECT_EQ(site.getImplementationVersionName(), "9.8.7.6"); // embedded in the test program

    UIDCreator other;
    other.init("20000", "001", UIDCreator::kProductCode);
    EXPECT_NE(other.getUidPrefix(), site.getUidPrefix());
    EXPECT_EQ(other.getImplementationClassUID(), site.getImplementationClassUID());
}

TEST_F(UIDCreatorTest, TakesTheCodesFromTheSettings) {
    struct Case {
        const char* hospital; // null: no such key
        const char* terminal;
        const char* prefix; // null: refused
    };
    // A missing key takes the default, 20000 or 000, while an empty value counts as given and
    // leaves just the 10. Spaces around a code are dropped, but a tab or an inner space is
    // refused. Together the codes may have 10 digits: 000000001 with 0 fits, 99999 with 999999 has
    // 11 and does not.
    const Case cases[] = {
        {nullptr, nullptr, "1.2.392.299999.4728.10002202.1020000000"},
        {"123", "45", "1.2.392.299999.4728.10002202.1012345"},
        {" 123  ", " 45 ", "1.2.392.299999.4728.10002202.1012345"},
        {"", "", "1.2.392.299999.4728.10002202.10"},
        {"000000001", "0", "1.2.392.299999.4728.10002202.100000000010"},
        {"12a", nullptr, nullptr},
        {nullptr, "\t7", nullptr},
        {"1 2", nullptr, nullptr},
        {"99999", "999999", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.hospital ? c.hospital : "-") + "/" + (c.terminal ? c.terminal : "-"));
        IniFileMap common;
        IniFileMap local;
        // This unrelated key makes sure the UID section exists, so with no hospital code set the
        // default has to come from the missing key and not from a missing section.
        common.setString("UID", "OTHER", "1");
        if (c.hospital != nullptr) {
            common.setString("UID", "HOSPITAL_CODE", c.hospital);
        }
        if (c.terminal != nullptr) {
            local.setString("UID", "TERMINAL_ID", c.terminal);
        }
        UIDCreator creator;
        if (c.prefix == nullptr) {
            EXPECT_THROW(creator.initFromSettings(common, local), UIDException);
            continue;
        }
        creator.initFromSettings(common, local);
        EXPECT_EQ(creator.getUidPrefix(), c.prefix);
        EXPECT_TRUE(isValidUID(creator.createSeriesUID(kLastSecondOfJanuary)));
    }
}

TEST_F(UIDCreatorTest, CountersWrapAndKeepTheRestOfTheFile) {
    struct Case {
        const char* before; // "" for no file
        bool series;
        int serial;
        const char* after;
    };
    // The serial after 99999 is 1. A new key goes to the end of its section and a new section to
    // the end of the file, while comments, other keys and a SOP under another section stay as they
    // were.
    const Case cases[] = {
        {"", true, 1, "[SERIAL]\r\nSERIES=1\r\n"},
        {"", false, 1, "[SERIAL]\r\nSOP=1\r\n"},
        {"[SERIAL]\r\nSOP=99999\r\nSERIES=5\r\n", false, 1, "[SERIAL]\r\nSOP=1\r\nSERIES=5\r\n"},
        {"[SERIAL]\r\nSOP=99998\r\n", false, 99999, "[SERIAL]\r\nSOP=99999\r\n"},
        {"[SERIAL]\r\nGROUP=12\r\nSOP=6\r\n", true, 1, "[SERIAL]\r\nGROUP=12\r\nSOP=6\r\nSERIES=1\r\n"},
        {"; kept\r\n[OTHER]\r\nSOP=7\r\n", false, 1, "; kept\r\n[OTHER]\r\nSOP=7\r\n[SERIAL]\r\nSOP=1\r\n"},
        // Values no counter can hold restart at 1 rather than making a negative or overlong serial.
        {"[SERIAL]\r\nSOP=-3\r\n", false, 1, "[SERIAL]\r\nSOP=1\r\n"},
        {"[SERIAL]\r\nSOP=abc\r\n", false, 1, "[SERIAL]\r\nSOP=1\r\n"},
        {"[SERIAL]\r\nSOP=100000\r\n", false, 1, "[SERIAL]\r\nSOP=1\r\n"},
        {"[SERIAL]\r\nSOP=2147483647\r\n", false, 1, "[SERIAL]\r\nSOP=1\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        std::filesystem::remove(counterPath());
        if (*c.before != '\0') {
            writeCounters(c.before);
        }
        UIDCreator creator = defaultCreator();
        EXPECT_EQ(c.series ? creator.nextSeriesSerial() : creator.nextInstanceSerial(), c.serial);
        // Compares the whole file, line ends included, so a reordered or dropped line fails as
        // well as a wrong number.
        EXPECT_EQ(counterText(), c.after);
    }
}

TEST_F(UIDCreatorTest, EveryUIDIsAtMost64DigitsAndDotsWithoutLeadingZeros) {
    struct Codes {
        const char* hospital;
        const char* terminal;
    };
    // Settings values at the edges: empty, zeros, leading zeros, and the longest that fit.
    const Codes codes[] = {{"20000", "000"},   {"", ""},           {"0", "0"},         {"00000", "00000"},
                           {"0000000000", ""}, {"", "9999999999"}, {"99999", "99999"}, {"1", "012345678"}};
    // The first and the last second whose year has four digits, plus an ordinary date.
    const local_seconds dates[] = {at(1000, 1, 1, 0, 0, 0), at(9999, 12, 31, 23, 59, 59),
                                   kLastSecondOfJanuary};
    std::size_t longest = 0;
    for (const Codes& c : codes) {
        SCOPED_TRACE(std::string(c.hospital) + "/" + c.terminal);
        UIDCreator creator;
        creator.init(c.hospital, c.terminal, UIDCreator::kProductCode);
        writeCounters("[SERIAL]\r\nSOP=99990\r\nSERIES=9\r\n"); // both cross a change of digit count
        // Twenty rounds of each kind at three dates take 60 serials: SOP runs from 99991 to 99999
        // and then from 1 to 51, SERIES from 10 to 69.
        for (int i = 0; i < 40; ++i) {
            for (const local_seconds when : dates) {
                const std::string uid =
                    (i % 2 == 0) ? creator.createInstanceUID(when) : creator.createSeriesUID(when);
                ASSERT_TRUE(isValidUID(uid));
                longest = std::max(longest, uid.size());
            }
        }
    }
    // The fixed part up to the product code has 28 characters. A dot, 10 and ten code digits make
    // 41, the level 43, the date 58 and a five-digit serial 64. The limit is thus reached exactly,
    // and one more code digit would break it.
    EXPECT_EQ(longest, 64u);
}

TEST_F(UIDCreatorTest, RefusesCodesThatCannotMakeValidUIDs) {
    struct Codes {
        const char* hospital;
        const char* terminal;
        const char* product;
    };
    // Both codes must be plain digits, at most 10 together: 123456 with 12345 makes 11. The
    // product code must not be empty, start with 0, hold a letter or have 11 digits.
    const Codes codes[] = {
        {"2000A", "000", UIDCreator::kProductCode},
        {"20 00", "000", UIDCreator::kProductCode},
        {"1.2", "000", UIDCreator::kProductCode},
        {"-1", "000", UIDCreator::kProductCode},
        {"20000", "PC1", UIDCreator::kProductCode},
        {"20000", "0\n", UIDCreator::kProductCode},
        {"123456", "12345", UIDCreator::kProductCode},
        {"", "12345678901", UIDCreator::kProductCode},
        {"20000", "000", ""},
        {"20000", "000", "010002202"},
        {"20000", "000", "1000220A"},
        {"20000", "000", "10002202123"},
    };
    for (const Codes& c : codes) {
        SCOPED_TRACE(std::string(c.hospital) + "/" + c.terminal + "/" + c.product);
        UIDCreator creator = defaultCreator();
        EXPECT_THROW(creator.init(c.hospital, c.terminal, c.product), UIDException);
        // A failed init changes nothing: the prefix from the earlier successful one still stands.
        EXPECT_EQ(creator.getUidPrefix(), "1.2.392.299999.4728.10002202.1020000000");

        UIDCreator fresh;
        EXPECT_THROW(fresh.init(c.hospital, c.terminal, c.product), UIDException);
        // A creator whose first init failed stays unusable and throws here instead of making a UID
        // without a prefix.
        EXPECT_THROW(fresh.createInstanceUID(kLastSecondOfJanuary), UIDException);
    }
    // A refused UID takes no serial.
    EXPECT_FALSE(std::filesystem::exists(counterPath()));
}

TEST_F(UIDCreatorTest, RefusesDatesWithoutFourDigitYears) {
    UIDCreator creator = defaultCreator();
    // One second before and one second after the accepted range. Their years have three and five
    // digits, which would change the length of the date component.
    for (const local_seconds when : {at(999, 12, 31, 23, 59, 59), at(10000, 1, 1, 0, 0, 0)}) {
        EXPECT_THROW(creator.createInstanceUID(when), UIDException);
        EXPECT_THROW(creator.createSeriesUID(when), UIDException);
    }
    // The date must be checked before a serial is taken, otherwise the counter file would exist by
    // now.
    EXPECT_FALSE(std::filesystem::exists(counterPath()));
}

// The tests run as root, so permissions cannot make these fail; what fails here fails for root too.
TEST_F(UIDCreatorTest, ReportsACounterFileThatCannotBeKept) {
    const std::string counters = "[SERIAL]\r\nGROUP=3\r\nSOP=5\r\n";

    // A folder stands where the counter file belongs.
    std::filesystem::create_directory(counterPath());
    EXPECT_THROW(defaultCreator().createInstanceUID(kLastSecondOfJanuary), UIDException);
    // The failed attempt must not have replaced or removed what stood in its way.
    EXPECT_TRUE(std::filesystem::is_directory(counterPath()));
    std::filesystem::remove(counterPath());

    // A folder stands where the lock file belongs.
    writeCounters(counters);
    const std::string lockPath = SerialCounterFile(counterPath()).lockPath();
    // The attempt above may have left a lock file, and a folder cannot be created while a file has
    // that name.
    std::filesystem::remove(lockPath);
    std::filesystem::create_directory(lockPath);
    EXPECT_THROW(defaultCreator().createSeriesUID(kLastSecondOfJanuary), UIDException);
    // Without the lock the counters must not be touched.
    EXPECT_EQ(counterText(), counters);
    std::filesystem::remove(lockPath);

    // The new file cannot be written: the size limit binds root as well. The signal it raises
    // would end the test program.
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // Writing past the size limit raises SIGXFSZ, which ends a process by default. When it is
    // ignored, the write fails with an error instead, and that is the case wanted here.
    const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    rlimit tiny = old;
    // Eight bytes are less than the line [SERIAL] with its line end, so not even the start of a
    // new file fits. Only the soft limit is lowered, which lets the process raise it again
    // afterwards.
    tiny.rlim_cur = 8;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tiny), 0);
    // The outcome is noted and checked once the limit is lifted, because a failure message written
    // to a file would run into the same limit.
    bool threw = false;
    try {
        defaultCreator().createInstanceUID(kLastSecondOfJanuary);
    } catch (const UIDException&) {
        threw = true;
    }
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, oldHandler);
    EXPECT_TRUE(threw);
    EXPECT_EQ(counterText(), counters);
    // The serial that could not be saved was not handed out, so it comes next.
    EXPECT_EQ(lastComponent(defaultCreator().createInstanceUID(kLastSecondOfJanuary)), "6");
}

TEST_F(UIDCreatorTest, TwoProcessesAtOnceNeverMakeTheSameUID) {
    constexpr int kEach = 5000;
    const std::string go = m_home.file("go");
    // The variables must be set before a child starts, as it takes its environment from this
    // process.
    kytest::ScopedEnv count("KY_UID_CHILD_COUNT", std::to_string(kEach));
    kytest::ScopedEnv goEnv("KY_UID_CHILD_GO", go);
    std::vector<std::unique_ptr<kytest::ChildProcess>> children;
    const std::string outputs[] = {m_home.file("a.txt"), m_home.file("b.txt")};
    for (const std::string& out : outputs) {
        // Lives for one turn of the loop, so the two children are given different output files.
        kytest::ScopedEnv outEnv("KY_UID_CHILD_OUT", out);
        // On Linux this path leads to the running program itself, so the child is the same test
        // binary.
        children.push_back(std::make_unique<kytest::ChildProcess>(std::vector<std::string>{"/proc/self/exe"},
                                                                  m_home.file("child.log")));
    }
    // Created after both children have been started, this file releases them together.
    kytest::writeFile(go, "");
    for (auto& child : children) {
        EXPECT_EQ(child->wait(seconds(120)), 0) << kytest::readFile(m_home.file("child.log"));
    }

    // A set drops duplicates, so a UID made by both children would leave fewer than 10000 entries.
    std::set<std::string> all;
    std::vector<std::set<int>> serials(2);
    for (int i = 0; i < 2; ++i) {
        std::ifstream in(outputs[i]);
        std::string uid;
        while (std::getline(in, uid)) {
            ASSERT_TRUE(isValidUID(uid));
            all.insert(uid);
            serials[i].insert(std::stoi(lastComponent(uid)));
        }
        EXPECT_EQ(serials[i].size(), static_cast<std::size_t>(kEach));
    }
    EXPECT_EQ(all.size(), static_cast<std::size_t>(2 * kEach));
    // The last serial equals the number of UIDs, so none was lost or skipped. At 10000 the counter
    // is far from wrapping at 99999, which would have muddled the order checked below.
    EXPECT_EQ(counterText(), "[SERIAL]\r\nSOP=" + std::to_string(2 * kEach) + "\r\n");
    // The two really ran at the same time: their serials interleave.
    EXPECT_LT(*serials[0].begin(), *serials[1].rbegin());
    // Had one child finished before the other began, with serials 1 to 5000 and 5001 to 10000, one
    // of these two checks would fail.
    EXPECT_LT(*serials[1].begin(), *serials[0].rbegin());
}

} // namespace
