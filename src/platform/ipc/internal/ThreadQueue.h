#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/ipc/Messaging.h"
#include "platform/ipc/Window.h"

namespace platform::ipc::detail {

class Connection;
class ThreadQueue;

/// The answer to a send between two threads of this process.
struct LocalReply {
    std::mutex lock;
    bool done = false;
    SendResult result;
    std::shared_ptr<ThreadQueue> waiter; ///< woken when the answer is there
};

/// A message waiting in a thread's queue.
struct Pending {
    enum class Kind { Sent, Posted, Show };
    Kind kind = Kind::Posted;
    WindowHandle window = 0;
    std::uint32_t message = 0;
    std::uint64_t wParam = 0;
    std::int64_t lParam = 0;
    bool hasCopyData = false;
    std::uint64_t dwData = 0;
    std::vector<unsigned char> payload;
    pid_t sender = 0;
    ShowRequest show;
    std::shared_ptr<Connection> replyTo; ///< a send from another process
    std::uint32_t seq = 0;
    std::shared_ptr<LocalReply> localReply; ///< a send from another thread
};

/// The message queue of one thread: sent and posted messages, timers and a wake-up descriptor.
class ThreadQueue {
public:
    ThreadQueue();
    ~ThreadQueue();
    ThreadQueue(const ThreadQueue&) = delete;
    ThreadQueue& operator=(const ThreadQueue&) = delete;

    void push(Pending&& pending);
    std::optional<Pending> takeSent();
    std::optional<Pending> takePosted();
    /// Takes every message waiting for the window (when it is destroyed).
    std::vector<Pending> takeAllFor(WindowHandle window);
    bool hasPosted(WindowHandle window, std::uint32_t message);

    void setTimer(WindowHandle window, std::uintptr_t id, std::chrono::milliseconds interval);
    bool killTimer(WindowHandle window, std::uintptr_t id);
    void killTimers(WindowHandle window);
    /// The window and id of a timer that is due (and schedules its next run).
    std::optional<std::pair<WindowHandle, std::uintptr_t>> takeDueTimer();
    /// Milliseconds until the next timer, -1 without timers.
    int msToNextTimer();

    void requestQuit(int code);
    std::optional<int> takeQuit();

    int wakeFd() const { return m_wakeFd; }
    void wake();
    void drainWake();

private:
    struct Timer {
        WindowHandle window;
        std::uintptr_t id;
        std::chrono::milliseconds interval;
        std::chrono::steady_clock::time_point due;
    };
    std::mutex m_lock;
    std::deque<Pending> m_sent;
    std::deque<Pending> m_posted;
    std::vector<Timer> m_timers;
    std::optional<int> m_quit;
    int m_wakeFd;
};

/// The calling thread's queue, made on first use.
std::shared_ptr<ThreadQueue> currentQueue();

} // namespace platform::ipc::detail
