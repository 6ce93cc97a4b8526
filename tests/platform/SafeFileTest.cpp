#include "platform/os/SafeFile.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

// Limits the size of files this process may write, as a full disk would.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        ::signal(SIGXFSZ, m_oldHandler);
    }

private:
    rlimit m_old{};
    sighandler_t m_oldHandler;
};

TEST(SafeFileTest, NewFileIsPrivateAndComplete) {
    kytest::TempDir dir;
    platform::saveFile(dir.file("a.ini"), "[A]\r\nk=v\r\n");
    EXPECT_EQ(kytest::readFile(dir.file("a.ini")), "[A]\r\nk=v\r\n");
    EXPECT_EQ(kytest::fileMode(dir.file("a.ini")), 0600u);
    EXPECT_EQ(kytest::namesIn(dir.path()).size(), 1u);
}

TEST(SafeFileTest, ReplacedFileKeepsItsPermissions) {
    kytest::TempDir dir;
    kytest::writeFile(dir.file("shared.ini"), "old");
    ::chmod(dir.file("shared.ini").c_str(), 0644);
    platform::saveFile(dir.file("shared.ini"), "new");
    EXPECT_EQ(kytest::readFile(dir.file("shared.ini")), "new");
    EXPECT_EQ(kytest::fileMode(dir.file("shared.ini")), 0644u);
}

TEST(SafeFileTest, NothingIsVisibleBeforeCommit) {
    kytest::TempDir dir;
    kytest::writeFile(dir.file("f"), "old");
    {
        platform::SafeFileWriter writer(dir.file("f"));
        writer.write("new contents");
        EXPECT_EQ(kytest::readFile(dir.file("f")), "old");
    } // dropped without commit
    EXPECT_EQ(kytest::readFile(dir.file("f")), "old");
    EXPECT_EQ(kytest::namesIn(dir.path()).size(), 1u);
}

TEST(SafeFileTest, FailedWriteKeepsOldFileAndLeavesNoTemporary) {
    kytest::TempDir dir;
    kytest::writeFile(dir.file("f"), "old");
    {
        FileSizeLimit limit(4096);
        platform::SafeFileWriter writer(dir.file("f"));
        EXPECT_THROW(writer.write(std::string(100000, 'x')), platform::FileError);
        EXPECT_THROW(writer.commit(), platform::FileError);
    }
    EXPECT_EQ(kytest::readFile(dir.file("f")), "old");
    EXPECT_EQ(kytest::namesIn(dir.path()).size(), 1u);
}

TEST(SafeFileTest, SavingThroughALinkReplacesTheLinkedFile) {
    kytest::TempDir dir;
    kytest::writeFile(dir.file("real.ini"), "old");
    fs::create_symlink(dir.file("real.ini"), dir.file("link.ini"));
    platform::saveFile(dir.file("link.ini"), "new");
    EXPECT_TRUE(fs::is_symlink(dir.file("link.ini")));
    EXPECT_EQ(kytest::readFile(dir.file("real.ini")), "new");
}

TEST(SafeFileTest, ErrorsNameThePathAndReason) {
    kytest::TempDir dir;
    try {
        platform::saveFile(dir.file("missing/f.ini"), "x");
        FAIL() << "saved into a missing folder";
    } catch (const platform::FileError& e) {
        EXPECT_EQ(e.error(), std::errc::no_such_file_or_directory);
        EXPECT_NE(std::string(e.what()).find(dir.file("missing/f.ini")), std::string::npos);
    }
    EXPECT_THROW(platform::loadFile(dir.file("none")), platform::FileError);
}

} // namespace
