#pragma once

#include "platform/ipc/Window.h"

/// Tells the user that the viewer has a dialog open (message 1301 with the dialog's title),
/// unless another client already shows this notice.
void showViewerBusyMessage(platform::ipc::WindowHandle viewer);
