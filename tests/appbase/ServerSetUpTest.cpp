// The server connection of a server-connected application against the image server stand-in:
// the requesters and option flags, file fetch, the sub-servers' status file and the HTTPS
// settings. Every request is checked as the stand-in received it.

#include "AppTestSupport.h"

#include "SyslogPeers.h"
#include "core/settings/IniFile.h"
#include "core/system/SystemHelpers.h"
#include "net/DicomWeb.h"
#include "server/ZubRequester.h"
#include "support/ZubServerProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

using kytest::AppHome;
using kytest::wire;

namespace {

/// The common [OPTION] and the local [SERVER] relaxation of the certificate check, and whether
/// the requesters then forgive the server's own certificate.
struct CertificateCase {
    // Settings text with its own section header. One test serves it as KyCommon.ini, the other
    // puts it at the head of the local file.
    std::string common;
    std::string local;
    bool accept;
};
// The rows give the precedence: the local [SERVER] key wins when present, otherwise the [OPTION]
// key counts, otherwise the check stays strict. In the third row common says true and local says
// false, so the result is false.
const CertificateCase kCertificateCases[] = {
    {"", "", false},
    {"[OPTION]\nHTTPS_ACCEPT_OWN_CERT=true\n", "", true},
    {"[OPTION]\nHTTPS_ACCEPT_OWN_CERT=true\n", "HTTPS_ACCEPT_OWN_CERT=false\n", false},
    {"", "HTTPS_ACCEPT_OWN_CERT=true\n", true},
};

// Each test gets a fresh home folder and a fresh server process, but the common database switches
// in util outlive both, so the fixture has to put them back itself.
class ServerSetUpTest : public testing::Test {
protected:
    // The profiles folder must exist before serve() writes into it. The switches are cleared
    // because setUpServer changes them for the whole process, and a value left by an earlier test
    // would carry over into this one.
    void SetUp() override {
        std::filesystem::create_directories(server.dataFolder() + "profiles");
        util::setCommonDBFlags(false, false);
    }
    void TearDown() override { util::setCommonDBFlags(false, false); }

    // Sets what the server answers to getOptionState, one KEY=value per line. The value "!fail"
    // makes the request for that key fail.
    void options(const std::string& text) { kytest::writeFile(server.dataFolder() + "options.ini", text); }
    // Puts a file where the getProfile request finds it. It can be called while the application is
    // already connected, since the tests add files after setUpServer.
    void serve(const std::string& name, const std::string& text) {
        kytest::writeFile(server.dataFolder() + "profiles/" + name, text);
    }
    // Kind 0 is the server-connected application and kind 1 the stand-alone one. Each call
    // overwrites KyLocal.ini, so nothing from an earlier call in the same test remains. The local
    // text follows directly after the [LOG] keys and must therefore open its own section. A
    // failing InitInstance is recorded, but the application is returned all the same.
    std::unique_ptr<KyApp> makeApp(int kind, const std::string& local) {
        kytest::writeFile(home.file("KyLocal.ini"), "[LOG]\nEXIST=true\nLOG_OUTPUT_LEVEL=0\n" + local);
        auto app = std::make_unique<KyApp>(kind, 0);
        EXPECT_TRUE(app->InitInstance());
        return app;
    }
    // Since the text ends inside [SERVER], whatever is passed in or appended belongs to that
    // section until a new header starts. One test relies on this to add an [OPTION] block at the
    // end.
    std::string serverSection(const std::string& more = "") const {
        return "[SERVER]\nOPTION=" + server.url() + "\n" + more;
    }
    /// The bodies of the logged requests, in order.
    std::vector<std::string> bodies() const { return kytest::requestBodies(server); }
    // The exact body of one option request as the server logs it. Comparing whole bodies checks
    // the order and number of requests as well as their keys.
    static std::string option(const std::string& key) {
        return wire("MfcISAPICommand=getOptionState&KEY=" + key + "\r\n");
    }

    AppHome home;
    kytest::ZubServerProcess server;
};

} // namespace

TEST_F(ServerSetUpTest, StandAloneBuildsTheServersItsSettingsName) {
    options("USERLOGIN=true\nUSEREDIT=true\n");
    auto app = makeApp(1, serverSection("SUB1=true\nSUB_NAME1=A\nSUB_URL1=" + server.url() + "\n"));
    // The first argument asks for the THINSLICE backups and the second for the sub-servers, so a
    // settings block alone is not enough to get either.
    EXPECT_TRUE(app->setUpServer(false, true));
    ASSERT_NE(app->getRequester(), nullptr);
    EXPECT_EQ(app->getSubServers().size(), 1u);
    EXPECT_TRUE(app->getServerOptions().userLogin);
    EXPECT_FALSE(bodies().empty());
}

TEST_F(ServerSetUpTest, StandAloneWithoutAddressBuildsNothing) {
    auto app = makeApp(1, "[SERVER]\nLABEL=x\n");
    // Having no address counts as success for the stand-alone application, while the
    // server-connected one in the next test reports failure for the same settings.
    EXPECT_TRUE(app->setUpServer(false, true));
    EXPECT_EQ(app->getRequester(), nullptr);
    EXPECT_TRUE(app->getSubServers().empty());
    EXPECT_TRUE(bodies().empty());
}

TEST_F(ServerSetUpTest, NoMainAddressAsksNothing) {
    auto app = makeApp(0, "[SERVER]\nLABEL=x\n");
    EXPECT_FALSE(app->setUpServer(false, true));
    EXPECT_EQ(app->getRequester(), nullptr);
    EXPECT_TRUE(bodies().empty());
}

TEST_F(ServerSetUpTest, AsksTheOptionsInOrderAndTakesOnlyExactTrue) {
    // Just the exact text "true" sets a flag. "True" fails on its case and "true " on its trailing
    // space, so USEREDIT and ACTIONLOG come out false although both were answered.
    options("USERLOGIN=true\nUSEREDIT=True\nACTIONLOG=true \nANTUSER_MANAGEMENT=true\nUSE_COMMONDB=false\n"
            "REPORTLOGIN=true\n");
    auto app = makeApp(0, serverSection());
    ASSERT_TRUE(app->setUpServer(false, true));
    const ServerOptionFlags& flags = app->getServerOptions();
    EXPECT_TRUE(flags.userLogin);
    EXPECT_FALSE(flags.userEdit);
    EXPECT_FALSE(flags.actionLog);
    EXPECT_TRUE(flags.antUserManagement);
    EXPECT_FALSE(flags.useCommonDB);
    EXPECT_FALSE(util::isUseCommonDB());
    EXPECT_FALSE(util::isCommonDBNoReportLogin());
    // REPORTLOGIN is asked only with the common database.
    EXPECT_EQ(bodies(),
              (std::vector<std::string>{option("USERLOGIN"), option("USEREDIT"), option("ACTIONLOG"),
                                        option("ANTUSER_MANAGEMENT"), option("USE_COMMONDB")}));
}

TEST_F(ServerSetUpTest, CommonDatabaseSwitchesFollowReportLogin) {
    // The order of the passes matters. The first, with REPORTLOGIN=false, leaves the
    // no-report-login switch on, so the second also shows that a true answer turns it off again.
    for (const bool reportLogin : {false, true}) {
        options(std::string("USE_COMMONDB=true\nREPORTLOGIN=") + (reportLogin ? "true" : "false") + "\n");
        auto app = makeApp(0, serverSection());
        ASSERT_TRUE(app->setUpServer(false, false));
        EXPECT_TRUE(util::isUseCommonDB());
        EXPECT_EQ(util::isCommonDBNoReportLogin(), !reportLogin);
        // REPORTLOGIN is the last question because it depends on the answer to USE_COMMONDB.
        EXPECT_EQ(bodies().back(), option("REPORTLOGIN"));
    }
}

TEST_F(ServerSetUpTest, AFailingOptionKeepsTheFlagsReadAndDropsTheRequester) {
    // Both switches start as true while the options say USE_COMMONDB=false. If set-up touched them
    // before all the answers were in, the checks below would see them change.
    util::setCommonDBFlags(true, true);
    options("USERLOGIN=true\nUSEREDIT=true\nACTIONLOG=!fail\nUSE_COMMONDB=false\n");
    auto app = makeApp(0, serverSection("SUB1=true\nSUB_NAME1=A\nSUB_URL1=" + server.url() + "\n"));
    EXPECT_FALSE(app->setUpServer(false, true));
    EXPECT_TRUE(app->getServerOptions().userLogin);
    EXPECT_TRUE(app->getServerOptions().userEdit);
    EXPECT_FALSE(app->getServerOptions().actionLog);
    EXPECT_EQ(app->getRequester(), nullptr);
    // SUB1 is completely configured and asked for, yet it is not built, because the failing option
    // ends the set-up first.
    EXPECT_TRUE(app->getSubServers().empty());
    // The switches keep what they were.
    EXPECT_TRUE(util::isUseCommonDB());
    EXPECT_TRUE(util::isCommonDBNoReportLogin());
    // USERLOGIN, USEREDIT and the failing ACTIONLOG make three requests. ANTUSER_MANAGEMENT and
    // USE_COMMONDB are not asked after the failure.
    EXPECT_EQ(bodies().size(), 3u);
    EXPECT_NE(home.logText().find("ERROR : "), std::string::npos);
    EXPECT_NE(home.logText().find("failed to get option state from DeVorazoz.dll\r\n"), std::string::npos);
}

TEST_F(ServerSetUpTest, BuildsTheConfiguredSubServersWithDefaults) {
    const std::string url = server.url();
    // Of the four sub-server blocks only index 4 is built. Index 3 has no name, index 5 is
    // switched off, and index 8 is complete but is still not taken up. The THINSLICE keys are
    // there to show that they have no effect when the backup is not asked for.
    auto app =
        makeApp(0, serverSection("THINSLICE=true\nTHINSLICE_URL=" + url + "\nSUB3=true\nSUB_URL3=" + url +
                                 "\nSUB4=true\nSUB_NAME4=Fourth\n"
                                 "SUB_URL4=" +
                                 url +
                                 "\nSUB_HID4=H4\nSUB_SEND_CHARSET4=UTF-8\n"
                                 "SUB5=false\nSUB_NAME5=x\nSUB_URL5=" +
                                 url +
                                 "\nSUB8=true\n"
                                 "SUB_NAME8=eight\nSUB_URL8=" +
                                 url + "\n"));
    ASSERT_TRUE(app->setUpServer(false, true));
    ZubRequester* main = app->getRequester();
    ASSERT_NE(main, nullptr);
    // These are the defaults that apply when LABEL, READBUFSIZE and SENDBUFSIZE are absent from
    // [SERVER].
    EXPECT_EQ(main->getName(), "Web Server");
    EXPECT_EQ(main->getReadBufferSize(), 131072);
    EXPECT_EQ(main->getSendChunkSize(), 2048);
    EXPECT_EQ(main->getThinSlice(), nullptr);
    EXPECT_FALSE(main->isAcceptOwnCert());
    EXPECT_EQ(app->getServerScheme(), platform::net::kSchemeHttp);
    ASSERT_EQ(app->getSubServers().size(), 1u);
    const ZubRequester& sub = *app->getSubServers()[0];
    EXPECT_EQ(sub.getName(), "Fourth");
    EXPECT_EQ(sub.getHospitalId(), "H4");
    EXPECT_EQ(sub.getSendCharset(), "UTF-8");
    EXPECT_TRUE(sub.isSubServer());
    EXPECT_EQ(sub.getThinSlice(), nullptr);
}

TEST_F(ServerSetUpTest, TakesBufferSizesAsTheyStandAndChainsThinSliceWhenAsked) {
    // The sizes are neither clamped nor rounded: 7 and 999999 arrive unchanged. They are read back
    // from the backup, which shows that the [SERVER] sizes apply to it too, while its send charset
    // comes from a THINSLICE key of its own.
    auto app = makeApp(0, serverSection("READBUFSIZE=7\nSENDBUFSIZE=999999\nLABEL=Main\nTHINSLICE=true\n"
                                        "THINSLICE_URL=" +
                                        server.url("thin") + "\nTHINSLICE_SEND_CHARSET=UTF-8\n"));
    ASSERT_TRUE(app->setUpServer(true, false));
    ZubRequester* main = app->getRequester();
    EXPECT_EQ(main->getName(), "Main");
    ASSERT_NE(main->getThinSlice(), nullptr);
    EXPECT_EQ(main->getThinSlice()->getReadBufferSize(), 7);
    EXPECT_EQ(main->getThinSlice()->getSendChunkSize(), 999999);
    EXPECT_EQ(main->getThinSlice()->getSendCharset(), "UTF-8");
}

TEST_F(ServerSetUpTest, ReconnectEchoesOnlyOfflineSubServers) {
    const std::string url = server.url();
    auto app = makeApp(0, serverSection("SUB1=true\nSUB_NAME1=A\nSUB_URL1=" + url +
                                        "\nSUB2=true\nSUB_NAME2=B\n"
                                        "SUB_URL2=" +
                                        url + "\n"));
    ASSERT_TRUE(app->setUpServer(false, true));
    // With no sub-server offline there is nothing to reconnect, and the result is false.
    EXPECT_FALSE(app->reconnectSubServers());
    // Counted after the first reconnect call, so the difference below belongs to the second call
    // alone.
    const std::size_t before = bodies().size();
    app->getSubServers()[1]->setOffline(true);
    EXPECT_TRUE(app->reconnectSubServers());
    EXPECT_FALSE(app->getSubServers()[1]->isOffline());
    // One of the two sub-servers was offline, so exactly one echo goes out. Its success is what
    // clears the offline mark.
    EXPECT_EQ(bodies().size(), before + 1);
    EXPECT_EQ(bodies().back(), wire("MfcISAPICommand=echo&test\r\n"));
}

// ---- file fetch ---------------------------------------------------------------------------------

TEST_F(ServerSetUpTest, StandAloneLooksBesideTheProgram) {
    auto app = makeApp(1, "");
    // A missing file is reported as an empty path. The log then names the full path that was
    // tried, as a DEBUG line, which appears because makeApp sets the output level to 0.
    EXPECT_EQ(app->getAnyFile("i18n.ini", ""), "");
    const std::string path = home.file("i18n.ini");
    EXPECT_NE(home.logText().find("DEBUG : "), std::string::npos);
    EXPECT_NE(home.logText().find("Could not acquire the i18n.ini : " + path), std::string::npos);
    kytest::writeFile(path, "[A]\n");
    EXPECT_EQ(app->getAnyFile("i18n.ini", ""), path);
    const std::string other = home.file("elsewhere");
    std::filesystem::create_directories(other);
    kytest::writeFile(other + "/x.ini", "");
    // A folder given as the second argument is searched instead of the program's own; x.ini exists
    // only there. An empty argument means the program's folder.
    EXPECT_EQ(app->getAnyFile("x.ini", other), other + "/x.ini");
}

TEST_F(ServerSetUpTest, FetchesAFileIntoTheProfileTempFolder) {
    auto app = makeApp(0, serverSection());
    ASSERT_TRUE(app->setUpServer(false, false));
    // The line endings are mixed on purpose. The stored copy has CRLF throughout, and the line
    // that already ended in CRLF does not get a second CR.
    serve("i18n.ini", "[RULE]\nA=1\r\nB=2\n");
    const std::string path = app->getAnyFile("i18n.ini", "");
    // getProfilePath returns the folder with its trailing separator, so the file name can be
    // appended directly.
    EXPECT_EQ(path, app->getProfilePath("Temp") + "i18n.ini");
    EXPECT_EQ(kytest::readFile(path), "[RULE]\r\nA=1\r\nB=2\r\n");
    EXPECT_EQ(bodies().back(), wire("MfcISAPICommand=getProfile&NAME=i18n.ini\r\n"));
}

TEST_F(ServerSetUpTest, NotFoundAndEmptyAnswersGiveNothing) {
    auto app = makeApp(0, serverSection());
    ASSERT_TRUE(app->setUpServer(false, false));
    const std::string temp = app->getProfilePath("Temp");
    // The server answers a missing file with a line of text, and that line is stored in Temp like
    // any other content. A file in Temp is therefore no sign of success; callers have to go by the
    // returned path.
    EXPECT_EQ(app->getAnyFile("i18n.ini", ""), "");
    EXPECT_EQ(kytest::readFile(temp + "i18n.ini"), "file not found : i18n.ini\r\n");
    EXPECT_NE(home.logText().find("Could not acquire the i18n.ini from server"), std::string::npos);
    // An empty answer also counts as nothing found, but leaves a file of zero length behind.
    serve("empty.ini", "");
    EXPECT_EQ(app->getAnyFile("empty.ini", ""), "");
    ASSERT_TRUE(std::filesystem::exists(temp + "empty.ini"));
    EXPECT_EQ(std::filesystem::file_size(temp + "empty.ini"), 0u);
    // From here on no request can be answered, so this step has to stay last in the test. A lost
    // connection gives the same empty path as a missing file.
    server.stop();
    EXPECT_EQ(app->getAnyFile("down.ini", ""), "");
}

// ---- status file --------------------------------------------------------------------------------

TEST_F(ServerSetUpTest, StatusFileListsTheOfflineSubServers) {
    const std::string url = server.url();
    // All three sub-servers share one address, so only their names can tell them apart in the
    // status file.
    auto app = makeApp(0, serverSection("SUB1=true\nSUB_NAME1=A\nSUB_URL1=" + url +
                                        "\nSUB2=true\nSUB_NAME2=B\n"
                                        "SUB_URL2=" +
                                        url + "\nSUB3=true\nSUB_NAME3=C\nSUB_URL3=" + url + "\n"));
    ASSERT_TRUE(app->setUpServer(false, true));
    // This is a reference into the first application's own list, so app has to stay alive until
    // the last use of subs at the end of the test.
    const auto& subs = app->getSubServers();
    subs[0]->setOffline(true);
    subs[1]->setOffline(true);
    // The result tells whether any sub-server is offline, not whether writing worked: it is true
    // here and false further down, once all are online again.
    EXPECT_TRUE(app->saveServerStatus());
    EXPECT_TRUE(app->isAnySubServerOffline());
    const std::string status = home.file("ZubServerStatus.ini");
    // The value false marks a sub-server that is offline. C is online and has no entry at all.
    EXPECT_EQ(kytest::configParser(status), "STATUS.A=false\nSTATUS.B=false\n");

    // A later run reads them back.
    auto second = makeApp(0, kytest::readFile(home.file("KyLocal.ini")));
    // The saved states are applied to existing sub-servers by name, so the list has to be built
    // before loadServerStatus is called.
    ASSERT_TRUE(second->setUpServer(false, true));
    EXPECT_TRUE(second->loadServerStatus());
    EXPECT_TRUE(second->getSubServers()[0]->isOffline());
    EXPECT_TRUE(second->getSubServers()[1]->isOffline());
    EXPECT_FALSE(second->getSubServers()[2]->isOffline());

    subs[0]->setOffline(false);
    subs[1]->setOffline(false);
    EXPECT_FALSE(app->saveServerStatus());
    EXPECT_FALSE(app->isAnySubServerOffline());
    // Saving with everything online removes the earlier entries and their section. Otherwise the
    // next start would mark A and B offline again.
    EXPECT_EQ(kytest::readFile(status).find("STATUS"), std::string::npos);
}

// ---- HTTPS --------------------------------------------------------------------------------------

TEST_F(ServerSetUpTest, HttpsSettingsDefaultToAVerifiedCertificate) {
    for (const CertificateCase& c : kCertificateCases) {
        // Without a common store the local one answers the [OPTION] key.
        auto app = makeApp(0, c.common + serverSection(c.local));
        bool isHttps = false;
        // Starts as true so that a call which left it untouched would fail in the rows that expect
        // false.
        bool accept = true;
        // The settings are enough to answer this; no setUpServer call and no connection are
        // needed.
        ASSERT_TRUE(app->getHttpsSettings(&isHttps, &accept));
        EXPECT_EQ(accept, c.accept) << c.common << c.local;
        EXPECT_FALSE(isHttps);
    }
}

// Stands outside the fixture because the server process has to be started with a certificate and
// key of its own.
TEST(ServerSetUpTlsTest, ASiteAuthorityVerifiesTheServer) {
    AppHome home;
    kytest::TempDir certificates;
    const kytest::TestCertificates tls(certificates);
    kytest::ZubServerProcess server({"--cert", tls.certFile, "--key", tls.keyFile});
    kytest::writeFile(server.dataFolder() + "options.ini", "USERLOGIN=true\n");
    struct Case {
        std::string settings;
        bool up;
    };
    // A connection comes about in two ways: by naming the authority that signed the certificate,
    // or by accepting the server's own certificate without that authority.
    const Case cases[] = {
        {"", false}, // the test authority is not in the system's store
        {"HTTPS_CA_FILE=" + tls.caFile + "\n", true},
        {"HTTPS_ACCEPT_OWN_CERT=true\n", true},
    };
    for (const Case& c : cases) {
        kytest::writeFile(home.file("KyLocal.ini"), "[SERVER]\nOPTION=" + server.url() + "\n" + c.settings);
        // A new application per pass reads the rewritten KyLocal.ini and starts with cleared
        // option flags.
        KyApp app(0, 0);
        ASSERT_TRUE(app.InitInstance());
        EXPECT_EQ(app.setUpServer(false, false), c.up) << c.settings;
        // The server answers USERLOGIN=true in every pass, so a false flag shows that a refused
        // certificate kept the question from being answered.
        EXPECT_EQ(app.getServerOptions().userLogin, c.up);
        bool isHttps = false;
        bool accept = false;
        ASSERT_TRUE(app.getHttpsSettings(&isHttps, &accept));
        // HTTPS follows from the configured address, so it is reported even in the pass where the
        // connection was refused.
        EXPECT_TRUE(isHttps);
    }
}

// ---- requester settings at start-up -------------------------------------------------------------

TEST_F(ServerSetUpTest, CertificateRelaxationReachesEveryRequester) {
    const std::string url = server.url();
    for (const CertificateCase& c : kCertificateCases) {
        // Rows without common text serve an empty file, and loadCommonIni still succeeds with it.
        serve("KyCommon.ini", c.common);
        auto app = makeApp(0, serverSection(c.local + "THINSLICE=true\nTHINSLICE_URL=" + url +
                                            "\nSUB1=true\n"
                                            "SUB_NAME1=A\nSUB_URL1=" +
                                            url + "\n"));
        // The order is fixed: setUpServer builds the requesters, loadCommonIni gets the common
        // settings from the server, and applyAcceptOwnCert then hands the combined result to the
        // requesters that exist by then.
        ASSERT_TRUE(app->setUpServer(true, true));
        ASSERT_TRUE(app->loadCommonIni());
        ASSERT_TRUE(app->applyAcceptOwnCert());
        ZubRequester* main = app->getRequester();
        const ZubRequester* sub = app->getSubServers()[0].get();
        EXPECT_EQ(main->isAcceptOwnCert(), c.accept) << c.common << c.local;
        EXPECT_EQ(main->getThinSlice()->isAcceptOwnCert(), c.accept);
        EXPECT_EQ(sub->isAcceptOwnCert(), c.accept);
        // A sub-server's own backup keeps what it had.
        EXPECT_FALSE(sub->getThinSlice()->isAcceptOwnCert());
    }
}

TEST_F(ServerSetUpTest, ThumbnailAndWadoSettingsReachEveryChain) {
    const std::string url = server.url();
    const std::string local =
        serverSection("RETRIEVE_CLIENT_THUMBNAIL_TYPE=9\nTHINSLICE=true\nTHINSLICE_URL=" + url +
                      "\nSUB2=true\nSUB_NAME2=B\nSUB_URL2=" + url + "\n");
    {
        // Without a common store the table's defaults hold.
        auto app = makeApp(0, local + "[OPTION]\nXJPEG_THUMBNAIL_SIZE=5\n");
        ASSERT_TRUE(app->setUpServer(true, true));
        app->applyXJpegThumbnail();
        app->applyThumbnailType();
        app->applyWadoTransferSyntax();
        // The four requesters are the main server, its backup, the sub-server and the sub-server's
        // backup. Here the last one is included, whereas the certificate setting leaves it out.
        for (const ZubRequester* r :
             {app->getRequester(), app->getRequester()->getThinSlice(), app->getSubServers()[0].get(),
              app->getSubServers()[0]->getThinSlice()}) {
            EXPECT_EQ(r->getXJpegThumbnailSize(), 80);
            EXPECT_FALSE(r->isUseXJpegThumbnail());
            EXPECT_EQ(r->getClientThumbnailType(), 9);
            EXPECT_EQ(r->getWadoTransferSyntax(), "");
        }
    }
    // Served only now, so that the block above ran without a common store.
    serve("KyCommon.ini",
          "[OPTION]\nUSE_XJPEG_FOR_THUMBNAIL=true\nXJPEG_THUMBNAIL_SIZE=120\n"
          "WADO_TRANSFER_SYNTAX=1.2.840.10008.1.2.1\nWADO_TRANSFER_SYNTAX_SINGLE=1.2.840.10008.1.2.4.70\n");
    auto app = makeApp(0, local);
    ASSERT_TRUE(app->setUpServer(true, true));
    ASSERT_TRUE(app->loadCommonIni());
    app->applyXJpegThumbnail();
    app->applyWadoTransferSyntax();
    // The first requester and the very last one are enough to show that the values travel the
    // whole way.
    for (const ZubRequester* r : {app->getRequester(), app->getSubServers()[0]->getThinSlice()}) {
        EXPECT_TRUE(r->isUseXJpegThumbnail());
        EXPECT_EQ(r->getXJpegThumbnailSize(), 120);
        EXPECT_EQ(r->getWadoTransferSyntax(), "1.2.840.10008.1.2.1");
        EXPECT_EQ(r->getWadoTransferSyntaxSingle(), "1.2.840.10008.1.2.4.70");
    }
}

TEST_F(ServerSetUpTest, StandAloneWithAServerTakesItsSettings) {
    auto app = makeApp(1, serverSection("HTTPS_ACCEPT_OWN_CERT=true\n"));
    ASSERT_TRUE(app->setUpServer(false, true));
    // No common settings have been loaded here; the local [SERVER] key alone decides.
    EXPECT_TRUE(app->applyAcceptOwnCert());
    ASSERT_NE(app->getRequester(), nullptr);
    EXPECT_TRUE(app->getRequester()->isAcceptOwnCert());
    EXPECT_FALSE(bodies().empty());
}

// ---- DICOMweb companions ------------------------------------------------------------------------

TEST_F(ServerSetUpTest, TheMainServerGetsADicomWebForEitherWadoEndpoint) {
    struct Case {
        std::string keys;
        bool attached;
    };
    // Either WADO address is enough for a companion, but a QIDO address alone is not.
    const Case cases[] = {
        {"WADOURL=http://w/rs\n", true}, {"WADOURI=http://w/uri\n", true}, {"QIDORS=http://q/\n", false}};
    for (const Case& c : cases) {
        auto app = makeApp(0, serverSection(c.keys + "THINSLICE=true\nTHINSLICE_URL=" + server.url() + "\n"));
        ASSERT_TRUE(app->setUpServer(true, false));
        app->setUpDicomWeb(true);
        ZubRequester* main = app->getRequester();
        // Without a companion both sides of the next comparison are null, so the sharing check
        // holds in that case too.
        EXPECT_EQ(main->getDicomWeb() != nullptr, c.attached) << c.keys;
        // The backup shares its head's companion.
        EXPECT_EQ(main->getThinSlice()->getDicomWeb(), main->getDicomWeb());
        if (c.attached) {
            const auto* web = dynamic_cast<const DicomWeb*>(main->getDicomWeb());
            ASSERT_NE(web, nullptr);
            EXPECT_TRUE(web->isForClient());
            EXPECT_FALSE(web->isSubServer());
        }
    }
}

TEST_F(ServerSetUpTest, ASubServerGetsItsDicomWebOnlyWhenItsKeysMatchExactly) {
    const std::string url = server.url();
    // Four blocks with one address and two names. Indexes 1 and 4 agree in name, address and
    // hospital ID, while 2 and 3 differ only in the case of the hospital ID, h2 against H2.
    auto app = makeApp(0, serverSection("SUB1=true\nSUB_NAME1=A\nSUB_URL1=" + url +
                                        "\nSUB_HID1=h1\n"
                                        "SUB_WADOURL1=http://one/rs\n"
                                        "SUB2=true\nSUB_NAME2=B\nSUB_URL2=" +
                                        url +
                                        "\nSUB_HID2=h2\n"
                                        "SUB3=true\nSUB_NAME3=B\nSUB_URL3=" +
                                        url +
                                        "\nSUB_HID3=H2\n"
                                        "SUB_WADOURI3=http://three/uri\n"
                                        "SUB4=true\nSUB_NAME4=A\nSUB_URL4=" +
                                        url +
                                        "\nSUB_HID4=h1\n"
                                        "SUB_WADOURI4=http://four/uri\n"));
    ASSERT_TRUE(app->setUpServer(false, true));
    app->setUpDicomWeb(true);
    const auto& subs = app->getSubServers();
    // Blocks with identical keys are not merged; each one gives a sub-server of its own.
    ASSERT_EQ(subs.size(), 4u);
    EXPECT_EQ(app->getRequester()->getDicomWeb(), nullptr);
    // A: indexes 1 and 4 carry the same name, address and hospital ID; the later one holds.
    const auto* first = dynamic_cast<const DicomWeb*>(subs[0]->getDicomWeb());
    // The first sub-server was built from index 1, yet its companion carries number 4 and the
    // address of SUB_WADOURI4. The companion is found by matching keys, not by position, and
    // SUB_WADOURL1 is superseded.
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getSubServerNumber(), 4);
    EXPECT_EQ(first->getWadoUriUrl(), "http://four/uri");
    EXPECT_EQ(first->getSection(), "SUB_URL4");
    // B (h2) has no WADO keys; index 3 names hospital "H2", which differs in case.
    EXPECT_EQ(subs[1]->getDicomWeb(), nullptr);
    EXPECT_NE(subs[2]->getDicomWeb(), nullptr);
}

TEST_F(ServerSetUpTest, StandAloneGetsTheDicomWebItsSettingsName) {
    // The companion needs a requester to attach to, so the server address is given as well as the
    // WADO key.
    auto app = makeApp(1, serverSection("WADOURL=http://w/rs\n"));
    ASSERT_TRUE(app->setUpServer(false, true));
    app->setUpDicomWeb(true);
    ASSERT_NE(app->getRequester(), nullptr);
    EXPECT_NE(app->getRequester()->getDicomWeb(), nullptr);
}
