/*
 * Checks that a save replaces a file as a whole or leaves it alone, and what happens to modes,
 * links and temporary files on the way. saveFile does everything in one call, while SafeFileWriter
 * separates write from commit, so a test can stop in between. One helper makes writes fail through
 * a resource limit, the other forks a writer that is killed before it commits. Counting the names
 * in a fresh folder shows whether a temporary file stayed behind.
 */
#include "platform/os/SafeFile.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <vector>

#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

// Limits the size of files this process may write, as a full disk would.
class FileSizeLimit {
public:
    // A write past the limit raises SIGXFSZ, which ends the process by default; once ignored, the
    // write fails with EFBIG instead. The limit holds for the whole process, so keep the scope
    // short.
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_old;
        // Only the soft limit is lowered. The hard limit stays, so the destructor can raise the
        // soft one again without privileges.
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // The limit goes back first, so the low limit never meets the signal's default action.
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
    // 0644 differs from the 0600 of a new file, so the mode must have been taken from the replaced
    // one.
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
        // Declared after the limit and so destroyed before it: the writer cleans up while the
        // limit still holds.
        platform::SafeFileWriter writer(dir.file("f"));
        EXPECT_THROW(writer.write(std::string(100000, 'x')), platform::FileError);
        // A failed write must also bar the commit, or a caller that swallowed the first error
        // would publish a partial file.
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
    // Renaming over the link itself would turn it into a plain file and leave real.ini with the
    // old text.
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

// A process that opens a writer for the target, writes part of the file and then waits for its
// end without committing, as a save caught mid-way does.
class WriterProcess {
public:
    // The pipe makes the constructor return only after the child has written its part, so its
    // temporary file exists by then.
    explicit WriterProcess(const std::string& target) {
        int ready[2];
        EXPECT_EQ(::pipe(ready), 0);
        m_pid = ::fork();
        if (m_pid == 0) {
            // This writer is never destroyed: the child stays in the loop until SIGKILL, which
            // runs no destructors, so the temporary file remains.
            platform::SafeFileWriter writer(target);
            writer.write("half of the settings");
            (void)!::write(ready[1], "r", 1);
            for (;;) {
                ::pause();
            }
        }
        ::close(ready[1]);
        // The parent's write end is closed by now, so if the child died early the read would
        // return 0 instead of blocking.
        char byte = 0;
        EXPECT_EQ(::read(ready[0], &byte, 1), 1);
        ::close(ready[0]);
    }
    ~WriterProcess() { kill(); }
    // Waiting for the child ensures it is gone before the test goes on. Setting -1 makes the
    // destructor harmless after an explicit call, as ::kill with -1 would signal every process it
    // may reach.
    void kill() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
    }

private:
    pid_t m_pid = -1;
};

TEST(SafeFileTest, AWriterSweepsTheTemporaryFilesOfKilledWritersOnly) {
    kytest::TempDir dir;
    const std::string target = dir.file("KyLocal.ini");
    kytest::writeFile(target, "old");
    // Look-alikes that are no leftovers of this target.
    const std::vector<std::string> others = {".KyOther.ini.~abc123", ".KyLocal.ini.~abc",
                                             "KyLocal.ini.~abc123", ".KyLocal.ini.~ab-123"};
    // Each name misses the pattern in one way: another target, a suffix of three characters, no
    // leading dot, a dash in the suffix.
    for (const auto& name : others) {
        kytest::writeFile(dir.file(name), "not ours");
    }
    // "folder" has six letters like a real suffix, so only being a directory spares this entry.
    fs::create_directory(dir.file(".KyLocal.ini.~folder"));

    {
        WriterProcess first(target);
        WriterProcess second(target);
    } // both killed mid-way: two temporary files stay behind
    // The target, four look-alikes, the folder and two leftovers make 8. Two leftovers also show
    // that the second writer did not sweep the first while it was alive.
    ASSERT_EQ(kytest::namesIn(dir.path()).size(), 1 + others.size() + 1 + 2);
    WriterProcess live(target); // sweeps them as it starts

    platform::saveFile(target, "new");
    EXPECT_EQ(kytest::readFile(target), "new");
    std::vector<std::string> expected = others;
    expected.push_back("KyLocal.ini");
    expected.push_back(".KyLocal.ini.~folder");
    std::sort(expected.begin(), expected.end());
    std::vector<std::string> rest; // what is left besides the expected: the live writer's file
    const std::vector<std::string> names = kytest::namesIn(dir.path());
    // set_difference needs both ranges sorted: expected is sorted above, and namesIn must return
    // its names in order.
    std::set_difference(names.begin(), names.end(), expected.begin(), expected.end(),
                        std::back_inserter(rest));
    ASSERT_EQ(rest.size(), 1u) << "the live writer's file was swept, or a look-alike";
    EXPECT_EQ(rest[0].rfind(".KyLocal.ini.~", 0), 0u) << rest[0];
    // The difference shows only extra names; the count, 7 against 6 expected, shows that none of
    // the expected ones is missing.
    EXPECT_EQ(names.size(), expected.size() + 1);

    live.kill();
    platform::saveFile(target, "newer");
    EXPECT_EQ(kytest::namesIn(dir.path()).size(), expected.size());
}

} // namespace
