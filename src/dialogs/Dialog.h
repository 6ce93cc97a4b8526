#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dialogs/DialogControls.h"
#include "dialogs/DialogTemplate.h"
#include "platform/gfx/Dc.h"
#include "platform/gfx/WinTypes.h"

class QWidget;

namespace dialogs {

/// A modal dialog without widgets: its template, the state of its controls and the handlers
/// of an MFC dialog (initialisation, commands, OK, Cancel, size, destruction). Tests drive it
/// directly (init, type, click); DialogWidget shows it and calls the same handlers. Each event
/// runs on the controls' state: the widget takes the user's changes in before a handler and
/// shows the state after it.
class Dialog {
public:
    explicit Dialog(DialogTemplate dialogTemplate);
    virtual ~Dialog();
    Dialog(const Dialog&) = delete;
    Dialog& operator=(const Dialog&) = delete;

    const DialogTemplate& dialogTemplate() const { return m_template; }
    /// The window title; the template's caption unless the dialog sets another.
    std::string caption;
    DialogControls controls;

    // ---- events (the widget and tests call these) ----------------------------------------
    /// Initialises the dialog; false when it set the focus itself.
    bool init() { return onInitDialog(); }
    /// A button, radio button or check box was clicked, or a menu command came: 1 is OK, 2
    /// Cancel (also Escape and the close box), any other id goes to onCommand.
    void command(int id);
    /// What the user's click does to the control's state first (a check box toggles, a radio
    /// button is checked and the others of its run cleared), then the command.
    void click(int id);
    /// The user typed into an edit: the text as the edit takes it (typeText), then the change
    /// notification. False when the edit refused the text.
    bool type(int id, const std::string& text);
    /// The user chose a row of a list or combo.
    void choose(int id, int index);
    /// The user ticked or unticked a check list's row; onItemCheck hears of a change.
    void tick(int id, int index, bool checked);
    /// The user double-clicked the chosen row of a list.
    void doubleClick(int id) { onDoubleClick(id); }
    void sized(int clientWidth, int clientHeight) { onSize(clientWidth, clientHeight); }
    /// The window is going away; its rectangle (screen pixels) is the last one it had.
    void destroyed() { onDestroy(); }
    /// Paints the whole client area, as WM_PAINT would; false leaves it to the widget's style.
    bool paint(platform::gfx::Dc& dc) { return onPaint(dc); }

    /// The radios of the group a radio belongs to (ControlDef::radioGroup); empty for another
    /// control.
    std::vector<int> radioGroupOf(int id) const;

    bool isEnded() const { return m_ended; }
    int result() const { return m_result; }

    // ---- the window ----------------------------------------------------------------------
    /// The window's rectangle in screen pixels and its client area's size, kept current by the
    /// widget; without one the template's size in the cell below, at 0,0 without a frame.
    platform::gfx::RECT windowRect;
    int clientWidth = 0;
    int clientHeight = 0;
    /// Where the dialog asks its window to be, applied after initialisation; none keeps the
    /// widget's own placement.
    std::optional<platform::gfx::RECT> placement;
    /// False when the placement's size is only the template's (no size the user gave before):
    /// the dialog then still widens for its list rows.
    bool placementSizeKept = true;
    /// The client area's size the dialog asks for; none keeps the template's.
    std::optional<std::pair<int, int>> clientSize;
    /// The widget showing the dialog, for controls made at run time (modality check boxes);
    /// null without one.
    QWidget* window = nullptr;
    /// The extent of a text in the dialog's font, one line per line of the text (no wrapping).
    /// The widget measures with its font; without a widget a fixed 6 x 13 pixel cell is used.
    std::function<std::pair<int, int>(const std::string& text)> measureText;
    /// Resizable dialogs: controls that follow the frame, with SizingDlgUtil's flags (1 move
    /// with the right edge, 2 with the bottom, 4 grow wider, 8 taller).
    std::vector<std::pair<int, int>> sizing;

protected:
    virtual bool onInitDialog() { return true; }
    virtual void onOK() { endDialog(1); }
    virtual void onCancel() { endDialog(2); }
    virtual void onCommand(int) {}
    virtual void onSelChange(int) {}
    /// An edit's text changed by the user (EN_CHANGE).
    virtual void onEditChange(int) {}
    /// A row's tick of a check list or report list changed by the user.
    virtual void onItemCheck(int, int) {}
    virtual void onDoubleClick(int) {}
    virtual void onSize(int, int) {}
    virtual void onDestroy() {}
    virtual bool onPaint(platform::gfx::Dc&) { return false; }

    void endDialog(int result);
    /// A message box with the message of that id in the current language.
    int message(unsigned id, unsigned style = 0) const;

private:
    DialogTemplate m_template;
    bool m_ended = false;
    int m_result = 0;
};

} // namespace dialogs
