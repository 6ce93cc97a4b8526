#pragma once

#include <QComboBox>
#include <string>

#include "controls/CheckText.h"

class FormatValidator;

/// The combo box of the dialogs whose edit field follows an input format like the filtered
/// edit: typing, pastes and drops that would leave a text the format refuses are discarded
/// (with or without applyFormat), and it remembers a reference text to know whether the value
/// changed.
class CComboEx : public QComboBox, public CheckText {
public:
    explicit CComboEx(QWidget* parent = nullptr);
    ~CComboEx() override;

    void applyFormat() override {}

    /// Sets the text when the format accepts it; as reference it becomes the unchanged value.
    bool setText(const std::string& text, bool asReference);
    std::string getTextStd() const;
    bool isChanged() const { return m_changed; }
    /// Enables the input method while the combo has the focus, disables it when it leaves.
    void setOpenInputMethodOnFocus(bool on) { m_openInputMethod = on; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The edit field hands its focus to the combo, so the combo sees the focus changes.
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void updateChanged(const QString& text);

    FormatValidator* m_validator;
    std::string m_reference;
    bool m_changed = false;
    bool m_openInputMethod = false;
};
