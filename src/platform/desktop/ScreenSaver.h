#pragma once

// Whether the desktop's screen saver is running (SPI_GETSCREENSAVERRUNNING). The X server is
// asked through its MIT-SCREEN-SAVER extension; without a display, or with a server that lacks
// the extension, the answer is false.
namespace platform::desktop {

/// True while the screen saver is on (or cycling) on the display named by DISPLAY.
bool screenSaverRunning();

} // namespace platform::desktop
