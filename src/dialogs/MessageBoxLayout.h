#pragma once

#include <map>
#include <optional>
#include <vector>

#include "platform/gfx/WinTypes.h"

namespace dialogs {

/// The standard icons a message box loads, with their Windows ids.
enum class StandardIcon { None = 0, Hand = 32513, Question = 32514, Exclamation = 32515, Asterisk = 32516 };

/// What the own message box measured before it lays itself out (pixels).
struct MessageBoxMeasures {
    int textWidth = 0; ///< the text's extent, one line per line of the text, no wrapping
    int textHeight = 0;
    /// The icon control's size; none when the control is missing or no icon loaded.
    std::optional<std::pair<int, int>> iconSize;
    /// The sizes of the button controls that exist, by id.
    std::map<int, std::pair<int, int>> buttonSizes;
    int frameWidth = 0; ///< window width less client width
    int frameHeight = 0;
};

/// Where everything of the box goes: pixels in the client area, the window in screen pixels.
struct MessageBoxLayout {
    StandardIcon icon = StandardIcon::None;
    platform::gfx::RECT iconRect;
    platform::gfx::RECT textRect;
    std::vector<int> buttons; ///< the buttons shown, left to right
    std::map<int, platform::gfx::RECT> buttonRects;
    int clientWidth = 0;
    int clientHeight = 0;
    platform::gfx::RECT window;
    int defaultButton = 0; ///< the button given the focus as default, 0 none
    int focus = 0;         ///< the control that has the focus after opening
};

/// The icon the style's icon bits ask for; every value but error, warning and information
/// gives the question mark, none asked for included.
StandardIcon messageBoxIcon(unsigned style);
/// The default button of the style's set and default-button bits; 0 none.
int messageBoxDefaultButton(unsigned style);
/// Lays the box out around its text, icon and buttons and centres it on the area, or on the
/// parent's window rectangle when the area is all zero.
MessageBoxLayout layoutMessageBox(const MessageBoxMeasures& measures, unsigned style,
                                  const platform::gfx::RECT& area, const platform::gfx::RECT& parentRect);

} // namespace dialogs
