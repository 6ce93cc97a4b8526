#pragma once

#include <string>

#include "platform/ipc/Window.h"

/// The application title: the main window's title and the caption of the program's message
/// boxes and of the about box.
inline constexpr const char* kApplicationTitle = "Ky lite";

/// Tells the user that the viewer has a window of its own open that must be closed first
/// (message 1301 with that window's caption, or an empty line when the caption is the
/// application title), unless another client, or this one, already shows this notice: one
/// notice at a time across the user's processes ("KY_MSGERR_DIALOG").
void showViewerBusyMessage(platform::ipc::WindowHandle viewer,
                           const std::string& appTitle = kApplicationTitle);
/// The notice's text for the viewer's present windows.
std::string viewerBusyText(platform::ipc::WindowHandle viewer,
                           const std::string& appTitle = kApplicationTitle);
