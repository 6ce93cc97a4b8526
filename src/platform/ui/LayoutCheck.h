#pragma once

#include <QRect>
#include <QString>
#include <Qt>
#include <string>
#include <vector>

class QListView;
class QWidget;

namespace platform::ui {

/// A text a control paints itself (a caption on a picture), which the check cannot read off a
/// Qt control: its width as painted and the room it must stay in, in the control's pixels.
struct DrawnText {
    QString text;
    int width = 0;
    QRect room;
};

/// Under this role a report list's header holds true for a column of free texts (notes, lists
/// of any length), which may end in an ellipsis: the check leaves its cells.
constexpr int kFreeTextRole = Qt::UserRole + 0x4b59;

/// A control that paints texts of its own lists them, so that the check measures them too.
class DrawnTexts {
public:
    virtual std::vector<DrawnText> drawnTexts() const = 0;

protected:
    ~DrawnTexts() = default;
};

/// What a shown window cannot show whole: each visible label, button, check box, radio button,
/// group box title, list header section, cell of a report list's shown rows (QTreeView, also
/// where the cell runs past the list's visible width), entry of a plain list's shown rows
/// (QListView), combo box's, spin box's or date field's shown text or text a control paints
/// (DrawnTexts) whose text is wider (or, wrapped, taller) than the room its control gives it,
/// measured with the control's font against its contents rectangle; each menu-bar entry pushed
/// off its bar and each menu taller or wider than the screen, its submenus too; and the window
/// itself where it, or the size it cannot shrink below, leaves the screen. One line a fault,
/// naming the control by its object name path and the text.
std::vector<std::string> layoutFaults(const QWidget& window, const QRect& screen);

/// The captions a shown window shows in Japanese script (kana, kanji, full-width forms): its
/// title, labels, buttons, group titles and the entries of its drop-down lists; one line each,
/// naming the control. What an English run must not show: its texts come from the English
/// tables. Lists and edit fields hold data and are left alone.
std::vector<std::string> japaneseCaptions(const QWidget& window);

/// The width at which a label (on one line), button, check box, radio button, combo box, spin
/// box or date field shows its whole text with the style's margins; 0 for other controls and
/// for controls without text.
int neededWidth(const QWidget& control);

/// The width a plain list's entry needs to show whole, its check box and icon included.
int entryWidth(const QListView& list, int row);

} // namespace platform::ui
