#pragma once

#include <QRect>
#include <QWidget>
#include <functional>
#include <map>
#include <vector>

#include "controls/ControlOfKind.h"

struct SearchBarFields;

/// The window of the search bar: one Qt form per dialog template (157, or 221 with the
/// key-image-note row), its controls placed in dialog units and named by their control ids
/// (QObject::objectName is the id in decimal). Edits are CEditEx, editable combos CComboEx.
///
/// The form holds no logic: SearchBar reads the controls into its field record (readInto) and
/// writes the record back (writeFrom); what the user does reaches the bar through the handlers.
class SearchBarForm : public QWidget {
public:
    static constexpr int kTemplate = 157;
    static constexpr int kTemplateWithKeyImageNote = 221;

    SearchBarForm(int templateId, QWidget* parent);
    ~SearchBarForm() override;

    int templateId() const { return m_templateId; }
    /// The control of that id; null when the template has none.
    QWidget* control(int id) const;
    /// The control of an id as the kind the caller expects (controls/ControlOfKind.h).
    template <typename T> T* control(int id) const { return controlOfKind<T>(control(id), id); }

    /// Takes every control's text, visibility, enabled state, items and choices into the record.
    void readInto(SearchBarFields& fields) const;
    /// Makes the controls show the record (texts, items, choices, visibility, enabled state).
    void writeFrom(const SearchBarFields& fields);
    /// Moves the controls to the record's rectangles (the bar's layout).
    void placeFrom(const SearchBarFields& fields);

    /// Selection change of a key list (index 0 or 1).
    std::function<void(int index)> onExtraKeyChanged;
    /// Click on the key-image-note check box.
    std::function<void()> onKeyImageNoteChecked;
    /// Selection change of the date kind list.
    std::function<void()> onDateKindChanged;
    /// A click on a button, with its control id.
    std::function<void(int id)> onButton;
    /// The window was resized; the width of its client area.
    std::function<void(int width)> onResized;
    /// The window is going away.
    std::function<void()> onDestroyed;

protected:
    void resizeEvent(QResizeEvent* event) override;
    /// Enter in a field presses the default button (Search), as in a dialog.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void build();
    void connectControls();
    /// Widens each label and button whose text needs more room than the template gives, moving
    /// the rest of its row along, and the bar when its rows grew past it.
    void fitTexts();

    /// A control with its place in the template, in pixels, and its row.
    struct Placed {
        QWidget* widget;
        QRect place;
        int row;
        bool rightAligned;
    };
    std::vector<Placed> m_placed;
    int m_templateWidth = 0;
    int m_margin = 0;

    int m_templateId;
    std::map<int, QWidget*> m_controls;
    /// Set while writeFrom fills the controls, so that their change signals reach nobody.
    bool m_writing = false;
};
