/*
 * Counts every tone asked for and passes it to the installed handler, if there is one.
 */
#include "platform/desktop/Beep.h"

#include <atomic>
#include <mutex>
#include <utility>

namespace platform::desktop {
namespace {

std::mutex g_beepLock;
std::atomic<int> g_beeps{0};
BeepHandler g_beepHandler;

} // namespace

void beep(int frequency, int durationMs) {
    ++g_beeps;
    BeepHandler handler;
    {
        // The handler is copied under the lock and called after its release, so it may itself call
        // setBeepHandler without a deadlock.
        std::lock_guard<std::mutex> lock(g_beepLock);
        handler = g_beepHandler;
    }
    if (handler) {
        handler(frequency, durationMs);
    }
}

int beepCount() {
    return g_beeps.load();
}

BeepHandler setBeepHandler(BeepHandler handler) {
    std::lock_guard<std::mutex> lock(g_beepLock);
    std::swap(g_beepHandler, handler);
    return handler;
}

} // namespace platform::desktop
