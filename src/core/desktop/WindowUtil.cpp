/*
 * Finds windows of this and other programs, sends them messages, brings them to the front, and
 * tests screen positions and the clipboard. Both sendMessage forms share sendAndMaybeWait, which
 * finds the window, sends, and may wait for its process to end. Both setForegroundWindow forms
 * read one process-wide flag that setForegroundLockSetting stores.
 */
#include "core/desktop/WindowUtil.h"

#include <algorithm>
#include <atomic>
#include <optional>

#include "core/files/LogWriter.h"
#include "platform/desktop/Desktop.h"
#include "platform/ipc/Messaging.h"
#include "platform/ipc/WindowMessages.h"
#include "platform/os/Process.h"

namespace ipc = platform::ipc;

namespace {

// Atomic, so one thread may change the setting while another brings a window to the front.
std::atomic<bool> g_changeLockTimeout{false};

// The window of that class as FindWindowA finds it, with its owner process.
std::optional<ipc::WindowInfo> findByClass(const std::string& className) {
    const ipc::WindowHandle handle = ipc::findWindow(className);
    if (handle == 0) {
        return std::nullopt;
    }
    return ipc::windowInfo(handle);
}

// The shared body of both sendMessage forms; send makes the real call, while message, wParam and
// lParam are only logged here. The result is the window's answer, or -1 when no window is found,
// so a window that answers -1 itself looks the same to the caller.
template <typename Send>
int sendAndMaybeWait(const std::string& className, unsigned message, std::uint64_t wParam,
                     std::int64_t lParam, bool wait, int code, LogWriter* logger,
                     std::optional<std::chrono::milliseconds> waitLimit, Send send) {
    if (logger != nullptr) {
        logger->writeFormat(LOG_DEBUG, "into ::sendMessage mess=%d wparam=%d lparam=%d wait=%s code=%d",
                            static_cast<int>(message), static_cast<int>(wParam), static_cast<int>(lParam),
                            wait ? "true" : "false", code);
    }
    const auto window = findByClass(className);
    if (!window) {
        if (logger != nullptr) {
            logger->write(LOG_DEBUG, "    >>>> can't find window...");
        }
        return -1;
    }
    // Watch the owner before asking: once it has answered it may end at any moment.
    auto watch = wait ? platform::ProcessWatch::open(window->pid) : nullptr;
    const ipc::SendResult sent = send(window->handle);
    const int answer = static_cast<int>(sent.result);
    if (logger != nullptr) {
        logger->writeFormat(LOG_DEBUG, "    >>>> return result is %d", answer);
    }
    // Only the expected answer leads to a wait. With code 1, an answer of 1 waits for the process
    // to end and an answer of 0 returns at once.
    if (!wait || answer != code) {
        return answer;
    }
    if (logger != nullptr) {
        logger->writeFormat(LOG_DEBUG, "    >>>> wait for end process[%d]", static_cast<int>(window->pid));
    }
    // Without a watch there is no wait. The warning reads waitLimit untested, which relies on wait
    // answering false only when a limit was given. Running out of time does not change the answer
    // returned.
    if (watch && !watch->wait(waitLimit) && logger != nullptr) {
        logger->writeFormat(LOG_WARNING, "    >>>> process[%d] still runs after %lld ms; not waiting longer",
                            static_cast<int>(window->pid), static_cast<long long>(waitLimit->count()));
    }
    if (logger != nullptr) {
        logger->write(LOG_DEBUG, "    <<<< exit ::sendMessage");
    }
    return answer;
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

} // namespace

bool postMessage(const std::string& className, unsigned message, std::uint64_t wParam, std::int64_t lParam) {
    const ipc::WindowHandle window = ipc::findWindow(className);
    if (window == 0) {
        return false;
    }
    // The result of posting is not looked at: true means that a window was found, not that it
    // handled the message.
    ipc::postMessage(window, message, wParam, lParam);
    return true;
}

int sendMessage(const std::string& className, unsigned message, std::uint64_t wParam, std::int64_t lParam,
                bool wait, int code, LogWriter* logger, std::optional<std::chrono::milliseconds> waitLimit) {
    return sendAndMaybeWait(
        className, message, wParam, lParam, wait, code, logger, waitLimit,
        [&](ipc::WindowHandle window) { return ipc::sendMessage(window, message, wParam, lParam); });
}

int sendMessage(const std::string& className, std::uint64_t wParam, const ipc::CopyData& data, bool wait,
                int code, LogWriter* logger) {
    // The log shows 0 for lParam because the data travels through sendCopyData. No wait limit is
    // passed on this path.
    return sendAndMaybeWait(className, ipc::WM_COPYDATA, wParam, 0, wait, code, logger, std::nullopt,
                            [&](ipc::WindowHandle window) {
                                return ipc::sendCopyData(window, data.dwData, data.lpData, data.cbData,
                                                         wParam);
                            });
}

ipc::WindowHandle findWindowByTitle(const std::string& text) {
    for (const ipc::WindowInfo& info : ipc::listWindows()) {
        // The first match in the order of listWindows wins, case counts, and an empty text matches
        // any title.
        if (contains(info.title, text)) {
            return info.handle;
        }
    }
    return 0;
}

std::string getOwnedWindowTitle(ipc::WindowHandle owner, const std::string& text) {
    for (const ipc::WindowInfo& info : ipc::listWindows()) {
        // The first visible window of the owner decides alone: if its title lacks the text, the
        // result is empty even when a later one would match. An owner of 0 finds nothing.
        if (info.visible && info.owner == owner && owner != 0) {
            // The title is cut before the test, so text beyond its first 1023 bytes is not found.
            const std::string title = info.title.substr(0, 1023);
            return contains(title, text) ? title : std::string();
        }
    }
    return "";
}

void setForegroundWindow(ipc::WindowHandle window) {
    if (window == 0) {
        return;
    }
    ipc::ShowRequest request;
    request.restoreIfMinimized = true;
    request.foreground = true;
    request.force = g_changeLockTimeout.load();
    ipc::requestShow(window, request);
}

void setForegroundWindow(ipc::Window* frame) {
    if (frame == nullptr) {
        return;
    }
    ipc::ShowRequest request;
    // The restore command is given only for a frame that is minimized now.
    request.showCommand = frame->info().minimized ? ipc::SW_RESTORE : -1;
    request.restoreIfMinimized = true;
    request.foreground = true;
    request.force = g_changeLockTimeout.load();
    request.activateFrame = true;
    request.redraw = true;
    request.focus = true;
    frame->show(request);
}

void setForegroundLockSetting(bool liftLock) {
    g_changeLockTimeout.store(liftLock);
}

bool foregroundLockSetting() {
    return g_changeLockTimeout.load();
}

bool isRectOnScreen(const platform::gfx::RECT& rect) {
    const platform::gfx::RECT screen = platform::desktop::virtualScreen();
    auto overlaps = [&](const platform::gfx::RECT& area) {
        // An empty rectangle counts by its corner, as a point on the area.
        const int right = std::max(rect.right, rect.left + 1);
        // With top = bottom = 50 the test uses rows 50 to 51, so an empty rectangle can still
        // overlap. One that starts exactly at an area's right or bottom edge does not.
        const int bottom = std::max(rect.bottom, rect.top + 1);
        return std::max(rect.left, area.left) < std::min(right, area.right) &&
               std::max(rect.top, area.top) < std::min(bottom, area.bottom);
    };
    if (!overlaps(screen)) {
        return false;
    }
    // The virtual screen is the box around all monitors and can hold gaps that none of them shows,
    // so at least one monitor must overlap too.
    const auto monitors = platform::desktop::display().monitors();
    return std::any_of(monitors.begin(), monitors.end(), overlaps);
}

bool setClipboardText(const std::string& text) {
    auto& clipboard = platform::desktop::clipboard();
    // The old contents are gone from here on, even if setting the text fails afterwards. An empty
    // text needs nothing more than this.
    if (!clipboard.clear()) {
        return false;
    }
    return text.empty() || clipboard.setText(text);
}
