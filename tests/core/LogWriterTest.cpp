/*
 * Checks what a log writer leaves on disk: the daily file name, the level filter, the layout of a
 * line, the removal of old files and the rights of what it creates. The fixture installs a fake
 * clock before a test constructs its writer, because the date decides both the file name and which
 * files count as old. A test moves time by assigning the shared g_now. Log lines go into temporary
 * folders and are read back from the files.
 */
#include "core/files/LogWriter.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "support/TestSupport.h"

namespace {

std::time_t g_now = 0;
std::time_t fakeClock() {
    return g_now;
}

// Takes calendar numbers, while tm_year counts from 1900 and tm_mon from 0: 2024, 1, 31 is stored
// as 124, 0, 31.
std::time_t localTime(int y, int m, int d, int hh = 12, int mm = 0, int ss = 0) {
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = m - 1;
    tm.tm_mday = d;
    tm.tm_hour = hh;
    tm.tm_min = mm;
    tm.tm_sec = ss;
    // -1 lets mktime work out whether daylight saving applies on that date, so callers need not
    // know the time zone's rules.
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

class LogWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Set again before each test, since a test may have moved g_now. The one-digit hour,
        // minute and second make missing zero padding visible, and the day after this one also
        // changes the month.
        g_now = localTime(2024, 1, 31, 9, 8, 7);
        logwriter_detail::setClockForTest(fakeClock);
    }
    void TearDown() override { logwriter_detail::setClockForTest(nullptr); }

    kytest::TempDir dir;
};

// Level -1 ranks like 1 rather than below 0: it is written at output levels 0 and 1 and dropped at
// 2, while level 0 is already dropped at 1.
TEST_F(LogWriterTest, WritesLevelsAtOrAboveOutputLevel) {
    struct Case {
        int outputLevel;
        int level;
        bool written;
    };
    const Case cases[] = {
        {1, -1, true}, {1, 0, false},  {1, 1, true},  {1, 2, true}, {1, 3, true},  {0, -1, true},
        {0, 0, true},  {2, -1, false}, {2, 1, false}, {2, 2, true}, {3, 2, false},
    };
    for (const auto& c : cases) {
        // The cases share one date and so one file name; a folder of its own keeps a case from
        // finding the text of an earlier one.
        kytest::TempDir own;
        {
            LogWriter log(c.outputLevel, own.path().c_str(), "App", 30);
            log.write(c.level, "x");
        }
        const std::string text = kytest::readFile(own.file("App_20240131.log"));
        EXPECT_EQ(!text.empty(), c.written) << c.outputLevel << " " << c.level;
    }
}

TEST_F(LogWriterTest, FormatsPrefixAndIndentsContinuationLines) {
    {
        LogWriter log(0, dir.path().c_str(), "App", 30);
        log.write(LOG_WARNING, "a\nb", "Src");
        log.write(LOG_ERROR, std::string("x"), std::string(30, 'S'));
        log.writeFormat(LOG_MESSAGE, "n=%d", 42);
    }
    const std::string text = kytest::readFile(dir.file("App_20240131.log"));
    const std::string tag = "PID[" + std::to_string(::getpid()) + "]";
    // The source is right-aligned in 23 columns, and a longer one is kept whole, as the 30 letters
    // show. Without a source the process id tag fills the column.
    const std::string expected =
        "2024/01/31 09:08:07 : WARNING :                     Src : a\r\n" + std::string(58, ' ') + "b\r\n" +
        "2024/01/31 09:08:07 :   ERROR : " + std::string(30, 'S') + " : x\r\n" +
        "2024/01/31 09:08:07 : MESSAGE : " + std::string(23 - tag.size(), ' ') + tag + " : n=42\r\n";
    EXPECT_EQ(text, expected);
}

TEST_F(LogWriterTest, FirstLineAfterMidnightGoesToNewDayFile) {
    LogWriter log(0, dir.path().c_str(), "App", 30);
    log.write(LOG_MESSAGE, "before");
    // The writer already has the January file in use, so the switch must happen in the next write
    // and not just at construction.
    g_now = localTime(2024, 2, 1, 0, 0, 1);
    log.write(LOG_MESSAGE, "after");
    // The writer is still alive here, so a line must reach its file without waiting for the
    // destructor.
    EXPECT_EQ(kytest::readFile(dir.file("App_20240131.log")).find("after"), std::string::npos);
    EXPECT_NE(kytest::readFile(dir.file("App_20240201.log")).find("after"), std::string::npos);
}

// Nothing is written before the checks, so the removal has to happen in the constructor.
TEST_F(LogWriterTest, RemovesOnlyOwnFilesOlderThanKeepDays) {
    // The last four names each miss the pattern in one way: another prefix, letters in the date,
    // month 13, another extension.
    const char* names[] = {"App_20231231.log", // 31 days before 2024-01-31: removed
                           "App_20240101.log", // 30 days: kept
                           "Other_20200101.log", "App_2023AB01.log", "App_20231301.log", "App_20230101.txt"};
    for (const char* n : names) {
        // The files have just been created, so the date in the name, not the file time, must make
        // one old.
        kytest::writeFile(dir.file(n), "old");
    }
    LogWriter log(1, dir.path().c_str(), "App", 30);
    EXPECT_FALSE(std::filesystem::exists(dir.file("App_20231231.log")));
    // Starts at 1 because names[0] is the file that must go; names to be kept belong after it.
    for (size_t i = 1; i < std::size(names); ++i) {
        EXPECT_TRUE(std::filesystem::exists(dir.file(names[i]))) << names[i];
    }
}

TEST_F(LogWriterTest, KeepDaysZeroRemovesNothing) {
    for (int keepDays : {0, -1}) { // a negative count must not take today's file with the rest
        kytest::writeFile(dir.file("App_19990101.log"), "old");
        kytest::writeFile(dir.file("App_20240131.log"), "today\r\n");
        LogWriter log(1, dir.path().c_str(), "App", keepDays);
        log.write(LOG_MESSAGE, "more");
        EXPECT_TRUE(std::filesystem::exists(dir.file("App_19990101.log"))) << keepDays;
        // rfind with position 0 can match at the very start only, so this proves that the writer
        // appends to an existing file and does not truncate it.
        EXPECT_EQ(kytest::readFile(dir.file("App_20240131.log")).rfind("today\r\n", 0), 0u) << keepDays;
    }
}

TEST_F(LogWriterTest, EmptyFolderWritesNothing) {
    LogWriter log(0, "", "App", 30);
    log.write(LOG_ERROR, "dropped");
    EXPECT_EQ(log.currentFile(), "");
}

TEST_F(LogWriterTest, CreatesPrivateFolderAndFile) {
    const std::string folder = dir.file("a/b/logs/");
    LogWriter log(1, (folder + "  ").c_str(), "App", 30); // trailing blanks are trimmed
    log.write(LOG_MESSAGE, "hello");
    struct stat st {};
    ASSERT_EQ(::stat((folder + "App_20240131.log").c_str(), &st), 0);
    // The mask drops the file type bits that st_mode also carries.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// Once the obstacle is gone the writer goes on, whether somebody made the folder meanwhile or
// the writer has to make it (privately) itself.
TEST_F(LogWriterTest, RetriesOpenUntilFolderAppears) {
    for (bool madeByHand : {true, false}) {
        kytest::TempDir own;
        const std::string folder = own.file("blocked/logs/");
        // A regular file in the place of a parent folder makes creating "blocked/logs/" fail even
        // for root, which missing rights would not.
        kytest::writeFile(own.file("blocked"), "a file where the folder should be");
        LogWriter log(1, folder.c_str(), "App", 30);
        log.write(LOG_MESSAGE, "lost");
        // A failed open leaves the name empty; the later write has to try again by itself.
        EXPECT_EQ(log.currentFile(), "");
        std::filesystem::remove(own.file("blocked"));
        if (madeByHand) {
            std::filesystem::create_directories(folder);
        }
        log.write(LOG_MESSAGE, "kept");
        EXPECT_EQ(log.currentFile(), folder + "App_20240131.log") << madeByHand;
        EXPECT_NE(kytest::readFile(folder + "App_20240131.log").find("kept"), std::string::npos);
        // The mode is checked just for the folder the writer made, as the one from
        // create_directories depends on the umask.
        if (!madeByHand) {
            struct stat st {};
            ASSERT_EQ(::stat(folder.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0700u);
        }
    }
}

TEST_F(LogWriterTest, LeavesTheRightsOfAnExistingFolderAlone) {
    const std::string folder = dir.file("shared/");
    // The umask may narrow the mode given here, so chmod then sets the exact 0755 that is compared
    // below.
    std::filesystem::create_directory(folder);
    ::chmod(folder.c_str(), 0755);
    LogWriter log(1, folder.c_str(), "App", 30);
    log.write(LOG_MESSAGE, "x");
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    ASSERT_EQ(::stat((folder + "App_20240131.log").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(LogWriterTest, CompanionLogsAreIndependent) {
    LogWriter log(1, dir.path().c_str(), "App", 30);
    // The companion takes level 0 while the main log has 1, so a debug line passes here by the
    // companion's own setting.
    LogWriter* wado = log.createWadoLog(0, dir.file("wado/").c_str(), "WadoLog", 30);
    ASSERT_NE(wado, nullptr);
    wado->write(LOG_DEBUG, "request");
    EXPECT_NE(kytest::readFile(dir.file("wado/WadoLog_20240131.log")).find("request"), std::string::npos);
    // The companion's line must not turn up in the main log as well.
    EXPECT_TRUE(kytest::readFile(dir.file("App_20240131.log")).empty());
    EXPECT_EQ(log.qidoLog, nullptr);
    // The companions' folders are built in the form "<program folder>QidoLog\\<day>\\".
    LogWriter* qido = log.createQidoLog(0, (dir.path() + "QidoLog\\20240131\\").c_str(), "QidoLog", 30);
    qido->write(LOG_DEBUG, "search");
    // The folder was given with backslashes, and the reported path must have forward slashes.
    EXPECT_EQ(qido->currentFile(), dir.file("QidoLog/20240131/QidoLog_20240131.log"));
    EXPECT_NE(kytest::readFile(qido->currentFile()).find("search"), std::string::npos);
}

} // namespace
