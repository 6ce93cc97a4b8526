#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/gfx/WinTypes.h"
#include "platform/ipc/Window.h"

class LogWriter;

/// Posts a message to the top-level window of that class; false when none exists, otherwise
/// true whatever the post gave.
bool postMessage(const std::string& className, unsigned message, std::uint64_t wParam, std::int64_t lParam);

/// Sends a message to the top-level window of that class and returns its answer, -1 when no
/// such window exists. With wait, when the answer equals code, it then waits until the window's
/// process has ended: without time limit, or at most waitLimit (a WARNING line when it passes).
/// The send itself blocks until the other program has answered; it returns 0 at once when that
/// program ends without answering.
int sendMessage(const std::string& className, unsigned message, std::uint64_t wParam, std::int64_t lParam,
                bool wait, int code, LogWriter* logger,
                std::optional<std::chrono::milliseconds> waitLimit = std::nullopt);
/// The same for WM_COPYDATA: the data are copied to the other program.
int sendMessage(const std::string& className, std::uint64_t wParam, const platform::ipc::CopyData& data,
                bool wait, int code, LogWriter* logger);

/// The first top-level window, newest first, whose title contains the text; 0 when none.
platform::ipc::WindowHandle findWindowByTitle(const std::string& text);
/// The title (at most 1,023 bytes) of the first visible window owned by owner, when it contains
/// the text; "" otherwise.
std::string getOwnedWindowTitle(platform::ipc::WindowHandle owner, const std::string& text);

/// Brings a window (of this or another program) to the front; nothing for 0.
void setForegroundWindow(platform::ipc::WindowHandle window);
/// Restores this program's frame when minimised, brings it to the front, activates it, redraws
/// it and gives it the keyboard focus; nothing for null.
void setForegroundWindow(platform::ipc::Window* frame);
/// Sets whether bringing a window to the front lifts the foreground lock. Until set, it does
/// not; start-up sets it from the settings (loadForegroundLockSetting).
void setForegroundLockSetting(bool liftLock);
bool foregroundLockSetting();

/// True when the rectangle overlaps a monitor; false when it lies outside the virtual screen or
/// on no monitor.
bool isRectOnScreen(const platform::gfx::RECT& rect);

/// Puts the text on the clipboard (an empty text only empties it); false when that fails.
bool setClipboardText(const std::string& text);
