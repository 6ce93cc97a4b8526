#include "platform/desktop/Beep.h"

#include <atomic>
#include <mutex>
#include <utility>

namespace platform::desktop {
namespace {

std::mutex g_lock;
std::atomic<int> g_beeps{0};
BeepHandler g_handler;

} // namespace

void beep(int frequency, int durationMs) {
    ++g_beeps;
    BeepHandler handler;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        handler = g_handler;
    }
    if (handler) {
        handler(frequency, durationMs);
    }
}

int beepCount() {
    return g_beeps.load();
}

BeepHandler setBeepHandler(BeepHandler handler) {
    std::lock_guard<std::mutex> lock(g_lock);
    std::swap(g_handler, handler);
    return handler;
}

} // namespace platform::desktop
