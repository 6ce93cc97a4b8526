#pragma once

#include <memory>
#include <mutex>
#include <optional>

#include "platform/ipc/Window.h"
#include "platform/ipc/internal/ThreadQueue.h"

namespace platform::ipc {

/// What a Window shares with the queues that call it.
struct Window::State {
    std::mutex lock;
    WindowInfo info;
    WindowProc procedure;
    ShowHandler showHandler;
    std::shared_ptr<detail::ThreadQueue> queue;
};

} // namespace platform::ipc

namespace platform::ipc::detail {

/// The windows of this process, by handle.
class LocalWindows {
public:
    /// Registers the window for other programs and this process; 0 when it cannot.
    static WindowHandle add(const std::shared_ptr<Window::State>& state);
    static void remove(WindowHandle handle);
    static std::shared_ptr<Window::State> find(WindowHandle handle);
    /// The entry of a window of this process as it holds it, none for any other window.
    static std::optional<WindowInfo> info(WindowHandle handle);
    /// Writes the entry of each window of this process again whose entry is gone (its runtime
    /// folder was removed under the process).
    static void republish();
};

/// Applies a show request on the calling thread: the window's show handler, or without one
/// the visible and minimised flags that others see.
void applyShow(Window::State& state, const ShowRequest& request);

/// Runs one waiting message: calls the window's procedure (or applies a show request) and
/// hands the answer back to the sender. A window that is gone answers 0.
void dispatch(Pending& pending);
/// Runs the messages sent to the calling thread's windows, as a thread does while it waits
/// for its own send to be answered.
void serveSent(ThreadQueue& queue);

} // namespace platform::ipc::detail
