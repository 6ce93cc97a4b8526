#pragma once

#include <QRect>
#include <string>
#include <vector>

class QWidget;

namespace platform::ui {

/// What a shown window cannot show whole: each visible label, button, check box, radio button,
/// group box title or list header section whose text is wider (or, wrapped, taller) than the
/// room its control gives it, measured with the control's font against its contents rectangle;
/// each menu-bar entry pushed off its bar and each menu taller or wider than the screen, its
/// submenus too; and the window itself where it, or the size it cannot shrink below, leaves the
/// screen. One line a fault, naming the control by its object name path and the text.
std::vector<std::string> layoutFaults(const QWidget& window, const QRect& screen);

/// The width at which a label (on one line), button, check box or radio button shows its
/// whole text with the style's margins; 0 for other controls and for controls without text.
int neededWidth(const QWidget& control);

} // namespace platform::ui
