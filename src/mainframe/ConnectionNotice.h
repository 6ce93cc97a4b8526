#pragma once

#include <cstdint>

#include "platform/ipc/Window.h"

class KyApp;

/// The notice that the stored on-line states of the image servers changed: the main window
/// and the viewer's main window each get it posted (wParam 0, lParam 0).
constexpr std::uint32_t kConnectionNoticeMessage = 0x0400 + 39;

/// Posts the notice to the main window (when given) and to the viewer: to the class the
/// viewer always had ("KyImageS_MainFrame" for the light edition, else "KyImage_MainFrame")
/// and to the class this edition's viewer registers (KyApp::getImageWindowName). The main
/// window's notice carries mainWParam (1 after the UID-list loading). The number of windows
/// that got it.
int postConnectionNotice(const KyApp& app, platform::ipc::WindowHandle mainWindow,
                         std::uint64_t mainWParam = 0);
