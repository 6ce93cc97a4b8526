/*
 * Exercises window messaging within this process and with others: a window is registered under a
 * class name, found by that name, and then gets sent, copied and posted messages on the thread
 * that owns it. LoopWindow gives a window served by its own thread, StandIn a window in another
 * process that follows a JSON script, and RawPeer a bare connection to this process's endpoint. A
 * send blocks until it is answered, while a post returns at once, so the tests wait for the
 * effects of posts.
 */
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "platform/ipc/MessageLoop.h"
#include "platform/ipc/Messaging.h"
#include "platform/ipc/WindowMessages.h"
#include "platform/ipc/internal/Frame.h"
#include "platform/ipc/internal/Registry.h"
#include "platform/os/Process.h"
#include "support/TestSupport.h"

namespace {

using namespace std::chrono_literals;
namespace ipc = platform::ipc;

// A window of this process on its own thread, running the headless loop and recording what
// its procedure saw.
class LoopWindow {
public:
    explicit LoopWindow(const std::string& className,
                        std::function<std::int64_t(const ipc::Message&)> answer = {})
        : m_answer(std::move(answer)) {
        // The handle exists only once the thread has made its window. The constructor waits for it
        // here, so a caller can find the window and send to it right away.
        std::promise<ipc::WindowHandle> ready;
        m_thread = std::thread([&, className] {
            ipc::Window window({className, className + " title"},
                               [this](const ipc::Message& m) { return handle(m); });
            ready.set_value(window.handle());
            ipc::MessageLoop::run();
        });
        m_handle = ready.get_future().get();
    }
    ~LoopWindow() {
        // The quit message goes through handle() so that quit() is called on the loop's own
        // thread. The join must follow before the members go, since the thread uses them until it
        // ends.
        ipc::postMessage(m_handle, ipc::WM_QUIT, 0, 0);
        m_thread.join();
    }
    ipc::WindowHandle handle() const { return m_handle; }
    // Returns a copy made under the lock, because the loop's thread may be adding messages. The
    // bytes of copied data are to be taken from payloads(), which holds its own copies.
    std::vector<ipc::Message> seen() {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_seen;
    }
    std::vector<std::string> payloads() {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_payloads;
    }

private:
    std::int64_t handle(const ipc::Message& m) {
        // The quit message is answered before the recording below, so it does not appear in
        // seen().
        if (m.message == ipc::WM_QUIT) {
            ipc::MessageLoop::quit(0);
            return 0;
        }
        {
            // The lock covers the recording only; it is released before the answer function runs,
            // which may take long or look at this window.
            std::lock_guard<std::mutex> lock(m_lock);
            m_seen.push_back(m);
            if (m.copyData != nullptr) {
                const auto* bytes = static_cast<const char*>(m.copyData->lpData);
                m_payloads.emplace_back(bytes != nullptr ? std::string(bytes, m.copyData->cbData)
                                                         : std::string());
                // The layer ends every payload with a zero byte that cbData does not count.
                EXPECT_TRUE(bytes == nullptr || bytes[m.copyData->cbData] == '\0');
            }
        }
        // Without an answer function the reply is the message number plus one: 0x408 is answered
        // with 0x409, which shows that the right message was served.
        return m_answer ? m_answer(m) : static_cast<std::int64_t>(m.message) + 1;
    }

    std::function<std::int64_t(const ipc::Message&)> m_answer;
    // Starts empty and gets its thread in the constructor's body, when the lock and the lists
    // declared after it already exist.
    std::thread m_thread;
    ipc::WindowHandle m_handle = 0;
    std::mutex m_lock;
    std::vector<ipc::Message> m_seen;
    std::vector<std::string> m_payloads;
};

class MessagingTest : public ::testing::Test {
protected:
    void SetUp() override { ipc::setSendTimeout(20s); } // a fault fails the test instead of hanging it
    // The limit belongs to the process and not to the fixture, so it is taken back for the tests
    // that follow.
    void TearDown() override { ipc::setSendTimeout(std::nullopt); }

    kytest::RuntimeDir runtime;
    kytest::TempDir dir;
};

TEST_F(MessagingTest, FindsWindowsByClassWithoutRegardToCase) {
    LoopWindow window("KyClientL_MainFrame");
    EXPECT_EQ(ipc::findWindow("kyclientl_mainframe"), window.handle());
    EXPECT_EQ(ipc::findWindow("KYCLIENTL_MAINFRAME"), window.handle());
    // One letter short: the whole name has to match, not just its beginning.
    EXPECT_EQ(ipc::findWindow("KyClientL_MainFram"), 0u);
    EXPECT_EQ(ipc::findWindow("KyImageL_MainFrame"), 0u);
    const auto info = ipc::windowInfo(window.handle());
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->title, "KyClientL_MainFrame title");
    EXPECT_EQ(info->pid, ::getpid());
}

TEST_F(MessagingTest, SendsPostsAndCopiesDataBetweenThreads) {
    LoopWindow window("Thread_MainFrame");
    const auto sent = ipc::sendMessage(window.handle(), 0x408, 1, -2);
    EXPECT_EQ(sent.status, ipc::SendStatus::Replied);
    EXPECT_EQ(sent.result, 0x409);
    const std::string text = "1.2.392.200036";
    const auto copied =
        ipc::sendCopyData(window.handle(), 1029, text.data(), static_cast<std::uint32_t>(text.size()));
    EXPECT_EQ(copied.result, ipc::WM_COPYDATA + 1);
    EXPECT_TRUE(ipc::postMessage(window.handle(), 0x427, 1, 0));
    // The post may still be on its way. Three messages are due: the send, the copied data and the
    // post, in that order because the first two were answered before the post was made.
    ASSERT_TRUE(kytest::waitUntil([&] { return window.seen().size() == 3; }));
    const auto seen = window.seen();
    EXPECT_TRUE(seen[0].sent);
    EXPECT_EQ(seen[0].wParam, 1u);
    EXPECT_EQ(seen[0].lParam, -2);
    EXPECT_EQ(window.payloads(), std::vector<std::string>{text});
    EXPECT_FALSE(seen[2].sent);
    EXPECT_EQ(seen[2].message, 0x427u);
    EXPECT_FALSE(
        ipc::postMessage(window.handle(), ipc::WM_COPYDATA, 0, 0)); // its data would not outlive a post
}

TEST_F(MessagingTest, ServesSentMessagesBeforePostedOnes) {
    std::vector<std::uint32_t> order;
    // This window belongs to the test's own thread, so nothing is served until processPending() is
    // called and the queue can be filled first.
    ipc::Window window({"Order_MainFrame"}, [&](const ipc::Message& m) {
        order.push_back(m.message);
        return 0;
    });
    EXPECT_TRUE(ipc::postMessage(window.handle(), 0x401, 0, 0));
    EXPECT_TRUE(ipc::postMessage(window.handle(), 0x402, 0, 0));
    EXPECT_TRUE(ipc::MessageLoop::hasPendingPosted(window.handle(), 0x402));
    EXPECT_FALSE(ipc::MessageLoop::hasPendingPosted(window.handle(), 0x403));
    // A send blocks until this thread serves it, so it needs a thread of its own.
    std::thread sender([&] { ipc::sendMessage(window.handle(), 0x410, 0, 0); });
    std::this_thread::sleep_for(100ms); // the send is queued behind the posts by now
    EXPECT_TRUE(ipc::MessageLoop::processPending());
    sender.join();
    // The send came last and is served first, while the posts keep their order. Both posts are
    // still there, so hasPendingPosted() only looked and took nothing.
    EXPECT_EQ(order, (std::vector<std::uint32_t>{0x410, 0x401, 0x402}));
    EXPECT_FALSE(ipc::MessageLoop::processPending());
}

TEST_F(MessagingTest, DestroyingAWindowAnswersTheSendsWaitingForIt) {
    auto window = std::make_unique<ipc::Window>(ipc::Window::Options{"Closing_MainFrame"},
                                                [](const ipc::Message&) { return 1; });
    const ipc::WindowHandle handle = window->handle();
    // The send runs on another thread because it can end only when this one destroys the window.
    auto pending = std::async(std::launch::async, [handle] { return ipc::sendMessage(handle, 0x408, 0, 0); });
    std::this_thread::sleep_for(50ms); // queued; this thread runs no loop
    window.reset();
    // Five seconds is well under the send limit of 20, so a send that merely timed out would not
    // pass.
    ASSERT_EQ(pending.wait_for(5s), std::future_status::ready);
    const auto result = pending.get();
    // The sender learns that the window is gone; the result is 0 and not the 1 the procedure would
    // have given.
    EXPECT_EQ(result.status, ipc::SendStatus::NoWindow);
    EXPECT_EQ(result.result, 0);
}

TEST_F(MessagingTest, TimersFireUntilKilled) {
    int ticks = 0;
    ipc::Window window({"Timer_MainFrame"}, [&](const ipc::Message& m) {
        // wParam carries the timer's number, which tells this timer from others of the same
        // window.
        if (m.message == ipc::WM_TIMER && m.wParam == 4) {
            if (++ticks == 3) {
                ipc::MessageLoop::killTimer(m.window, 4);
                ipc::MessageLoop::quit(5);
            }
        }
        return 0;
    });
    ASSERT_TRUE(ipc::MessageLoop::setTimer(window.handle(), 4, 20ms));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ipc::MessageLoop::run(), 5);
    // Three ticks of 20 ms take about 60 ms; the bound of 55 leaves a little room for rounding.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 55ms);
    EXPECT_EQ(ticks, 3);
    // The procedure has already killed this timer, so there is nothing left to kill.
    EXPECT_FALSE(ipc::MessageLoop::killTimer(window.handle(), 4));
    EXPECT_FALSE(ipc::MessageLoop::setTimer(12345, 1, 20ms)); // no window of this process
}

TEST_F(MessagingTest, SendsPostsAndCopiesDataToAnotherProgram) {
    // Two replies fit message 74. The one for dwData 1038 comes first and gives 100; other copied
    // data, such as 1028 below, falls through to 110.
    kytest::StandIn viewer(dir, R"({"class": "KyImageL_MainFrame", "title": "Viewer",
        "replies": [{"message": 1066, "reply": 206},
                    {"message": 74, "dwData": 1038, "reply": 100},
                    {"message": 74, "reply": 110}]})");
    const ipc::WindowHandle window = ipc::findWindow("KyImageL_MainFrame");
    ASSERT_NE(window, 0u);
    EXPECT_EQ(ipc::sendMessage(window, 1066, 0, 0).result, 206);
    const std::string line = "/Study \"1.2.3\" /VLOCALE|ja";
    // Here the sender counts the terminator itself: the line has 26 characters and 27 bytes are
    // sent, and the viewer must report that size with unchanged text.
    const std::string withZero = line + '\0';
    EXPECT_EQ(
        ipc::sendCopyData(window, 1038, withZero.data(), static_cast<std::uint32_t>(withZero.size())).result,
        100);
    // A null pointer is accepted together with a size of 0.
    EXPECT_EQ(ipc::sendCopyData(window, 1028, nullptr, 0).result, 110);
    EXPECT_TRUE(ipc::postMessage(window, 0x411, 7, 8));
    EXPECT_TRUE(viewer.waitForLog({"\"kind\":\"sent\"", "\"message\":1066", "\"reply\":206"}));
    EXPECT_TRUE(viewer.waitForLog({"\"dwData\":1038", "\"cbData\":" + std::to_string(withZero.size())}));
    EXPECT_TRUE(viewer.waitForLog({"\"text\":\"/Study \\\"1.2.3\\\" /VLOCALE|ja\""}));
    EXPECT_TRUE(viewer.waitForLog({"\"dwData\":1028", "\"cbData\":0"}));
    EXPECT_TRUE(
        viewer.waitForLog({"\"kind\":\"posted\"", "\"message\":1041", "\"wParam\":7", "\"lParam\":8"}));
}

TEST_F(MessagingTest, LargeCopyDataArrivesWhole) {
    kytest::StandIn peer(dir, R"({"class": "Big_MainFrame", "defaultReply": 100})");
    std::string data(200 * 1024, 'x');
    for (size_t i = 0; i < data.size(); ++i) {
        // The letters run in a cycle of 26, so a lost or swapped stretch breaks the sequence
        // unless its length happens to be a multiple of 26.
        data[i] = static_cast<char>('a' + i % 26);
    }
    const auto result = ipc::sendCopyData(ipc::findWindow("Big_MainFrame"), 1, data.data(),
                                          static_cast<std::uint32_t>(data.size()));
    EXPECT_EQ(result.result, 100);
    EXPECT_TRUE(peer.waitForLog({"\"cbData\":" + std::to_string(data.size()), "\"text\":\"" + data + "\""}));
    // The size is one past the limit and far beyond the 204800 bytes that data holds, so the
    // refusal must come before the bytes are read.
    EXPECT_EQ(
        ipc::sendCopyData(ipc::findWindow("Big_MainFrame"), 1, data.data(), ipc::kMaxCopyDataSize + 1).status,
        ipc::SendStatus::Refused);
}

TEST_F(MessagingTest, ServesSendsThatArriveWhileItWaits) {
    // The peer, before answering, sends to our window; our thread serves that while it waits.
    std::vector<std::uint32_t> served;
    ipc::Window client({"KyClientL_MainFrame"}, [&](const ipc::Message& m) {
        served.push_back(m.message);
        return 55;
    });
    kytest::StandIn viewer(dir, R"({"class": "KyImageL_MainFrame",
        "replies": [{"message": 1032, "reply": 100,
                     "send": [{"class": "KyClientL_MainFrame", "message": 1069}]}]})");
    // This thread runs no loop. If the waiting send did not serve the viewer's message, each side
    // would wait for the other until the limit ran out.
    const auto result = ipc::sendMessage(ipc::findWindow("KyImageL_MainFrame"), 1032, 0, 0);
    EXPECT_EQ(result.result, 100);
    EXPECT_EQ(served, std::vector<std::uint32_t>{1069});
    EXPECT_TRUE(viewer.waitForLog({"\"event\":\"send-back\"", "\"result\":55"}));
}

TEST_F(MessagingTest, TwoProgramsSendingToEachOtherAtOnceDoNotDeadlock) {
    // Each peer sends 1026 to the other while it handles 1025, and the 100 ms delays make the two
    // handlings overlap. The four replies differ, so each result shows who answered.
    const char* scriptA = R"({"class": "Peer_A", "replies": [
        {"message": 1025, "reply": 1, "delayMs": 100, "send": [{"class": "Peer_B", "message": 1026}]},
        {"message": 1026, "reply": 2}]})";
    const char* scriptB = R"({"class": "Peer_B", "replies": [
        {"message": 1025, "reply": 3, "delayMs": 100, "send": [{"class": "Peer_A", "message": 1026}]},
        {"message": 1026, "reply": 4}]})";
    kytest::StandIn a(dir, scriptA);
    kytest::StandIn b(dir, scriptB);
    auto toA = std::async(std::launch::async,
                          [] { return ipc::sendMessage(ipc::findWindow("Peer_A"), 1025, 0, 0); });
    auto toB = std::async(std::launch::async,
                          [] { return ipc::sendMessage(ipc::findWindow("Peer_B"), 1025, 0, 0); });
    // The wait is shorter than the 20 s send limit, so a deadlock broken by that limit still fails
    // here.
    ASSERT_EQ(toA.wait_for(15s), std::future_status::ready);
    ASSERT_EQ(toB.wait_for(15s), std::future_status::ready);
    EXPECT_EQ(toA.get().result, 1);
    EXPECT_EQ(toB.get().result, 3);
    // A gets B's answer to 1026, which is 4, and B gets A's, which is 2.
    EXPECT_TRUE(a.waitForLog({"\"event\":\"send-back\"", "\"result\":4"}));
    EXPECT_TRUE(b.waitForLog({"\"event\":\"send-back\"", "\"result\":2"}));
}

TEST_F(MessagingTest, ASendToAProgramThatDiesReturnsAtOnce) {
    kytest::StandIn dying(
        dir, R"({"class": "Dying_MainFrame", "replies": [{"message": 1032, "delayMs": 30000}]})");
    const ipc::WindowHandle window = ipc::findWindow("Dying_MainFrame");
    // Taken while the process is alive, to name its socket file after it has been killed.
    const pid_t dyingPid = dying.pid();
    std::thread killer([&] {
        // The kill waits until the message has arrived. Coming earlier, it could make the send
        // fail for want of a window instead of a lost peer.
        dying.waitForLog({"\"message\":1032"});
        dying.kill();
    });
    const auto start = std::chrono::steady_clock::now();
    const auto result = ipc::sendMessage(window, 1032, 0, 0);
    killer.join();
    EXPECT_EQ(result.status, ipc::SendStatus::PeerGone);
    EXPECT_EQ(result.result, 0);
    // Well below both the 20 s send limit and the 30 s delay of the reply, so only noticing the
    // death can end the send this early.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    // Its entry is stale now: finding cleans it away.
    EXPECT_EQ(ipc::findWindow("Dying_MainFrame"), 0u);
    // Both traces must be gone: the window's entry and the process's socket.
    EXPECT_FALSE(std::filesystem::exists(runtime.path() + "ky/wm/win/" + std::to_string(window)));
    EXPECT_FALSE(
        std::filesystem::exists(runtime.path() + "ky/wm/proc/" + std::to_string(dyingPid) + ".sock"));
    EXPECT_EQ(ipc::sendMessage(window, 1032, 0, 0).status, ipc::SendStatus::NoWindow);
    EXPECT_FALSE(ipc::postMessage(window, 1032, 0, 0));
}

TEST_F(MessagingTest, APostThatArrivesWhileASendWaitsStillWakesTheLoop) {
    // A handler outside the queue's own pass (a click under Qt) sends to the viewer; what is
    // posted to its thread meanwhile must still wake the thread's loop when the send is over,
    // not sit until some other message happens to come.
    kytest::StandIn slow(
        dir, R"({"class": "Slow_MainFrame", "replies": [{"message": 1032, "reply": 100, "delayMs": 400}]})");
    std::atomic<bool> served{false};
    std::promise<ipc::WindowHandle> made;
    std::thread owner([&] {
        ipc::Window window({"Waker_MainFrame"}, [&](const ipc::Message& m) {
            // Once true it stays true, whatever messages follow. It is atomic because the owner's
            // thread writes it.
            served = served || m.message == 1026;
            return 0;
        });
        made.set_value(window.handle());
        EXPECT_EQ(ipc::sendMessage(ipc::findWindow("Slow_MainFrame"), 1032, 0, 0).result, 100);
        // The loop as Qt's notifier runs it: a pass only while the wake descriptor is readable.
        pollfd wake{ipc::MessageLoop::wakeFd(), POLLIN, 0};
        // If the wake-up was lost, the poll ends after 5 s, the message stays unserved and the
        // check at the end fails instead of hanging.
        if (::poll(&wake, 1, 5000) > 0) {
            ipc::MessageLoop::processPending();
        }
    });
    const ipc::WindowHandle window = made.get_future().get();
    // Makes sure the send is in progress, so that the post falls within the 400 ms in which its
    // thread is waiting.
    ASSERT_TRUE(slow.waitForLog({"\"message\":1032"}));
    EXPECT_TRUE(ipc::postMessage(window, 1026, 0, 0));
    owner.join();
    EXPECT_TRUE(served);
}

TEST_F(MessagingTest, ProgramsThatEndedLeaveNoDescriptorBehind) {
    // A client outlives many viewers in a day (restarts, crashes); each one it talked to must
    // give its connection back, not only the ones it happens to send to again.
    const auto openFiles = [] { return kytest::namesIn("/proc/self/fd").size(); };
    const char* script = R"({"class": "Passing_MainFrame", "defaultReply": 100})";
    std::size_t withOne = 0;
    {
        kytest::StandIn first(dir, script);
        ASSERT_EQ(ipc::sendMessage(ipc::findWindow("Passing_MainFrame"), 1032, 0, 0).result, 100);
        withOne = openFiles();
    }
    for (int i = 0; i < 3; ++i) {
        kytest::StandIn passing(dir, script);
        ASSERT_EQ(ipc::sendMessage(ipc::findWindow("Passing_MainFrame"), 1032, 0, 0).result, 100);
    }
    kytest::StandIn last(dir, script);
    ASSERT_EQ(ipc::sendMessage(ipc::findWindow("Passing_MainFrame"), 1032, 0, 0).result, 100);
    // One peer is alive again, as when withOne was taken. A connection kept for any of the four
    // that ended would push the count above it.
    EXPECT_LE(openFiles(), withOne);
}

TEST_F(MessagingTest, DamagedOrStrangeRegistryEntriesAreCleanedAway) {
    const std::string folder = platform::ipc::detail::windowFolder();
    // A real process that has already ended supplies a process number for an entry whose owner is
    // dead.
    kytest::ChildProcess ended({"/bin/true"});
    const pid_t deadPid = ended.pid();
    ended.waitForExit(10s);
    ipc::WindowInfo dead;
    dead.handle = 777;
    dead.pid = deadPid;
    dead.className = "Ghost_MainFrame";
    kytest::writeFile(folder + "777", ipc::detail::Registry::format(dead, 12345));
    // Process 1 does exist, so this entry has to go because lines are missing and not because its
    // owner is dead.
    kytest::writeFile(folder + "778", "handle=778\npid=1\nclass=Ghost_MainFrame\n"); // cut short
    kytest::writeFile(folder + "779", std::string(5000, '\xff'));
    kytest::writeFile(folder + "not-a-number", "x");
    // The search itself does the cleaning. The file whose name is not a number is not among those
    // checked for removal; it only must not be listed.
    EXPECT_EQ(ipc::findWindow("Ghost_MainFrame"), 0u);
    for (const char* name : {"777", "778", "779"}) {
        EXPECT_FALSE(std::filesystem::exists(folder + name)) << name;
    }
    EXPECT_TRUE(ipc::listWindows().empty());
}

// A write replaces the entry's file (a rename): while the entry lives no new file takes its
// inode, so an entry left as it was keeps it (freed ones come back, so each step is compared to
// the one before).
TEST_F(MessagingTest, SettersRewriteTheEntryOnlyWhenItChanges) {
    ipc::Window window({"Sync_MainFrame", "Sync title"}, [](const ipc::Message&) { return 0; });
    const std::string entry = ipc::detail::windowFolder() + std::to_string(window.handle());
    // Gives 0 when the entry is missing, which the first assertion rules out as a starting point.
    const auto inode = [&entry] {
        struct stat st {};
        return ::stat(entry.c_str(), &st) == 0 ? st.st_ino : ino_t{0};
    };
    const ino_t written = inode();
    ASSERT_NE(written, 0u);
    // Each setter gets the value the window already has: the title it was made with, visible,
    // enabled and not minimized.
    const std::function<void()> unchanged[] = {
        [&] { window.setTitle("Sync title"); }, [&] { window.setVisible(true); },
        [&] { window.setEnabled(true); }, [&] { window.setMinimized(false); }};
    for (const auto& set : unchanged) {
        set();
        EXPECT_EQ(inode(), written);
    }
    window.setVisible(false);
    const ino_t hidden = inode();
    EXPECT_NE(hidden, written);
    window.setTitle("Another title");
    EXPECT_NE(inode(), hidden);
    const auto info = ipc::windowInfo(window.handle());
    ASSERT_TRUE(info.has_value());
    EXPECT_FALSE(info->visible);
    EXPECT_EQ(info->title, "Another title");
}

// This process's windows are listed as it holds them, without reading their entries back; the
// folder still says which windows are there.
TEST_F(MessagingTest, OwnWindowsAreListedFromMemoryAndOnlyWhileTheirEntryIsThere) {
    ipc::Window window({"Own_MainFrame", "Own title"}, [](const ipc::Message&) { return 0; });
    const std::string entry = ipc::detail::windowFolder() + std::to_string(window.handle());
    ipc::WindowInfo other = window.info();
    other.title = "Written by someone else";
    // The forged entry keeps this process's number and start time, so it counts as valid and
    // differs from the real one only in its title.
    kytest::writeFile(entry, ipc::detail::Registry::format(other, platform::processStartTime(::getpid())));
    const auto titleListed = [&] {
        for (const ipc::WindowInfo& info : ipc::listWindows()) {
            if (info.handle == window.handle()) {
                return info.title;
            }
        }
        return std::string("(not listed)");
    };
    EXPECT_EQ(titleListed(), "Own title");
    EXPECT_EQ(ipc::findWindow("Own_MainFrame"), window.handle());
    // The window object lives on, but without its file it must be neither listed nor found.
    std::filesystem::remove(entry);
    EXPECT_EQ(titleListed(), "(not listed)");
    EXPECT_EQ(ipc::findWindow("Own_MainFrame"), 0u);
}

TEST_F(MessagingTest, RegistryEntriesSurviveAnyTitle) {
    ipc::WindowInfo info;
    info.handle = 5;
    info.pid = 42;
    info.className = "A%B";
    // Entries are lines of the form name=value, so line breaks and "=" in a title must not split
    // it, and a literal "%0A" must not come back as a line break.
    info.title = "line1\nline2\r%0A=end";
    info.owner = 9;
    info.visible = false;
    unsigned long long start = 0;
    const auto back = ipc::detail::Registry::parse(ipc::detail::Registry::format(info, 99), start);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->title, info.title);
    EXPECT_EQ(back->className, info.className);
    EXPECT_EQ(back->owner, 9u);
    EXPECT_FALSE(back->visible);
    EXPECT_EQ(start, 99u);
}

// Raw packets straight to this process's endpoint, as a faulty or hostile program would send.
class RawPeer {
public:
    RawPeer() {
        // This socket type keeps packet boundaries: one send arrives as one packet, so each
        // malformed frame is judged alone.
        m_fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = ipc::detail::endpointPath(::getpid());
        // The structure is zeroed and one byte is left out of the copy, so the path always ends
        // with a zero.
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        m_connected = ::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~RawPeer() { ::close(m_fd); }
    bool connected() const { return m_connected; }
    // The endpoint may have hung up already; without the flag, the signal raised by such a write
    // would end the test process.
    void send(const std::string& packet) { ::send(m_fd, packet.data(), packet.size(), MSG_NOSIGNAL); }
    // True when the endpoint closed the connection (it refused what it got).
    bool closedByPeer() {
        char buffer[128];
        pollfd p{m_fd, POLLIN, 0};
        // An endpoint that keeps the connection open sends nothing here, so after 5 s the answer
        // is false.
        if (::poll(&p, 1, 5000) <= 0) {
            return false;
        }
        // Zero bytes from a packet socket here means the other side has closed; a reply or an
        // error gives false.
        return ::recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT) == 0;
    }

private:
    int m_fd = -1;
    bool m_connected = false;
};

TEST_F(MessagingTest, RefusesMalformedFramesAndKeepsServing) {
    LoopWindow window("Target_MainFrame");
    ipc::detail::Frame frame;
    frame.type = ipc::detail::FrameType::Send;
    frame.window = window.handle();
    frame.message = ipc::WM_COPYDATA;
    frame.payload.assign(20, 'x');
    // A frame can become several packets; this payload of 20 bytes fits in the first.
    const std::string good = ipc::detail::encodeFrame(frame).front();
    auto withLength = [&](std::uint32_t length) {
        std::string p = good;
        for (int i = 0; i < 4; ++i) {
            // Bytes 20 to 23 hold the length of the copied data, lowest byte first: 10 becomes 0a
            // 00 00 00, while 20 bytes of payload still follow.
            p[20 + i] = static_cast<char>(length >> (8 * i));
        }
        return p;
    };
    const std::pair<const char*, std::string> bad[] = {
        {"truncated frame", good.substr(0, 10)},
        {"oversized frame", good + std::string(ipc::detail::kMaxPacket, 'y')},
        {"copy data longer than its length", withLength(10)},
        {"copy data shorter than its length", withLength(30)},
        {"garbage", std::string(64, '\x7f')},
    };
    for (const auto& [name, packet] : bad) {
        // A refusal closes the connection, so each packet needs a new one.
        RawPeer peer;
        ASSERT_TRUE(peer.connected()) << name;
        peer.send(packet);
        EXPECT_TRUE(peer.closedByPeer()) << name;
    }
    EXPECT_TRUE(window.seen().empty());
    // The endpoint still serves well-formed messages.
    EXPECT_EQ(ipc::sendMessage(window.handle(), 0x400, 0, 0).result, 0x401);
}

TEST_F(MessagingTest, RefusesPeersOfAnotherUser) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "switching to another user needs root; the refusal is not exercised here";
    }
    LoopWindow window("Guarded_MainFrame");
    const std::string path = ipc::detail::endpointPath(::getpid());
    // Let the other user reach the socket, so that only the endpoint's own check stands.
    for (const std::string& folder :
         {runtime.path(), runtime.path() + "ky", runtime.path() + "ky/wm", runtime.path() + "ky/wm/proc"}) {
        ::chmod(folder.c_str(), 0711);
    }
    ::chmod(path.c_str(), 0777);
    ipc::detail::Frame frame;
    frame.type = ipc::detail::FrameType::Send;
    frame.window = window.handle();
    frame.message = 0x401;
    // The packet and the address are prepared before the fork, because the child may do nothing
    // but system calls.
    const std::string packet = ipc::detail::encodeFrame(frame).front();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    const pid_t child = ::fork();
    // The group is changed first, since after giving up root the process could not change it any
    // more. The calls are made directly because the library's versions apply the change to every
    // thread.
    if (child == 0) {
        // Only system calls here: the parent has threads.
        if (::syscall(SYS_setresgid, 65534, 65534, 65534) != 0 ||
            ::syscall(SYS_setresuid, 65534, 65534, 65534) != 0) {
            ::_exit(10);
        }
        const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
        // The exit codes tell the stages apart: 10 for the change of user, 11 for the connection
        // and 12 for an unexpected answer.
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::_exit(11);
        }
        ::send(fd, packet.data(), packet.size(), MSG_NOSIGNAL);
        char reply[128];
        const ssize_t n = ::recv(fd, reply, sizeof reply, 0);
        ::_exit(n <= 0 ? 0 : 12); // 0: the endpoint hung up without answering
    }
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // Gives a message that was wrongly accepted time to reach the window's thread before the check
    // that nothing was seen.
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(window.seen().empty());
    // A sender of the same user is still served: 0x401 is answered with 0x402.
    EXPECT_EQ(ipc::sendMessage(window.handle(), 0x401, 0, 0).result, 0x402);
}

TEST_F(MessagingTest, ShowRequestsReachTheOwner) {
    kytest::StandIn browser(dir, R"({"class": "IEFrame", "title": "Request page - Browser"})");
    const ipc::WindowHandle window = ipc::findWindow("IEFrame");
    ipc::ShowRequest request;
    request.showCommand = ipc::SW_SHOWMINNOACTIVE;
    EXPECT_TRUE(ipc::requestShow(window, request));
    EXPECT_TRUE(browser.waitForLog({"\"event\":\"show\"", "\"showCommand\":7"}));
    // The minimized state is read from the window's entry, which may change a little after the log
    // line, so it is waited for.
    EXPECT_TRUE(kytest::waitUntil([&] { return ipc::windowInfo(window)->minimized; }));
}

} // namespace
