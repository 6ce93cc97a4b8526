/*
 * Checks the file helpers in platform against real entries on disk, with emphasis on Windows
 * habits carried over to POSIX: wildcards, backslash separators, a read-only attribute and
 * refusals to overwrite. Apart from the wildcard table, each test builds its entries in a
 * temporary folder of its own, calls the helper, then looks at the outcome through kytest or
 * std::filesystem rather than through the helper alone. The calls that change or list entries
 * return an error value that is false on success, so EXPECT_FALSE around such a call means that it
 * worked.
 */
#include "platform/os/Files.h"
#include "platform/os/ProgramFolder.h"
#include "platform/os/SafeFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

TEST(FilesTest, MatchesWindowsWildcards) {
    struct Case {
        const char* name;
        const char* mask;
        bool matches;
    };
    const Case cases[] = {
        {"a.dcm", "*.dcm", true},
        {"A.DCM", "*.dcm", true},
        {"a.dcm.bak", "*.dcm", false},
        {"noext", "*.*", true},
        {"abc", "a?c", true},
        {"ac", "a?c", false},
        {"検査.txt", "??.txt", true},
        {"検査.txt", "?.txt", false},
        {"x", "", false},
        {"log_20240131.log", "log_????????.log", true},
        {"aXbXc", "a*b*c", true},
        {"abd", "a*c", false},
        {"", "*", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::matchesWildcard(c.name, c.mask), c.matches) << c.name << " / " << c.mask;
    }
}

TEST(FilesTest, RenameWithoutReplaceKeepsExistingTarget) {
    kytest::TempDir dir;
    kytest::writeFile(dir.file("a"), "new");
    kytest::writeFile(dir.file("b"), "old");
    // A plain POSIX rename silently replaces the target, so the refusal has to be asked for; both
    // files must then still hold their own content.
    EXPECT_EQ(platform::renameEntry(dir.file("a"), dir.file("b"), false), std::errc::file_exists);
    EXPECT_EQ(kytest::readFile(dir.file("a")), "new");
    EXPECT_EQ(kytest::readFile(dir.file("b")), "old");
    EXPECT_FALSE(platform::renameEntry(dir.file("a"), dir.file("b"), true));
    EXPECT_EQ(kytest::readFile(dir.file("b")), "new");
}

TEST(FilesTest, AcceptsBackslashSeparators) {
    kytest::TempDir dir;
    fs::create_directory(dir.file("sub"));
    kytest::writeFile(dir.file("sub/f.txt"), "x");
    // On POSIX a backslash is an ordinary character in a name, so without conversion this would
    // look for one entry called "sub\f.txt" directly in the temporary folder.
    const std::string windowsStyle = dir.path() + "sub\\f.txt";
    EXPECT_EQ(platform::entryType(windowsStyle), platform::EntryType::File);
    EXPECT_EQ(platform::entryType(dir.path() + "sub\\"), platform::EntryType::Folder);
    EXPECT_EQ(platform::loadFile(windowsStyle), "x");
}

TEST(FilesTest, CopyFileKeepsBytesAndPermissions) {
    kytest::TempDir dir;
    // 0x5C is the backslash itself: the separator conversion applies to paths and must never reach
    // the content. The size makes a copy that stops after one small buffer show up.
    const std::string bytes(200000, '\x5c');
    kytest::writeFile(dir.file("src"), bytes);
    ::chmod(dir.file("src").c_str(), 0640);
    ASSERT_FALSE(platform::copyFile(dir.file("src"), dir.file("dst"), false));
    EXPECT_EQ(kytest::readFile(dir.file("dst")), bytes);
    // The mode was set explicitly on the source, so 0640 here comes from the copy and not from the
    // usual creation mode.
    EXPECT_EQ(kytest::fileMode(dir.file("dst")), 0640u);
    EXPECT_EQ(kytest::namesIn(dir.path()), (std::vector<std::string>{"dst", "src"})); // no temporary left
}

TEST(FilesTest, CopyFileRefusalsLeaveTargetWhole) {
    kytest::TempDir dir;
    kytest::writeFile(dir.file("src"), "new");
    kytest::writeFile(dir.file("old"), "old");
    kytest::writeFile(dir.file("readonly"), "kept");
    ::chmod(dir.file("readonly").c_str(), 0444);
    fs::create_directory(dir.file("folder"));
    struct Case {
        std::string from;
        std::string to;
        bool overwrite;
        std::errc error;
    };
    // The read-only target is refused even with overwrite set. Replacing a file by rename needs
    // write permission on its folder only, so the target's own mode has to be respected
    // separately. The missing source comes with overwrite too, and the old target must survive
    // that failure.
    const Case cases[] = {
        {dir.file("src"), dir.file("old"), false, std::errc::file_exists},
        {dir.file("src"), dir.file("readonly"), true, std::errc::permission_denied},
        {dir.file("src"), dir.file("folder"), true, std::errc::is_a_directory},
        {dir.file("missing"), dir.file("old"), true, std::errc::no_such_file_or_directory},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::copyFile(c.from, c.to, c.overwrite), c.error) << c.to;
    }
    EXPECT_EQ(kytest::readFile(dir.file("old")), "old");
    EXPECT_EQ(kytest::readFile(dir.file("readonly")), "kept");
    // The full listing also proves that no refused copy left a partial or temporary file behind.
    EXPECT_EQ(kytest::namesIn(dir.path()), (std::vector<std::string>{"folder", "old", "readonly", "src"}));
}

TEST(FilesTest, CopyToNewFileRefusesExistingTarget) {
    kytest::TempDir dir;
    kytest::writeFile(dir.file("src"), "new");
    kytest::writeFile(dir.file("dst"), "old");
    EXPECT_EQ(platform::copyToNewFile(dir.file("src"), dir.file("dst")), std::errc::file_exists);
    EXPECT_EQ(kytest::readFile(dir.file("dst")), "old");
}

TEST(FilesTest, TheProgramFolderIsMadePrivateAgainAfterEachChange) {
    // The folder is made sure of once and then only looked at: every change since must still
    // bring it back, private.
    struct Case {
        // Serves both as the trace label and as the folder's name, so every case starts with a
        // folder that does not exist yet.
        const char* change;
        void (*apply)(const std::string& folder);
    };
    const Case cases[] = {
        {"removed", [](const std::string& folder) { fs::remove_all(folder); }},
        {"opened to others", [](const std::string& folder) { ::chmod(folder.c_str(), 0755); }},
        {"replaced by an open one",
         [](const std::string& folder) {
             // The mode given to mkdir is reduced by the umask; the chmod after it makes sure that
             // the new folder really is open to others.
             fs::remove_all(folder);
             ::mkdir(folder.c_str(), 0755);
             ::chmod(folder.c_str(), 0755);
         }},
    };
    kytest::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        const std::string folder = dir.file(c.change);
        kytest::ScopedEnv home("KY_HOME", folder);
        ASSERT_EQ(platform::programFolder(), folder + "/");
        // The second call finds the folder already made, so the change below hits a path that has
        // been answered before and not a first use.
        ASSERT_EQ(platform::programFolder(), folder + "/");
        c.apply(folder);
        EXPECT_EQ(platform::programFolder(), folder + "/");
        ASSERT_TRUE(fs::is_directory(folder));
        EXPECT_EQ(kytest::fileMode(folder), 0700u);
    }
}

TEST(FilesTest, MakeFoldersCreatesPrivateParents) {
    kytest::TempDir dir;
    // The trailing slash must not count as a further, empty folder name.
    ASSERT_FALSE(platform::makeFolders(dir.file("a/b/c/")));
    EXPECT_EQ(kytest::fileMode(dir.file("a")), 0700u);
    EXPECT_EQ(kytest::fileMode(dir.file("a/b/c")), 0700u);
    EXPECT_FALSE(platform::makeFolders(dir.file("a/b"))); // existing: success
    kytest::writeFile(dir.file("file"), "x");
    // True means an error here: a regular file stands where a parent folder is needed.
    EXPECT_TRUE(platform::makeFolders(dir.file("file/sub")));
}

TEST(FilesTest, ListsMatchingEntriesWithTypes) {
    kytest::TempDir dir;
    kytest::writeFile(dir.file("a.dcm"), "");
    kytest::writeFile(dir.file("b.txt"), "");
    fs::create_directory(dir.file("c.dcm"));
    // The link's target is never created, so the entry can be listed but not resolved to a file or
    // folder.
    fs::create_symlink(dir.file("gone"), dir.file("d.dcm"));
    std::vector<platform::FolderEntry> entries;
    ASSERT_FALSE(platform::listFolder(dir.path(), "*.DCM", entries));
    // Folder listings come in no fixed order; sorting by name gives a.dcm, c.dcm, d.dcm for the
    // indexes below. The upper-case mask still finds them and leaves out b.txt.
    std::sort(entries.begin(), entries.end(), [](auto& x, auto& y) { return x.name < y.name; });
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].type, platform::EntryType::File);
    EXPECT_EQ(entries[1].type, platform::EntryType::Folder);
    EXPECT_EQ(entries[2].type, platform::EntryType::Other);
    EXPECT_TRUE(entries[2].isLink);
    EXPECT_EQ(platform::listFolder(dir.file("none"), "*", entries), std::errc::no_such_file_or_directory);
}

TEST(FilesTest, ReadOnlyAttributeIsOwnerWritePermission) {
    kytest::TempDir dir;
    kytest::writeFile(dir.file("f"), "");
    ::chmod(dir.file("f").c_str(), 0444);
    EXPECT_TRUE(platform::isReadOnly(dir.file("f")));
    EXPECT_FALSE(platform::clearReadOnly(dir.file("f")));
    EXPECT_FALSE(platform::isReadOnly(dir.file("f")));
    // Only the owner's write bit is added: 0444 | 0200 = 0644. Group and others gain no write
    // access.
    EXPECT_EQ(kytest::fileMode(dir.file("f")), 0644u);
}

} // namespace
