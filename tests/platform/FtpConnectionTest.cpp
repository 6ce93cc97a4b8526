/*
 * Runs platform::FtpConnection against a real FTP server started for each test, and checks the
 * outcome both through the client and directly in the server's root folder. The fixture starts the
 * server, skips the test where none is available, and logs in through one helper for active or
 * passive mode. A refused operation is expected to report failure and, where the tests look, to
 * leave a reason in lastError().
 */
#include "platform/net/FtpConnection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "support/PeerSkip.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

class FtpConnectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp keeps the test body from running, so the bodies use server without a
        // null check.
        if (!kytest::FtpServer::available())
            KY_SKIP_WITHOUT_PEER("python3-pyftpdlib is not installed");
        server = std::make_unique<kytest::FtpServer>();
    }
    bool connect(platform::FtpConnection& ftp, bool passive = false) {
        return ftp.connect("127.0.0.1", server->port(), server->user(), server->password(), passive);
    }

    std::unique_ptr<kytest::FtpServer> server;
    kytest::TempDir local;
};

TEST_F(FtpConnectionTest, WrongPasswordIsRefusedWithTheServersReply) {
    platform::FtpConnection ftp;
    EXPECT_FALSE(ftp.connect("127.0.0.1", server->port(), server->user(), "wrong"));
    EXPECT_FALSE(ftp.isConnected());
    EXPECT_NE(ftp.lastError().find("530"), std::string::npos) << ftp.lastError();
    // /dev/null can be read, so this failure has to come from the refused login and not from the
    // local file.
    EXPECT_FALSE(ftp.putFile("/dev/null", "x"));
}

TEST_F(FtpConnectionTest, UploadsRenamesAndDeletesInBothModes) {
    // 0x1a is the old DOS end-of-file mark; a transfer that treats the file as text could stop at
    // it or alter it.
    kytest::writeFile(local.file("study.lzh"), std::string(300000, '\x1a'));
    // Each round removes its file at the end, so the second mode also starts from an empty root,
    // which the exact listing needs.
    for (bool passive : {false, true}) {
        platform::FtpConnection ftp;
        ASSERT_TRUE(connect(ftp, passive)) << ftp.lastError();
        ASSERT_TRUE(ftp.putFile(local.file("study.lzh"), "s.tmp")) << ftp.lastError();
        EXPECT_EQ(ftp.fileExists("s.tmp"), true);
        ASSERT_TRUE(ftp.renameFile("s.tmp", "検査.lzh")) << ftp.lastError();
        EXPECT_EQ(kytest::readFile(server->root() + "検査.lzh"), std::string(300000, '\x1a'));
        EXPECT_EQ(ftp.listNames(), std::vector<std::string>{"検査.lzh"});
        EXPECT_TRUE(ftp.removeFile("検査.lzh")) << ftp.lastError();
        EXPECT_EQ(ftp.fileExists("検査.lzh"), false);
        EXPECT_FALSE(ftp.removeFile("検査.lzh"));
        EXPECT_NE(ftp.lastError().find("550"), std::string::npos) << ftp.lastError();
    }
}

TEST_F(FtpConnectionTest, ChangesFolderOnlyWhenTheServerAccepts) {
    fs::create_directories(server->root() + "a/b c");
    platform::FtpConnection ftp;
    ASSERT_TRUE(connect(ftp));
    ASSERT_TRUE(ftp.setCurrentDirectory("a"));
    ASSERT_TRUE(ftp.setCurrentDirectory("b c"));
    // Relative changes add up: "a" and then "b c" give "a/b c", without a leading slash.
    EXPECT_EQ(ftp.currentDirectory(), "a/b c");
    EXPECT_FALSE(ftp.setCurrentDirectory("missing"));
    EXPECT_EQ(ftp.currentDirectory(), "a/b c");
    kytest::writeFile(local.file("f.bin"), "data");
    ASSERT_TRUE(ftp.putFile(local.file("f.bin"), "f.bin"));
    EXPECT_EQ(kytest::readFile(server->root() + "a/b c/f.bin"), "data");
    // A leading slash starts from the root again; taken as relative, it would mean "a/b c/a",
    // which does not exist.
    ASSERT_TRUE(ftp.setCurrentDirectory("/a"));
    EXPECT_EQ(ftp.listNames(), std::vector<std::string>{"b c"});
}

TEST_F(FtpConnectionTest, AListingPastItsBoundFailsAndTheNextOneIsWhole) {
    std::vector<std::string> expected;
    // Forty names of 14 characters make 560 bytes before line ends, well past the bound of 200
    // used below.
    for (int i = 0; i < 40; ++i) {
        expected.push_back("study-" + std::to_string(1000 + i) + ".lzh");
        kytest::writeFile(server->root() + expected.back(), "");
    }
    std::sort(expected.begin(), expected.end());
    platform::FtpConnection ftp;
    ASSERT_TRUE(connect(ftp, true));
    EXPECT_EQ(ftp.listNames(200), std::nullopt);
    EXPECT_NE(ftp.lastError().find("longer than 200 bytes"), std::string::npos) << ftp.lastError();
    // The same connection is used on purpose: what was left of the broken-off listing must not
    // turn up in this one.
    auto names = ftp.listNames();
    ASSERT_TRUE(names) << ftp.lastError();
    std::sort(names->begin(), names->end());
    EXPECT_EQ(*names, expected);
}

TEST_F(FtpConnectionTest, NamesCannotCarryFurtherCommands) {
    kytest::writeFile(server->root() + "victim", "keep");
    kytest::writeFile(server->root() + "a", "");
    platform::FtpConnection ftp;
    ASSERT_TRUE(connect(ftp));
    // A line break ends an FTP command, so a name sent as it stands would make "DELE victim" a
    // command of its own.
    EXPECT_FALSE(ftp.removeFile("a\r\nDELE victim"));
    EXPECT_FALSE(ftp.renameFile("a", "b\nDELE victim"));
    EXPECT_FALSE(ftp.putFile("/dev/null", "x\r\nDELE victim"));
    EXPECT_FALSE(ftp.setCurrentDirectory("x\r\nDELE victim"));
    EXPECT_FALSE(ftp.removeFile("../victim"));
    EXPECT_EQ(kytest::readFile(server->root() + "victim"), "keep");
    EXPECT_TRUE(fs::exists(server->root() + "a"));
}

TEST_F(FtpConnectionTest, MissingLocalFileIsNamed) {
    platform::FtpConnection ftp;
    ASSERT_TRUE(connect(ftp));
    EXPECT_FALSE(ftp.putFile(local.file("none.lzh"), "none.lzh"));
    EXPECT_NE(ftp.lastError().find(local.file("none.lzh")), std::string::npos);
}

} // namespace
