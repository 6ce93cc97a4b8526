// Sending images to an FTP host as LZH archives: the [FTP] PARAMETER setting, the three
// workers against pyftpdlib, lhasa as the reader of what arrived, failures, retries and Abort.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/files/LogWriter.h"
#include "core/messages/Messages.h"
#include "core/settings/IniFileManager.h"
#include "platform/os/Files.h"
#include "records/study/ImageInfo.h"
#include "records/study/ImageInfoList.h"
#include "records/study/SeriesInfo.h"
#include "records/study/StudyInfo.h"
#include "support/PeerSkip.h"
#include "support/TestSupport.h"
#include "transfer/DataReadException.h"
#include "transfer/FtpMoveFile.h"
#include "transfer/FtpTestServer.h"
#include "transfer/FtpWork.h"
#include "transfer/ProgressRecorder.h"

namespace ftp_transfer_test {

using ftp_test_server::FtpTestServer;

// Each row gives a PARAMETER value and the fields expected from it. A missing retry field gives 1
// and still counts as a number, "three" gives 1 with retryIsNumber false, and "-2" comes through
// unchanged. The port stays part of the host text.
TEST(FtpSettingTest, EntriesAndFieldsAsTheSettingSaysThem) {
    const struct {
        const char* value;
        const char* host;
        const char* user;
        const char* password;
        const char* folder;
        int retries;
        bool retryIsNumber;
    } cases[] = {
        {"1,x,ftp.example,ky,secret,images,3", "ftp.example", "ky", "secret", "images", 3, true},
        // A single space: no folder change.
        {"1,x,ftp.example,ky,secret, ,3", "ftp.example", "ky", "secret", "", 3, true},
        // The first entry is off: everything from the second.
        {"0,x,off.example,a,b,c,9/1,x,on.example,ky,pw,dir,2", "on.example", "ky", "pw", "dir", 2, true},
        // Two switched on: the second's values win, fields it lacks stay.
        {"1,x,one.example,u1,p1,d1,4/1,x,two.example,u2", "two.example", "u2", "p1", "d1", 4, true},
        // An empty password moves the fields left: the folder becomes the password.
        {"1,x,ftp.example,ky,,images,3", "ftp.example", "ky", "images", "3", 1, true},
        {"1,x,ftp.example,ky,pw,dir,three", "ftp.example", "ky", "pw", "dir", 1, false},
        {"1,x,ftp.example,ky,pw,dir,-2", "ftp.example", "ky", "pw", "dir", -2, true},
        {"1,x,ftp.example:2121", "ftp.example:2121", "", "", "", 1, true},
    };
    for (const auto& c : cases) {
        const FtpWork::Setting setting = FtpWork::parseSetting(c.value);
        EXPECT_EQ(setting.host, c.host) << c.value;
        EXPECT_EQ(setting.user, c.user) << c.value;
        EXPECT_EQ(setting.password, c.password) << c.value;
        EXPECT_EQ(setting.folder, c.folder) << c.value;
        EXPECT_EQ(setting.retryCount, c.retries) << c.value;
        EXPECT_EQ(setting.retryIsNumber, c.retryIsNumber) << c.value;
    }
}

TEST(FtpSettingTest, TheConfigurationPagesExampleReadsAsThePageSaysIt) {
    // The page counts the fields as the program reads them: its example lands where it says.
    const std::string page = kytest::readFile(std::string(KY_SOURCE_DIR) + "/docs/configuration.md");
    // The search includes the opening backtick, so the value starts one past it and its length is
    // end - start - 1. Rewording the start of the page's example breaks this test.
    const std::size_t start = page.find("`1,archive,");
    ASSERT_NE(start, std::string::npos);
    const std::size_t end = page.find('`', start + 1);
    ASSERT_NE(end, std::string::npos);
    const FtpWork::Setting setting = FtpWork::parseSetting(page.substr(start + 1, end - start - 1));
    EXPECT_EQ(setting.host, "ftp.example.org:21");
    EXPECT_EQ(setting.user, "kyuser");
    EXPECT_EQ(setting.password, "secret");
    EXPECT_EQ(setting.folder, "");
    EXPECT_EQ(setting.retryCount, 3);
}

/// Five local images (files of distinct bytes) and the FTP transfer's work on them.
class FtpTransferTest : public ::testing::Test {
protected:
    // The tests compare whole error texts, so the English table has to be loaded before the first
    // of them.
    static void SetUpTestSuite() { util::loadMessageTable("en"); }

    // Builds one series of five images, each with its own UID and source file. The files are 23000
    // to 35000 bytes long, growing by 3000 per image.
    void SetUp() override {
        if (!kytest::FtpServer::available())
            KY_SKIP_WITHOUT_PEER("pyftpdlib");
        auto* series = new SeriesInfo(&study, false);
        study.addChild(series);
        for (int i = 1; i <= 5; ++i) {
            const std::string uid = "1.2.826.0.1.3680043.9.7002." + std::to_string(i);
            const std::string path = dir.file("src-" + std::to_string(i) + ".dcm");
            // Bytes that do not pack: a throttled upload takes seconds.
            std::string bytes(20000 + 3000 * i, '\0');
            // The seed depends only on i: the files differ from each other, yet are the same in
            // each run. The 32-bit state wraps on overflow, and the top byte is taken because the
            // low bits of such a generator repeat after a short period.
            std::uint32_t state = 2463534242u + static_cast<std::uint32_t>(i);
            for (char& byte : bytes) {
                state = state * 1664525u + 1013904223u;
                byte = static_cast<char>(state >> 24);
            }
            kytest::writeFile(path, bytes);
            // Kept by UID, to compare with what is unpacked from the archives later.
            sources[uid] = bytes;
            auto* image = new ImageInfo(&study, false, 0);
            image->setAttribute(ImageAttribute::SopInstanceUid, uid);
            image->setDicomPath(path);
            series->addImage(image);
            images.push_back(image);
        }
    }

    void configure(const std::string& parameter, const std::string& tls = "") {
        local.setString("FTP", "PARAMETER", parameter);
        if (!tls.empty())
            local.setString("FTP", "FTPS", tls);
    }

    // The default folder is a space and not an empty string, because empty fields are dropped.
    // With ",,1" at the end, the 1 would move into the folder's place and the retry count would be
    // lost.
    std::string parameterFor(const FtpTestServer& server, const std::string& folder = " ",
                             const std::string& retries = "1") const {
        return "1,x,127.0.0.1:" + std::to_string(server.port()) + "," + server.user() + "," +
               server.password() + "," + folder + "," + retries;
    }

    // The work gets the addresses of the fixture's log, settings and recorder, so it must not
    // outlive the test that made it.
    std::unique_ptr<FtpWork> newWork() {
        auto work = std::make_unique<FtpWork>();
        work->setTask(images, &log, &local);
        work->setProfileFolder(profile.path());
        work->reportTo(&progress);
        return work;
    }

    // Joins all files in the log folder, so a test need not know what LogWriter calls them.
    std::string logged() const {
        std::string all;
        for (const std::string& name : kytest::namesIn(logDir.path()))
            all += kytest::readFile(logDir.file(name));
        return all;
    }

    kytest::TempDir dir;
    kytest::TempDir profile;
    kytest::TempDir logDir;
    // Declared after logDir because it takes its path from there; it is also destroyed before that
    // folder.
    LogWriter log{0, logDir.path().c_str(), "ftp", 30};
    IniFileManager local;
    StudyInfo study{kSourceLocalDatabase};
    ImageInfoList images{false};
    std::map<std::string, std::string> sources;
    transfertest::ProgressRecorder progress;
};

TEST_F(FtpTransferTest, FiveImagesArriveAsFiveArchivesThatLhasaReads) {
    FtpTestServer server;
    // An older archive of the first image is replaced.
    kytest::writeFile(server.root() + "1.2.826.0.1.3680043.9.7002.1.lzh", "old");
    configure(parameterFor(server));
    auto work = newWork();
    ASSERT_TRUE(work->run()) << (work->errors().empty() ? "" : work->errors()[0]);
    // Each stage must count all five images, and below, the end must be reported exactly once, as
    // a success.
    EXPECT_EQ(progress.lastPositions(),
              (std::map<int, int>{
                  {FtpWork::kFetchStage, 5}, {FtpWork::kPackStage, 5}, {FtpWork::kUploadStage, 5}}));
    EXPECT_EQ(progress.ends(), std::vector<bool>{true});
    // The map runs in UID order, and the UIDs differ only in the last digit, so the names come out
    // sorted. Comparing the whole list also shows that no partial or temporary file is left on the
    // server.
    std::vector<std::string> expected;
    for (const auto& [uid, bytes] : sources)
        expected.push_back(uid + ".lzh");
    EXPECT_EQ(kytest::namesIn(server.root()), expected);
    for (const auto& [uid, bytes] : sources) {
        const std::string archive = server.root() + uid + ".lzh";
        // lhasa's "t" checks the archive's checksums without unpacking it.
        EXPECT_EQ(kytest::run({"lhasa", "t", archive}).exitCode, 0) << uid;
        const kytest::RunResult listing = kytest::run({"lhasa", "l", archive});
        EXPECT_NE(listing.out.find(uid), std::string::npos) << listing.out;
        kytest::TempDir out;
        // "x" extracts, "f" overwrites without asking and "w=" names the target folder. The file
        // inside the archive bears the bare UID, without the source's ".dcm".
        ASSERT_EQ(kytest::run({"lhasa", "xfw=" + out.path(), archive}).exitCode, 0);
        EXPECT_EQ(kytest::readFile(out.file(uid)), bytes) << uid;
    }
    // Nothing stays behind; the server saw active mode; no log names the password.
    EXPECT_FALSE(platform::entryExists(work->workingFolder()));
    // curl asks for active mode with EPRT, or PORT.
    EXPECT_TRUE(server.log().find("EPRT") != std::string::npos ||
                server.log().find("PORT ") != std::string::npos)
        << server.log();
    EXPECT_EQ(server.log().find("PASV"), std::string::npos);
    EXPECT_EQ(server.log().find(server.password()), std::string::npos);
    EXPECT_EQ(logged().find(server.password()), std::string::npos);
}

// The fetcher returns normally for the second image but writes no file, so the error has to come
// from the missing file and not from an exception. The other four images must still arrive
// although run() reports failure.
TEST_F(FtpTransferTest, AFetchThatLeavesNoFileIsRecordedOnce) {
    FtpTestServer server;
    configure(parameterFor(server, " ", "3"));
    auto work = newWork();
    const std::string skipped = images[1]->getAttribute(ImageAttribute::SopInstanceUid);
    work->setFetcher([&](ImageInfo& image, const std::string& target) {
        if (image.getAttribute(ImageAttribute::SopInstanceUid) != skipped)
            platform::copyFile(image.getDicomPath(), target, false);
    });
    EXPECT_FALSE(work->run());
    // The fetch position counts the skipped image too and reaches 5; packing and upload see only
    // the four files that exist.
    EXPECT_EQ(progress.lastPositions(),
              (std::map<int, int>{
                  {FtpWork::kFetchStage, 5}, {FtpWork::kPackStage, 4}, {FtpWork::kUploadStage, 4}}));
    EXPECT_EQ(progress.ends(), std::vector<bool>{false});
    // Three tries are configured, but a missing file is not something to retry: it gives one
    // error.
    ASSERT_EQ(work->errors().size(), 1u);
    EXPECT_EQ(work->errors()[0], "No file found: [" + work->workingFolder() + skipped + "]");
    EXPECT_EQ(kytest::namesIn(server.root()).size(), 4u);
}

// Each case breaks one thing: the password, the folder, the host name or the port. Names under
// ".invalid" are reserved and never resolve, and the last port was free when it was asked for, so
// nothing should be listening there.
TEST_F(FtpTransferTest, FailedUploadsAreRetriedAndRecorded) {
    FtpTestServer server;
    const std::string port = std::to_string(server.port());
    const struct {
        const char* name;
        std::string parameter;
        const char* errorStart;
    } cases[] = {
        {"bad login", "1,x,127.0.0.1:" + port + ",ky,wrong, ,2",
         "An error occurred during moving process of the file at FTP\n  "},
        {"bad folder", "1,x,127.0.0.1:" + port + ",ky,ky-secret-pass,missing,2",
         "Failed to change the FTP directory\nDirectory: [missing]\n"},
        {"unresolvable host", "1,x,no-such-host.invalid,ky,ky-pass, ,2",
         "An error occurred during moving process of the file at FTP\n  "},
        {"refused port",
         "1,x,127.0.0.1:" + std::to_string(kytest::freeLoopbackPort()) + ",ky,ky-secret-pass, ,2",
         "An error occurred during moving process of the file at FTP\n  "},
    };
    // The log grows over all cases, so each case counts only the text added after the previous one
    // ended.
    std::size_t logStart = 0;
    for (const auto& c : cases) {
        // One image is enough, and it makes the counts exact: one error, two tries, one archive
        // left. After the first case the resize changes nothing.
        images.resize(1);
        configure(c.parameter);
        auto work = newWork();
        EXPECT_FALSE(work->run()) << c.name;
        ASSERT_EQ(work->errors().size(), 1u) << c.name;
        // rfind from position 0 tests for a prefix. The text after it gives the cause, which
        // varies with the case.
        EXPECT_EQ(work->errors()[0].rfind(c.errorStart, 0), 0u) << c.name << ": " << work->errors()[0];
        // Tried twice (the retry count), logged each time, and the archive stays for the user.
        std::size_t tries = 0;
        const std::string text = logged();
        for (std::size_t at = text.find("start moving FTP file", logStart); at != std::string::npos;
             at = text.find("start moving FTP file", at + 1))
            ++tries;
        logStart = text.size();
        EXPECT_EQ(tries, 2u) << c.name;
        EXPECT_EQ(kytest::namesIn(work->workingFolder()).size(), 1u) << c.name;
    }
}

// Calls ftpMoveFile directly and starts no server, since the host text alone must be refused: one
// names another protocol, the other a port above 65535. The local file must remain in both cases.
TEST_F(FtpTransferTest, AHostOfAnotherServiceIsRefused) {
    const std::string file = dir.file("one.lzh");
    kytest::writeFile(file, "x");
    const struct {
        const char* host;
        const char* error;
    } cases[] = {
        {"http://127.0.0.1:8080", "The FTP service name is incorrect\nConfirm the FTP host name preference"},
        {"127.0.0.1:99999", "Failed to analyze the FTP host name\nConfirm the FTP host name preference"},
    };
    for (const auto& c : cases) {
        // Only DataReadException is caught, so an exception of another type fails the test, as
        // does returning normally.
        try {
            ftpMoveFile(file, c.host, "ky", "pw", "", &log, false);
            ADD_FAILURE() << c.host;
        } catch (const DataReadException& e) {
            EXPECT_STREQ(e.what(), c.error) << c.host;
        }
        EXPECT_TRUE(platform::entryExists(file));
    }
}

TEST_F(FtpTransferTest, TheWorkEndsAtOnceWithoutImagesOrSetting) {
    // The setting is filled in here, so the empty image list is the only reason to end.
    ImageInfoList none(false);
    FtpWork empty;
    empty.setTask(none, &log, &local);
    configure("1,x,127.0.0.1,ky,pw");
    EXPECT_FALSE(empty.run());
    EXPECT_EQ(empty.errors(), std::vector<std::string>{"No data to be sent"});
    // Now the reverse: there are images, but the settings hold no [FTP] PARAMETER.
    IniFileManager unset;
    FtpWork unconfigured;
    unconfigured.setTask(images, &log, &unset);
    EXPECT_FALSE(unconfigured.run());
    ASSERT_EQ(unconfigured.errors().size(), 1u);
    EXPECT_NE(unconfigured.errors()[0].find("[FTP] PARAMETER"), std::string::npos);
    // The reason in the interface's language.
    util::loadMessageTable("ja");
    FtpWork unconfiguredJa;
    unconfiguredJa.setTask(images, &log, &unset);
    EXPECT_FALSE(unconfiguredJa.run());
    // English is restored before the ASSERT below, which would leave the test on failure and pass
    // the Japanese table on to later tests.
    util::loadMessageTable("en");
    ASSERT_EQ(unconfiguredJa.errors().size(), 1u);
    EXPECT_EQ(unconfiguredJa.errors()[0], "FTP の送信先がありません: [FTP] PARAMETER が設定されていません");
}

TEST_F(FtpTransferTest, AbortEndsEveryWorkerAndRecordsOnlyDiscontinued) {
    // A slow server: one archive takes seconds to go up.
    FtpTestServer server(2000);
    configure(parameterFor(server));
    // The first round aborts while the workers are barely started, the second after 1.5 seconds of
    // work. At 2000 bytes per second even the smallest file, 23000 bytes that do not pack, needs
    // about 11 seconds, so no upload can have finished by then.
    for (bool rightAway : {true, false}) {
        auto work = newWork();
        ASSERT_TRUE(work->start());
        if (!rightAway)
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        const auto started = std::chrono::steady_clock::now();
        work->abort();
        // The limit is far below the time of one upload, so abort() has to break off a running
        // transfer and cannot wait for it to end.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
        // Read as soon as abort() returns: the reason must be recorded by then, once for all
        // workers, and the interrupted transfer must add no error of its own.
        EXPECT_EQ(work->errors(), std::vector<std::string>{"Discontinued"});
    }
}

TEST_F(FtpTransferTest, ABadUidIsThatImagesError) {
    FtpTestServer server;
    configure(parameterFor(server));
    // The UID serves as a file name in the working folder and on the server, so this one would
    // lead out of both. It must be refused for this image alone while the other four are sent.
    images[2]->setAttribute(ImageAttribute::SopInstanceUid, "../../escape");
    auto work = newWork();
    EXPECT_FALSE(work->run());
    EXPECT_EQ(work->errors(), std::vector<std::string>{"Invalid SOP Instance UID: [../../escape]"});
    EXPECT_EQ(kytest::namesIn(server.root()).size(), 4u);
    // Octal 077 covers the permission bits of group and others: mode 0700 passes, while 0755 would
    // leave 055.
    EXPECT_EQ(kytest::fileMode(profile.path()) & 077, 0u);
}

} // namespace ftp_transfer_test
