// The running client as whole processes: kyclient offscreen in a private program folder and
// runtime, with ky-standin as the viewer; start-up, close request, second starts and early ends.

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <thread>

#include "core/messages/Language.h"
#include "core/messages/Messages.h"
#include "core/system/Md5Hex.h"
#include "core/system/VersionInfo.h"
#include "platform/ipc/Messaging.h"
#include "platform/ipc/WindowMessages.h"
#include "platform/os/NamedEvent.h"
#include "platform/os/NamedSemaphore.h"
#include "platform/os/RuntimeFolder.h"
#include "platform/os/SharedMemory.h"
#include "shell/CommandIds.h"
#include "shell/StartupModeHome.h"
#include "support/PeerSkip.h"
#include "support/TestSupport.h"
#include "support/XSession.h"
#include "support/ZubServerProcess.h"

namespace {

using platform::ipc::WM_USER;

constexpr const char* kClientClass = "L_KYCLIENT_LWND";
constexpr const char* kViewerClass = "L_KYIMAGE_LWND";
// One step of a started client (its window, the viewer it starts, its end). A step takes a
// second or two, ten times that in the sanitizer build, and several times more again on a loaded
// machine; the limit only ends a client that hangs.
constexpr std::chrono::seconds kStepLimit{120};

bool waitFor(const std::function<bool()>& condition) {
    return kytest::waitUntil(condition, kStepLimit);
}

std::string clientPath() {
    return std::string(KY_BINARY_DIR) + "/src/app/kyclient";
}

class RunningClientTest : public testing::Test {
protected:
    RunningClientTest()
        : m_home("KY_HOME", m_dir.path()), m_data("XDG_DATA_HOME", m_dir.path()),
          m_qt("QT_QPA_PLATFORM", "offscreen"), m_trace("KYPLAT_TRACE_FILE", m_dir.path() + "/trace.txt") {
        local("[DEBUG]\nMESSAGEBOX_LOG=" + boxLog() + "\n");
    }

    void local(const std::string& text) { kytest::writeFile(m_dir.path() + "/KyLocal.ini", text); }
    /// The local settings with a log at every level.
    void localWithLog(const std::string& more = "") {
        local("[LOG]\nEXIST=true\nLOG_OUTPUT_LEVEL=0\n[DEBUG]\nMESSAGEBOX_LOG=" + boxLog() + "\n" + more);
    }
    std::string boxLog() const { return m_dir.path() + "/boxes.txt"; }
    std::string viewerLog() const { return m_dir.path() + "/viewer.log"; }
    std::string traces() const { return kytest::readFile(m_dir.path() + "/trace.txt"); }
    /// Every log file of the profile folder, one after the other.
    std::string clientLog() const {
        std::string text;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(m_dir.path())) {
            if (entry.is_regular_file() &&
                entry.path().parent_path().string().find("/log") != std::string::npos) {
                text += kytest::readFile(entry.path().string());
            }
        }
        return text;
    }

    /// The viewer program of the program folder: a stand-in with the viewer's window and mutexes.
    void installViewer(const std::string& more = "") {
        std::filesystem::copy_file(kytest::toolPath("ky-standin"), m_dir.path() + "/KyImageLight.exe",
                                   std::filesystem::copy_options::overwrite_existing);
        kytest::writeFile(
            m_dir.path() + "/KyImageLight.exe.standin.json",
            R"({"log": ")" + viewerLog() + R"(", "class": ")" + kViewerClass +
                R"(", "mutexes": ["L_KYIMAGE_LMT"], "laterMutexes": [{"name": "L_KYIMAGE_Ready_LMT", "afterMs": 50}],
                              "readSharedMemory": [{"name": "KyLite_LoginUser_Information", "bytes": 0}],
                              "replies": [{"message": 1032, "reply": 100, "exit": true}])" +
                more + "}");
    }
    /// Runs the programs the test starts on a real X server of its own, with a window manager;
    /// false when one cannot be had.
    bool startXSession() {
        if (!kytest::XSession::available()) {
            return false;
        }
        m_xSession = std::make_unique<kytest::XSession>();
        m_xcb = std::make_unique<kytest::ScopedEnv>("QT_QPA_PLATFORM", "xcb");
        return true;
    }
    std::unique_ptr<kytest::ChildProcess> start(const std::vector<std::string>& arguments = {}) {
        std::vector<std::string> argv{clientPath()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return std::make_unique<kytest::ChildProcess>(argv, m_dir.path() + "/client.out");
    }
    bool waitForClient() {
        return waitFor([] { return platform::ipc::findWindow(kClientClass) != 0; });
    }
    std::int64_t send(const char* className, std::uint32_t message, std::uint64_t wParam = 0) {
        return platform::ipc::sendMessage(platform::ipc::findWindow(className), message, wParam, 0).result;
    }
    /// Closes the client as another program does and returns its exit status.
    int closeClient(kytest::ChildProcess& client) {
        std::int64_t reply = 0;
        waitFor([&] { return (reply = send(kClientClass, WM_USER + 8)) == 100; });
        EXPECT_EQ(reply, 100);
        return client.wait(kStepLimit);
    }

    kytest::TempDir m_dir;
    kytest::ProgramReaper m_reaper{m_dir};
    kytest::ScopedEnv m_home;
    kytest::ScopedEnv m_data;
    kytest::ScopedEnv m_qt;
    kytest::ScopedEnv m_trace;
    kytest::RuntimeDir m_runtime;
    std::unique_ptr<kytest::XSession> m_xSession;
    std::unique_ptr<kytest::ScopedEnv> m_xcb;
};

} // namespace

TEST_F(RunningClientTest, StartsTheViewerHiddenAndClosesOnRequest) {
    installViewer();
    auto client = start();
    ASSERT_TRUE(waitForClient());
    const auto info = platform::ipc::windowInfo(platform::ipc::findWindow(kClientClass));
    ASSERT_TRUE(info.has_value());
    EXPECT_FALSE(info->visible);
    // The viewer logs its command line, then the login record it reads at its start.
    ASSERT_TRUE(
        waitFor([&] { return kytest::readFile(viewerLog()).find("sharedMemoryRead") != std::string::npos; }));
    const std::string log = kytest::readFile(viewerLog());
    EXPECT_NE(log.find("/VLOCALE|ja\"]"), std::string::npos) << log;
    EXPECT_NE(log.find("03030300"), std::string::npos) << "the light record's flags 0x30303: " << log;

    // The boot-path record names the running program.
    auto boot = platform::SharedMemory::open("L_Boot_KyClient_LMT", false);
    ASSERT_NE(boot, nullptr);
    EXPECT_NE(std::string(reinterpret_cast<const char*>(boot->data())).find("kyclient"), std::string::npos);
    boot.reset();

    EXPECT_EQ(closeClient(*client), 0) << "the client's traces:\n" << traces();
    EXPECT_EQ(platform::SharedMemory::open("L_Boot_KyClient_LMT", false), nullptr);
    EXPECT_NE(traces().find("ExitInstance"), std::string::npos);

    // The previous values hold the layout, read as Python reads INI files.
    std::string previous;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(m_dir.path())) {
        if (entry.path().filename() == "KyClient_local.ini") {
            previous = entry.path().string();
        }
    }
    ASSERT_FALSE(previous.empty());
    const auto read = kytest::runPython(
        "import configparser,sys\n"
        "c=configparser.RawConfigParser(strict=False)\nc.optionxform=str\nc.read(sys.argv[1] if "
        "len(sys.argv)>1 else '" +
        previous +
        "')\nprint(c['KyClient']['SearchBar'],c['KyClient']['StatusBar'],c['SERIESLIST']['HEIGHT'],"
        "c['SEARCH']['AUTORESEARCH'])\n");
    EXPECT_EQ(read.out, "true true 220 false\n") << read.err;
}

TEST_F(RunningClientTest, AStartedClientMapsNeitherLibcurlNorDcmtk) {
    // libcurl and DCMTK's decoders are opened at the first transfer and the first frame that
    // needs them: a start that made neither has not mapped them (nor the libraries under them).
    installViewer();
    auto client = start();
    ASSERT_TRUE(waitForClient());
    ASSERT_TRUE(
        waitFor([&] { return kytest::readFile(viewerLog()).find("sharedMemoryRead") != std::string::npos; }));
    const std::string maps = kytest::readFile("/proc/" + std::to_string(client->pid()) + "/maps");
    ASSERT_NE(maps.find("libQt6Core"), std::string::npos) << "the maps of the running client";
    for (const char* library : {"libcurl", "libdcmjpeg", "libdcmdata", "libijg", "kydcmtkjpeg"}) {
        EXPECT_EQ(maps.find(library), std::string::npos) << library << " is mapped at start";
    }
    EXPECT_EQ(closeClient(*client), 0) << "the client's traces:\n" << traces();
}

TEST_F(RunningClientTest, AHiddenClientTakesARequestThroughItsSearchBar) {
    installViewer();
    auto client = start();
    ASSERT_TRUE(waitForClient());
    ASSERT_TRUE(
        waitFor([&] { return kytest::readFile(viewerLog()).find("sharedMemoryRead") != std::string::npos; }));
    const auto request = [](const std::string& text) {
        return platform::ipc::sendCopyData(platform::ipc::findWindow(kClientClass), 1027, text.c_str(),
                                           static_cast<std::uint32_t>(text.size() + 1))
            .result;
    };
    // The bar's controls are made for the first request; its fields take the patient.
    EXPECT_EQ(request("ID|P1"), 100);
    EXPECT_EQ(send(kClientClass, WM_USER + 4), 100);
    EXPECT_EQ(request("nothing"), 111);
    EXPECT_EQ(closeClient(*client), 0) << "the client's traces:\n" << traces();
}

TEST_F(RunningClientTest, FirstStartCommandsThatNeedARunningClientEnd) {
    for (const char* command : {"/Cclear", "/Cnext", "/Kbd=x"}) {
        SCOPED_TRACE(command);
        auto client = start({command});
        EXPECT_EQ(client->wait(kStepLimit), 0);
        EXPECT_EQ(platform::ipc::findWindow(kClientClass), 0u);
    }
}

TEST_F(RunningClientTest, ABoxOfTheEarlyStartUpReachesTheBoxLog) {
    // Nothing listens on port 1: the server set-up fails long before the main window exists.
    local("[DEBUG]\nMESSAGEBOX_LOG=" + boxLog() + "\n[SERVER]\nOPTION=http://127.0.0.1:1/ZubServer.dll\n");
    auto client = start();
    client->wait(kStepLimit);
    EXPECT_NE(kytest::readFile(boxLog()).find("Can't connection Web server"), std::string::npos)
        << kytest::readFile(m_dir.path() + "/client.out");
}

TEST_F(RunningClientTest, FirstEndCommandRunsHiddenWithoutViewer) {
    installViewer();
    auto client = start({"/Cend"});
    // WM_USER+46 at the end of the start-up: the client closes once the browser close ran.
    EXPECT_EQ(client->wait(kStepLimit), 0);
    EXPECT_EQ(kytest::readFile(viewerLog()).find("\"argv\""), std::string::npos) << "no viewer started";
}

TEST_F(RunningClientTest, WakeKeyOfYesterdayIsRefused) {
    installViewer();
    auto first = start({"WakeKey=0123456789abcdef0123456789abcdef"});
    EXPECT_EQ(first->wait(kStepLimit), 1) << "a refused start ends as failed";
    util::setLanguage("ja");
    EXPECT_NE(kytest::readFile(boxLog()).find(util::getMessage(1167)), std::string::npos)
        << kytest::readFile(boxLog());
    EXPECT_EQ(kytest::readFile(viewerLog()).find("\"argv\""), std::string::npos);

    // Today's key, made as the launching program makes it, starts the viewer.
    const std::string secret = kytest::readFile(m_dir.path() + "/KyWakeKey.secret");
    ASSERT_FALSE(secret.empty());
    char date[16];
    const std::time_t now = std::time(nullptr);
    std::strftime(date, sizeof date, "%Y%m%d", std::localtime(&now));
    std::string key;
    ASSERT_TRUE(md5Hex(key, (secret + date).c_str(), "0123456789abcdef"));
    auto second = start({"WakeKey=" + key});
    ASSERT_TRUE(waitForClient());
    EXPECT_TRUE(waitFor([&] { return kytest::readFile(viewerLog()).find("\"argv\"") != std::string::npos; }));
}

TEST_F(RunningClientTest, SignalIsSetOnceAlsoOnAnEarlyEnd) {
    bool existed = false;
    auto event = platform::NamedEvent::create("KyStartSignal", false, false, existed);
    auto client = start({"/Cclear", "/Signal:KyStartSignal"});
    EXPECT_TRUE(event->wait(kStepLimit));
    EXPECT_EQ(client->wait(kStepLimit), 0);
    EXPECT_FALSE(event->wait(std::chrono::milliseconds(100)));
}

TEST_F(RunningClientTest, SecondStartHandsTheStudyToTheViewer) {
    installViewer();
    auto client = start();
    ASSERT_TRUE(waitForClient());
    ASSERT_TRUE(
        waitFor([&] { return kytest::readFile(viewerLog()).find("\"ready\"") != std::string::npos; }));
    auto second = start({"/Std:1.2.3"});
    EXPECT_EQ(second->wait(kStepLimit), 0);
    const std::string log = kytest::readFile(viewerLog());
    const auto ask = log.find("\"message\":1066");
    const auto study = log.find("\"dwData\":1039");
    ASSERT_NE(ask, std::string::npos) << log;
    ASSERT_NE(study, std::string::npos) << log;
    EXPECT_LT(ask, study);
    EXPECT_NE(log.find("\"text\":\"1.2.3\""), std::string::npos);
    EXPECT_EQ(closeClient(*client), 0);
}

// A runtime folder removed under the running client and viewer takes their names with it; both
// publish them again, so that a second start still finds them and hands its study over instead
// of starting a second client.
TEST_F(RunningClientTest, ASecondStartFindsTheClientAfterItsRuntimeFolderWasRemoved) {
    installViewer();
    auto client = start();
    ASSERT_TRUE(waitForClient());
    ASSERT_TRUE(
        waitFor([&] { return kytest::readFile(viewerLog()).find("\"ready\"") != std::string::npos; }));
    std::filesystem::remove_all(m_runtime.path() + "ky");
    // This process holds the removed folder: it looks again, as a fresh start does.
    platform::renewRemovedRuntimeFolders();
    ASSERT_TRUE(waitFor([] {
        return platform::ipc::findWindow(kClientClass) != 0 && platform::ipc::findWindow(kViewerClass) != 0;
    }));
    auto second = start({"/Std:1.2.3"});
    EXPECT_EQ(second->wait(kStepLimit), 0);
    const std::string log = kytest::readFile(viewerLog());
    EXPECT_NE(log.find("\"text\":\"1.2.3\""), std::string::npos) << log;
    const auto windows = platform::ipc::listWindows();
    EXPECT_EQ(std::count_if(windows.begin(), windows.end(),
                            [](const platform::ipc::WindowInfo& w) { return w.className == kClientClass; }),
              1)
        << "one client";
    EXPECT_EQ(closeClient(*client), 0);
}

TEST_F(RunningClientTest, OfThreeQuickStartsTheOvertakenOneGivesUp) {
    installViewer();
    auto first = start();
    ASSERT_TRUE(waitForClient());
    ASSERT_TRUE(
        waitFor([&] { return kytest::readFile(viewerLog()).find("\"ready\"") != std::string::npos; }));
    // The test plays a client in its start-up: it holds the start-up lock while two more start.
    auto lock = platform::NamedSemaphore::open("KyClientSemaphore");
    ASSERT_NE(lock, nullptr);
    ASSERT_TRUE(lock->acquire(kStepLimit));
    const auto entered = [](pid_t pid) {
        auto slot = platform::SharedMemory::open("KyClientSemaphorePID", false);
        std::uint32_t value = 0;
        if (slot) {
            std::memcpy(&value, slot->data(), sizeof value);
        }
        return value == static_cast<std::uint32_t>(pid);
    };
    auto second = start({"/Std:1.1"});
    ASSERT_TRUE(waitFor([&] { return entered(second->pid()); }));
    auto third = start({"/Std:1.2"});
    ASSERT_TRUE(waitFor([&] { return entered(third->pid()); }));
    lock->release();
    EXPECT_EQ(second->wait(kStepLimit), 0);
    EXPECT_EQ(third->wait(kStepLimit), 0);
    EXPECT_NE(traces().find("PID was changed"), std::string::npos);
    const std::string log = kytest::readFile(viewerLog());
    EXPECT_NE(log.find("\"text\":\"1.2\""), std::string::npos) << "the third hands over: " << log;
    EXPECT_EQ(log.find("\"text\":\"1.1\""), std::string::npos);
    EXPECT_EQ(closeClient(*first), 0);
}

namespace {

/// The standard deviation of the picture's grey levels (0 for a blank picture), by ImageMagick.
double spread(const std::string& picture) {
    const auto result = kytest::run({"identify", "-format", "%[fx:standard_deviation]", picture});
    return result.exitCode == 0 ? std::atof(result.out.c_str()) : -1;
}

} // namespace

TEST_F(RunningClientTest, WritesScreenshotsOfTheFrame) {
    installViewer();
    local("[DEBUG]\nSCREENSHOT_DIR=" + m_dir.path() + "/shots\nMESSAGEBOX_LOG=" + boxLog() + "\n");
    auto client = start();
    ASSERT_TRUE(waitForClient());
    ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(m_dir.path() + "/shots/start.png"); }));
    // The file is renamed into place once written.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_GT(spread(m_dir.path() + "/shots/start.png"), 0.0);
}

TEST_F(RunningClientTest, ShowsItsFrameOnARealXServerWhenAsked) {
    if (!startXSession()) {
        KY_SKIP_WITHOUT_PEER("Xvfb, openbox, wmctrl, xprop, xmessage or xwd is not installed");
    }
    ASSERT_TRUE(m_xSession->ready());
    installViewer();
    local("[DEBUG]\nSHOW_MAIN_WINDOW=true\nMESSAGEBOX_LOG=" + boxLog() + "\n");
    auto client = start();
    ASSERT_TRUE(waitForClient());
    EXPECT_TRUE(waitFor([] { return !kytest::XSession::listed("Ky lite").empty(); }));
    // Other programs (kywm list among them) see the window as shown.
    EXPECT_TRUE(waitFor([] {
        const auto info = platform::ipc::windowInfo(platform::ipc::findWindow(kClientClass));
        return info && info->visible;
    }));
    const std::string dump = m_dir.path() + "/root.xwd";
    ASSERT_EQ(kytest::run({"xwd", "-root", "-silent", "-out", dump}).exitCode, 0);
    const std::string png = m_dir.path() + "/root.png";
    ASSERT_EQ(kytest::run({"convert", dump, png}).exitCode, 0);
    EXPECT_GT(spread(png), 0.0);
    EXPECT_EQ(closeClient(*client), 0);
}

// The client runs hidden beside the viewer: closing a box of the tray menu (here the about box)
// closes its last visible window, which must not end it.
TEST_F(RunningClientTest, ClosingTheAboutBoxOfTheHiddenClientLeavesItRunning) {
    if (!startXSession()) {
        KY_SKIP_WITHOUT_PEER("Xvfb, openbox, wmctrl, xprop, xmessage or xwd is not installed");
    }
    ASSERT_TRUE(m_xSession->ready());
    installViewer();
    auto client = start();
    ASSERT_TRUE(waitForClient());
    ASSERT_TRUE(platform::ipc::postMessage(platform::ipc::findWindow(kClientClass), platform::ipc::WM_COMMAND,
                                           cmd::kAbout, 0));
    ASSERT_TRUE(waitFor([] { return !kytest::XSession::listed("Ky lite").empty(); }));
    ASSERT_EQ(kytest::run({"wmctrl", "-c", "Ky lite"}).exitCode, 0);
    ASSERT_TRUE(waitFor([] { return kytest::XSession::listed("Ky lite").empty(); }));
    ASSERT_EQ(client->waitForExit(std::chrono::milliseconds(500)), std::nullopt) << "the client ended";
    EXPECT_EQ(closeClient(*client), 0);
}

TEST_F(RunningClientTest, MediaAndXmlStartsHandTheViewerTheirFiles) {
    if (!kytest::haveProgram("dump2dcm")) {
        KY_SKIP_WITHOUT_PEER("DCMTK is not installed");
    }
    installViewer();
    std::filesystem::create_directories(m_dir.path() + "/cd");
    kytest::writeFile(m_dir.path() + "/cd/IM1", "");
    const std::string dicomDir = startup_mode_home::writeDicomDir(
        m_dir.path() + "/cd/DICOMDIR",
        {{"STUDY", "", "(0010,0020) LO [P1]\n(0020,000d) UI [1.2.3]\n(0008,0020) DA [20190401]\n"},
         {"SERIES", "", "(0020,000e) UI [1.2.3.1]\n"},
         {"IMAGE", "IM1", "(0008,0018) UI [1.2.3.1.1]\n"}});
    auto client = start({"PathKey=K1", "/Media:" + dicomDir});
    ASSERT_TRUE(waitForClient());
    ASSERT_TRUE(waitFor([&] { return kytest::readFile(viewerLog()).find("\"argv\"") != std::string::npos; }));
    std::string log = kytest::readFile(viewerLog());
    EXPECT_NE(log.find("/File"), std::string::npos) << log;
    EXPECT_NE(log.find("index.kyx"), std::string::npos) << log;
    EXPECT_EQ(closeClient(*client), 0) << "the client's traces:\n" << traces();

    std::filesystem::remove(viewerLog());
    kytest::writeFile(m_dir.path() + "/a.xml", "<root><file_list><p>a.dcm</p></file_list></root>");
    client = start({"PathKey=K2", "/PatientXml:" + m_dir.path() + "/a.xml"});
    ASSERT_TRUE(waitForClient());
    ASSERT_TRUE(waitFor([&] { return kytest::readFile(viewerLog()).find("\"argv\"") != std::string::npos; }));
    log = kytest::readFile(viewerLog());
    EXPECT_NE(log.find("target1.tgt"), std::string::npos) << log;
    EXPECT_EQ(closeClient(*client), 0) << "the client's traces:\n" << traces();
}

// Hand-over files nested 100,000 deep in forms the old depth check read otherwise than the
// reader (a quote in a name, a document type the reader does not see) ended the start: each is
// refused with its box and the client runs on.
TEST_F(RunningClientTest, DeepXmlHandOversAreRefusedAndTheClientRunsOn) {
    installViewer();
    std::string opens;
    std::string closes;
    for (int i = 0; i < 100000; ++i) {
        opens += "<a>";
        closes += "</a>";
    }
    const std::string files[] = {"<root'>" + opens + closes + "<b'/></root>",
                                 "<!DOCTYPE[>" + opens + closes + "]>"};
    int number = 0;
    for (const std::string& xml : files) {
        const std::string path = m_dir.path() + "/deep" + std::to_string(++number) + ".xml";
        kytest::writeFile(path, xml);
        std::filesystem::remove(boxLog());
        auto client = start({"PathKey=K" + std::to_string(number), "/PatientXml:" + path});
        ASSERT_TRUE(waitForClient()) << "the client's traces:\n" << traces();
        // The box of message 1165, in the language the client chose.
        EXPECT_TRUE(waitFor([&] { return kytest::readFile(boxLog()).find("XML") != std::string::npos; }))
            << kytest::readFile(boxLog());
        EXPECT_EQ(closeClient(*client), 0) << "the client's traces:\n" << traces();
    }
}

TEST_F(RunningClientTest, AFatReportStartOpensTheReportAndEnds) {
    kytest::ZubServerProcess server;
    server.seed("INSERT INTO FatResult VALUES ('1.2.3.1', '20190401', 'P1', '', '', '', '', '', '', '', '', "
                "'', '');");
    const std::string root = m_dir.path() + "/fat/";
    std::filesystem::create_directories(root + "2019.04/01/P1");
    kytest::writeFile(root + "2019.04/01/P1/1.2.3.1.html", "<html></html>");
    std::filesystem::create_directories(m_dir.path() + "/bin");
    kytest::writeFile(m_dir.path() + "/bin/xdg-open",
                      "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + m_dir.path() + "/opened.log'\n");
    std::filesystem::permissions(m_dir.path() + "/bin/xdg-open", std::filesystem::perms::owner_all);
    kytest::ScopedEnv path("PATH", m_dir.path() + "/bin:" + std::getenv("PATH"));
    installViewer();
    local("[SERVER]\nOPTION=" + server.url() + "\n[HPH]\nFAT_ROOT=" + root + "\nFAT_OPEN_DDE=open\n");
    auto client = start({"/FatReport:1.2.3.1"});
    EXPECT_EQ(client->wait(kStepLimit), 0);
    EXPECT_TRUE(waitFor([&] {
        return kytest::readFile(m_dir.path() + "/opened.log") == root + "2019.04/01/P1/1.2.3.1.html\n";
    })) << kytest::readFile(m_dir.path() + "/opened.log");
    EXPECT_EQ(platform::ipc::findWindow(kClientClass), 0u) << "no window";
    EXPECT_EQ(kytest::readFile(viewerLog()).find("\"argv\""), std::string::npos) << "no viewer started";
}

TEST_F(RunningClientTest, HelpAndVersionAnswerOnAFreshHomeAndTouchNothing) {
    // The program's own version block survives its link; the answers and the log show it.
    const std::string version = getFileVersionInfo(clientPath()).productVersion;
    ASSERT_FALSE(version.empty()) << "the linked kyclient carries no version";
    {
        kytest::TempDir home;
        kytest::ScopedEnv user("HOME", home.path());
        kytest::ScopedEnv ownHome("KY_HOME", std::nullopt);
        kytest::ScopedEnv data("XDG_DATA_HOME", std::nullopt);
        kytest::ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
        const kytest::RunResult help = kytest::run({clientPath(), "--help"});
        EXPECT_EQ(help.exitCode, 0) << help.err;
        for (const char* form : {"Usage: kyclient", "/Std:", "/Cend", "/Cclear",
                                 "/Media:", "/PatientXml:", "/FatReport:", "PathKey=", "--version"}) {
            EXPECT_NE(help.out.find(form), std::string::npos) << form << " in\n" << help.out;
        }
        EXPECT_EQ(help.out.rfind("kyclient " + version + "\n", 0), 0u) << help.out;
        const kytest::RunResult asked = kytest::run({clientPath(), "--version"});
        EXPECT_EQ(asked.exitCode, 0);
        EXPECT_EQ(asked.out, "kyclient " + version + "\n");
        EXPECT_EQ(asked.err, "");
        EXPECT_TRUE(std::filesystem::is_empty(home.path())) << "nothing is made in the home folder";
        EXPECT_EQ(platform::ipc::findWindow(kClientClass), 0u);
    }

    localWithLog();
    installViewer();
    auto client = start();
    ASSERT_TRUE(waitForClient());
    ASSERT_TRUE(waitFor([&] { return clientLog().find("build ") != std::string::npos; }));
    const std::string log = clientLog();
    EXPECT_NE(log.find("application [" + version + "] started"), std::string::npos) << log;
    const auto build = log.find("build ");
    EXPECT_NE(log.substr(build, 12).find_first_of("0123456789"), std::string::npos) << "a build date";
    EXPECT_EQ(closeClient(*client), 0);
}

TEST_F(RunningClientTest, TracesGoToTheLogAndToStandardErrorOnlyWhenAsked) {
    localWithLog();
    installViewer();
    auto client = start();
    ASSERT_TRUE(waitForClient());
    const kytest::RunResult second = kytest::run({clientPath(), "/Std:1.2.3"});
    EXPECT_EQ(second.exitCode, 0);
    EXPECT_EQ(second.err.find("lpvd"), std::string::npos) << second.err;
    EXPECT_EQ(second.err.find("Duration time"), std::string::npos) << second.err;
    EXPECT_EQ(second.err.find("KyClient will go to die"), std::string::npos) << second.err;
    EXPECT_EQ(closeClient(*client), 0);
    const std::string log = clientLog();
    EXPECT_NE(log.find("pre lpvd == "), std::string::npos) << "the start-up's early traces are logged";
    EXPECT_NE(log.find("KyClient will go to die"), std::string::npos);
    EXPECT_EQ(kytest::readFile(m_dir.path() + "/client.out").find("lpvd"), std::string::npos);

    // Asked for, the traces go to standard error too, the earliest among them.
    localWithLog("TRACE_STDERR=true\n");
    const kytest::RunResult traced = kytest::run({clientPath(), "/Cclear"});
    EXPECT_EQ(traced.exitCode, 0);
    EXPECT_NE(traced.err.find("pre lpvd == "), std::string::npos) << traced.err;
    EXPECT_NE(traced.err.find("KyClient::InitInstance PID["), std::string::npos) << traced.err;
}

TEST_F(RunningClientTest, ASecondMediaOrXmlStartSaysItActsOnlyOnAFirstStart) {
    localWithLog();
    installViewer();
    auto client = start();
    ASSERT_TRUE(waitForClient());
    ASSERT_TRUE(
        waitFor([&] { return kytest::readFile(viewerLog()).find("\"ready\"") != std::string::npos; }));
    kytest::writeFile(m_dir.path() + "/a.xml", "<root><file_list><p>a.dcm</p></file_list></root>");
    const struct {
        std::vector<std::string> arguments;
        const char* said;
    } cases[] = {
        {{"PathKey=K1", "/Media:" + m_dir.path() + "/DICOMDIR"}, "/Media: act only on a first start"},
        {{"PathKey=K1", "/PatientXml:" + m_dir.path() + "/a.xml"}, "/PatientXml: act only on a first start"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.said);
        std::vector<std::string> argv{clientPath()};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        const kytest::RunResult second = kytest::run(argv);
        EXPECT_EQ(second.exitCode, 1);
        EXPECT_NE(second.err.find(c.said), std::string::npos) << second.err;
        EXPECT_NE(second.err.find("(PID " + std::to_string(client->pid()) + ")"), std::string::npos)
            << second.err;
        EXPECT_NE(clientLog().find(c.said), std::string::npos);
    }
    const std::string log = kytest::readFile(viewerLog());
    EXPECT_EQ(log.find("index.kyx"), std::string::npos) << log;
    EXPECT_EQ(log.find("target1.tgt"), std::string::npos) << log;
    EXPECT_EQ(closeClient(*client), 0);
}

TEST_F(RunningClientTest, AMissingViewerIsSaidWithItsPath) {
    localWithLog();
    auto client = start();
    ASSERT_TRUE(waitForClient());
    const std::string viewer = m_dir.file("KyImageLight.exe");
    util::setLanguage("ja");
    ASSERT_TRUE(waitFor([&] { return !kytest::readFile(boxLog()).empty(); }));
    const std::string boxes = kytest::readFile(boxLog());
    EXPECT_NE(boxes.find(util::getMessage(1173)), std::string::npos) << boxes;
    EXPECT_NE(boxes.find(viewer), std::string::npos) << boxes;
    EXPECT_NE(clientLog().find("The viewer " + viewer + " could not be started: No such file or directory"),
              std::string::npos)
        << clientLog();
    EXPECT_EQ(closeClient(*client), 0);
}

namespace {

/// What holds the client when the desktop ends it: nothing, a modal box of its own (the about
/// box, in a nested loop), a viewer that is busy (its window disabled under a modal dialog).
enum class EndHold { Nothing, AboutBox, BusyViewer };

/// One way the desktop ends the client: the signal and what holds the client then.
struct EndSignalCase {
    int signal;
    EndHold hold;
};

const char* holdName(EndHold hold) {
    switch (hold) {
    case EndHold::AboutBox:
        return "WithTheAboutBoxOpen";
    case EndHold::BusyViewer:
        return "WithTheViewerBusy";
    default:
        return "";
    }
}

void PrintTo(const EndSignalCase& c, std::ostream* out) {
    *out << sigabbrev_np(c.signal) << holdName(c.hold);
}

class RunningClientEndSignalTest : public RunningClientTest,
                                   public testing::WithParamInterface<EndSignalCase> {
protected:
    std::string runtimeEntry(const std::string& relative) const {
        return m_runtime.path() + "/ky/" + relative;
    }
    /// The previous values of the profile folder, which the client writes as it ends; empty when none.
    std::string previousValues() const {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(m_dir.path())) {
            if (entry.path().filename() == "KyClient_local.ini") {
                return entry.path().string();
            }
        }
        return {};
    }
    bool viewerLogged(const std::string& text) const {
        return kytest::readFile(viewerLog()).find(text) != std::string::npos;
    }
    /// The viewer with its window enabled or not, answering the close request by the rule.
    void installViewerAnswering(bool enabled, const std::string& closeRule) {
        std::filesystem::copy_file(kytest::toolPath("ky-standin"), m_dir.path() + "/KyImageLight.exe");
        kytest::writeFile(m_dir.path() + "/KyImageLight.exe.standin.json",
                          R"({"log": ")" + viewerLog() + R"(", "windows": [{"class": ")" + kViewerClass +
                              R"(", "enabled": )" + (enabled ? "true" : "false") +
                              R"(}], "mutexes": ["L_KYIMAGE_LMT", "L_KYIMAGE_Ready_LMT"],
                              "readSharedMemory": [{"name": "KyLite_LoginUser_Information", "bytes": 0}],
                              "replies": [{"message": 1032, )" +
                              closeRule + "}]}");
    }
    /// The client, started with the viewer and settled: the viewer has read its login record.
    std::unique_ptr<kytest::ChildProcess> startSettled() {
        auto client = start();
        EXPECT_TRUE(waitForClient());
        EXPECT_TRUE(waitFor([&] { return viewerLogged("sharedMemoryRead"); }));
        return client;
    }
};

} // namespace

TEST_P(RunningClientEndSignalTest, EndsAsExitDoes) {
    const EndSignalCase c = GetParam();
    // A busy viewer makes Exit refuse with a notice; the session's end asks the viewer anyway,
    // which answers for itself.
    installViewerAnswering(c.hold != EndHold::BusyViewer, R"("reply": 100, "exit": true)");
    auto client = startSettled();
    if (c.hold == EndHold::AboutBox) {
        // A modal box holds the loop in a nested one; the end must not wait for its answer.
        ASSERT_TRUE(platform::ipc::postMessage(platform::ipc::findWindow(kClientClass),
                                               platform::ipc::WM_COMMAND, cmd::kAbout, 0));
        ASSERT_TRUE(waitFor([] { return platform::ipc::findWindow("#32770") != 0; }));
    }
    ASSERT_EQ(previousValues(), "") << "written before the end";
    ASSERT_TRUE(std::filesystem::exists(runtimeEntry("mutex/L_KYCLIENT_LMT")));
    ASSERT_EQ(::kill(client->pid(), c.signal), 0);

    EXPECT_EQ(client->wait(kStepLimit), 0) << "the client's traces:\n" << traces();
    // What the ordinary end does: the layout saved, the viewer closed, the named objects and
    // the window gone from the runtime folder, the log's last line.
    EXPECT_NE(previousValues(), "");
    EXPECT_TRUE(viewerLogged("\"event\":\"exit\"")) << kytest::readFile(viewerLog());
    for (const char* entry :
         {"mutex/L_KYCLIENT_LMT", "map/L_Boot_KyClient_LMT", "map/KyClientSemaphorePID"}) {
        EXPECT_FALSE(std::filesystem::exists(runtimeEntry(entry))) << entry;
    }
    EXPECT_NE(traces().find("ExitInstance"), std::string::npos);
    EXPECT_EQ(platform::ipc::findWindow(kClientClass), 0u);
    // Nobody may be there to answer: neither Exit's question nor the busy notice was asked.
    EXPECT_EQ(kytest::readFile(boxLog()), "");
}

INSTANTIATE_TEST_SUITE_P(Signals, RunningClientEndSignalTest,
                         testing::Values(EndSignalCase{SIGTERM, EndHold::Nothing},
                                         EndSignalCase{SIGHUP, EndHold::Nothing},
                                         EndSignalCase{SIGINT, EndHold::Nothing},
                                         EndSignalCase{SIGTERM, EndHold::AboutBox},
                                         EndSignalCase{SIGHUP, EndHold::BusyViewer}),
                         [](const testing::TestParamInfo<EndSignalCase>& info) {
                             return std::string(sigabbrev_np(info.param.signal)) + holdName(info.param.hold);
                         });

TEST_F(RunningClientEndSignalTest, ASecondSignalEndsAHungEndAtOnce) {
    // The viewer takes the close request and never answers: the ordered end waits on it.
    installViewerAnswering(true, R"("reply": 100, "delayMs": 60000)");
    auto client = startSettled();
    ASSERT_EQ(::kill(client->pid(), SIGTERM), 0);
    ASSERT_TRUE(waitFor([&] { return viewerLogged("\"message\":1032"); })) << "the ordered end did not begin";
    EXPECT_EQ(client->waitForExit(std::chrono::milliseconds(300)), std::nullopt)
        << "the first signal ended it";

    const auto second = std::chrono::steady_clock::now();
    ASSERT_EQ(::kill(client->pid(), SIGINT), 0);
    EXPECT_EQ(client->wait(kStepLimit), -SIGINT);
    EXPECT_LT(std::chrono::steady_clock::now() - second, std::chrono::seconds(5));
}

TEST_F(RunningClientEndSignalTest, EndsWhileExitsQuestionIsOpenOnARealXServer) {
    if (!startXSession()) {
        KY_SKIP_WITHOUT_PEER("Xvfb, openbox, wmctrl, xprop, xmessage or xwd is not installed");
    }
    ASSERT_TRUE(m_xSession->ready());
    local(""); // every box shows and waits for its answer
    installViewerAnswering(true, R"("reply": 100, "exit": true)");
    auto client = startSettled();
    // Exit asks first; the question's loop is where the signal comes.
    ASSERT_TRUE(
        platform::ipc::postMessage(platform::ipc::findWindow(kClientClass), platform::ipc::WM_CLOSE, 0, 0));
    ASSERT_TRUE(waitFor([] { return !kytest::XSession::listed("Ky lite").empty(); }));
    ASSERT_EQ(::kill(client->pid(), SIGTERM), 0);

    EXPECT_EQ(client->wait(kStepLimit), 0) << "the client's traces:\n" << traces();
    EXPECT_NE(previousValues(), "");
    EXPECT_TRUE(viewerLogged("\"event\":\"exit\"")) << kytest::readFile(viewerLog());
    EXPECT_FALSE(std::filesystem::exists(runtimeEntry("mutex/L_KYCLIENT_LMT")));
}
