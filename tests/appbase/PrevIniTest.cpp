// The previous-value file of the stand-alone editions and the local files of a server-connected
// application, and the safe save at exit.

#include "AppTestSupport.h"

#include "appbase/LoginInfo.h"
#include "core/messages/Messages.h"
#include "core/settings/IniFile.h"
#include "core/settings/IniFileManager.h"
#include "platform/base/MessageBox.h"
#include "platform/os/FileShareLock.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using kytest::AppHome;

namespace {

// The tests write KyLocal.ini before calling this, as InitInstance reads it. The pair 1, 1 gives
// the light edition, 1, 2 another stand-alone edition and 0, 0 a server-connected application.
std::unique_ptr<KyApp> startApp(int kind, int edition) {
    auto app = std::make_unique<KyApp>(kind, edition);
    EXPECT_TRUE(app->InitInstance());
    return app;
}

/// A server-connected application whose user u of segment S is logged in.
std::unique_ptr<KyApp> startUserApp(const std::string& segment) {
    auto app = startApp(0, 0);
    LoginInfo* login = app->getLoginInfo();
    // Role 3 marks a logged-in user. User and segment have to be set before loadPrevIni, which
    // builds the per-user file name from them.
    login->setRights(3, 0);
    login->setUserID("u");
    login->setSegment(segment.c_str());
    return app;
}

} // namespace

TEST(PrevIniTest, LightEditionStartsEmptyInTheNewProfileFolder) {
    AppHome home;
    kytest::writeFile(home.file("KyLocal.ini"), "");
    auto app = startApp(1, 1);
    const std::string folder = home.path() + "WYN/Kylite/";
    ASSERT_TRUE(app->loadPrevIni("KyClient", false));
    // Loading creates the missing folder and opens it to its owner alone.
    EXPECT_EQ(kytest::fileMode(folder), 0700u);
    ASSERT_NE(app->getIniFile(2), nullptr);
    EXPECT_FALSE(app->getIniFile(2)->hasSection("A"));
    EXPECT_EQ(app->getProfileFileName(), folder + "KyClient_local.ini");
    EXPECT_FALSE(app->isPrevIniFromServer());
    // A mode of 0 means that no such file exists: loading alone leaves nothing on disk, and the
    // file first appears with the save below.
    EXPECT_EQ(kytest::fileMode(folder + "KyClient_local.ini"), 0u);

    app->getIniFile(2)->setString("LIST", "WIDTH", "120");
    EXPECT_TRUE(app->uploadPrevIni());
    EXPECT_EQ(kytest::configParser(folder + "KyClient_local.ini"), "LIST.WIDTH=120\n");
    // Loading again replaces the store in memory, so the value checked next comes from the saved
    // file.
    EXPECT_TRUE(app->loadPrevIni("KyClient", false));
    EXPECT_EQ(app->getIniFile(2)->getString("LIST", "WIDTH", ""), "120");
}

TEST(PrevIniTest, OtherStandAloneEditionsUseTheirConfiguredFolder) {
    AppHome home;
    // The folder is given without a closing slash, and the file name is still joined correctly.
    kytest::writeFile(home.file("KyLocal.ini"), "[MODE]\nPREVINIPATH=" + home.path() + "prev\n");
    auto app = startApp(1, 2);
    // The per-user flag does not change the name in this edition: the file stays KyClient.ini.
    ASSERT_TRUE(app->loadPrevIni("KyClient", true));
    EXPECT_EQ(app->getProfileFileName(), home.path() + "prev/KyClient.ini");

    kytest::writeFile(home.file("KyLocal.ini"), "");
    // The changed settings take effect once they are loaded again. Without PREVINIPATH the file
    // lies in the folder of KyLocal.ini.
    ASSERT_TRUE(app->loadLocalIni());
    ASSERT_TRUE(app->loadPrevIni("KyClient", true));
    EXPECT_EQ(app->getProfileFileName(), home.path() + "KyClient.ini");
}

TEST(PrevIniTest, ExitSaveThatFailsMidwayLeavesTheOldFileWhole) {
    AppHome home;
    kytest::writeFile(home.file("KyLocal.ini"), "");
    auto app = startApp(1, 1);
    const std::string file = home.path() + "WYN/Kylite/KyClient_local.ini";
    // The first load creates the folder. The second one, after the file is written, brings the old
    // content into the store that is then saved.
    ASSERT_TRUE(app->loadPrevIni("KyClient", false));
    kytest::writeFile(file, "[OLD]\nKEY=kept\n");
    ASSERT_TRUE(app->loadPrevIni("KyClient", false));
    // 8192 bytes exceed the 4096-byte limit set below, so the save breaks off after part of the
    // data could be written.
    app->getIniFile(2)->setString("NEW", "BIG", std::string(8192, 'v'));

    // The file size limit cannot be raised again by an ordinary process, so it is set in a child.
    // The child has its own copy of the store, and the parent can still save without the limit.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Writes past 4 KiB fail with EFBIG instead of ending the process.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // The exit code is turned round: 0 means that the save reported its failure. _exit skips
        // the cleanup inherited from the parent, which would otherwise run in the child too.
        const bool saved = app->getIniFile(2)->save2(nullptr, nullptr, 0, 0);
        ::_exit(saved ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the save reported success";
    EXPECT_EQ(kytest::readFile(file), "[OLD]\nKEY=kept\n");
    // The half-written temporary file is gone as well, so a later start cannot take it for a
    // backup.
    EXPECT_EQ(kytest::fileMode(file + ".tmp"), 0u);

    // Without the limit the same exit save goes through.
    EXPECT_TRUE(app->uploadPrevIni());
    EXPECT_EQ(kytest::configParser(file), "OLD.KEY=kept\nNEW.BIG=" + std::string(8192, 'v') + "\n");
}

TEST(PrevIniTest, SharedFallbackRestoresFromTheBackup) {
    AppHome home;
    kytest::writeFile(home.file("KyLocal.ini"), "[LOG]\nEXIST=true\n");
    // Just the backup exists, as if a save had been interrupted before the real file was in place.
    kytest::writeFile(home.file("KyClient.ini.tmp"), "[A]\nB=from backup\n");
    auto app = startApp(0, 0);
    ASSERT_TRUE(app->loadPrevIni("KyClient", false));
    EXPECT_EQ(app->getIniFile(2)->getString("A", "B", ""), "from backup");
    // The restored content is also written under the real name, so the next start finds it there
    // without the backup.
    EXPECT_EQ(kytest::configParser(home.file("KyClient.ini")), "A.B=from backup\n");
    EXPECT_NE(kytest::fileMode(home.file("KyClient.ini.tmp")), 0u) << "the backup stays";
    EXPECT_EQ(app->getProfileFileName(), home.file("KyClient.ini"));
    EXPECT_FALSE(app->isPrevIniFromServer());
    EXPECT_NE(home.logText().find("loadPrevIni: Restoring from the backup file. (file=" +
                                  home.file("KyClient.ini.tmp") + ")"),
              std::string::npos);
    EXPECT_TRUE(home.messageBoxes.empty());
}

TEST(PrevIniTest, PerUserFallbackMovesTheFileToItsSegmentName) {
    AppHome home;
    kytest::writeFile(home.file("KyLocal.ini"), "[LOG]\nEXIST=true\n");
    // The name lacks the segment. With user u and segment S the application looks for
    // S.KyClient_u_local.ini first and falls back to this one.
    kytest::writeFile(home.file("KyClient_u_local.ini"), "[A]\nB=old name\n");
    auto app = startUserApp("S");
    ASSERT_TRUE(app->loadPrevIni("KyClient", true));
    EXPECT_EQ(app->getIniFile(2)->getString("A", "B", ""), "old name");
    // The values are stored under the segment name, and from here on that is the file the
    // application works with.
    EXPECT_EQ(kytest::configParser(home.file("S.KyClient_u_local.ini")), "A.B=old name\n");
    EXPECT_EQ(app->getProfileFileName(), home.file("S.KyClient_u_local.ini"));
    EXPECT_NE(
        home.logText().find("The INI file does not exist. Reading the file without computer name. (file=" +
                            home.file("S.KyClient_u_local.ini") + ")"),
        std::string::npos);
}

TEST(PrevIniTest, UnusableUserAndSegmentNamesStayInTheFolder) {
    AppHome home;
    kytest::writeFile(home.file("KyLocal.ini"), "");
    auto app = startUserApp("../S");
    // Both names contain slashes and parent steps. Put into the path unchanged, they would lead
    // out of the home folder.
    app->getLoginInfo()->setUserID("a/../b");
    kytest::writeFile(home.file("KyClient_local.ini"), "[D]\nE=defaults\n");
    ASSERT_TRUE(app->loadPrevIni("KyClient", true));
    // rfind with position 0 matches at the very start or not at all, so this asks whether the path
    // begins with the home folder. The next check finds no further slash, so the file lies
    // directly in it.
    EXPECT_EQ(app->getProfileFileName().rfind(home.path(), 0), 0u);
    EXPECT_EQ(app->getProfileFileName().find('/', home.path().size()), std::string::npos)
        << app->getProfileFileName();
}

TEST(PrevIniTest, AsksBeforeStartingWithDefaults) {
    // answer is what the message box returns. The last case keeps No although nothing is asked: a
    // question there would cancel the load and the expected result would not come.
    struct Case {
        const char* what;
        bool perUser;
        int answer;
        bool asked;
        bool result;
    };
    const Case cases[] = {
        {"per-user file unreadable, declined", true, platform::kIdNo, true, false},
        {"per-user file unreadable, accepted", true, platform::kIdYes, true, true},
        {"shared file unreadable without the per-user flag", false, platform::kIdNo, false, true},
    };
    const int savedTries = IniFile::loadRetryCount();
    const int savedWait = IniFile::loadRetryWait();
    // The retry settings are shared by all stores of the process. With no retries and no wait the
    // locked read fails at once, and the old values are put back after the loop.
    IniFile::setLoadRetry(0, 0);
    for (const Case& c : cases) {
        AppHome home;
        home.answer = c.answer;
        kytest::writeFile(home.file("KyLocal.ini"), "[LOG]\nEXIST=true\n");
        kytest::writeFile(home.file("KyClient_local.ini"), "[D]\nE=defaults\n");
        auto app = startUserApp("");
        if (!c.perUser) {
            // Role 0 stands for no logged-in user, so the shared KyClient.ini is used.
            app->getLoginInfo()->setRights(0, 0);
        }
        const std::string file = home.file(c.perUser ? "KyClient_u_local.ini" : "KyClient.ini");
        kytest::writeFile(file, "[A]\nB=unreadable now\n");
        {
            // Another writer holds the file: every read fails.
            platform::ExclusiveFileLock lock;
            // acquire returns false when the lock is held. The lock ends with this block, so the
            // file can be read again for the checks that follow.
            ASSERT_FALSE(lock.acquire(file));
            EXPECT_EQ(app->loadPrevIni("KyClient", c.perUser), c.result) << c.what;
        }
        EXPECT_EQ(home.messageBoxes.size(), c.asked ? 1u : 0u) << c.what;
        if (c.asked) {
            EXPECT_EQ(home.messageBoxes[0], util::getMessage(3080));
            // The second button of a Yes/No box is No, so confirming without reading declines the
            // defaults.
            EXPECT_EQ(home.messageBoxStyles[0] & (platform::kMbYesNo | platform::kMbDefButton2),
                      platform::kMbYesNo | platform::kMbDefButton2);
        }
        // After a refusal there is no store and no file name, so the save at exit has nothing to
        // write and the unreadable file keeps its content.
        if (!c.result) {
            EXPECT_EQ(app->getIniFile(2), nullptr) << c.what;
            EXPECT_FALSE(app->uploadPrevIni());
            EXPECT_EQ(kytest::readFile(file), "[A]\nB=unreadable now\n") << c.what;
            EXPECT_EQ(app->getProfileFileName(), "");
            EXPECT_NE(home.logText().find("Starting default INI is cancelled"), std::string::npos);
        } else {
            EXPECT_EQ(app->getIniFile(2)->getString("D", "E", ""), "defaults") << c.what;
            // Once accepted, the defaults replace the old content on disk too, not just in memory.
            EXPECT_EQ(kytest::configParser(file), "D.E=defaults\n") << c.what;
        }
    }
    IniFile::setLoadRetry(savedTries, savedWait);
}

TEST(PrevIniTest, StartsFromNothingWhenTheDefaultsAreMissingToo) {
    AppHome home;
    kytest::writeFile(home.file("KyLocal.ini"), "[LOG]\nEXIST=true\n");
    // The backup is a folder: it cannot be read, nor removed as a file.
    ::mkdir(home.file("KyClient.ini.tmp").c_str(), 0700);
    auto app = startApp(0, 0);
    // Every source fails in turn: the shared file is missing, the backup is a folder and the
    // defaults are missing. The load still succeeds with an empty store, and the log checks below
    // trace these steps.
    ASSERT_TRUE(app->loadPrevIni("KyClient", false));
    ASSERT_NE(app->getIniFile(2), nullptr);
    EXPECT_FALSE(app->getIniFile(2)->hasSection("A"));
    const std::string log = home.logText();
    EXPECT_NE(log.find("Failed to restore from the backup file."), std::string::npos);
    EXPECT_NE(log.find("Failed to read default INI. Starting with default program definitions. (file=" +
                       home.file("KyClient_local.ini") + ")"),
              std::string::npos);
    EXPECT_NE(log.find("Failed to delete the backup file."), std::string::npos);
    EXPECT_TRUE(home.messageBoxes.empty());
}
