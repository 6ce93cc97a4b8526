// The DICOM save tool launcher: the save mode of the logged-in user from the image server's
// feature settings, the 64-bit choice, and the tool's command line as a stand-in tool logs it
// (the client's own command line, empty here, follows a blank).

#include <gtest/gtest.h>

#include <filesystem>

#include "appbase/LoginInfo.h"
#include "core/messages/MessageIds.h"
#include "core/messages/Messages.h"
#include "platform/base/MessageBox.h"
#include "server/ZubRequester.h"
#include "shell/KyClientApp.h"
#include "support/TestSupport.h"
#include "support/ZubServerProcess.h"

namespace {

class DicomSaveCallTest : public testing::Test {
protected:
    DicomSaveCallTest() : m_home("KY_HOME", m_dir.path()), m_data("XDG_DATA_HOME", m_dir.path()) {
        kytest::writeFile(m_dir.path() + "/KyLocal.ini", "");
        std::filesystem::create_directories(server.dataFolder() + "profiles");
        kytest::writeFile(server.dataFolder() + "profiles/KyAuthorize.ini",
                          "[DicomSave]\nu12=mode12\nucap=Mode12\nuadv=advanced\nu16=mode16\n");
        EXPECT_TRUE(app.KyApp::InitInstance());
        auto requester = std::make_unique<ZubRequester>(nullptr);
        requester->setServerUrl(server.url(), "");
        app.setRequester(std::move(requester));
        platform::setMessageBoxHandler([this](const std::string& text, const std::string&, unsigned) {
            boxes.push_back(text);
            return platform::kIdOk;
        });
    }
    ~DicomSaveCallTest() override { platform::setMessageBoxHandler({}); }

    /// Installs a stand-in under the tool's name; the argument text it was started with.
    void installTool(const std::string& name) {
        std::filesystem::copy_file(kytest::toolPath("ky-standin"), m_dir.path() + "/" + name);
        kytest::writeFile(m_dir.path() + "/" + name + ".standin.json",
                          R"({"log": ")" + m_dir.path() + "/" + name +
                              R"(.log", "windows": [{"class": "SaveTool"}],
                              "exitAfterMs": 50})");
    }
    std::string startedWith(const std::string& name) {
        const std::string log = m_dir.path() + "/" + name + ".log";
        kytest::waitUntil([&] { return kytest::readFile(log).find("\"commandLine\"") != std::string::npos; });
        const std::string text = kytest::readFile(log);
        const auto at = text.find("\"commandLine\":\"");
        if (at == std::string::npos) {
            return "(not started)";
        }
        const auto from = at + 15;
        std::string line = text.substr(from, text.find("\",\"event\"", from) - from);
        for (std::size_t quote = line.find("\\\""); quote != std::string::npos;
             quote = line.find("\\\"", quote)) {
            line.erase(quote, 1);
            ++quote;
        }
        std::filesystem::remove(log);
        // The program's own path comes first, quoted by the starter.
        if (line.empty()) {
            return line;
        }
        const std::size_t end = line.front() == '"' ? line.find('"', 1) + 1 : line.find(' ');
        return end >= line.size() ? std::string() : line.substr(end + 1);
    }

    kytest::TempDir m_dir;
    kytest::ProgramReaper m_reaper{m_dir};
    kytest::ScopedEnv m_home;
    kytest::ScopedEnv m_data;
    kytest::RuntimeDir m_runtime;
    kytest::ZubServerProcess server;
    KyClientApp app;
    std::vector<std::string> boxes;
};

} // namespace

TEST_F(DicomSaveCallTest, AppendsTheUsersSaveModeAndTheClientsCommandLine) {
    installTool("VeDuzozUdaz");
    const struct {
        const char* user; ///< nullptr: nobody logged in
        bool withoutSaveMode;
        const char* line;
    } cases[] = {
        {"u12", false, "/S 1 /M12 "},     {"ucap", false, "/S 1 /MChoice "}, {"uadv", false, "/S 1 /MAdv "},
        {"u16", false, "/S 1 /MChoice "}, {"none", false, "/S 1 /MChoice "}, {"u12", true, "/S 1 "},
        {nullptr, false, "/S 1 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.user == nullptr ? "nobody" : c.user);
        app.getLoginInfo()->setRights(c.user == nullptr ? 0 : 4, 0);
        app.getLoginInfo()->setUserID(c.user == nullptr ? "" : c.user);
        EXPECT_TRUE(app.callDicomSave("/S 1", c.withoutSaveMode));
        EXPECT_EQ(startedWith("VeDuzozUdaz"), c.line);
    }
    // An image server that cannot be reached leaves the user to choose.
    server.stop();
    app.getLoginInfo()->setRights(4, 0);
    app.getLoginInfo()->setUserID("u12");
    EXPECT_TRUE(app.callDicomSave("/S 2", false));
    EXPECT_EQ(startedWith("VeDuzozUdaz"), "/S 2 /MChoice ");
}

TEST_F(DicomSaveCallTest, TheSixtyFourBitToolOnlyWhenPresentAndAMissingToolIsReported) {
    app.setWow64(true);
    EXPECT_FALSE(app.callDicomSave("/S 1", true)) << "no tool at all";
    // The command has nothing else to show: the user is told which program is missing.
    EXPECT_EQ(boxes, (std::vector<std::string>{util::getMessage(msg::kSaveToolNotStarted) + "\n" +
                                               m_dir.file("VeDuzozUdaz.exe")}));
    installTool("VeDuzozUdaz");
    EXPECT_TRUE(app.callDicomSave("/S 1", true));
    EXPECT_EQ(startedWith("VeDuzozUdaz"), "/S 1 ");
    installTool("VeDuzozUdaz64");
    EXPECT_TRUE(app.callDicomSave("/S 1", true));
    EXPECT_EQ(startedWith("VeDuzozUdaz64"), "/S 1 ");
    app.setWow64(false);
    EXPECT_TRUE(app.callDicomSave("/S 3", true));
    EXPECT_EQ(startedWith("VeDuzozUdaz"), "/S 3 ");
    EXPECT_EQ(boxes.size(), 1u) << "a started tool is not reported";
}
