/*
 * Exercises folder creation, copying, deletion and existence checks against real files in a
 * temporary folder that each test gets for itself. Most tests build a small tree, make one or a
 * few calls, then look at the disk as well as the returned flag, because a failure must also leave
 * the right things untouched. Permissions and symbolic links are set up on purpose, since they
 * decide what may be removed and what counts as present.
 */
#include "core/files/FileUtil.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

// dir.path() as a UNC text: its first part plays the server, its second the share.
std::string asUnc(const std::string& path) {
    // The leading slash is dropped before two backslashes go in front: /tmp/ab/ becomes \\tmp\ab\,
    // with tmp as server and ab as share. The closing separator stays, so callers can append a
    // name directly.
    std::string unc = "\\\\" + path.substr(1);
    for (char& c : unc)
        c = c == '/' ? '\\' : c;
    return unc;
}

class FileUtilTest : public ::testing::Test {
protected:
    kytest::TempDir dir;
};

TEST_F(FileUtilTest, CreatesMissingFoldersPrivately) {
    EXPECT_TRUE(FileUtil::createFolder(dir.file("a\\b/c")));
    EXPECT_TRUE(fs::is_directory(dir.file("a/b/c")));
    EXPECT_EQ(kytest::fileMode(dir.file("a")), 0700u);
    EXPECT_EQ(kytest::fileMode(dir.file("a/b/c")), 0700u);
    // Folders that already exist count as success, while an empty path is a failure.
    EXPECT_TRUE(FileUtil::createFolder(dir.file("a/b/c/"))); // all there already
    EXPECT_FALSE(FileUtil::createFolder(""));
}

TEST_F(FileUtilTest, FileInTheWayIsAFailure) {
    kytest::writeFile(dir.file("f"), "x");
    EXPECT_FALSE(FileUtil::createFolder(dir.file("f/sub/deeper")));
    EXPECT_TRUE(fs::is_regular_file(dir.file("f")));
}

TEST_F(FileUtilTest, UncServerAndShareAreNeverCreated) {
    EXPECT_TRUE(FileUtil::createFolder(asUnc(dir.path()) + "x\\y"));
    EXPECT_TRUE(fs::is_directory(dir.file("x/y")));
    // The closing slash is cut off to form a sibling name, /tmp/ab-share for /tmp/ab/. Its parent
    // exists and could take a new folder, so only the rule about shares prevents the creation.
    const std::string missingShare = dir.path().substr(0, dir.path().size() - 1) + "-share";
    EXPECT_FALSE(FileUtil::createFolder(asUnc(missingShare) + "\\x"));
    EXPECT_FALSE(fs::exists(missingShare));
}

TEST_F(FileUtilTest, RelativeFolderIsCreatedBelowTheWorkingFolder) {
    const fs::path old = fs::current_path();
    fs::current_path(dir.path());
    const bool created = FileUtil::createFolder("rel/a");
    // The working folder belongs to the whole process, so it is put back before the checks and
    // later tests start from the usual place.
    fs::current_path(old);
    EXPECT_TRUE(created);
    EXPECT_TRUE(fs::is_directory(dir.file("rel/a")));
}

TEST_F(FileUtilTest, CopyFolderOverwritesAndMatchesDiff) {
    fs::create_directories(dir.file("src/sub/deep"));
    kytest::writeFile(dir.file("src/a.txt"), "new a");
    kytest::writeFile(dir.file("src/sub/deep/b.dcm"), std::string(70000, 'b'));
    kytest::writeFile(dir.file("src/ro.txt"), "read-only");
    ::chmod(dir.file("src/ro.txt").c_str(), 0444);
    fs::create_directories(dir.file("dst"));
    kytest::writeFile(dir.file("dst/a.txt"), "old a");
    ASSERT_TRUE(FileUtil::copyFolder(dir.file("src").c_str(), dir.file("dst").c_str()));
    // diff -r compares names and contents but not permissions, so the mode of ro.txt has its own
    // check.
    EXPECT_EQ(kytest::run({"diff", "-r", dir.file("src"), dir.file("dst")}).exitCode, 0);
    EXPECT_EQ(kytest::fileMode(dir.file("dst/ro.txt")), 0444u);
}

TEST_F(FileUtilTest, CopyFolderFailures) {
    fs::create_directories(dir.file("src/sub"));
    kytest::writeFile(dir.file("src/a.txt"), "a");
    kytest::writeFile(dir.file("src/sub/b.txt"), "b");
    fs::create_directories(dir.file("blockedFile/a.txt")); // a folder where a file must go
    EXPECT_FALSE(FileUtil::copyFolder(dir.file("src").c_str(), dir.file("blockedFile").c_str()));
    fs::create_directories(dir.file("blockedFolder"));
    kytest::writeFile(dir.file("blockedFolder/sub"), "a file where a folder must go");
    EXPECT_FALSE(FileUtil::copyFolder(dir.file("src").c_str(), dir.file("blockedFolder").c_str()));
    // The destination lies inside the source, where a copy could keep meeting its own output; the
    // call has to refuse it.
    EXPECT_FALSE(FileUtil::copyFolder(dir.file("src").c_str(), dir.file("src/sub/inside").c_str()));
    // A missing source is not an error here: the call succeeds and leaves an empty destination
    // folder.
    EXPECT_TRUE(FileUtil::copyFolder(dir.file("missing").c_str(), dir.file("created").c_str()));
    EXPECT_TRUE(fs::is_directory(dir.file("created")));
}

TEST_F(FileUtilTest, DeleteFolderRemovesReadOnlyEntriesButNeverFollowsLinks) {
    fs::create_directories(dir.file("tree/sub"));
    fs::create_directories(dir.file("outside"));
    kytest::writeFile(dir.file("outside/keep"), "keep");
    kytest::writeFile(dir.file("tree/sub/ro"), "x");
    ::chmod(dir.file("tree/sub/ro").c_str(), 0444);
    ::chmod(dir.file("tree/sub").c_str(), 0555);
    fs::create_directory_symlink(dir.file("outside"), dir.file("tree/link"));
    fs::create_directory_symlink(dir.file("outside"), dir.file("toplink"));
    // Removing an entry needs write permission on its folder, so for an ordinary user the 0555
    // mode on sub blocks the deletion until it is changed.
    EXPECT_TRUE(FileUtil::deleteFolder(dir.file("tree").c_str()));
    EXPECT_FALSE(fs::exists(dir.file("tree")));
    // With a trailing slash the system resolves the link to its target folder. The call must still
    // remove only the link, which the surviving outside/keep confirms.
    EXPECT_TRUE(FileUtil::deleteFolder(dir.file("toplink/").c_str()));
    EXPECT_FALSE(fs::exists(dir.file("toplink")));
    EXPECT_EQ(kytest::readFile(dir.file("outside/keep")), "keep");
    EXPECT_FALSE(FileUtil::deleteFolder(dir.file("missing").c_str()));
}

TEST_F(FileUtilTest, DeleteFilesTakesMatchingFilesAndFolders) {
    // The pattern is matched without regard to case, so B.TMP goes too, and a matching folder is
    // removed with its contents.
    fs::create_directories(dir.file("w/old.tmp/inner"));
    kytest::writeFile(dir.file("w/a.tmp"), "");
    kytest::writeFile(dir.file("w/B.TMP"), "");
    kytest::writeFile(dir.file("w/keep.dcm"), "");
    EXPECT_TRUE(FileUtil::deleteFiles(dir.file("w"), "*.tmp"));
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir.file("w")))
        left.push_back(e.path().filename());
    EXPECT_EQ(left, std::vector<std::string>{"keep.dcm"});
}

TEST_F(FileUtilTest, RemoveFileClearsReadOnly) {
    kytest::writeFile(dir.file("ro"), "x");
    ::chmod(dir.file("ro").c_str(), 0444);
    fs::create_directory(dir.file("folder"));
    EXPECT_TRUE(FileUtil::removeFile(dir.file("ro").c_str()));
    EXPECT_FALSE(fs::exists(dir.file("ro")));
    // The second call finds nothing to remove and reports failure, and a folder is refused rather
    // than deleted.
    EXPECT_FALSE(FileUtil::removeFile(dir.file("ro").c_str()));
    EXPECT_FALSE(FileUtil::removeFile(dir.file("folder").c_str()));
    EXPECT_TRUE(fs::is_directory(dir.file("folder")));
}

TEST_F(FileUtilTest, FileExistsWithAndWithoutWildcards) {
    fs::create_directory(dir.file("sub"));
    kytest::writeFile(dir.file("sub/img.dcm"), "");
    fs::create_symlink(dir.file("gone"), dir.file("dangling"));
    struct Case {
        std::string path;
        bool exists;
    };
    // Wildcards match without regard to case, so *.DCM finds img.dcm. The dangling link counts as
    // existing because the entry itself is there, although its target is not;
    // std::filesystem::exists would follow it and say no.
    const Case cases[] = {
        {dir.file("sub"), true},       {dir.file("sub/img.dcm"), true}, {dir.path() + "sub\\img.dcm", true},
        {dir.file("sub/*.DCM"), true}, {dir.file("sub/*.txt"), false},  {dir.file("sub/i?g.dcm"), true},
        {dir.file("missing"), false},  {dir.file("dangling"), true},    {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(util::fileExists(c.path), c.exists) << c.path;
}

} // namespace
