#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/gfx/Color.h"
#include "platform/gfx/WinTypes.h"

// Services of the desktop the program runs on. The user interface installs back ends on its
// toolkit at start; until then (and in headless programs) the ones below stand: no monitors,
// a clipboard of this process, no cursors.
namespace platform::desktop {

/// The monitors and their resolution.
class Display {
public:
    virtual ~Display() = default;
    virtual std::vector<gfx::RECT> monitors() const = 0;
    /// Dots per inch of the screen.
    virtual int dpi() const = 0;
    /// Bits per pixel of the screen; screens here are true colour unless a back end says not.
    virtual int bitsPerPixel() const { return 24; }
    /// The colours the system keeps for itself in an 8-bit palette (NUMCOLORS); -1 on a
    /// true-colour screen.
    virtual int systemColorCount() const { return -1; }
    /// The system palette of an 8-bit screen, entry by entry; empty otherwise.
    virtual std::vector<gfx::ColorRef> systemPalette() const { return {}; }
};

/// The clipboard's text.
class Clipboard {
public:
    virtual ~Clipboard() = default;
    /// Empties the clipboard; false when it cannot be opened.
    virtual bool clear() = 0;
    /// Puts text on it; false when that fails.
    virtual bool setText(const std::string& text) = 0;
    /// The text on it, nothing when it holds none.
    virtual std::optional<std::string> text() const = 0;
};

/// Mouse cursors by resource id (32512 the arrow and 32514 the wait cursor are the system's).
class Cursors {
public:
    virtual ~Cursors() = default;
    /// Loads a cursor; nothing when the id names none.
    virtual std::optional<int> load(int id) = 0;
    /// Shows a loaded cursor; returns the one shown before, nothing when there was none.
    virtual std::optional<int> show(int cursor) = 0;
};

/// A window whose redrawing can be held back (LockWindowUpdate).
class UpdateTarget {
public:
    virtual ~UpdateTarget() = default;
    virtual bool holdUpdates() = 0;
    virtual void resumeUpdates() = 0;
    /// Asks for a repaint of the whole window, with the background erased when asked.
    virtual void invalidate(bool erase) = 0;
};

/// Shift and Ctrl as the keyboard holds them at the moment of asking (GetKeyState). The
/// headless default answers what a test has set through setHeldKeys.
class KeyState {
public:
    virtual ~KeyState() = default;
    virtual bool shiftHeld() const = 0;
    virtual bool ctrlHeld() const = 0;
};

Display& display();
void setDisplay(std::shared_ptr<Display> display);
Clipboard& clipboard();
void setClipboard(std::shared_ptr<Clipboard> clipboard);
/// The cursor service, null while none is installed.
Cursors* cursors();
void setCursors(std::shared_ptr<Cursors> cursors);

KeyState& keyState();
/// Installs a key-state back end; null restores the headless one.
void setKeyState(std::shared_ptr<KeyState> keys);
/// Sets what the headless back end answers (tests and programs without a keyboard).
void setHeldKeys(bool shift, bool ctrl);

/// The bounding box of all monitors, all zero when none is known.
gfx::RECT virtualScreen();

/// Holds back the redrawing of one window for the whole desktop, as LockWindowUpdate does:
/// false while another window is held. Null ends the hold.
bool lockWindowUpdate(UpdateTarget* window);

} // namespace platform::desktop
