/*
 * Checks that a file is moved, copied or uploaded through a work file, and that a refused or
 * failed transfer leaves the source where it was. Local transfers run inside temporary folders;
 * uploads go through one logged-in connection to a server started by the test. A thrown
 * FileException becomes plain text, so one comparison covers both success and the exact failure.
 * The message table has to be loaded before a transfer can report anything, and the FTP fixture
 * runs that set-up first.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "core/files/FileUtil.h"
#include "core/messages/Messages.h"
#include "core/transfer/FileTransfer.h"
#include "platform/net/FtpConnection.h"
#include "platform/os/Files.h"
#include "support/PeerSkip.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

// The message a transfer threw, or "" when it threw none.
template <typename Call> std::string failureOf(Call call) {
    // Only FileException is caught, so another exception type escapes and fails the test. The
    // call's return value is dropped.
    try {
        call();
    } catch (const FileUtil::FileException& e) {
        return e.getMessage();
    }
    return {};
}

class FileTransferTest : public ::testing::Test {
protected:
    void SetUp() override {
        util::loadMessageTable("en");
        FileUtil::loadMessages();
    }
    kytest::TempDir dir;
};

TEST_F(FileTransferTest, MovesAndCopiesThroughAWorkFile) {
    for (bool move : {true, false}) {
        // Each pass needs a new folder: img.dcm left by the move would stop the copy, since an
        // existing destination is refused.
        kytest::TempDir local;
        kytest::writeFile(local.file("src.dcm"), "pixels");
        fs::create_directory(local.file("dst"));
        kytest::writeFile(local.file("dst/_work"), "stale work file");
        EXPECT_TRUE(
            FileUtil::moveOrCopyFile(local.file("src.dcm"), local.file("dst/img.dcm"), "_work", move));
        EXPECT_EQ(kytest::readFile(local.file("dst/img.dcm")), "pixels");
        EXPECT_EQ(kytest::namesIn(local.file("dst")), std::vector<std::string>{"img.dcm"});
        EXPECT_EQ(fs::exists(local.file("src.dcm")), !move);
    }
}

TEST_F(FileTransferTest, ExistingDestinationIsNeverTouched) {
    kytest::writeFile(dir.file("src"), "new");
    kytest::writeFile(dir.file("dst"), "old");
    EXPECT_EQ(failureOf([&] { FileUtil::moveOrCopyFile(dir.file("src"), dir.file("dst"), "w", true); }),
              "It cannot be moved since the file exists in the move destination");
    EXPECT_EQ(kytest::readFile(dir.file("src")), "new");
    EXPECT_EQ(kytest::readFile(dir.file("dst")), "old");
    EXPECT_EQ(kytest::namesIn(dir.path()), (std::vector<std::string>{"dst", "src"}));
}

TEST_F(FileTransferTest, MissingSourceNamesBothFiles) {
    // The work name w is placed in the destination's folder, which is why the text names
    // dir.file("w") and not dst. The last line is the system's own error text.
    const std::string text =
        failureOf([&] { FileUtil::moveOrCopyFile(dir.file("none"), dir.file("dst"), "w", true); });
    EXPECT_EQ(text, "Failed to move to the work file\nfrom:[" + dir.file("none") + "]\nto  :[" +
                        dir.file("w") + "]\nNo such file or directory");
}

TEST_F(FileTransferTest, FailedLastStepKeepsTheOnlyCopy) {
    // Usual Linux file systems limit a name to 255 bytes, so with 300 characters the step to w.tmp
    // still succeeds and only the rename fails.
    const std::string tooLong = dir.file(std::string(300, 'n')); // the final rename cannot work
    for (bool move : {true, false}) {
        kytest::writeFile(dir.file("only.dcm"), "the only copy");
        const std::string text =
            failureOf([&] { FileUtil::moveOrCopyFile(dir.file("only.dcm"), tooLong, "w.tmp", move); });
        EXPECT_EQ(text.rfind("Failed to rename from the work file\nfrom:[" + dir.file("w.tmp") + "]", 0), 0u)
            << text;
        EXPECT_EQ(kytest::readFile(dir.file("only.dcm")), "the only copy");
        // Both modes must end with the same listing by different routes: a move has to bring the
        // source back under its own name, a copy has to delete w.tmp and leave the source alone.
        EXPECT_EQ(kytest::namesIn(dir.path()), std::vector<std::string>{"only.dcm"});
    }
}

TEST_F(FileTransferTest, MoveAcrossFileSystemsCopiesThenDeletes) {
    const char* oldTmp = std::getenv("TMPDIR");
    // The value is copied because setenv may overwrite the text getenv points to. Later oldTmp
    // only tells a set variable from an unset one.
    const std::string saved = oldTmp != nullptr ? oldTmp : "";
    ::setenv("TMPDIR", "/dev/shm", 1);
    kytest::TempDir other;
    oldTmp != nullptr ? ::setenv("TMPDIR", saved.c_str(), 1) : ::unsetenv("TMPDIR");
    kytest::writeFile(other.file("src"), "across");
    // On one file system a plain rename is enough and the copy-then-delete path would not run, so
    // the test would prove nothing.
    if (platform::sameFileSystem(other.file("src"), dir.file("dst")))
        GTEST_SKIP() << "one file system only";
    EXPECT_TRUE(FileUtil::moveOrCopyFile(other.file("src"), dir.file("dst"), "w", true));
    EXPECT_EQ(kytest::readFile(dir.file("dst")), "across");
    EXPECT_FALSE(fs::exists(other.file("src")));
    EXPECT_EQ(kytest::namesIn(dir.path()), std::vector<std::string>{"dst"});
}

class FtpTransferTest : public FileTransferTest {
protected:
    void SetUp() override {
        FileTransferTest::SetUp();
        if (!kytest::FtpServer::available())
            KY_SKIP_WITHOUT_PEER("python3-pyftpdlib is not installed");
    }
    // Starts a server whose user has the given permissions and logs in to it.
    void start(const std::string& permissions = "elradfmwMT") {
        // A repeated start builds the new server before the old one is destroyed. A failed ASSERT
        // below leaves only this method, not the calling test.
        server = std::make_unique<kytest::FtpServer>(permissions);
        ASSERT_TRUE(ftp.connect("127.0.0.1", server->port(), server->user(), server->password()))
            << ftp.lastError();
    }
    std::string upload(const std::string& name, bool failIfExists) {
        // The work name is the file name with its last extension exchanged for .tmp:
        // 1.2.840.10008.lzh goes up as 1.2.840.10008.tmp.
        return failureOf([&] { FileUtil::moveToFtp(dir.file(name), ftp, failIfExists, ".tmp"); });
    }

    // Members are destroyed in reverse order, so ftp goes before the server it is connected to.
    std::unique_ptr<kytest::FtpServer> server;
    platform::FtpConnection ftp;
};

TEST_F(FtpTransferTest, UploadsUnderWorkNameThenRenamesAndDeletesLocal) {
    start();
    const std::string archive(250000, '\x42');
    kytest::writeFile(dir.file("1.2.840.10008.lzh"), archive);
    kytest::writeFile(server->root() + "1.2.840.10008.tmp", "stale work file");
    EXPECT_EQ(upload("1.2.840.10008.lzh", true), "");
    EXPECT_EQ(kytest::namesIn(server->root()), std::vector<std::string>{"1.2.840.10008.lzh"});
    EXPECT_EQ(kytest::readFile(server->root() + "1.2.840.10008.lzh"), archive);
    EXPECT_FALSE(fs::exists(dir.file("1.2.840.10008.lzh")));
}

TEST_F(FtpTransferTest, ExistingFileStopsBeforeAnyUpload) {
    start();
    kytest::writeFile(dir.file("s.lzh"), "new");
    kytest::writeFile(server->root() + "s.lzh", "old");
    EXPECT_EQ(upload("s.lzh", true), "It cannot be moved since the file [s.lzh] exists in the FTP server");
    EXPECT_EQ(kytest::namesIn(server->root()), std::vector<std::string>{"s.lzh"});
    EXPECT_EQ(kytest::readFile(server->root() + "s.lzh"), "old");
    EXPECT_EQ(kytest::readFile(dir.file("s.lzh")), "new");
    EXPECT_EQ(upload("s.lzh", false), ""); // without the flag the new file replaces it
    EXPECT_EQ(kytest::readFile(server->root() + "s.lzh"), "new");
}

TEST_F(FtpTransferTest, IntoTheCurrentFolder) {
    start();
    fs::create_directories(server->root() + "in/box");
    ASSERT_TRUE(ftp.setCurrentDirectory("in/box"));
    kytest::writeFile(dir.file("a.lzh"), "a");
    EXPECT_EQ(upload("a.lzh", true), "");
    EXPECT_EQ(kytest::readFile(server->root() + "in/box/a.lzh"), "a");
    EXPECT_EQ(kytest::namesIn(server->root()), std::vector<std::string>{"in"});
}

TEST_F(FtpTransferTest, RefusalsKeepTheLocalFile) {
    struct Case {
        std::string permissions;
        bool staleWorkFile;
        std::string expectedStart;
    };
    // Each permission set stops the transfer at another step. With elr there is no w, so storing
    // r.tmp is refused. With elradmwMT the upload passes but f is absent, so the rename is
    // refused. With elrwMT there is no d, so the stale r.tmp cannot be deleted, which has to
    // happen before the upload.
    const Case cases[] = {
        {"elr", false,
         "Failed to upload the file to the FTP server\nLocal file: [" + dir.file("r.lzh") +
             "]\nFile forward destination: [r.tmp]\n"},
        {"elradmwMT", false,
         "Failed to rename the FTP server file\nOriginal file name: [r.tmp]\nChanged file name: [r.lzh]\n"},
        {"elrwMT", true, "Failed to delete the file [r.tmp] at the FTP server\n"},
    };
    for (const auto& c : cases) {
        start(c.permissions);
        kytest::writeFile(dir.file("r.lzh"), "keep me");
        if (c.staleWorkFile)
            kytest::writeFile(server->root() + "r.tmp", "stale");
        const std::string text = upload("r.lzh", true);
        EXPECT_EQ(text.rfind(c.expectedStart, 0), 0u) << text;
        EXPECT_NE(text.find("550"), std::string::npos) << text; // the server's own reply
        EXPECT_EQ(kytest::readFile(dir.file("r.lzh")), "keep me");
        EXPECT_FALSE(fs::exists(server->root() + "r.lzh"));
    }
}

} // namespace
