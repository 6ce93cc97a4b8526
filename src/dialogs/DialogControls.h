#pragma once

#include <map>
#include <string>
#include <vector>

#include "dialogs/DialogTemplate.h"
#include "platform/gfx/Color.h"
#include "platform/gfx/WinTypes.h"

namespace dialogs {

/// What one control shows and how; the fields a kind does not use stay at their defaults.
struct ControlState {
    ControlKind kind = ControlKind::Label;
    std::string text;           ///< window text: an edit's text, a caption, a combo's edit field
    bool checked = false;       ///< check box and radio button
    bool threeState = false;    ///< a check box that can show undecided
    bool indeterminate = false; ///< a three-state box showing undecided (checked is then false)
    bool enabled = true;
    bool visible = true;
    std::vector<std::string> items;    ///< the rows of a list or combo
    std::vector<bool> itemChecks;      ///< the ticks of a check list's rows
    int selection = -1;                ///< the chosen row, -1 none
    int date = 0;                      ///< a date picker's day as YYYYMMDD, 0 no date
    int time = -1;                     ///< a time picker's time as HHMMSS, -1 no time
    int icon = 0;                      ///< an icon control's standard icon (Windows id), 0 none
    platform::gfx::RECT rect;          ///< pixels in the dialog's client area
    std::string format;                ///< an edit's input format
    int maxLength = -1;                ///< an edit's length limit
    unsigned style = 0;                ///< an edit's kEdit... bits
    platform::gfx::ColorRef color = 0; ///< a colour button's colour (checked: a colour is set)
    std::vector<std::string> columns;  ///< a report list's column titles; its rows' cells "\t"-joined
};

/// The state of a dialog's controls by control id: the plain dialog reads and changes it, the
/// widget shows it and takes the user's changes back into it. Controls without an id (-1) are
/// not held. Reading a missing control gives the empty value; changing it does nothing and
/// answers false.
class DialogControls {
public:
    DialogControls() = default;
    explicit DialogControls(const DialogTemplate& dialogTemplate);

    bool exists(int id) const { return m_controls.count(id) != 0; }
    ControlState* find(int id);
    const ControlState* find(int id) const;
    const std::map<int, ControlState>& all() const { return m_controls; }
    std::map<int, ControlState>& all() { return m_controls; }

    std::string text(int id) const;
    bool setText(int id, const std::string& text);
    /// What typing into an edit (or CEditEx::setText) does: the text is taken only when the
    /// edit's format and length limit accept it (false otherwise, the text stays).
    bool typeText(int id, const std::string& text);
    /// An edit's number by its format; the default when the text gives none.
    int getInt(int id, int defaultValue) const;

    bool isChecked(int id) const;
    bool setChecked(int id, bool checked);
    /// The index of the checked radio of a group, -1 when none is.
    int radioIndex(const std::vector<int>& group) const;
    /// Checks the radio at the index and clears the others of the group.
    void checkRadio(const std::vector<int>& group, int index);

    bool isEnabled(int id) const;
    bool enable(int id, bool enabled);
    bool isVisible(int id) const;
    bool show(int id, bool visible);

    const std::vector<std::string>& items(int id) const;
    void clearItems(int id);
    /// Appends a row; its index, -1 when the control is missing.
    int addItem(int id, const std::string& text, bool checked = false);
    int selection(int id) const;
    bool select(int id, int index);
    bool isItemChecked(int id, int index) const;
    bool setItemChecked(int id, int index, bool checked);

    int date(int id) const;
    bool setDate(int id, int yyyymmdd);
    int time(int id) const;
    bool setTime(int id, int hhmmss);

    platform::gfx::RECT rect(int id) const;
    bool setRect(int id, const platform::gfx::RECT& rect);

    /// The control to take the focus when the state is next shown; 0 none.
    int focus = 0;
    /// The push button that acts on Enter; 0 keeps the template's.
    int defaultButton = 0;

private:
    std::map<int, ControlState> m_controls;
};

} // namespace dialogs
