/*
 * Drives a thread's message queue, either in a blocking loop of its own or in passes that another
 * loop asks for. Both ways serve one entry at a time until nothing is left, and run() then sleeps
 * on the queue's wake descriptor until the next timer. Calls that name a window act on the queue
 * of the thread that owns it, the others on the calling thread's.
 */
#include "platform/ipc/MessageLoop.h"

#include <poll.h>

#include <cerrno>

#include "platform/ipc/WindowMessages.h"
#include "platform/ipc/internal/LocalWindows.h"
#include "platform/ipc/internal/ThreadQueue.h"
#include "platform/os/Process.h"

namespace platform::ipc {
namespace {

// Serves one message: every sent one first, then a posted one, then a due timer.
bool processOne(detail::ThreadQueue& queue) {
    if (auto pending = queue.takeSent()) {
        detail::dispatch(*pending);
        return true;
    }
    if (auto pending = queue.takePosted()) {
        detail::dispatch(*pending);
        return true;
    }
    if (auto timer = queue.takeDueTimer()) {
        detail::Pending pending;
        pending.kind = detail::Pending::Kind::Posted;
        pending.window = timer->first;
        pending.message = WM_TIMER;
        pending.wParam = timer->second;
        detail::dispatch(pending);
        return true;
    }
    return false;
}

// Null when the window is not one of this process, which the callers turn into false.
std::shared_ptr<detail::ThreadQueue> queueOf(WindowHandle window) {
    auto state = detail::LocalWindows::find(window);
    if (!state) {
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(state->lock);
    return state->queue;
}

} // namespace

int MessageLoop::run() {
    auto queue = detail::currentQueue();
    for (;;) {
        if (processOne(*queue)) {
            continue;
        }
        // Reached only when nothing is left to serve, so messages already waiting are handled
        // before the loop ends.
        if (auto code = queue->takeQuit()) {
            return *code;
        }
        announceInputIdle();
        pollfd fd{queue->wakeFd(), POLLIN, 0};
        // A timeout means a timer fell due: there is nothing to drain, and the next pass serves
        // it.
        if (::poll(&fd, 1, queue->msToNextTimer()) > 0) {
            queue->drainWake();
        }
    }
}

void MessageLoop::quit(int code) {
    detail::currentQueue()->requestQuit(code);
}

bool MessageLoop::processPending() {
    auto queue = detail::currentQueue();
    // Drained before serving, so that a message arriving during the pass makes the descriptor
    // readable again. Draining afterwards could swallow its wake-up.
    queue->drainWake();
    bool any = false;
    while (processOne(*queue)) {
        any = true;
    }
    return any;
}

bool MessageLoop::hasPendingPosted(WindowHandle window, std::uint32_t message) {
    auto queue = queueOf(window);
    return queue && queue->hasPosted(window, message);
}

bool MessageLoop::setTimer(WindowHandle window, std::uintptr_t id, std::chrono::milliseconds interval) {
    auto queue = queueOf(window);
    if (!queue) {
        return false;
    }
    queue->setTimer(window, id, interval);
    return true;
}

bool MessageLoop::killTimer(WindowHandle window, std::uintptr_t id) {
    auto queue = queueOf(window);
    return queue && queue->killTimer(window, id);
}

int MessageLoop::wakeFd() {
    return detail::currentQueue()->wakeFd();
}

int MessageLoop::msToNextTimer() {
    return detail::currentQueue()->msToNextTimer();
}

std::optional<int> MessageLoop::takeQuit() {
    return detail::currentQueue()->takeQuit();
}

} // namespace platform::ipc
