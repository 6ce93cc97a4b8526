#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "platform/ipc/MessageLoop.h"
#include "platform/ipc/Messaging.h"
#include "platform/ipc/WindowMessages.h"
#include "platform/os/NamedMutex.h"
#include "platform/os/SharedMemory.h"
#include "support/TestSupport.h"

namespace {

using namespace std::chrono_literals;
namespace ipc = platform::ipc;

class StandInTest : public ::testing::Test {
protected:
    void SetUp() override { ipc::setSendTimeout(20s); }
    void TearDown() override { ipc::setSendTimeout(std::nullopt); }

    std::optional<ipc::WindowInfo> windowOf(const std::string& className) {
        const ipc::WindowHandle handle = ipc::findWindow(className);
        return handle == 0 ? std::nullopt : ipc::windowInfo(handle);
    }

    kytest::RuntimeDir runtime;
    kytest::TempDir dir;
};

// The viewer as the launch and main-window code meet it: a frame disabled under an owned,
// captioned dialog, a ready mutex that comes later, the login record read at start, and
// messages sent back to the client after answering.
TEST_F(StandInTest, PlaysTheViewerAsScripted) {
    bool existed = false;
    auto login = platform::SharedMemory::create("KyLite_LoginUser_Information", 860, existed);
    ASSERT_TRUE(login);
    login->data()[0] = 0x03;
    login->data()[1] = 0x03;
    login->data()[2] = 0x01;

    std::vector<std::string> received;
    ipc::Window client({"KyClientL_MainFrame"}, [&](const ipc::Message& m) -> std::int64_t {
        if (m.copyData != nullptr) {
            received.push_back(std::to_string(m.copyData->dwData) + ":" +
                               static_cast<const char*>(m.copyData->lpData));
        } else {
            received.push_back(std::to_string(m.message));
        }
        return 7;
    });

    kytest::StandIn viewer(dir, R"({
        "windows": [{"class": "KyImageL_MainFrame", "title": "KyImage", "enabled": false},
                    {"class": "#32770", "title": "Print settings", "owner": 0}],
        "mutexes": ["KYIMAGE_RUNNING"],
        "laterMutexes": [{"name": "KYIMAGE_READY", "afterMs": 300}],
        "readSharedMemory": [{"name": "KyLite_LoginUser_Information", "bytes": 4},
                             {"name": "Nobody_Published_This"}],
        "replies": [
            {"message": 74, "dwData": 1038, "reply": 100, "setEnabled": true,
             "send": [{"class": "KyClientL_MainFrame", "dwData": 1043, "text": "closed", "after": true},
                      {"class": "KyClientL_MainFrame", "message": 1034, "post": true, "after": true}]},
            {"message": 1066, "reply": 206}]})");

    // Modal: the frame is disabled and owns a visible captioned window.
    const auto frame = windowOf("KyImageL_MainFrame");
    ASSERT_TRUE(frame);
    EXPECT_FALSE(frame->enabled);
    const auto dialog = windowOf("#32770");
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->owner, frame->handle);
    EXPECT_EQ(dialog->title, "Print settings");

    EXPECT_TRUE(platform::NamedMutex::exists("KYIMAGE_RUNNING"));
    EXPECT_TRUE(
        viewer.waitForLog({"\"event\":\"mutex\"", "\"name\":\"KYIMAGE_READY\"", "\"existed\":false"}));
    EXPECT_TRUE(platform::NamedMutex::exists("KYIMAGE_READY"));

    EXPECT_TRUE(viewer.waitForLog(
        {"\"event\":\"sharedMemoryRead\"", "\"found\":true", "\"size\":860", "\"hex\":\"03030100\""}));
    EXPECT_TRUE(viewer.waitForLog({"\"name\":\"Nobody_Published_This\"", "\"found\":false"}));

    EXPECT_EQ(ipc::sendMessage(frame->handle, 1066, 0, 0).result, 206);
    const char command[] = "/Study 1.2.3";
    EXPECT_EQ(ipc::sendCopyData(frame->handle, 1038, command, sizeof command).result, 100);
    // What the reply asked to send comes after the answer: serve it here.
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (received.size() < 2 && std::chrono::steady_clock::now() < end) {
        ipc::MessageLoop::processPending();
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(received, (std::vector<std::string>{"1043:closed", "1034"}));
    EXPECT_TRUE(windowOf("KyImageL_MainFrame")->enabled);
    EXPECT_TRUE(viewer.waitForLog({"\"event\":\"send-back\"", "\"status\":\"replied\"", "\"result\":7"}));
    EXPECT_TRUE(viewer.waitForLog({"\"event\":\"send-back\"", "\"status\":\"posted\""}));
}

// A program without windows (a tool the client starts and waits for) still runs its timers:
// the later mutex comes and it ends by itself with its code. Its timer window is hidden.
TEST_F(StandInTest, WithoutWindowsRunsItsTimers) {
    kytest::StandIn tool(dir, R"({"laterMutexes": [{"name": "TOOL_READY", "afterMs": 50}],
                                  "exitAfterMs": 400, "exitCode": 3})");
    EXPECT_TRUE(tool.waitForLog({"\"event\":\"mutex\"", "\"name\":\"TOOL_READY\""}));
    for (const ipc::WindowInfo& window : ipc::listWindows()) {
        EXPECT_FALSE(window.visible) << window.className;
    }
    EXPECT_EQ(tool.waitForExit(10s), 3);
}

} // namespace
