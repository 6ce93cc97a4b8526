#include <gtest/gtest.h>

#include <thread>

#include "core/desktop/WindowUpdateLock.h"
#include "core/desktop/WindowUtil.h"
#include "core/files/LogWriter.h"
#include "core/settings/IniFileMap.h"
#include "core/startup/StartupOptions.h"
#include "platform/desktop/Desktop.h"
#include "platform/ipc/MessageLoop.h"
#include "platform/ipc/Messaging.h"
#include "platform/ipc/WindowMessages.h"
#include "platform/os/Process.h"
#include "support/TestSupport.h"

namespace {

using namespace std::chrono_literals;
namespace ipc = platform::ipc;

class WindowUtilTest : public ::testing::Test {
protected:
    kytest::RuntimeDir runtime;
    kytest::TempDir dir;
};

TEST_F(WindowUtilTest, AClassNoWindowHasGivesFalseAndMinusOne) {
    EXPECT_FALSE(postMessage("KyImageL_MainFrame", 0x411, 0, 0));
    EXPECT_EQ(sendMessage("KyImageL_MainFrame", 0x408, 0, 0, true, 100, nullptr), -1);
    ipc::CopyData data{1038, 0, nullptr};
    EXPECT_EQ(sendMessage("KyImageL_MainFrame", 0, data, false, 0, nullptr), -1);
}

TEST_F(WindowUtilTest, SendWaitsForTheOwnerToEndOnlyWhenTheAnswerIsTheCode) {
    // Message 1032 is answered with 100 and the process ends 500 ms later. Message 1066 is
    // answered with 206 and the process goes on.
    const char* script = R"({"class": "KyImageL_MainFrame",
        "replies": [{"message": 1032, "reply": 100, "exit": true, "exitDelayMs": 500},
                    {"message": 1066, "reply": 206}]})";
    kytest::StandIn viewer(dir, script);
    // Kept for the log check, which runs after the process has ended.
    const pid_t viewerPid = viewer.pid();
    // A different answer: back at once, the viewer still runs.
    auto start = std::chrono::steady_clock::now();
    // Waiting is asked for, but 206 is not the code 100, so the call must not wait. The lower-case
    // class name shows that case is ignored in the lookup.
    EXPECT_EQ(sendMessage("kyimagel_mainframe", 1066, 0, 0, true, 100, nullptr), 206);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 400ms);
    EXPECT_TRUE(platform::isProcessAlive(viewer.pid(), 0));
    // The agreed answer: back only once the viewer's process has ended.
    const std::string logFolder = dir.path();
    LogWriter logger(0, logFolder.c_str(), "send", 30);
    start = std::chrono::steady_clock::now();
    EXPECT_EQ(sendMessage("KyImageL_MainFrame", 1032, 0, 0, true, 100, &logger), 100);
    // The viewer lives 500 ms after its answer. The bound is 50 ms lower to leave room for timing,
    // yet a call that returned with the answer would still fail it.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 450ms);
    EXPECT_TRUE(viewer.waitForExit(5s).has_value());
    const std::string log = kytest::readFile(logger.currentFile());
    // Each line is searched for as a part of the log, so whatever the logger puts around it does
    // not matter, nor does the order.
    for (const std::string& line :
         std::vector<std::string>{"into ::sendMessage mess=1032 wparam=0 lparam=0 wait=true code=100",
                                  "    >>>> return result is 100",
                                  "    >>>> wait for end process[" + std::to_string(viewerPid) + "]",
                                  "    <<<< exit ::sendMessage"}) {
        EXPECT_NE(log.find(line), std::string::npos) << line;
    }
}

TEST_F(WindowUtilTest, SendWithoutWaitReturnsAfterTheAnswer) {
    // The 3 s exit delay lies well above the 2 s bound below, so a call that waited for the
    // process could not pass.
    kytest::StandIn viewer(dir, R"({"class": "KyImageL_MainFrame",
        "replies": [{"message": 1032, "reply": 100, "exit": true, "exitDelayMs": 3000}]})");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(sendMessage("KyImageL_MainFrame", 1032, 1032, 1032, false, 100, nullptr), 100);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    EXPECT_TRUE(viewer.waitForLog({"\"message\":1032", "\"wParam\":1032", "\"lParam\":1032"}));
}

TEST_F(WindowUtilTest, PostsAndCopiesDataByClass) {
    // Copied data arrives as message 74 and is told apart by dwData: 1076 has a scripted reply of
    // 1, and 1039 has none and gives 0.
    kytest::StandIn client(
        dir, R"({"class": "KyClientL_MainFrame", "replies": [{"message": 74, "dwData": 1076, "reply": 1}]})");
    // 0x42E is 1070, the number looked for in the log below.
    EXPECT_TRUE(postMessage("KyClientL_MainFrame", 0x42E, 0, 0));
    ipc::CopyData none{1076, 0, nullptr};
    EXPECT_EQ(sendMessage("KyClientL_MainFrame", 0, none, false, 0, nullptr), 1);
    const char uid[] = "1.2.840.10008";
    // sizeof counts the closing zero byte: 13 characters and 1 make the 14 expected as cbData.
    ipc::CopyData text{1039, sizeof uid, uid};
    EXPECT_EQ(sendMessage("KyClientL_MainFrame", 0, text, false, 0, nullptr), 0);
    EXPECT_TRUE(client.waitForLog({"\"kind\":\"posted\"", "\"message\":1070"}));
    EXPECT_TRUE(client.waitForLog({"\"dwData\":1039", "\"text\":\"1.2.840.10008\"", "\"cbData\":14"}));
}

TEST_F(WindowUtilTest, FindsWindowsByTitleAndOwnedWindows) {
    // The frame comes first because the dialogs name its handle as their owner. The last argument
    // of the third window makes it hidden.
    ipc::Window frame({"KyImageL_MainFrame", "KyImage - patient A"}, nullptr);
    ipc::Window dialog({"Dialog", "Print settings", frame.handle()}, nullptr);
    ipc::Window hidden({"Dialog", "Hidden owned", frame.handle(), false}, nullptr);
    ipc::Window browser({"IEFrame", "Request result - Browser"}, nullptr);
    struct Case {
        const char* text;
        ipc::WindowHandle expected;
    };
    // Any part of a title is enough, at its start or its end. No match gives handle 0.
    const Case byTitle[] = {{"patient A", frame.handle()},
                            {"Request result", browser.handle()},
                            {"Browser", browser.handle()},
                            {"nothing like it", 0}};
    for (const Case& c : byTitle) {
        EXPECT_EQ(findWindowByTitle(c.text), c.expected) << c.text;
    }
    EXPECT_EQ(getOwnedWindowTitle(frame.handle(), "Print"), "Print settings");
    EXPECT_EQ(getOwnedWindowTitle(frame.handle(), "Hidden"), ""); // the visible one is taken
    EXPECT_EQ(getOwnedWindowTitle(browser.handle(), ""), "");
    // A long title is cut, not refused: of 2000 characters 1023 come back.
    dialog.setTitle(std::string(2000, 'x'));
    EXPECT_EQ(getOwnedWindowTitle(frame.handle(), "x").size(), 1023u);
}

TEST_F(WindowUtilTest, BringsWindowsToTheFront) {
    IniFileMap settings;
    // The setting is kept outside the map and read back without it. It must be loaded before the
    // windows are raised, because the requests below are expected to carry force.
    loadForegroundLockSetting(settings); // default: lift the lock
    EXPECT_TRUE(foregroundLockSetting());
    kytest::StandIn viewer(dir, R"({"class": "KyImageL_MainFrame"})");
    setForegroundWindow(ipc::findWindow("KyImageL_MainFrame"));
    EXPECT_TRUE(viewer.waitForLog({"\"event\":\"show\"", "\"foreground\":true", "\"force\":true"}));
    // A zero handle and a null window must simply return. The cast selects the overload that takes
    // a pointer.
    setForegroundWindow(ipc::WindowHandle{0});
    setForegroundWindow(static_cast<ipc::Window*>(nullptr));

    ipc::Window frame({"KyClientL_MainFrame"}, nullptr);
    frame.setMinimized(true);
    std::vector<ipc::ShowRequest> requests;
    frame.setShowHandler([&](const ipc::ShowRequest& r) { requests.push_back(r); });
    setForegroundWindow(&frame);
    // Stops the test here if nothing was recorded, since requests[0] is read next.
    ASSERT_EQ(requests.size(), 1u);
    // The frame was minimized, so bringing it forward has to restore it as well.
    EXPECT_EQ(requests[0].showCommand, ipc::SW_RESTORE);
    EXPECT_TRUE(requests[0].foreground && requests[0].activateFrame && requests[0].redraw &&
                requests[0].focus);
    EXPECT_TRUE(requests[0].force);
    settings.setString("MONITOR", "CHANGE_LOCKTIMEOUT", "false");
    loadForegroundLockSetting(settings);
    EXPECT_FALSE(foregroundLockSetting());
}

// Two screens side by side with unequal heights: the right one ends at y = 1024, the left one at
// 1080. The strip below the right one is inside their common bounds but on neither.
class TwoMonitors : public platform::desktop::Display {
public:
    std::vector<platform::gfx::RECT> monitors() const override {
        return {{0, 0, 1920, 1080}, {1920, 0, 3200, 1024}};
    }
    int dpi() const override { return 96; }
};

TEST_F(WindowUtilTest, TellsWhetherARectangleIsOnAMonitor) {
    platform::desktop::setDisplay(std::make_shared<TwoMonitors>());
    struct Case {
        platform::gfx::RECT rect;
        bool onScreen;
    };
    // A partial overlap is enough: {3000, 1000, 3300, 1100} shares 200 by 24 pixels with the right
    // screen. {2000, 1030, 2500, 1080} starts 6 pixels below it and fails. The empty rectangle at
    // the origin counts as on screen, which a test for a shared area above zero would deny.
    const Case cases[] = {
        {{100, 100, 800, 600}, true},      {{1800, 100, 2100, 600}, true}, // across both
        {{3000, 1000, 3300, 1100}, true},  {{-500, -500, -10, -10}, false},
        {{2000, 1030, 2500, 1080}, false}, // inside the virtual screen, below the smaller monitor
        {{5000, 0, 6000, 100}, false},     {{0, 0, 0, 0}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isRectOnScreen(c.rect), c.onScreen) << c.rect.left << "," << c.rect.top;
    }
    // Also takes the fake display away again, so that later tests do not see it.
    platform::desktop::setDisplay(nullptr);
    EXPECT_FALSE(isRectOnScreen({100, 100, 800, 600})); // no monitor known
}

TEST_F(WindowUtilTest, PutsTextOnTheClipboard) {
    EXPECT_TRUE(setClipboardText("1.2.3 patient"));
    EXPECT_EQ(platform::desktop::clipboard().text(), "1.2.3 patient");
    // Setting empty text succeeds but leaves the clipboard with no text, which is not the same as
    // an empty string.
    EXPECT_TRUE(setClipboardText(""));
    EXPECT_FALSE(platform::desktop::clipboard().text().has_value());
}

// Counts the calls it gets. It never refuses a hold, so a lock() that fails in the test was
// refused by the lock itself, and invalidate counts only when erasing is asked for.
class RecordingTarget : public platform::desktop::UpdateTarget {
public:
    bool holdUpdates() override {
        ++holds;
        return true;
    }
    void resumeUpdates() override { ++resumes; }
    void invalidate(bool erase) override { invalidated += erase ? 1 : 0; }
    int holds = 0, resumes = 0, invalidated = 0;
};

TEST(WindowUpdateLockTest, LocksOnceAndRepaintsOnUnlock) {
    RecordingTarget window;
    RecordingTarget other;
    {
        WindowUpdateLock lock(&window);
        EXPECT_TRUE(lock.lock());
        EXPECT_FALSE(lock.lock()); // already locked
        WindowUpdateLock second(&other);
        EXPECT_FALSE(second.lock()); // one window at a time on the desktop
        // Ends the hold on the desktop, which is what lets the second lock succeed below. The
        // window gets one resume and one erasing repaint.
        lock.unlock();
        EXPECT_EQ(window.resumes, 1);
        EXPECT_EQ(window.invalidated, 1);
        EXPECT_TRUE(second.lock());
    } // the destructor of second unlocks; that of lock does nothing more
    EXPECT_EQ(window.resumes, 1);
    EXPECT_EQ(other.resumes, 1);
    EXPECT_EQ(other.invalidated, 1);
    // Without a window there is nothing to hold, so lock() reports false.
    WindowUpdateLock none(nullptr);
    EXPECT_FALSE(none.lock());
}

} // namespace
