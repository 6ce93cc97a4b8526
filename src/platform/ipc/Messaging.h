#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/ipc/Window.h"

namespace platform::ipc {

/// How a send ended.
enum class SendStatus {
    Replied,  ///< the window's procedure answered
    NoWindow, ///< no such window (any more)
    PeerGone, ///< the owner process ended or closed its endpoint before answering
    TimedOut, ///< the time-out given by a setting passed
    Refused,  ///< the owner is not a process of this user, or the message could not be sent
};

struct SendResult {
    SendStatus status = SendStatus::NoWindow;
    std::int64_t result = 0; ///< the answer; 0 unless Replied, as Windows gives for a lost window
};

/// The newest top-level window of that class (compared without regard to ASCII case), 0 when
/// none. Entries of processes that died are removed on the way.
WindowHandle findWindow(const std::string& className);
/// Every top-level window of this user, newest first.
std::vector<WindowInfo> listWindows();
std::optional<WindowInfo> windowInfo(WindowHandle window);

/// Sends a message and waits for the answer, serving messages sent to this thread's windows
/// meanwhile. No time-out unless setSendTimeout gave one.
SendResult sendMessage(WindowHandle window, std::uint32_t message, std::uint64_t wParam, std::int64_t lParam);
/// Sends WM_COPYDATA with a copy of the bytes.
SendResult sendCopyData(WindowHandle window, std::uint64_t dwData, const void* data, std::uint32_t size,
                        std::uint64_t wParam = 0);
/// Queues a message for the window; true when it was queued.
bool postMessage(WindowHandle window, std::uint32_t message, std::uint64_t wParam, std::int64_t lParam);
/// Asks the window's owner to show or bring forward the window; true when the request was queued.
bool requestShow(WindowHandle window, const ShowRequest& request);

/// The time-out of sends from now on; none (the default) waits as long as the peer lives.
void setSendTimeout(std::optional<std::chrono::milliseconds> timeout);

/// Where the layer reports refused peers and malformed frames (default: standard error).
void setDiagnosticHandler(std::function<void(const std::string&)> handler);

/// The largest WM_COPYDATA payload that travels between programs.
constexpr std::uint32_t kMaxCopyDataSize = 16u * 1024u * 1024u;

} // namespace platform::ipc
