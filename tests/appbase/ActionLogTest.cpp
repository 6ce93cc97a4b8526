// The action log and the usage report against the image server stand-in.

#include "AppTestSupport.h"

#include "appbase/LoginInfo.h"
#include "core/system/SystemHelpers.h"
#include "records/study/StudyInfo.h"
#include "server/ZubRequester.h"
#include "support/ZubServerProcess.h"

#include <gtest/gtest.h>

#include <filesystem>

using kytest::AppHome;
using kytest::wire;

namespace {

/// An application whose usage record names a host of the test's choice.
class UsageApp : public KyApp {
public:
    UsageApp() : KyApp(0, 0) {}
    // Read again at each usageHostName() call, so a test may change it after start() and before
    // the report.
    std::string host = "localhost";

protected:
    std::string usageHostName() const override { return host; }
};

class ActionLogTest : public testing::Test {
protected:
    // Puts both settings files in place before InitInstance() and setUpServer() run. A failed
    // ASSERT leaves only this function, and the test body goes on.
    void start(const std::string& options) {
        kytest::writeFile(server.dataFolder() + "options.ini", options);
        kytest::writeFile(home.file("KyLocal.ini"),
                          "[LOG]\nEXIST=true\n[SERVER]\nOPTION=" + server.url() + "\n");
        ASSERT_TRUE(app.InitInstance());
        ASSERT_TRUE(app.setUpServer(false, false));
        // Taken last, so that bodies() leaves out the requests logged up to the end of the set-up.
        optionRequests = server.requestLog().size();
    }
    /// The bodies sent after the options were read.
    std::vector<std::string> bodies() const { return kytest::requestBodies(server, optionRequests); }

    // The home comes first: its environment and message box handler stand before the application
    // is built, and go only after it is destroyed.
    AppHome home;
    kytest::ZubServerProcess server;
    UsageApp app;
    std::size_t optionRequests = 0;
};

} // namespace

TEST_F(ActionLogTest, SendsNothingWhileTheServerKeepsNoLog) {
    start("ACTIONLOG=false\n");
    // A log the server has switched off counts as success for the caller, although no request goes
    // out.
    EXPECT_TRUE(app.putActionLog("logout"));
    EXPECT_TRUE(bodies().empty());
}

TEST_F(ActionLogTest, SendsTheStudyColumnsEncoded) {
    start("ACTIONLOG=true\n");
    app.getLoginInfo()->setUserID("tech 1");
    StudyInfo study(1);
    // Columns 0, 1, 4 and 13 are expected below as EXAM, PATIENTID, NAME and STUDYDATE. The
    // modality is left unset and must still be sent, as an empty parameter.
    study.setValue(0, "E1");
    study.setValue(1, "P&1");
    // Left as they are, '&' and '=' would split the body into wrong parameters; they must go out
    // as %26 and %3D, and a space as '+'.
    study.setValue(4, "Yamada Taro & Co=x");
    study.setValue(13, "20240131");
    ASSERT_TRUE(app.putActionLog(&study, study.getValue(0).str(), "view", study.getValue(0).str()));
    ASSERT_TRUE(app.putActionLog("logout"));
    EXPECT_EQ(bodies(),
              (std::vector<std::string>{
                  wire("MfcISAPICommand=KyputLog&USER=tech+1&EXAM=E1&ACTION=view&NOTE=E1&PATIENTID=P%261"
                       "&NAME=Yamada+Taro+%26+Co%3Dx&STUDYDATE=20240131&MODALITY=\r\n"),
                  wire("MfcISAPICommand=KyputLog&USER=tech+1&EXAM=&ACTION=logout&NOTE=&PATIENTID="
                       "&NAME=&STUDYDATE=&MODALITY=\r\n"),
              }));
    // The stand-in took eight parameters, the name whole.
    const kytest::RunResult rows = kytest::run(
        {"sqlite3", server.databasePath(), "SELECT Patient_Name || '|' || Modality FROM OperationLog"});
    // One row for each call: the study's has the decoded name and no modality, the logout's has
    // neither and leaves the bare separator.
    EXPECT_EQ(rows.out, "Yamada Taro & Co=x|\n|\n");
}

TEST_F(ActionLogTest, ReportsTheResolvedAddressesEncoded) {
    start("");
    // Python looks the host up independently. It sorts by the numbers between the dots, the order
    // sortIpAddresses() must also give.
    const kytest::RunResult python =
        kytest::runPython("import socket\n"
                          "seen = [a[4][0] for a in socket.getaddrinfo('localhost', None, socket.AF_INET, "
                          "socket.SOCK_STREAM)]\n"
                          "seen.sort(key=lambda t: [int(x) for x in t.split('.')])\n"
                          "print('|'.join(seen))\n");
    std::string ip = python.out.substr(0, python.out.find('\n'));
    ASSERT_FALSE(ip.empty());
    app.reportUsage(app.getRequester(), "LOG'IN & more");
    const std::vector<std::string> sent = bodies();
    ASSERT_EQ(sent.size(), 1u);
    std::string encodedIp;
    // Several addresses are joined by '|', which the body carries as %7C; digits and dots stay as
    // they are.
    for (char c : ip)
        encodedIp += c == '|' ? std::string("%7C") : std::string(1, c);
    // Searching backwards from position 0 can match only at the start, so this compares the prefix
    // and leaves the version open.
    EXPECT_EQ(sent[0].rfind(wire("MfcISAPICommand=sqlminus&file=SetUsageInfo.sql&ip=" + encodedIp +
                                 "&hostName=localhost&version="),
                            0),
              0u)
        << sent[0];
    // The quote is doubled for the SQL text before the encoding, so LOG'IN is sent as LOG%27%27IN.
    // The row read below has the single quote again.
    EXPECT_NE(sent[0].find("&type=LOG%27%27IN+%26+more\\r\\n"), std::string::npos) << sent[0];
    const kytest::RunResult rows = kytest::run(
        {"sqlite3", server.databasePath(), "SELECT IP || '|' || Host_Name || '|' || Type FROM UsageInfo"});
    EXPECT_EQ(rows.out, ip + "|localhost|LOG'IN & more\n");
}

TEST_F(ActionLogTest, AnUnresolvableHostSendsNothing) {
    start("");
    // The .invalid domain is reserved and has no addresses, so the lookup fails and the report is
    // dropped.
    app.host = "no-such-host.invalid";
    app.reportUsage(app.getRequester(), "LOGIN");
    EXPECT_TRUE(bodies().empty());
}

TEST(AddressTest, ResolvesAndSortsAddresses) {
    std::vector<std::string> addresses;
    ASSERT_TRUE(util::resolveHostAddresses(addresses, "127.0.0.1"));
    EXPECT_EQ(addresses, std::vector<std::string>{"127.0.0.1"});
    EXPECT_FALSE(util::resolveHostAddresses(addresses, "no-such-host.invalid"));
    std::vector<std::string> pair{"10.0.0.10", "10.0.0.9"};
    util::sortIpAddresses(pair);
    EXPECT_EQ(pair, (std::vector<std::string>{"10.0.0.9", "10.0.0.10"}));
}
