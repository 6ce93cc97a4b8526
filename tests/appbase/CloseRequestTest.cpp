// The close request to the viewer, played by the stand-in program, through the shared exit
// flag, the guard mutex and the window message.

#include "AppTestSupport.h"

#include "appbase/LoginInfo.h"
#include "core/files/LogWriter.h"
#include "platform/os/NamedMutex.h"

#include <gtest/gtest.h>

#include <chrono>

using kytest::AppHome;
using namespace std::chrono_literals;

namespace {

constexpr const char* kInstanceBlock = "d20caec3b48a1eef164cb4ca81ba2587"; // md5("L")

/// The light client with its log at DEBUG, publishing its anonymous record as at start-up.
class Client : public KyApp {
public:
    Client() : KyApp(1, 1) {
        // EXPECT rather than ASSERT, whose return statement is not allowed in a constructor.
        EXPECT_TRUE(InitInstance());
        EXPECT_TRUE(getLoginInfo()->writeAnonymousLite(getLogger(), 0));
    }
    // Passes the light edition's members for checking and setting the exit flag, in place of the
    // default ones. The result is the viewer's reply, or -1 if the request was refused or found no
    // window.
    int closeViewer() {
        return sendCloseRequest(getImageWindowName(), true, 100, &LoginInfo::isProcessGoingToExit,
                                &LoginInfo::setLiteExit);
    }
    using KyApp::setCloseWaitLimit;
};

std::string viewer(const std::string& replies, const std::string& extra = "") {
    return R"({"class": "L_KYIMAGE_LWND", "replies": [)" + replies + "]" + extra + "}";
}

// Asks through a separate LoginInfo that knows no client, so the answer comes from the shared
// memory and not from a client's own state.
bool exitFlag(const std::string& block) {
    LoginInfo probe(nullptr, nullptr);
    return probe.isProcessGoingToExitSharedMem(block);
}

const std::vector<std::string> kCloseMessage = {R"("event":"message")", R"("message":1032)"};

class CloseRequestTest : public testing::Test {
protected:
    // The tests search the log, and Client calls InitInstance() in its constructor, so the
    // settings must be written before a Client is made.
    void SetUp() override {
        kytest::writeFile(home.file("KyLocal.ini"), "[LOG]\nEXIST=true\nLOG_OUTPUT_LEVEL=0\n");
    }
    AppHome home;
    kytest::TempDir dir;
};

} // namespace

TEST_F(CloseRequestTest, WaitsUntilTheViewerHasEnded) {
    Client client;
    EXPECT_EQ(client.getImageWindowName(), "L_KYIMAGE_LWND");
    // The viewer replies at once but ends 400 ms later, so a call that returned on the reply alone
    // would be too early for the checks below.
    kytest::StandIn standIn(dir,
                            viewer(R"({"message": 1032, "reply": 100, "exit": true, "exitDelayMs": 400})"));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(client.closeViewer(), 100);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 350ms);
    // A wait of 0 ms only asks for the present state: the viewer must already be gone when the
    // call returns.
    EXPECT_TRUE(standIn.waitForExit(0ms).has_value()) << "the viewer still runs";
    // The mark is in this instance's block, not in the record of the edition.
    EXPECT_TRUE(exitFlag(kInstanceBlock));
    EXPECT_FALSE(exitFlag(LoginInfo::kLiteRecordName));
    EXPECT_NE(home.logText().find("message sended. return value is (100)."), std::string::npos);
}

TEST_F(CloseRequestTest, ReturnsAtOnceWhenTheViewerAnswersOtherwise) {
    Client client;
    // Any reply but 100 would do here: it is handed back as it is, and the viewer is left running.
    kytest::StandIn standIn(dir, viewer(R"({"message": 1032, "reply": 112})"));
    EXPECT_EQ(client.closeViewer(), 112);
    EXPECT_FALSE(standIn.waitForExit(200ms).has_value());
    EXPECT_TRUE(standIn.waitForLog(kCloseMessage));
}

TEST_F(CloseRequestTest, BoundsTheWaitForAViewerThatDoesNotEnd) {
    Client client;
    // The script below replies 100 but has no exit, so only this limit ends the wait.
    client.setCloseWaitLimit(300);
    kytest::StandIn standIn(dir, viewer(R"({"message": 1032, "reply": 100})"));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(client.closeViewer(), 100);
    // Far above the limit of 300, so that a slow run still passes.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_NE(home.logText().find("not waiting longer"), std::string::npos);
}

TEST_F(CloseRequestTest, RefusesWithoutSending) {
    struct Case {
        const char* what;
        bool alreadyMarked;
        bool mutexHeldElsewhere;
        bool flagAfter;
        const char* logLine;
    };
    const Case cases[] = {
        {"exit already marked", true, false, true, "other process is going to down."},
        {"guard mutex held by another program", false, true, false, "cannot get mutex."},
    };
    for (const Case& c : cases) {
        // A home for each case, so that the log searched below holds only this case's lines.
        AppHome caseHome;
        kytest::writeFile(caseHome.file("KyLocal.ini"), "[LOG]\nEXIST=true\nLOG_OUTPUT_LEVEL=0\n");
        Client client;
        if (c.alreadyMarked) {
            // Sets the mark through a second LoginInfo; the client must notice it through the
            // shared memory.
            ASSERT_TRUE(LoginInfo(&client, nullptr).setLiteExit());
        }
        kytest::TempDir standInDir;
        const std::string mutexes = c.mutexHeldElsewhere ? R"(, "mutexes": ["KYMORVEL_SHAREDMEM_MT"])" : "";
        kytest::StandIn standIn(standInDir,
                                viewer(R"({"message": 1032, "reply": 100, "exit": true})", mutexes));
        EXPECT_EQ(client.closeViewer(), -1) << c.what;
        // The flag tells the two refusals apart: the first finds it set beforehand, the second
        // must leave it unset because the mutex was not obtained.
        EXPECT_EQ(exitFlag(kInstanceBlock), c.flagAfter) << c.what;
        EXPECT_FALSE(standIn.waitForLog(kCloseMessage, 300ms)) << c.what;
        EXPECT_NE(caseHome.logText().find(c.logLine), std::string::npos) << c.what;
    }
}

TEST_F(CloseRequestTest, MarksTheExitEvenWithoutAViewerWindow) {
    Client client;
    // A missing window gives -1 just as a refusal does, but here the exit is marked all the same.
    EXPECT_EQ(client.closeViewer(), -1);
    EXPECT_TRUE(exitFlag(kInstanceBlock));
    // The guard mutex went with the call.
    EXPECT_FALSE(platform::NamedMutex::exists("KYMORVEL_SHAREDMEM_MT"));
}

TEST_F(CloseRequestTest, UsesTheClientRecordByDefaultAndWorksWithoutALog) {
    // Replaces the settings from SetUp(); with an empty file the application has no logger.
    kytest::writeFile(home.file("KyLocal.ini"), "");
    // A plain KyApp, since Client would publish the light edition's record and expects a log.
    KyApp client(1, 1);
    ASSERT_TRUE(client.InitInstance());
    ASSERT_EQ(client.getLogger(), nullptr);
    // Nothing publishes the client record's instance block: the client counts as exiting.
    EXPECT_EQ(client.sendCloseRequest("L_KYIMAGE_LWND", false, 100), -1);
    // Once the record is published, the same request goes through and brings back the viewer's
    // reply.
    ASSERT_TRUE(client.getLoginInfo()->writeAnonymousClient(nullptr, 0));
    kytest::StandIn standIn(dir, viewer(R"({"message": 1032, "reply": 100})"));
    EXPECT_EQ(client.sendCloseRequest("L_KYIMAGE_LWND", false, 100), 100);
    EXPECT_TRUE(exitFlag(kInstanceBlock));
}
