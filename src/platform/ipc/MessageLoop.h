#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "platform/ipc/Window.h"

namespace platform::ipc {

/// The headless message loop of a thread: it runs the procedures of the windows the thread
/// created. Sent messages go before posted ones; a timer fires (WM_TIMER, wParam = timer id)
/// only when nothing is posted. A user-interface toolkit can drive the same queue by watching
/// wakeFd() and calling processPending().
class MessageLoop {
public:
    /// Runs the calling thread's queue until quit; returns the quit code. The first time it
    /// waits it tells the program's starter that it is idle for input.
    static int run();
    /// Ends run() of the calling thread once the sent messages are served (PostQuitMessage).
    static void quit(int code);
    /// Serves every message waiting now (and due timers) without blocking; true when any was.
    static bool processPending();
    /// True when a message of that number is posted to the window and not yet served.
    static bool hasPendingPosted(WindowHandle window, std::uint32_t message);
    /// Starts or restarts timer id of a window of this process.
    static bool setTimer(WindowHandle window, std::uintptr_t id, std::chrono::milliseconds interval);
    static bool killTimer(WindowHandle window, std::uintptr_t id);
    /// A descriptor that becomes readable when the calling thread's queue has work. A timer
    /// falling due does not make it readable: see msToNextTimer().
    static int wakeFd();
    /// Milliseconds until the calling thread's next timer is due (0 when one is due now), -1
    /// when it has none.
    static int msToNextTimer();
    /// The code of a quit requested on the calling thread and not yet taken, which it clears;
    /// nothing when none is pending. A loop other than run() ends with it.
    static std::optional<int> takeQuit();
};

} // namespace platform::ipc
