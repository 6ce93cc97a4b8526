#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform::ipc {

/// A window handle as other programs see it: a non-zero number, 0 for none.
using WindowHandle = std::uint32_t;

/// The data of a WM_COPYDATA message; lpData is valid only during the call and is followed by a
/// zero byte that cbData does not count, so a text without its terminator still ends.
struct CopyData {
    std::uint64_t dwData = 0;
    std::uint32_t cbData = 0;
    const void* lpData = nullptr;
};

/// One message handed to a window procedure.
struct Message {
    WindowHandle window = 0;
    std::uint32_t message = 0;
    std::uint64_t wParam = 0;
    std::int64_t lParam = 0;
    const CopyData* copyData = nullptr; ///< set for WM_COPYDATA only
    pid_t senderPid = 0;                ///< the sending process
    bool sent = false;                  ///< sent (the sender waits for the result) or posted
};

/// A request to show or bring forward a window, applied by its owner.
struct ShowRequest {
    int showCommand = -1; ///< SW_* value, -1 for none
    bool restoreIfMinimized = false;
    bool foreground = false; ///< make it the foreground window
    bool force = false;      ///< lift the foreground lock while doing so
    bool activateFrame = false;
    bool redraw = false;
    bool focus = false;
};

/// What other programs see of a top-level window.
struct WindowInfo {
    WindowHandle handle = 0;
    pid_t pid = 0;
    std::string className;
    std::string title;
    WindowHandle owner = 0;
    bool visible = true;
    bool enabled = true;
    bool minimized = false;
    std::uint64_t created = 0; ///< creation time in ns, newer windows first in lists

    bool operator==(const WindowInfo&) const = default;
};

using WindowProc = std::function<std::int64_t(const Message&)>;
using ShowHandler = std::function<void(const ShowRequest&)>;

/// A top-level window of this process, registered under its class and title for other
/// programs while it lives. Its procedure runs on the thread that created it, from that
/// thread's message loop (or while that thread waits in sendMessage, for sent messages).
class Window {
public:
    struct Options {
        std::string className{};
        std::string title{};
        WindowHandle owner = 0;
        bool visible = true;
        bool enabled = true;
    };

    /// Registers the window. Throws std::runtime_error when the registry or the endpoint of
    /// this process cannot be set up.
    Window(const Options& options, WindowProc procedure);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    WindowHandle handle() const;
    WindowInfo info() const;

    void setTitle(const std::string& title);
    void setEnabled(bool enabled);
    void setVisible(bool visible);
    void setMinimized(bool minimized);
    /// Applies a show request now, on the calling thread.
    void show(const ShowRequest& request);
    /// Replaces what happens on show requests. Without one, the request only updates the
    /// visible and minimised flags.
    void setShowHandler(ShowHandler handler);

    struct State;

private:
    std::shared_ptr<State> m_state;
};

} // namespace platform::ipc
