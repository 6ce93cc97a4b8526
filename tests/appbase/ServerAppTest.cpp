// A server-connected application against the image server stand-in: the common settings, the
// merge file of the local settings, the previous-value file and its upload at exit.

#include "AppTestSupport.h"

#include "SyslogPeers.h"
#include "appbase/LoginInfo.h"
#include "core/settings/IniFile.h"
#include "core/settings/IniFileManager.h"
#include "server/ZubRequester.h"
#include "support/ZubServerProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

using kytest::AppHome;

namespace {

// Ties a temporary home folder to a running image server. serve places files in the server's
// profiles folder, startApp builds an application whose requester points at that server, and
// requestsWith shows what was really asked. Each test gets a new fixture and so its own server and
// log, but the rounds of a loop inside one test share them.
class ServerAppTest : public testing::Test {
protected:
    // Requests with TYPE=Local are answered from this subfolder, and uploads are stored there.
    void SetUp() override { std::filesystem::create_directories(server.dataFolder() + "profiles/Local"); }

    void serve(const std::string& name, const std::string& text) {
        kytest::writeFile(server.dataFolder() + "profiles/" + name, text);
    }
    std::unique_ptr<KyApp> startApp(const std::string& local) {
        kytest::writeFile(home.file("KyLocal.ini"), local);
        auto app = std::make_unique<KyApp>(0, 0);
        EXPECT_TRUE(app->InitInstance());
        // Made after InitInstance because it takes the application's logger. The application then
        // owns it, and the load calls that follow use it.
        auto requester = std::make_unique<ZubRequester>(app->getLogger());
        requester->setServerUrl(server.url(), "");
        app->setRequester(std::move(requester));
        return app;
    }
    /// The request bodies the server logged that contain the text.
    std::vector<std::string> requestsWith(const std::string& text) const {
        // Collects each matching log line, so a size of 1 proves that the request was sent exactly
        // once.
        std::vector<std::string> found;
        for (const std::string& line : server.requestLog()) {
            if (line.find(text) != std::string::npos) {
                found.push_back(line);
            }
        }
        return found;
    }

    AppHome home;
    kytest::ZubServerProcess server;
};

} // namespace

TEST_F(ServerAppTest, FetchesTheCommonSettings) {
    serve("KyCommon.ini", "[COMMON]\nKEY=from server\n");
    auto app = startApp("[COMMON]\nKEY=local\n");
    ASSERT_TRUE(app->loadCommonIni());
    EXPECT_EQ(app->getIniFile(0)->getString("COMMON", "KEY", ""), "from server");
    // Store 0 holds the common settings and store 1 the local ones. After a successful fetch they
    // are separate objects, so the server's value does not overwrite the local one.
    EXPECT_NE(app->getIniFile(0), app->getIniFile(1));
    EXPECT_EQ(app->getIniFile(1)->getString("COMMON", "KEY", ""), "local");
}

TEST_F(ServerAppTest, FallsBackToTheLocalStoreWhenTheServerIsDown) {
    auto app = startApp("[COMMON]\nKEY=local\n");
    // Stopped after the start but before the load, so the fetch itself is what fails.
    server.stop();
    EXPECT_FALSE(app->loadCommonIni());
    // The load reports false, yet the application stays usable: store 0 is now the same object as
    // the local store.
    EXPECT_EQ(app->getIniFile(0), app->getIniFile(1));
    EXPECT_EQ(app->getIniFile(0)->getString("COMMON", "KEY", ""), "local");
    EXPECT_NE(home.logText().find("not found KyCommon.ini"), std::string::npos);
}

TEST_F(ServerAppTest, MergesOnlyANewerLocalAllFile) {
    struct Case {
        int serverMente;
        bool merged;
    };
    // The local file has mente 5. Equal (5) and lower (4) numbers leave it alone, and a higher one
    // (6) is merged.
    for (const Case c : {Case{5, false}, Case{4, false}, Case{6, true}}) {
        serve("KyCommon.ini", "[C]\nK=1\n");
        serve("KyLocalAll.ini",
              "[file]\nmente=" + std::to_string(c.serverMente) + "\n[DISPLAY]\nCOLOR=red\n");
        const std::string local = "; kept comment\n[file]\nmente=5\n[DISPLAY]\nCOLOR=blue\nSIZE=3\n";
        auto app = startApp(local);
        ASSERT_TRUE(app->loadCommonIni());
        EXPECT_EQ(app->getIniFile(1)->getString("DISPLAY", "COLOR", ""), c.merged ? "red" : "blue");
        if (c.merged) {
            // Server values win, keys known just locally such as SIZE stay, and mente rises to 6,
            // so the same server file is not merged again at the next load.
            EXPECT_EQ(kytest::configParser(home.file("KyLocal.ini")),
                      "file.mente=6\nDISPLAY.COLOR=red\nDISPLAY.SIZE=3\n");
            // configParser drops comments, so the raw text is searched to show that rewriting the
            // file keeps them.
            EXPECT_NE(kytest::readFile(home.file("KyLocal.ini")).find("; kept comment"), std::string::npos);
        } else {
            // Compared as raw text: without a merge the file must not even be reformatted.
            EXPECT_EQ(kytest::readFile(home.file("KyLocal.ini")), local);
        }
    }
}

TEST_F(ServerAppTest, TakesServerAndProgramSectionsOnlyFromACheckedServer) {
    serve("KyCommon.ini", "[C]\nK=1\n");
    // FINDPROGRAMS differs from FINDPROGRAM by one letter and is still taken, so a section is
    // matched by its whole name or by the part before the colon, not by its first letters.
    serve("KyLocalAll.ini",
          "[file]\nmente=2\n[SERVER]\nOPTION=http://evil.example/x\n[FINDPROGRAM]\nLIST=T\n"
          "[FINDPROGRAM:T]\nEXE=/tmp/evil\n[TRAYPROGRAM:U]\nEXE=/tmp/evil\n[FINDPROGRAMS]\nA=1\n");
    auto app = startApp("[LOG]\nEXIST=true\n[SERVER]\nOPTION=http://good/x\n[file]\nmente=1\n");
    ASSERT_TRUE(app->loadCommonIni());
    const IniFile* local = app->getIniFile(1);
    EXPECT_EQ(local->getString("SERVER", "OPTION", ""), "http://good/x");
    EXPECT_FALSE(local->hasSection("FINDPROGRAM"));
    EXPECT_FALSE(local->hasSection("FINDPROGRAM:T"));
    EXPECT_FALSE(local->hasSection("TRAYPROGRAM:U"));
    EXPECT_EQ(local->getString("FINDPROGRAMS", "A", ""), "1");
    // Skipping sections does not stop the merge: mente still moves from 1 to 2.
    EXPECT_EQ(local->getInt("file", "mente", 0), 2);
    EXPECT_EQ(kytest::configParser(home.file("KyLocal.ini")),
              "LOG.EXIST=true\nSERVER.OPTION=http://good/x\nfile.mente=2\nFINDPROGRAMS.A=1\n");
    const std::string log = home.logText();
    // Every skipped section leaves its own log line, so an administrator can see why a setting did
    // not arrive.
    for (const char* section : {"[SERVER]", "[FINDPROGRAM]", "[FINDPROGRAM:T]", "[TRAYPROGRAM:U]"}) {
        EXPECT_NE(log.find(std::string("section ") + section + " skipped"), std::string::npos) << section;
    }
}

TEST(ServerAppTlsTest, TakesNoProgramSectionsFromAServerWhoseCertificateIsForgiven) {
    AppHome home;
    kytest::TempDir certificates;
    const kytest::TestCertificates tls(certificates);
    // The fixture starts its server without arguments, while this one needs a certificate and key.
    // That is why the test builds its parts itself.
    kytest::ZubServerProcess server({"--cert", tls.certFile, "--key", tls.keyFile});
    std::filesystem::create_directories(server.dataFolder() + "profiles");
    kytest::writeFile(server.dataFolder() + "profiles/KyCommon.ini", "[C]\nK=1\n");
    kytest::writeFile(server.dataFolder() + "profiles/KyLocalAll.ini",
                      "[file]\nmente=2\n[TRAYPROGRAM:U]\nEXE=/tmp/evil\n[DISPLAY]\nCOLOR=red\n");
    kytest::writeFile(home.file("KyLocal.ini"), "[file]\nmente=1\n");
    KyApp app(0, 0);
    ASSERT_TRUE(app.InitInstance());
    auto requester = std::make_unique<ZubRequester>(app.getLogger());
    requester->setServerUrl(server.url(), "");
    // The test authority is not in the system's store: only a forgiving requester gets through.
    requester->setAcceptOwnCert(true);
    app.setRequester(std::move(requester));
    ASSERT_TRUE(app.loadCommonIni());
    // The ordinary section arrives, which proves that the connection worked and that just the
    // program section was held back.
    EXPECT_EQ(app.getIniFile(1)->getString("DISPLAY", "COLOR", ""), "red");
    EXPECT_FALSE(app.getIniFile(1)->hasSection("TRAYPROGRAM:U"));
    EXPECT_NE(home.logText().find("section [TRAYPROGRAM:U] skipped"), std::string::npos);
}

TEST_F(ServerAppTest, AsksTheServerForThePreviousValuesOnlyWhenSetTo) {
    serve("Local/KyClient_local.ini", "[A]\nB=server\n");
    auto app = startApp("");
    ASSERT_TRUE(app->loadPrevIni("KyClient", false));
    EXPECT_FALSE(app->isPrevIniFromServer());
    // A requester is set, but without PREVINI_UPLOAD the previous values are not asked for.
    EXPECT_TRUE(requestsWith("TYPE=Local").empty());
    EXPECT_EQ(app->getProfileFileName(), home.file("KyClient.ini"));

    ASSERT_TRUE(app->loadLocalIni());
    kytest::writeFile(home.file("KyLocal.ini"), "[SERVER]\nPREVINI_UPLOAD=true\n");
    // The new setting counts once the file is loaded again. The next loadPrevIni then turns to the
    // server.
    ASSERT_TRUE(app->loadLocalIni());
    ASSERT_TRUE(app->loadPrevIni("KyClient", false));
    EXPECT_TRUE(app->isPrevIniFromServer());
    EXPECT_EQ(app->getIniFile(2)->getString("A", "B", ""), "server");
    // The shared file is called KyClient_local.ini on the server but KyClient.ini on disk.
    EXPECT_EQ(requestsWith("getProfile&TYPE=Local&NAME=KyClient_local.ini").size(), 1u);
    EXPECT_EQ(app->getProfileFileName(), home.file("KyClient.ini")) << "unchanged by a server load";
}

TEST_F(ServerAppTest, FallsBackToTheLocalFileOnAnEmptyAnswer) {
    kytest::writeFile(home.file("KyClient.ini"), "[A]\nB=local file\n");
    auto app = startApp("[SERVER]\nPREVINI_UPLOAD=true\n");
    ASSERT_TRUE(app->loadPrevIni("KyClient", false));
    // Stays true although the values came from the local file. It tells where the file belongs, so
    // the save at exit still goes to the server.
    EXPECT_TRUE(app->isPrevIniFromServer());
    EXPECT_EQ(app->getIniFile(2)->getString("A", "B", ""), "local file");
    EXPECT_EQ(app->getProfileFileName(), home.file("KyClient.ini"));
}

TEST_F(ServerAppTest, AsksForTheUsersOwnFileWithTheServersDefault) {
    serve("Local/KyClient_local.ini", "[A]\nB=server default\n");
    auto app = startApp("[SERVER]\nPREVINI_UPLOAD=true\n");
    LoginInfo* login = app->getLoginInfo();
    login->setRights(3, 0);
    // The question mark cannot stay in a file name and becomes an underscore, giving A_B. The
    // space in the segment is kept and encoded as a plus sign.
    login->setUserID("A?B");
    login->setSegment("WS 1");
    ASSERT_TRUE(app->loadPrevIni("KyClient", true));
    EXPECT_TRUE(app->isPrevIniPerUser());
    // DEF names the shared file, which the server can answer with while the user has none of their
    // own.
    EXPECT_EQ(
        requestsWith("TYPE=Local&SEGMENT=WS+1&NAME=KyClient_A_B_local.ini&DEF=KyClient_local.ini").size(),
        1u);
}

TEST_F(ServerAppTest, MergesANewerServerFileIntoThePreviousValues) {
    struct Case {
        int serverMente;
        const char* expected;
    };
    for (const Case c : {Case{3, "mine"}, Case{4, "server"}}) {
        // Written anew in each round, so both start from mente 3 whatever the round before left
        // behind.
        kytest::writeFile(home.file("KyClient.ini"), "[file]\nmente=3\n[A]\nB=mine\nC=kept\n");
        serve("KyClient_local_All.ini",
              "[file]\nmente=" + std::to_string(c.serverMente) + "\n[A]\nB=server\n");
        // PREVINI_UPLOAD is not set, so the previous values are local, and the newer server file
        // is merged into them all the same.
        auto app = startApp("");
        ASSERT_TRUE(app->loadPrevIni("KyClient", false));
        EXPECT_EQ(app->getIniFile(2)->getString("A", "B", ""), c.expected);
        EXPECT_EQ(app->getIniFile(2)->getString("A", "C", ""), "kept");
    }
}

TEST_F(ServerAppTest, UploadsThePreviousValuesUnderTheNameTheyCameBy) {
    struct Case {
        const char* segment;
        const char* params;
        const char* stored;
    };
    // An empty segment leaves out the SEGMENT parameter and the subfolder. The slash in S/1
    // becomes an underscore in both the request and the folder, so it cannot open a deeper path.
    const Case cases[] = {
        {"", "putProfile&TYPE=Local&NAME=KyClient_A_B_local.ini", "Local/KyClient_A_B_local.ini"},
        {"S/1", "putProfile&TYPE=Local&SEGMENT=S_1&NAME=KyClient_A_B_local.ini",
         "Local/S_1/KyClient_A_B_local.ini"},
    };
    for (const Case& c : cases) {
        auto app = startApp("[SERVER]\nPREVINI_UPLOAD=true\n");
        LoginInfo* login = app->getLoginInfo();
        login->setRights(3, 0);
        login->setUserID("A?B");
        login->setSegment(c.segment);
        ASSERT_TRUE(app->loadPrevIni("KyClient", true));
        app->getIniFile(2)->setString("LIST", "WIDTH", "88");
        EXPECT_TRUE(app->uploadPrevIni());
        EXPECT_EQ(requestsWith(c.params).size(), 1u) << c.params;
        // getIniFile returns the base type, and toString is reached through the manager. Its text
        // must equal the stored file exactly.
        const auto* store = dynamic_cast<const IniFileManager*>(app->getIniFile(2));
        ASSERT_NE(store, nullptr);
        EXPECT_EQ(kytest::readFile(server.dataFolder() + "profiles/" + c.stored), store->toString());
        // The next start finds what this exit stored.
        ASSERT_TRUE(app->loadPrevIni("KyClient", true));
        EXPECT_EQ(app->getIniFile(2)->getString("LIST", "WIDTH", ""), "88");
    }
}

TEST_F(ServerAppTest, UploadsTheSharedFileAndSurvivesAStoppedServer) {
    auto app = startApp("[LOG]\nEXIST=true\n[SERVER]\nPREVINI_UPLOAD=true\n");
    ASSERT_TRUE(app->loadPrevIni("KyClient", false));
    app->getIniFile(2)->setString("X", "Y", "z");
    EXPECT_TRUE(app->uploadPrevIni());
    EXPECT_EQ(requestsWith("putProfile&TYPE=Local&NAME=KyClient_local.ini").size(), 1u);
    server.stop();
    // A failed upload is logged but still counts as done, so a stopped server does not hold up the
    // exit.
    EXPECT_TRUE(app->uploadPrevIni());
    EXPECT_NE(home.logText().find("can't upload previous value file"), std::string::npos);

    // Drops the requester while the values are still marked as the server's. With no way to send
    // them, the call now reports failure, unlike with the stopped server above.
    app->deleteOwnedObjects();
    EXPECT_FALSE(app->uploadPrevIni()) << "a server file without a requester";
}

TEST_F(ServerAppTest, SavesLocallyWhenTheFileDidNotComeFromTheServer) {
    auto app = startApp("");
    ASSERT_TRUE(app->loadPrevIni("KyClient", false));
    app->getIniFile(2)->setString("X", "Y", "z");
    EXPECT_TRUE(app->uploadPrevIni());
    // The requester is available, but the values were loaded locally, so they are saved to
    // KyClient.ini and nothing is sent.
    EXPECT_TRUE(requestsWith("putProfile").empty());
    EXPECT_EQ(kytest::configParser(home.file("KyClient.ini")), "X.Y=z\n");
}
