#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Top-level windows of other programs on the X display (a browser that sent a request): found by
// their title through the window manager's client list and asked to close or to minimise
// through EWMH and ICCCM. Without a display or a window manager nothing is found.
namespace platform::x11 {

using XWindow = std::uint32_t;

/// The first managed top-level window whose title contains the text; nothing when none (or
/// when there is no display).
std::optional<XWindow> findWindowByTitle(const std::string& text);
/// Asks the window manager to close the window (_NET_CLOSE_WINDOW); false without a display.
bool closeWindow(XWindow window);
/// Asks the window manager to minimise the window without activating it (WM_CHANGE_STATE to
/// IconicState); false without a display.
bool minimizeWindow(XWindow window);

} // namespace platform::x11
