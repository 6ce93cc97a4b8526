/*
 * Builds a cross-process event from one word in shared memory, 1 for set and 0 for clear. A waiter
 * tests the word and sleeps on it in the kernel; set stores 1 and then wakes the sleepers, which
 * test it again.
 */
#include "platform/os/NamedEvent.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <ctime>

#include "platform/os/SharedMemory.h"

namespace platform {
namespace {

// Layout of the event's shared block: the state word the waiters sleep on (futex), then the
// reset mode. The futex is not private, so processes sharing the block wake each other.
struct EventWords {
    // Programs sharing an event must agree on this layout. The word must be 32 bits wide, as futex
    // requires.
    std::uint32_t state;
    std::uint32_t manualReset;
};

std::string blockName(const std::string& name) {
    return "event:" + name;
}

long futex(std::uint32_t* word, int op, std::uint32_t value, const timespec* timeout) {
    return ::syscall(SYS_futex, word, op, value, timeout, nullptr, 0);
}

} // namespace

struct NamedEvent::Impl {
    std::unique_ptr<SharedMemory> block;
    EventWords* words() { return reinterpret_cast<EventWords*>(block->data()); }
};

NamedEvent::NamedEvent(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

NamedEvent::~NamedEvent() = default;

std::unique_ptr<NamedEvent> NamedEvent::create(const std::string& name, bool manualReset, bool initialState,
                                               bool& existed) {
    auto impl = std::make_unique<Impl>();
    impl->block = SharedMemory::create(blockName(name), sizeof(EventWords), existed);
    if (!impl->block) {
        return nullptr;
    }
    // Only the first creator fills the block. Joining must not disturb a state that others may
    // already be waiting on.
    if (!existed) {
        impl->words()->manualReset = manualReset ? 1 : 0;
        __atomic_store_n(&impl->words()->state, initialState ? 1u : 0u, __ATOMIC_SEQ_CST);
    }
    return std::unique_ptr<NamedEvent>(new NamedEvent(std::move(impl)));
}

std::unique_ptr<NamedEvent> NamedEvent::open(const std::string& name) {
    auto impl = std::make_unique<Impl>();
    impl->block = SharedMemory::open(blockName(name));
    // A smaller block could not hold both words, and reading them would go past its end.
    if (!impl->block || impl->block->size() < sizeof(EventWords)) {
        return nullptr;
    }
    return std::unique_ptr<NamedEvent>(new NamedEvent(std::move(impl)));
}

void NamedEvent::set() {
    std::uint32_t* state = &m_impl->words()->state;
    // The store must come before the wake, or a woken waiter could still see 0 and go back to
    // sleep.
    __atomic_store_n(state, 1u, __ATOMIC_SEQ_CST);
    futex(state, FUTEX_WAKE, INT_MAX, nullptr);
}

void NamedEvent::reset() {
    __atomic_store_n(&m_impl->words()->state, 0u, __ATOMIC_SEQ_CST);
}

bool NamedEvent::wait(std::optional<std::chrono::milliseconds> timeout) {
    std::uint32_t* state = &m_impl->words()->state;
    const bool manual = m_impl->words()->manualReset != 0;
    // A fixed deadline keeps repeated wake-ups from stretching the time-out.
    const auto end = std::chrono::steady_clock::now() + timeout.value_or(std::chrono::milliseconds(0));
    for (;;) {
        if (manual) {
            if (__atomic_load_n(state, __ATOMIC_SEQ_CST) == 1u) {
                return true;
            }
        } else {
            // Testing and clearing are one atomic step, so of several waiters woken by one set
            // only one gets the event; the others sleep again.
            std::uint32_t expected = 1;
            if (__atomic_compare_exchange_n(state, &expected, 0u, false, __ATOMIC_SEQ_CST,
                                            __ATOMIC_SEQ_CST)) {
                return true;
            }
        }
        timespec remaining{};
        const timespec* limit = nullptr;
        if (timeout) {
            const auto left = end - std::chrono::steady_clock::now();
            // The state was tested first, so a zero time-out still succeeds on an event already
            // set.
            if (left <= std::chrono::steady_clock::duration::zero()) {
                return false;
            }
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
            // FUTEX_WAIT takes a relative time: 1.5 s left gives 1 s and 500000000 ns.
            remaining.tv_sec = static_cast<time_t>(ns / 1000000000);
            remaining.tv_nsec = static_cast<long>(ns % 1000000000);
            limit = &remaining;
        }
        // Sleeps only while the word is still 0, so a set arriving just after the test is not
        // lost. The result is ignored because the loop tests state and deadline again after a
        // wake-up, signal or time-out.
        futex(state, FUTEX_WAIT, 0u, limit);
    }
}

} // namespace platform
