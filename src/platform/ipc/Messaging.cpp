/*
 * Delivers messages to windows by handle, whichever thread or process owns them. A send runs the
 * window's procedure directly when the calling thread owns it, queues an entry with a LocalReply
 * for another thread of this process, or writes a frame to the process that the registry names.
 * While it waits, a send keeps serving what is sent to its own thread, so two threads sending to
 * each other do not block for good. Posts are queued or framed in the same way but wait for no
 * answer.
 */
#include "platform/ipc/Messaging.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>

#include "platform/ipc/WindowMessages.h"
#include "platform/ipc/internal/Connection.h"
#include "platform/ipc/internal/LocalWindows.h"
#include "platform/ipc/internal/Registry.h"
#include "platform/ipc/internal/ThreadQueue.h"
#include "platform/os/Process.h"

namespace platform::ipc {
namespace {

using Clock = std::chrono::steady_clock;

std::mutex g_timeoutLock;
std::optional<std::chrono::milliseconds> g_timeout;

// A fixed point in time rather than a duration, so that a wait broken up by many wake-ups does not
// start its timeout afresh. Nothing means no limit.
std::optional<Clock::time_point> sendDeadline() {
    std::lock_guard<std::mutex> lock(g_timeoutLock);
    if (!g_timeout) {
        return std::nullopt;
    }
    return Clock::now() + *g_timeout;
}

// The time left as poll() takes it. A deadline already passed gives 0, because a negative number
// would make poll() wait without limit. Fractions are cut off: 0.9 ms left gives 0.
int msLeft(const std::optional<Clock::time_point>& end) {
    if (!end) {
        return -1;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*end - Clock::now()).count();
    return static_cast<int>(std::max<long long>(0, left));
}

// Ignores case for the letters A to Z only; other bytes must match exactly, whatever the locale.
bool sameClass(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) {
                   return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
               };
               return lower(x) == lower(y);
           });
}

// Shared by the sends of all threads, so that a reply can be matched to its send by number. The
// first send gets 1.
std::atomic<std::uint32_t> g_seq{0};

// A message on its way out, before its route is known. The data pointer is borrowed from the
// caller; toPending() and toFrame() copy the bytes.
struct Outgoing {
    std::uint32_t message = 0;
    std::uint64_t wParam = 0;
    std::int64_t lParam = 0;
    bool hasCopyData = false;
    std::uint64_t dwData = 0;
    const unsigned char* data = nullptr;
    std::uint32_t size = 0;
};

detail::Pending toPending(WindowHandle window, const Outgoing& out, detail::Pending::Kind kind) {
    detail::Pending pending;
    pending.kind = kind;
    pending.window = window;
    pending.message = out.message;
    pending.wParam = out.wParam;
    pending.lParam = out.lParam;
    pending.hasCopyData = out.hasCopyData;
    pending.dwData = out.dwData;
    pending.payload.assign(out.data, out.data + out.size);
    pending.sender = currentProcessId();
    return pending;
}

// Leaves seq unset: only a send waits for a reply, and sendToProcess() numbers its own frame.
detail::Frame toFrame(WindowHandle window, const Outgoing& out, detail::FrameType type) {
    detail::Frame frame;
    frame.type = type;
    frame.window = window;
    frame.message = out.message;
    frame.wParam = out.wParam;
    frame.lParam = out.lParam;
    frame.dwData = out.dwData;
    frame.payload.assign(out.data, out.data + out.size);
    return frame;
}

// A send waits on the thread's wake descriptor to serve the sends that come meanwhile, and
// empties it; the posted messages and timers that woke it wait for the thread's own loop,
// which under Qt runs a pass only when that descriptor is readable. A send that emptied it
// therefore fills it again when it ends, or a message posted during the wait (a menu command
// from another program while a click hands a study to the viewer) would sit until the next one.
class WakeAgainAfterWait {
public:
    explicit WakeAgainAfterWait(detail::ThreadQueue& queue) : m_queue(queue) {}
    // Runs on every way out of the wait, whether replied, timed out or failed.
    ~WakeAgainAfterWait() {
        if (m_drained) {
            m_queue.wake();
        }
    }
    WakeAgainAfterWait(const WakeAgainAfterWait&) = delete;
    WakeAgainAfterWait& operator=(const WakeAgainAfterWait&) = delete;

    void drain() {
        m_queue.drainWake();
        m_drained = true;
    }

private:
    detail::ThreadQueue& m_queue;
    bool m_drained = false;
};

// A send to a window of another thread of this process: queued to that thread, answered
// through a LocalReply while this thread serves what is sent to its own windows.
SendResult sendToThread(const std::shared_ptr<Window::State>& state, WindowHandle window,
                        const Outgoing& out) {
    auto self = detail::currentQueue();
    auto reply = std::make_shared<detail::LocalReply>();
    // The reply carries this thread's queue because the wait below polls that queue's descriptor
    // and nothing else.
    reply->waiter = self;
    detail::Pending pending = toPending(window, out, detail::Pending::Kind::Sent);
    pending.localReply = reply;
    std::shared_ptr<detail::ThreadQueue> target;
    {
        // Takes a reference to the queue under the lock and pushes after releasing it, so the
        // queue stays alive without the window's state being locked during the push.
        std::lock_guard<std::mutex> lock(state->lock);
        target = state->queue;
    }
    target->push(std::move(pending));
    const auto end = sendDeadline();
    WakeAgainAfterWait wake(*self);
    for (;;) {
        {
            // Checked before each wait: the answer may come before the first poll(), and a drain
            // may have emptied the very wake-up that announced it.
            std::lock_guard<std::mutex> lock(reply->lock);
            if (reply->done) {
                return reply->result;
            }
        }
        pollfd fd{self->wakeFd(), POLLIN, 0};
        const int rc = ::poll(&fd, 1, msLeft(end));
        if (rc == 0) {
            // Only the wait ends here. Nothing takes the message back, so the other thread may
            // still handle it.
            return {SendStatus::TimedOut, 0};
        }
        // Drained before serving, so that a send arriving while serveSent() runs wakes the next
        // poll().
        wake.drain();
        detail::serveSent(*self);
    }
}

// A send to another process: a frame on this thread's connection to its endpoint, then wait
// for the reply while serving what is sent to this thread's windows.
SendResult sendToProcess(pid_t pid, WindowHandle window, const Outgoing& out) {
    SendStatus failure = SendStatus::PeerGone;
    auto connection = detail::connectionTo(pid, failure);
    detail::Frame frame = toFrame(window, out, detail::FrameType::Send);
    frame.seq = ++g_seq;
    if (connection && !connection->send(frame)) {
        // A cached connection to a process that went away; try a fresh one once.
        detail::dropConnection(pid);
        connection = detail::connectionTo(pid, failure);
        if (connection && !connection->send(frame)) {
            // Makes a second failed send look like a missing connection, so that one check handles
            // both.
            connection.reset();
        }
    }
    if (!connection) {
        detail::dropConnection(pid);
        return {failure, 0};
    }
    auto self = detail::currentQueue();
    const auto end = sendDeadline();
    WakeAgainAfterWait wake(*self);
    for (;;) {
        // Replies are looked up by number because sends can nest on one connection. Say send 7
        // waits here and serveSent() runs a procedure that sends 8 to the same process: the inner
        // wait may read reply 7 first, and leaves it in the map for the outer one.
        auto stashed = connection->stashedReplies.find(frame.seq);
        if (stashed != connection->stashedReplies.end()) {
            const detail::Frame reply = std::move(stashed->second);
            connection->stashedReplies.erase(stashed);
            if (reply.status == detail::ReplyStatus::NoWindow) {
                return {SendStatus::NoWindow, 0};
            }
            return {SendStatus::Replied, reply.result};
        }
        pollfd fds[2] = {{connection->fd(), POLLIN, 0}, {self->wakeFd(), POLLIN, 0}};
        const int rc = ::poll(fds, 2, msLeft(end));
        if (rc < 0 && errno == EINTR) {
            // A signal cut the wait short and revents holds no result, so poll again with the time
            // that is left.
            continue;
        }
        if (rc == 0) {
            return {SendStatus::TimedOut, 0};
        }
        // Served before the reply is read: the other process may itself be waiting for an answer
        // from this thread before it can reply.
        if (fds[1].revents != 0) {
            wake.drain();
            detail::serveSent(*self);
        }
        if (fds[0].revents == 0) {
            // Back to the map, since a procedure run by serveSent() may have read this send's
            // reply already.
            continue;
        }
        detail::Frame incoming;
        std::string error;
        switch (connection->readPacket(incoming, error)) {
        case detail::Connection::ReadResult::Nothing:
            break;
        case detail::Connection::ReadResult::Frame:
            if (incoming.type == detail::FrameType::Reply) {
                // This send's own reply goes through the map too; the check at the top of the loop
                // picks it up.
                connection->stashedReplies[incoming.seq] = std::move(incoming);
                break;
            }
            // Only replies are expected while waiting here, so another kind of frame is handled
            // like a malformed one: reported, and the connection dropped.
            error = "unexpected frame instead of a reply";
            [[fallthrough]];
        case detail::Connection::ReadResult::Malformed:
            detail::diagnose("refused a reply from pid " + std::to_string(pid) + ": " + error);
            detail::dropConnection(pid);
            return {SendStatus::Refused, 0};
        case detail::Connection::ReadResult::Closed:
            detail::dropConnection(pid);
            return {SendStatus::PeerGone, 0};
        }
    }
}

SendResult send(WindowHandle window, const Outgoing& out) {
    if (auto state = detail::LocalWindows::find(window)) {
        // The calling thread owns the window. Queueing and waiting would block the thread that has
        // to answer, so the message is dispatched on the spot and the send timeout plays no part.
        if (state->queue == detail::currentQueue()) {
            detail::Pending pending = toPending(window, out, detail::Pending::Kind::Sent);
            auto reply = std::make_shared<detail::LocalReply>();
            pending.localReply = reply;
            detail::dispatch(pending);
            return reply->result;
        }
        return sendToThread(state, window, out);
    }
    const auto info = detail::Registry::read(window);
    if (!info) {
        return {SendStatus::NoWindow, 0};
    }
    return sendToProcess(info->pid, window, out);
}

// True means queued or written to the connection, not handled. When show is given, it decides the
// kind of entry or frame.
bool post(WindowHandle window, const Outgoing& out, const std::optional<ShowRequest>& show) {
    if (auto state = detail::LocalWindows::find(window)) {
        detail::Pending pending =
            toPending(window, out, show ? detail::Pending::Kind::Show : detail::Pending::Kind::Posted);
        if (show) {
            pending.show = *show;
        }
        std::lock_guard<std::mutex> lock(state->lock);
        state->queue->push(std::move(pending));
        return true;
    }
    const auto info = detail::Registry::read(window);
    if (!info) {
        return false;
    }
    const detail::Frame frame =
        show ? detail::showFrame(window, *show) : toFrame(window, out, detail::FrameType::Post);
    // The first try may fail on a cached connection whose process has gone; dropping it lets the
    // second try open a new one. When no connection can be had at all, there is no second try.
    for (int attempt = 0; attempt < 2; ++attempt) {
        SendStatus failure = SendStatus::PeerGone;
        auto connection = detail::connectionTo(info->pid, failure);
        if (!connection) {
            return false;
        }
        if (connection->send(frame)) {
            return true;
        }
        detail::dropConnection(info->pid);
    }
    return false;
}

} // namespace

// With several windows of the class, the first in the registry's list wins; 0 when there is none.
WindowHandle findWindow(const std::string& className) {
    for (const WindowInfo& info : detail::Registry::list(detail::LocalWindows::info)) {
        if (sameClass(info.className, className)) {
            return info.handle;
        }
    }
    return 0;
}

std::vector<WindowInfo> listWindows() {
    return detail::Registry::list(detail::LocalWindows::info);
}

std::optional<WindowInfo> windowInfo(WindowHandle window) {
    return detail::Registry::read(window);
}

SendResult sendMessage(WindowHandle window, std::uint32_t message, std::uint64_t wParam,
                       std::int64_t lParam) {
    Outgoing out;
    out.message = message;
    out.wParam = wParam;
    out.lParam = lParam;
    return send(window, out);
}

SendResult sendCopyData(WindowHandle window, std::uint64_t dwData, const void* data, std::uint32_t size,
                        std::uint64_t wParam) {
    // Null data is accepted when the size is 0, which sends an empty payload.
    if (size > kMaxCopyDataSize || (size > 0 && data == nullptr)) {
        return {SendStatus::Refused, 0};
    }
    Outgoing out;
    out.message = WM_COPYDATA;
    out.wParam = wParam;
    // lParam stays 0, as the bytes travel in the payload rather than behind a pointer, which would
    // mean nothing in another process.
    out.hasCopyData = true;
    out.dwData = dwData;
    out.data = static_cast<const unsigned char*>(data);
    out.size = size;
    return send(window, out);
}

bool postMessage(WindowHandle window, std::uint32_t message, std::uint64_t wParam, std::int64_t lParam) {
    if (message == WM_COPYDATA) {
        return false; // its data lives only as long as a send
    }
    Outgoing out;
    out.message = message;
    out.wParam = wParam;
    out.lParam = lParam;
    return post(window, out, std::nullopt);
}

bool requestShow(WindowHandle window, const ShowRequest& request) {
    return post(window, Outgoing{}, request);
}

// Applies to the whole process. Sends already waiting keep the deadline they started with; nothing
// lets later ones wait without limit.
void setSendTimeout(std::optional<std::chrono::milliseconds> timeout) {
    std::lock_guard<std::mutex> lock(g_timeoutLock);
    g_timeout = timeout;
}

} // namespace platform::ipc
