#include "platform/os/EndSignals.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>

namespace platform::endsignals {
namespace {

constexpr int kEndSignals[] = {SIGTERM, SIGHUP, SIGINT};

// Everything the handlers read is set before they are installed, or is a lock-free atomic:
// a handler may run on any thread, two of them at once.
static_assert(std::atomic<int>::is_always_lock_free);
int g_pipe[2] = {-1, -1};
std::atomic<int> g_first{0};
std::atomic<unsigned> g_boundSeconds{1};
/// The end signals whose handler is ours (a bit per signal number).
std::atomic<unsigned> g_caught{0};

void setDefault(int signal) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
}

/// Ends the process by the signal now, as the signal's own action does.
void endAtOnce(int signal) {
    setDefault(signal);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signal);
    ::_exit(128 + signal);
}

/// The ordered end took longer than the bound.
void onBound(int) {
    endAtOnce(g_first.load());
}

void onEndSignal(int signal) {
    const int savedErrno = errno;
    int none = 0;
    if (!g_first.compare_exchange_strong(none, signal)) {
        // A second signal while the end runs: its own action, at once.
        endAtOnce(signal);
    }
    // Any later one of the three ends the process by itself.
    const unsigned caught = g_caught.load();
    for (int end : kEndSignals) {
        if ((caught & (1u << end)) != 0) {
            setDefault(end);
        }
    }
    struct sigaction action {};
    action.sa_handler = onBound;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGALRM, &action, nullptr);
    ::alarm(g_boundSeconds.load());
    const unsigned char byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
    errno = savedErrno;
}

} // namespace

bool install(std::chrono::seconds bound) {
    if (g_pipe[0] < 0 && ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        g_pipe[0] = g_pipe[1] = -1;
        return false;
    }
    g_boundSeconds = static_cast<unsigned>(std::max<std::chrono::seconds::rep>(bound.count(), 1));
    struct sigaction action {};
    action.sa_handler = onEndSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int signal : kEndSignals) {
        sigaddset(&action.sa_mask, signal);
    }
    for (int signal : kEndSignals) {
        struct sigaction before {};
        ::sigaction(signal, nullptr, &before);
        if (before.sa_handler == SIG_IGN) {
            continue;
        }
        g_caught |= 1u << signal;
        ::sigaction(signal, &action, nullptr);
    }
    return true;
}

int readFd() {
    return g_pipe[0];
}

int take() {
    int signal = 0;
    unsigned char bytes[16];
    ssize_t got = 0;
    while (g_pipe[0] >= 0 &&
           ((got = ::read(g_pipe[0], bytes, sizeof bytes)) > 0 || (got < 0 && errno == EINTR))) {
        if (got > 0 && signal == 0) {
            signal = bytes[0];
        }
    }
    return signal;
}

} // namespace platform::endsignals
