#pragma once

#include <string>
#include <vector>

namespace dialogs {

/// The kinds of control a dialog template places.
enum class ControlKind {
    Label,         ///< static text
    Group,         ///< group box frame
    Place,         ///< hidden static whose rectangle places controls made at run time
    Icon,          ///< static icon
    Edit,          ///< single-line CEditEx with the control's format and length
    Button,        ///< push button
    DefaultButton, ///< the default push button
    Check,         ///< check box
    Radio,         ///< radio button; see ControlDef::radioGroup
    DropList,      ///< drop-down list without an edit field
    Combo,         ///< drop-down list with an edit field
    CheckList,     ///< list box whose rows carry check boxes
    DatePicker,    ///< date picker with a check box for holding no date
    TimePicker,    ///< time picker with a check box for holding no time
    FaceButton,    ///< owner-drawn push button over the application's tab face image
    ColorButton,   ///< colour swatch button (ColorSelBtn), crossed out without a colour
    ReportList,    ///< report list with check boxes, one column per ControlState::columns
    ListBox,       ///< plain list box
};

/// Edit styles of a control (ControlDef::style).
inline constexpr unsigned kEditPassword = 0x1;  ///< shows masking characters only (ES_PASSWORD)
inline constexpr unsigned kEditMultiLine = 0x2; ///< several lines, read-only (a detail box)
inline constexpr unsigned kEditLines = 0x4;     ///< several lines typed by the user, Enter a new line

/// One control of a template, placed in dialog units. Controls that nobody addresses carry
/// the id -1; the others are found (and named in the widget) by their id.
struct ControlDef {
    int id;
    ControlKind kind;
    std::string caption;
    int x, y, width, height;
    std::string format = {}; ///< an edit's input format (CheckText), "" for free text
    int maxLength = -1;      ///< an edit's length limit, -1 none
    /// Radios of one group share a number; radios without one group by adjacency (a run of
    /// radios in template order).
    int radioGroup = 0;
    unsigned style = 0; ///< kEdit... bits of an edit
};

/// A dialog resource: its id, caption, size in dialog units and its controls in tab order.
struct DialogTemplate {
    int id;
    std::string caption;
    int width, height;
    bool resizable = false;
    std::vector<ControlDef> controls;

    const ControlDef* find(int controlId) const {
        for (const ControlDef& def : controls)
            if (def.id == controlId)
                return &def;
        return nullptr;
    }
};

} // namespace dialogs
