// The end signals as a program meets them: each case runs in a forked child, which installs
// the handlers and raises signals at itself, so that this process keeps its own dispositions.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <thread>

#include "platform/os/EndSignals.h"

namespace end_signals_test {

using namespace std::chrono_literals;
namespace endsignals = platform::endsignals;

/// What a child says through its exit status when a step failed.
enum ChildFault : int { kReturned = 0, kNotWoken = 11, kWrongSignal, kTakenTwice, kInherited, kNotCaught };

/// Runs body in a forked child and returns its wait status; the child exits with body's result.
int inChild(const std::function<int()>& body) {
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(body());
    }
    int status = 0;
    const auto limit = std::chrono::steady_clock::now() + 30s;
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > limit) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            ADD_FAILURE() << "the child hung";
            break;
        }
        std::this_thread::sleep_for(5ms);
    }
    return status;
}

/// The signal that came, as the program's loop takes it: readable at once, then taken once.
int takeAsTheLoopDoes(int expected) {
    pollfd watched{endsignals::readFd(), POLLIN, 0};
    if (::poll(&watched, 1, 5000) != 1) {
        return kNotWoken;
    }
    if (endsignals::take() != expected) {
        return kWrongSignal;
    }
    return endsignals::take() == 0 ? kReturned : kTakenTwice;
}

TEST(EndSignalsTest, EachSignalOnlyWakesTheLoopWhichEndsAsItWould) {
    for (int signal : {SIGTERM, SIGHUP, SIGINT}) {
        const int status = inChild([signal]() -> int {
            if (!endsignals::install(30s)) {
                return kNotCaught;
            }
            if ((::fcntl(endsignals::readFd(), F_GETFD) & FD_CLOEXEC) == 0) {
                return kInherited;
            }
            ::raise(signal);
            return takeAsTheLoopDoes(signal);
        });
        ASSERT_TRUE(WIFEXITED(status)) << strsignal(signal) << " ended the child by signal "
                                       << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        EXPECT_EQ(WEXITSTATUS(status), kReturned) << strsignal(signal);
    }
}

TEST(EndSignalsTest, ASecondSignalEndsTheProcessAtOnceByItsOwnAction) {
    struct Case {
        int first;
        int second;
    };
    for (const Case& c : {Case{SIGTERM, SIGTERM}, Case{SIGHUP, SIGINT}, Case{SIGINT, SIGTERM}}) {
        const int status = inChild([c]() -> int {
            endsignals::install(30s);
            ::raise(c.first);
            ::raise(c.second);
            return kReturned;
        });
        ASSERT_TRUE(WIFSIGNALED(status)) << strsignal(c.first) << " then " << strsignal(c.second);
        EXPECT_EQ(WTERMSIG(status), c.second);
    }
}

TEST(EndSignalsTest, AnEndSlowerThanTheBoundEndsByTheFirstSignal) {
    const auto started = std::chrono::steady_clock::now();
    const int status = inChild([]() -> int {
        endsignals::install(1s);
        ::raise(SIGHUP);
        // The end hangs (a peer that never answers); nothing takes the signal.
        for (int i = 0; i < 200; ++i) {
            std::this_thread::sleep_for(100ms);
        }
        return kReturned;
    });
    const auto took = std::chrono::steady_clock::now() - started;
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child outlived the bound";
    EXPECT_EQ(WTERMSIG(status), SIGHUP);
    EXPECT_GE(took, 900ms);
    EXPECT_LT(took, 10s);
}

TEST(EndSignalsTest, ASignalIgnoredAtTheStartStaysIgnoredAndTheOthersAreCaught) {
    // As under nohup: the closed terminal does not end the program, a logout still does.
    const int status = inChild([]() -> int {
        ::signal(SIGHUP, SIG_IGN);
        endsignals::install(30s);
        ::raise(SIGHUP);
        if (endsignals::take() != 0) {
            return kWrongSignal;
        }
        ::raise(SIGTERM);
        return takeAsTheLoopDoes(SIGTERM);
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), kReturned);
}

} // namespace end_signals_test
