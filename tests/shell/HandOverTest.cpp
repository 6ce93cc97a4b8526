// A second start hands its command over: the application object in process, the running
// client and the viewer played by stand-in processes that log what they get.

#include <gtest/gtest.h>

#include <filesystem>

#include "appbase/LoginInfo.h"
#include "platform/base/MessageBox.h"
#include "shell/KyClientApp.h"
#include "support/TestSupport.h"
#include "support/ZubServerProcess.h"

namespace {

class HandOverTest : public testing::Test {
protected:
    HandOverTest() : m_home("KY_HOME", m_dir.path()), m_data("XDG_DATA_HOME", m_dir.path()) {
        kytest::writeFile(m_dir.path() + "/KyLocal.ini", "");
        // Answering each box with OK keeps a test from waiting for a user; the texts are kept for
        // checking.
        platform::setMessageBoxHandler([this](const std::string& text, const std::string&, unsigned) {
            boxes.push_back(text);
            return platform::kIdOk;
        });
    }
    ~HandOverTest() override { platform::setMessageBoxHandler({}); }

    /// The running client: its mutex and its window, and the light login record it publishes
    /// (held by this process, as the running client holds it).
    std::unique_ptr<kytest::StandIn> runningClient(const std::string& instance = "L") {
        // The holder is a member so that the login record outlives this function. On a further
        // call the new object is built before the old one is destroyed.
        m_holder = std::make_unique<KyClientApp>();
        EXPECT_TRUE(m_holder->KyApp::InitInstance());
        EXPECT_TRUE(m_holder->getLoginInfo()->writeAnonymousLite(nullptr, 0));
        // The instance prefixes both names: "L" gives the window class "L_KYCLIENT_LWND" and the
        // mutex "L_KYCLIENT_LMT".
        return std::make_unique<kytest::StandIn>(m_dir, R"({"class": ")" + instance +
                                                            R"(_KYCLIENT_LWND", "mutexes": [")" + instance +
                                                            R"(_KYCLIENT_LMT"], "defaultReply": 1})");
    }
    // The second window is a dialog titled "Print" owned by the first. With enabled set to false,
    // the pair looks like a viewer held up by its open dialog.
    std::unique_ptr<kytest::StandIn> viewer(const std::string& replies = "[]", bool enabled = true) {
        return std::make_unique<kytest::StandIn>(
            m_dir, std::string(R"({"windows": [{"class": "L_KYIMAGE_LWND", "enabled": )") +
                       (enabled ? "true" : "false") + R"(}, {"class": "Dlg", "title": "Print", "owner": 0}],
                       "replies": )" +
                       replies + "}");
    }
    /// A start with the command line; false as every hand-over ends the start.
    bool startWith(const std::string& line) {
        KyClientApp app;
        app.setRawCommandLine(line);
        return app.InitInstance();
    }
    // Packs the log into one string that is easy to compare: message 74 with dwData 1039 and text
    // 1.2.3 becomes "74/1039=1.2.3;", and a message without these fields just "1066;".
    static std::string messages(const kytest::StandIn& standIn) {
        std::string seen;
        for (const std::string& line : standIn.logLines()) {
            const auto at = line.find("\"message\":");
            // The colon in the search text makes it find the field called message and not the
            // event's value of the same spelling.
            if (at == std::string::npos || line.find("\"event\":\"message\"") == std::string::npos) {
                continue;
            }
            // The field's name with its quotes and colon is 10 characters long, so the number
            // starts at +10 and runs to the next comma. The offsets 9 and 8 below are counted in
            // the same way.
            seen += line.substr(at + 10, line.find(',', at) - at - 10);
            const auto data = line.find("\"dwData\":");
            if (data != std::string::npos) {
                seen += "/" + line.substr(data + 9, line.find(',', data) - data - 9);
            }
            const auto text = line.find("\"text\":\"");
            if (text != std::string::npos) {
                // The text ends at the next double quote, so an empty one leaves just "=", as in
                // "74/1076=;".
                seen += "=" + line.substr(text + 8, line.find('"', text + 8) - text - 8);
            }
            seen += ";";
        }
        return seen;
    }

    kytest::TempDir m_dir;
    // Declared after the folder, so it is destroyed before the folder is.
    kytest::ProgramReaper m_reaper{m_dir};
    kytest::ScopedEnv m_home;
    kytest::ScopedEnv m_data;
    kytest::RuntimeDir m_runtime;
    std::vector<std::string> boxes;
    std::unique_ptr<KyClientApp> m_holder;
};

} // namespace

TEST_F(HandOverTest, EachCommandReachesTheProgramThatServesIt) {
    // The viewer's replies steer the outcome. For "/Cend", reply 100 to message 1032 sends 1070 to
    // the client, while 114 sends 74/1076 instead. Reply 206 to message 1066 stops the hand-over
    // before the study is sent. An empty "/Kbd=" is passed over in favour of the "/Std" after it.
    const struct {
        const char* line;
        const char* viewerReplies;
        // Written in the form that messages() returns; an empty string means that the program must
        // receive nothing.
        const char* viewerGets;
        const char* clientGets;
    } cases[] = {
        {"/Std:1.2.3", "[]", "1066;74/1039=1.2.3;", ""},
        {"/A:ACC9", "[]", "1066;74/1040=ACC9;", ""},
        {"/Std:1.2.3 file.dcm", "[]", "1066;74/1039=1.2.3;", ""},
        {"/Cend", R"([{"message": 1032, "reply": 100}])", "1066;1032;", "1070;"},
        {"/Cend", R"([{"message": 1032, "reply": 114}])", "1066;1032;", "74/1076=;"},
        {"/Cclear", "[]", "1066;", "1069;"},
        {"/Kbd=abc", "[]", "74/1052=abc;", ""},
        {"/Cmd=zoom", "[]", "74/1053=zoom;", ""},
        {"/Kbd= /Std:4.5", "[]", "74/1039=4.5;", ""},
        {"/Cnext", "[]", "1066;", ""},
        {"/Std:1.2.3", R"([{"message": 1066, "reply": 206}])", "1066;", "74/1076=;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        auto client = runningClient();
        auto standIn = viewer(c.viewerReplies);
        EXPECT_FALSE(startWith(c.line));
        EXPECT_EQ(messages(*standIn), c.viewerGets);
        EXPECT_EQ(messages(*client), c.clientGets);
    }
}

TEST_F(HandOverTest, ABusyViewerShowsTheNoticeAndTheBrowserIsClosed) {
    auto client = runningClient();
    auto standIn = viewer("[]", false);
    EXPECT_FALSE(startWith("/Std:1.2.3"));
    // A disabled viewer is not even sent the 1066 that comes first in the other study hand-overs.
    EXPECT_EQ(messages(*standIn), "");
    EXPECT_EQ(messages(*client), "74/1076=;");
    ASSERT_EQ(boxes.size(), 1u);
    // The notice names the dialog that holds the viewer up.
    EXPECT_NE(boxes.front().find("Print"), std::string::npos);
}

TEST_F(HandOverTest, AClientAboutToExitGetsNothing) {
    auto client = runningClient();
    auto standIn = viewer();
    // A second LoginInfo on the holder's application marks the record that the running client
    // published.
    LoginInfo marker(m_holder.get(), nullptr);
    ASSERT_TRUE(marker.setLiteExit());
    EXPECT_FALSE(startWith("/Std:1.2.3"));
    EXPECT_EQ(messages(*standIn), "");
    EXPECT_EQ(messages(*client), "");
}

TEST_F(HandOverTest, FilesGoToANewViewerOnlyWithAPathKey) {
    std::filesystem::copy_file(kytest::toolPath("ky-standin"), m_dir.path() + "/KyImageLight.exe");
    kytest::writeFile(m_dir.path() + "/KyImageLight.exe.standin.json",
                      R"({"log": ")" + m_dir.path() + R"(/started.log", "exitAfterMs": 50})");
    auto client = runningClient();
    auto standIn = viewer();
    EXPECT_FALSE(startWith("/Std:1.2 a.dcm PathKey=\"K 1\""));
    // The new viewer runs as a separate process, so its log may appear only after startWith has
    // returned.
    ASSERT_TRUE(kytest::waitUntil([&] {
        return kytest::readFile(m_dir.path() + "/started.log").find("\"argv\"") != std::string::npos;
    }));
    const std::string log = kytest::readFile(m_dir.path() + "/started.log");
    // The quotes around the path key are undone and its space is kept, so "K 1" arrives as a
    // single argument.
    EXPECT_NE(log.find(R"("/Study","1.2","/File","a.dcm","/PathKey","K 1","/VLOCALE|ja"])"),
              std::string::npos)
        << log;
    // The viewer already running is asked first but gets no study, since the new one takes it.
    EXPECT_EQ(messages(*standIn), "1066;");

    // A value with a double quote would add options of its own: the file is left out.
    std::filesystem::remove(m_dir.path() + "/started.log");
    EXPECT_FALSE(startWith("a.dcm PathKey=x\"/Cend"));
    // The first start's log was removed above, so this waits for the entry of the second start.
    ASSERT_TRUE(kytest::waitUntil([&] {
        return kytest::readFile(m_dir.path() + "/started.log").find("\"argv\"") != std::string::npos;
    }));
    EXPECT_EQ(kytest::readFile(m_dir.path() + "/started.log").find("/File"), std::string::npos);
}

TEST_F(HandOverTest, NamesCarryTheInstance) {
    kytest::writeFile(m_dir.path() + "/KyLocal.ini", "[GENERAL]\nINSTANCE=A\n");
    KyClientApp app;
    ASSERT_TRUE(app.KyApp::InitInstance());
    // The configured instance "A" goes before the "L" that the other tests see alone, which gives
    // "AL".
    EXPECT_EQ(app.getMutexName("KYCLIENT"), "AL_KYCLIENT_LMT");
    EXPECT_EQ(app.getClientWindowName(), "AL_KYCLIENT_LWND");
    EXPECT_EQ(app.getImageWindowName(), "AL_KYIMAGE_LWND");
    auto client = runningClient("AL");
    EXPECT_FALSE(startWith("/Cclear"));
    EXPECT_EQ(messages(*client), "1069;");
}

TEST_F(HandOverTest, AHandOverStoresNothingAtExit) {
    auto client = runningClient();
    // The object is kept here, unlike in startWith, because ExitInstance has to be called after
    // the start has ended.
    KyClientApp app;
    app.setRawCommandLine("/Cclear");
    EXPECT_FALSE(app.InitInstance());
    EXPECT_EQ(app.ExitInstance(), 0);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(m_dir.path())) {
        EXPECT_EQ(entry.path().filename().string().find("KyClient_"), std::string::npos) << entry.path();
    }
}

TEST_F(HandOverTest, ASecondStartLeavesTheImageServerAloneAndLogsTheRunningClient) {
    kytest::ZubServerProcess server;
    kytest::writeFile(m_dir.path() + "/KyLocal.ini",
                      "[LOG]\nEXIST=true\n[SERVER]\nOPTION=" + server.url() + "\n");
    const auto clientLog = [this] {
        std::string text;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(m_dir.path())) {
            // Only files in a folder named "log" count, which leaves out logs that lie elsewhere
            // in the temporary folder.
            if (entry.path().extension() == ".log" && entry.path().parent_path().filename() == "log") {
                text += kytest::readFile(entry.path().string());
            }
        }
        return text;
    };
    // The round with the server up has to come first, since the server is not started again after
    // stop().
    for (const bool serverUp : {true, false}) {
        SCOPED_TRACE(serverUp ? "server up" : "server down");
        if (!serverUp) {
            server.stop();
        }
        auto client = runningClient();
        auto standIn = viewer();
        EXPECT_FALSE(startWith("/Std:1.2.3"));
        EXPECT_EQ(messages(*standIn), "1066;74/1039=1.2.3;");
        // The message after << is evaluated only when the check fails, so front() is not called on
        // an empty list.
        EXPECT_TRUE(boxes.empty()) << boxes.front();
        EXPECT_NE(clientLog().find("Another client (PID " + std::to_string(client->pid()) + ") runs"),
                  std::string::npos)
            << clientLog();
        if (serverUp) {
            EXPECT_TRUE(server.requestLog().empty()) << server.requestLog().front();
        }
    }
}
