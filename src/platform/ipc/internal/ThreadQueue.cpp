/*
 * Collects the work of one thread: sent messages, posted messages, timers and a quit code, all
 * under one lock. Other threads add work and then write to an eventfd, which makes a thread
 * waiting on that descriptor look again. The take methods remove one item under the lock and
 * return it, so the work itself runs with the lock free. The wake-up must be drained before the
 * queues are checked; drained afterwards, it could swallow the signal for work that arrived in
 * between.
 */
#include "platform/ipc/internal/ThreadQueue.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

#include "platform/ipc/internal/Connection.h"

namespace platform::ipc::detail {

ThreadQueue::ThreadQueue() : m_wakeFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (m_wakeFd < 0) {
        throw std::runtime_error("cannot make the wake-up descriptor of a message queue");
    }
}

ThreadQueue::~ThreadQueue() {
    ::close(m_wakeFd);
}

void ThreadQueue::push(Pending&& pending) {
    {
        // Show requests join the posted messages, as only the Sent kind has a queue of its own.
        std::lock_guard<std::mutex> lock(m_lock);
        (pending.kind == Pending::Kind::Sent ? m_sent : m_posted).push_back(std::move(pending));
    }
    wake();
}

std::optional<Pending> ThreadQueue::takeSent() {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_sent.empty()) {
        return std::nullopt;
    }
    Pending p = std::move(m_sent.front());
    m_sent.pop_front();
    return p;
}

std::optional<Pending> ThreadQueue::takePosted() {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_posted.empty()) {
        return std::nullopt;
    }
    Pending p = std::move(m_posted.front());
    m_posted.pop_front();
    return p;
}

// Returns the sent messages first, then the posted ones, each in arrival order. They come back
// unanswered, so any sender waiting on one is left to the caller.
std::vector<Pending> ThreadQueue::takeAllFor(WindowHandle window) {
    std::lock_guard<std::mutex> lock(m_lock);
    std::vector<Pending> taken;
    for (auto* queue : {&m_sent, &m_posted}) {
        for (auto it = queue->begin(); it != queue->end();) {
            if (it->window == window) {
                taken.push_back(std::move(*it));
                it = queue->erase(it);
            } else {
                ++it;
            }
        }
    }
    return taken;
}

bool ThreadQueue::hasPosted(WindowHandle window, std::uint32_t message) {
    std::lock_guard<std::mutex> lock(m_lock);
    return std::any_of(m_posted.begin(), m_posted.end(), [&](const Pending& p) {
        // The kind is checked because show requests lie in the same queue.
        return p.kind == Pending::Kind::Posted && p.window == window && p.message == message;
    });
}

void ThreadQueue::setTimer(WindowHandle window, std::uintptr_t id, std::chrono::milliseconds interval) {
    // As on Windows, shorter intervals are raised to 10 ms.
    interval = std::max(interval, std::chrono::milliseconds(10));
    {
        std::lock_guard<std::mutex> lock(m_lock);
        const auto due = std::chrono::steady_clock::now() + interval;
        auto it = std::find_if(m_timers.begin(), m_timers.end(),
                               [&](const Timer& t) { return t.window == window && t.id == id; });
        // Window and id together identify a timer: setting it again restarts it with the new
        // interval instead of adding a second one.
        if (it != m_timers.end()) {
            it->interval = interval;
            it->due = due;
        } else {
            m_timers.push_back({window, id, interval, due});
        }
    }
    // A thread already waiting may have worked out its timeout without this timer.
    wake();
}

bool ThreadQueue::killTimer(WindowHandle window, std::uintptr_t id) {
    std::lock_guard<std::mutex> lock(m_lock);
    const auto before = m_timers.size();
    std::erase_if(m_timers, [&](const Timer& t) { return t.window == window && t.id == id; });
    return m_timers.size() != before;
}

void ThreadQueue::killTimers(WindowHandle window) {
    std::lock_guard<std::mutex> lock(m_lock);
    std::erase_if(m_timers, [&](const Timer& t) { return t.window == window; });
}

std::optional<std::pair<WindowHandle, std::uintptr_t>> ThreadQueue::takeDueTimer() {
    std::lock_guard<std::mutex> lock(m_lock);
    const auto now = std::chrono::steady_clock::now();
    auto it = std::min_element(m_timers.begin(), m_timers.end(),
                               [](const Timer& a, const Timer& b) { return a.due < b.due; });
    if (it == m_timers.end() || it->due > now) {
        return std::nullopt;
    }
    // Counted from now and not from the old due time, so missed ticks merge into one: a 100 ms
    // timer due at 1000 but taken at 1350 is next due at 1450.
    it->due = now + it->interval;
    return std::make_pair(it->window, it->id);
}

int ThreadQueue::msToNextTimer() {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_timers.empty()) {
        // No timer is set; poll takes -1 as a wait without a time limit.
        return -1;
    }
    auto it = std::min_element(m_timers.begin(), m_timers.end(),
                               [](const Timer& a, const Timer& b) { return a.due < b.due; });
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(it->due - std::chrono::steady_clock::now())
            .count();
    // The cast drops the fraction, so one is added to avoid waking too early: 4.6 ms left becomes
    // 4, then 5. A timer 20 ms overdue gives -19, raised to 0, and the upper bound keeps the value
    // within an int.
    return static_cast<int>(std::clamp<long long>(left + 1, 0, 1 << 30));
}

void ThreadQueue::requestQuit(int code) {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // A second request before the code is taken replaces the first.
        m_quit = code;
    }
    wake();
}

std::optional<int> ThreadQueue::takeQuit() {
    std::lock_guard<std::mutex> lock(m_lock);
    auto quit = m_quit;
    m_quit.reset();
    return quit;
}

// The eventfd adds up its writes, so several wakes before a drain show as one readable state.
void ThreadQueue::wake() {
    const std::uint64_t one = 1;
    (void)::write(m_wakeFd, &one, sizeof one);
}

// One read sets the counter back to zero, and as the descriptor is non-blocking it returns at once
// when there was no wake.
void ThreadQueue::drainWake() {
    std::uint64_t count = 0;
    (void)::read(m_wakeFd, &count, sizeof count);
}

// Made on a thread's first call. The shared pointer lets others keep the queue after that thread
// has ended.
std::shared_ptr<ThreadQueue> currentQueue() {
    thread_local std::shared_ptr<ThreadQueue> queue = std::make_shared<ThreadQueue>();
    return queue;
}

} // namespace platform::ipc::detail
