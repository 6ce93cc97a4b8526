// The application base: start-up from the settings beside the program, the log, the stores by
// kind, the names of the family's objects, the profile folder and the process claim.

#include "AppTestSupport.h"

#include "appbase/LoginInfo.h"
#include "core/files/LogWriter.h"
#include "core/settings/IniFile.h"
#include "platform/os/NamedMutex.h"

#include <gtest/gtest.h>

using kytest::AppHome;

TEST(KyAppTest, StartsFromTheCommonFileWhenThereIsNoLocalOne) {
    AppHome home;
    kytest::writeFile(home.file("KyCommon.ini"), "[GENERAL]\nINSTANCE=W\n[A]\nB=common\n");
    KyApp app(1, 1);
    ASSERT_TRUE(app.InitInstance());
    // Kind 1 normally serves the local file; with none present it serves the common one instead.
    EXPECT_EQ(app.getIniFile(1)->getString("A", "B", ""), "common");
    // The instance name is the INSTANCE value followed by the edition letter: "W" and "L" give
    // "WL".
    EXPECT_EQ(app.getInstanceName(), "WL");
    EXPECT_TRUE(home.messageBoxes.empty());

    kytest::writeFile(home.file("KyLocal.ini"), "[A]\nB=local\n");
    // Loading the local file later replaces the store behind kind 1 without a second InitInstance.
    // A pointer obtained earlier should therefore be fetched again.
    ASSERT_TRUE(app.loadLocalIni());
    EXPECT_EQ(app.getIniFile(1)->getString("A", "B", ""), "local");
}

TEST(KyAppTest, StopsWithoutSettingsFiles) {
    AppHome home;
    KyApp app(0, 1);
    EXPECT_FALSE(app.InitInstance());
    // Exactly one message is shown, and the start ends before a logger exists, so code running
    // after a failed start must cope with a null logger.
    EXPECT_EQ(home.messageBoxes, (std::vector<std::string>{"Failed to read INI file."}));
    EXPECT_EQ(app.getLogger(), nullptr);
}

TEST(KyAppTest, ServesTheStoresByKind) {
    AppHome home;
    kytest::writeFile(home.file("KyLocal.ini"), "[A]\nB=1\n");
    KyApp app(1, 1);
    // No store exists until InitInstance has run.
    EXPECT_EQ(app.getIniFile(0), nullptr);
    ASSERT_TRUE(app.InitInstance());
    EXPECT_NE(app.getIniFile(1), nullptr);
    // A stand-alone application has no common store of its own, so kinds 0 and 1 return the very
    // same object.
    EXPECT_EQ(app.getIniFile(0), app.getIniFile(1));
    // Kind 2 stays null until loadPrevIni is called, as the destruction test at the end does.
    EXPECT_EQ(app.getIniFile(2), nullptr);
    EXPECT_EQ(app.getIniFile(3), nullptr);
    EXPECT_EQ(app.getIniFile(-1), nullptr);
    EXPECT_FALSE(app.loadCommonIni()); // no server in a stand-alone application
    // The failed load must leave the fallback to the local store intact.
    EXPECT_EQ(app.getIniFile(0), app.getIniFile(1));
}

TEST(KyAppTest, WritesALogOnlyWhenAskedInAStandAloneApplication) {
    struct Case {
        int kind;
        const char* logSection;
        bool logWritten;
    };
    // The value is compared with its case, so "True" does not switch the log on. Kind 0 writes a
    // log with no setting at all.
    const Case cases[] = {
        {1, "", false},
        {1, "[LOG]\nEXIST=True\n", false},
        {1, "[LOG]\nEXIST=true\n", true},
        {0, "", true},
    };
    for (const Case& c : cases) {
        AppHome home;
        // A settings file that is present but empty is enough for a successful start.
        kytest::writeFile(home.file("KyLocal.ini"), c.logSection);
        {
            // The inner block ends the application before the log is read, because the "finished"
            // line is written on destruction.
            KyApp app(c.kind, 1);
            app.setCommandLine("kyclient /debug-arg");
            ASSERT_TRUE(app.InitInstance());
            EXPECT_EQ(app.getLogger() != nullptr, c.logWritten) << c.logSection;
            // A mode of 0 means that the path does not exist: the log folder is made only when a
            // log is opened.
            EXPECT_EQ(kytest::fileMode(app.getProfilePath("log")) != 0, c.logWritten) << c.logSection;
            if (c.logWritten) {
                // These are the defaults used when the section sets only EXIST: level 1, 30 days
                // and no companion log.
                EXPECT_EQ(app.getLogger()->outputLevel, 1);
                EXPECT_EQ(app.getLogger()->keepDays, 30);
                EXPECT_EQ(app.getLogger()->wadoLog, nullptr);
            }
        }
        const std::string log = home.logText();
        EXPECT_EQ(log.find("application [") != std::string::npos, c.logWritten);
        EXPECT_EQ(log.find("finished") != std::string::npos, c.logWritten);
        EXPECT_EQ(log.find("Arg:"), std::string::npos) << "DEBUG lines are dropped at level 1";
    }
}

TEST(KyAppTest, OpensTheCompanionLogsInDatedFoldersOfTheProgramFolder) {
    AppHome home;
    kytest::writeFile(home.file("KyLocal.ini"),
                      "[LOG]\nEXIST=true\nLOG_OUTPUT_LEVEL=0\nWADOLOG=true\nQIDOLOG=true\nKEEP_DAYS=7\n");
    KyApp app(1, 1);
    app.setCommandLine("kyclient /x");
    ASSERT_TRUE(app.InitInstance());
    LogWriter* log = app.getLogger();
    // Both companions are dereferenced below, so a missing one must stop the test here.
    ASSERT_NE(log->wadoLog, nullptr);
    ASSERT_NE(log->qidoLog, nullptr);
    EXPECT_EQ(log->keepDays, 7);
    // The companions have no key of their own for this; KEEP_DAYS=7 reaches all three logs.
    EXPECT_EQ(log->wadoLog->keepDays, 7);
    EXPECT_EQ(log->qidoLog->keepDays, 7);
    log->wadoLog->write(LOG_DEBUG, "wado line");
    const std::string wado = log->wadoLog->currentFile();
    // A match at position 0 means the path starts with the program folder, so this log does not go
    // to the profile folder.
    EXPECT_EQ(wado.rfind(home.path() + "WadoLog/", 0), 0u) << wado;
    EXPECT_NE(kytest::readFile(wado).find("wado line"), std::string::npos);
    // Level 0 lets the DEBUG line with the command line through, which the default level 1 drops.
    EXPECT_NE(home.logText().find("Arg:kyclient /x"), std::string::npos);
}

TEST(KyAppTest, NamesWindowsAndMutexesByKindEditionAndInstance) {
    struct Case {
        int kind, edition;
        const char* instance;
        const char* client;
        const char* image;
        const char* claim;
    };
    // Kind 0 without an instance uses the fixed frame names and a bare "_MT"; with WARD2 the name
    // goes in front. Kind 1 always adds its letter, L for edition 1 and S for 2 and 3, both to the
    // instance and before WND or MT. So WARD2 with edition 2 gives "WARD2S" + "_KYCLIENT_" +
    // "SWND".
    const Case cases[] = {
        {0, 1, "", "KyClient_MainFrame", "KyImage_MainFrame", "KYCLIENT_MT"},
        {0, 2, "WARD2", "WARD2_KYCLIENT_WND", "WARD2_KYIMAGE_WND", "WARD2_KYCLIENT_MT"},
        {1, 1, "", "L_KYCLIENT_LWND", "L_KYIMAGE_LWND", "L_KYCLIENT_LMT"},
        {1, 1, "WARD2", "WARD2L_KYCLIENT_LWND", "WARD2L_KYIMAGE_LWND", "WARD2L_KYCLIENT_LMT"},
        {1, 2, "WARD2", "WARD2S_KYCLIENT_SWND", "WARD2S_KYIMAGE_SWND", "WARD2S_KYCLIENT_SMT"},
        {1, 3, "", "S_KYCLIENT_SWND", "S_KYIMAGE_SWND", "S_KYCLIENT_SMT"},
    };
    for (const Case& c : cases) {
        AppHome home;
        kytest::writeFile(home.file("KyLocal.ini"), std::string("[GENERAL]\nINSTANCE=") + c.instance + "\n");
        KyApp app(c.kind, c.edition);
        ASSERT_TRUE(app.InitInstance());
        EXPECT_EQ(app.getClientWindowName(), c.client);
        EXPECT_EQ(app.getImageWindowName(), c.image);
        EXPECT_EQ(app.getMutexName("KYCLIENT"), c.claim);
        EXPECT_FALSE(app.isWow64Process());
    }
}

TEST(KyAppTest, NamesBeforeStartUpHaveNoEditionLetter) {
    AppHome home;
    // InitInstance is not called here, so the instance name is still empty and the letter can come
    // only from the edition given to the constructor. The mutex name for edition 1 becomes
    // "KYIMAGE_Ready_LMT", with no "L_" in front.
    const std::pair<int, const char*> cases[] = {{1, "KyClientL_MainFrame"}, {2, "KyClientS_MainFrame"}};
    for (const auto& [edition, frame] : cases) {
        KyApp app(1, edition);
        EXPECT_EQ(app.getClientWindowName(), frame);
        EXPECT_EQ(app.getMutexName("KYIMAGE_Ready"),
                  std::string("KYIMAGE_Ready_") + (edition == 1 ? "L" : "S") + "MT");
    }
    EXPECT_EQ(KyApp(1, 1).getImageWindowName(), "KyImageL_MainFrame");
}

TEST(KyAppTest, PlacesTheProfileFolder) {
    struct Case {
        int kind, edition;
        const char* settings;
        const char* dataHome; ///< "" leaves XDG_DATA_HOME and HOME unset
        const char* subFolder;
        const char* expected;
    };
    // "<home>" stands for the program folder, which is also the user's data folder unless unset.
    const Case cases[] = {
        {1, 1, "PROFILEPATH=<home>prof", "<home>", "", "<home>prof/"},
        {1, 1, "PROFILEPATH=<home>prof/", "<home>", "log", "<home>prof/log/"},
        {1, 1, "PROFILEPATH=<home>prof\\sub", "<home>", "log\\", "<home>prof/sub/log/"},
        {1, 1, "", "<home>share", "", "<home>share/WYN/Kylite/"},
        {0, 1, "", "<home>share/", "Temp", "<home>share/WYN/Kylite/Temp/"},
        {1, 2, "", "<home>share", "log", "<home>share/WYN/KyMorvelS/log/"},
        {0, 2, "", "<home>share", "Temp", "<home>share/WYN/KyMorvel/Temp/"},
        {1, 1, "", "", "", "<home>WYN/Kylite/"},
        {0, 0, "", "", "Temp", "<home>WYN/KyMorvel/Temp/"},
    };
    // PROFILEPATH wins when set: "prof\sub" with "log\" becomes "prof/sub/log/", with backslashes
    // turned and exactly one slash at the end. Otherwise the data folder is followed by WYN and a
    // product folder: Kylite for edition 1 of either kind, KyMorvelS for kind 1 with edition 2,
    // KyMorvel for kind 0 with edition 2 or 0. With no data folder the program folder takes its
    // place.
    for (const Case& c : cases) {
        AppHome home;
        auto fill = [&](const std::string& text) {
            std::string filled = text;
            for (std::size_t at; (at = filled.find("<home>")) != std::string::npos;) {
                // 6 is the length of "<home>". The inserted path ends in a slash, so "<home>prof"
                // names a folder inside it.
                filled.replace(at, 6, home.path());
            }
            return filled;
        };
        kytest::writeFile(home.file("KyLocal.ini"), "[MODE]\n" + fill(c.settings) + "\n");
        const bool unset = *c.dataHome == '\0';
        kytest::ScopedEnv data("XDG_DATA_HOME",
                               unset ? std::nullopt : std::optional<std::string>(fill(c.dataHome)));
        // HOME is removed together with XDG_DATA_HOME to reach the last fallback. In the other
        // cases it points to a folder that does not exist, so a path built from HOME by mistake
        // would not match.
        kytest::ScopedEnv userHome("HOME", unset ? std::nullopt : std::optional<std::string>("/nonexistent"));
        KyApp app(c.kind, c.edition);
        ASSERT_TRUE(app.InitInstance());
        const std::string expected = fill(c.expected);
        EXPECT_EQ(app.getProfilePath(c.subFolder), expected) << c.settings << " " << c.dataHome;
        // Every start makes the profile folder, readable by the user only; a sub-folder waits
        // for its first use.
        EXPECT_EQ(kytest::fileMode(expected), *c.subFolder == '\0' ? 0700u : 0u) << c.subFolder;
    }
}

TEST(KyAppTest, TellsBuild500Versions) {
    // The version needs exactly four parts with the third equal to the text "500". The comparison
    // is not numeric, so "0500" fails. The other parts are not examined: "a.b.500." passes with
    // letters and an empty last part.
    const std::pair<const char*, bool> cases[] = {
        {"1.2.500.7", true}, {"1.2.500", false}, {"1.2.501.7", false},  {"1.2.500.7.1", false},
        {"", false},         {"...", false},     {"1.2.0500.7", false}, {"a.b.500.", true}};
    for (const auto& [version, expected] : cases) {
        EXPECT_EQ(KyApp::isBuild500Version(version), expected) << version;
    }
}

TEST(KyAppTest, ClaimsTheProcessMutex) {
    AppHome home;
    kytest::writeFile(home.file("KyLocal.ini"), "[GENERAL]\nINSTANCE=WARD2\n");
    KyApp app(1, 1);
    ASSERT_TRUE(app.InitInstance());
    const std::string claim = app.getMutexName("KYCLIENT");
    // The result tells whether another holder has the name, so false means that the claim was
    // made.
    EXPECT_FALSE(app.claimProcess(claim.c_str(), 0));
    EXPECT_FALSE(app.claimProcess(claim.c_str(), 0)) << "the old claim is closed first";
    {
        // A second application object in the same process also counts as another holder. Finding
        // the name taken is a normal answer, so claimFailed stays false.
        KyApp second(1, 1);
        ASSERT_TRUE(second.InitInstance());
        EXPECT_TRUE(second.claimProcess(claim.c_str(), 0));
        EXPECT_FALSE(second.claimFailed());
    }
    app.releaseProcessClaim();

    kytest::TempDir dir;
    kytest::StandIn sibling(dir, R"({"mutexes": ["WARD2L_KYCLIENT_LMT"]})");
    EXPECT_TRUE(app.claimProcess(claim.c_str(), 0));
    // The holder is killed and cannot release anything itself, yet its name must be free for the
    // next start.
    sibling.kill();
    EXPECT_FALSE(app.claimProcess(claim.c_str(), 0)) << "a dead holder leaves no claim";
}

TEST(KyAppTest, ReportsAClaimThatCannotBeMadeApartFromARunningInstance) {
    AppHome home;
    kytest::writeFile(home.file("KyLocal.ini"), "[LOG]\nEXIST=true\n");
    KyApp app(1, 1);
    ASSERT_TRUE(app.InitInstance());
    // A name of 400 characters cannot be made into a mutex. claimProcess then returns false just
    // as it does after a successful claim, so a caller has to ask claimFailed to tell the two
    // apart.
    const std::string tooLong(400, 'M');
    EXPECT_FALSE(app.claimProcess(tooLong.c_str(), 0));
    EXPECT_TRUE(app.claimFailed());
    EXPECT_NE(home.logText().find("failed to create mutex"), std::string::npos);
    // The next claim that works clears the failure flag.
    EXPECT_FALSE(app.claimProcess("KYCLIENT_LMT", 0));
    EXPECT_FALSE(app.claimFailed());
}

TEST(KyAppTest, MakesTheLoginRecordOnFirstUse) {
    AppHome home;
    kytest::writeFile(home.file("KyLocal.ini"), "");
    KyApp app(1, 1);
    ASSERT_TRUE(app.InitInstance());
    EXPECT_FALSE(app.isLoggedIn());
    EXPECT_EQ(app.getUserRole(), -1);
    // Asked again because reading the role must not itself count as a login.
    EXPECT_FALSE(app.isLoggedIn());
    LoginInfo* login = app.getLoginInfo();
    EXPECT_EQ(app.getLoginInfo(), login);
    // This is the MD5 digest of the instance name, which is only the edition letter "L" when no
    // INSTANCE is set.
    EXPECT_EQ(login->instanceHash, "d20caec3b48a1eef164cb4ca81ba2587");
    EXPECT_FALSE(app.hasRight(0x1));
    // Role 0 does not count as logged in, yet the rights given with it already apply.
    login->setRights(0, 0x3);
    EXPECT_FALSE(app.isLoggedIn());
    // One matching bit is enough: 0x3 and 0x102 share 0x2. A caller that needs several rights at
    // once must ask for each separately.
    EXPECT_TRUE(app.hasRight(0x2 | 0x100));
    EXPECT_FALSE(app.hasRight(0x4));
    login->setRights(1, 0);
    EXPECT_TRUE(app.isLoggedIn());
    EXPECT_EQ(app.getUserRole(), 1);
}

TEST(KyAppTest, DestructionSavesThePreviousValuesAndReleasesTheSharedRecords) {
    AppHome home;
    kytest::writeFile(home.file("KyLocal.ini"), "[LOG]\nEXIST=true\n");
    {
        // The block ends the application while it still holds a claim, a changed store and a
        // shared login record; the checks after it look at what destruction did with each.
        KyApp app(1, 1);
        ASSERT_TRUE(app.InitInstance());
        ASSERT_TRUE(app.getLoginInfo()->writeAnonymousLite(app.getLogger(), 0));
        ASSERT_TRUE(app.claimProcess(app.getMutexName("KYCLIENT").c_str(), 0) == false);
        // This opens the kind 2 store, kept as KyClient_local.ini in the profile folder.
        ASSERT_TRUE(app.loadPrevIni("KyClient", false));
        app.getIniFile(2)->setString("LIST", "WIDTH", "64");
        // While the application lives, the shared record says that the process is staying. The
        // same question answered true after the block shows that the record is gone.
        EXPECT_FALSE(LoginInfo(&app, nullptr).isProcessGoingToExit());
    }
    // A changed store that was never given back is saved by its own destruction.
    EXPECT_EQ(kytest::configParser(home.path() + "WYN/Kylite/KyClient_local.ini"), "LIST.WIDTH=64\n");
    EXPECT_TRUE(LoginInfo(nullptr, nullptr).isProcessGoingToExit()) << "the record outlived the application";
    EXPECT_FALSE(platform::NamedMutex::exists("L_KYCLIENT_LMT"));
    const std::string log = home.logText();
    EXPECT_NE(log.find("finished ---------------"), std::string::npos);
}
