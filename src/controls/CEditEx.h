#pragma once

#include <QLineEdit>
#include <string>

#include "controls/CheckText.h"
#include "platform/ipc/Window.h"

class FormatValidator;

/// The single-line edit of the dialogs: it refuses every change (key, Backspace, Delete,
/// paste, drop, input-method commit) that would leave a text its input format does not accept,
/// reads and writes its text as a string or a number by that format, and remembers a reference
/// text to know whether the user changed the value.
class CEditEx : public QLineEdit, public CheckText {
public:
    explicit CEditEx(QWidget* parent = nullptr);
    ~CEditEx() override;

    /// Applies the format's case rule to typed text (the checking itself needs no call).
    void applyFormat() override;

    std::string getTextStd(bool trim) const;
    bool hasText(bool trim) const;
    /// The value by the format, or the default when the format gives none.
    int getInt(int defaultValue) const;
    bool isInRange(int minimum, int maximum) const;
    /// Sets the text when the format accepts it; as reference it becomes the unchanged value.
    bool setText(const std::string& text, bool asReference);
    /// The same; line breaks are removed after the check (the edit has one line).
    bool setText(const char* text, bool asReference);
    bool setInt(int value, bool asReference);
    /// Whether the text differs from the reference text.
    bool isChanged() const { return m_changed; }

    /// Enter posts WM_COMMAND with the id to the target (0: no command).
    void setEnterCommand(unsigned commandId, platform::ipc::WindowHandle target);
    void setSelectAllOnFocus(bool on) { m_selectAllOnFocus = on; }
    /// Enter and Tab move the focus to the next (Shift+Tab the previous) control.
    void setFocusMoves(bool on) { m_focusMoves = on; }
    /// Enables the input method while the edit has the focus, disables it when it leaves.
    void setOpenInputMethodOnFocus(bool on) { m_openInputMethod = on; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void updateChanged();
    /// Shows shown once checked passes the format; asReference makes it the unchanged text.
    bool applyText(const std::string& checked, const std::string& shown, bool asReference);
    void paste();

    FormatValidator* m_validator;
    std::string m_reference;
    bool m_changed = false;
    bool m_selectAllOnFocus = false;
    bool m_focusMoves = false;
    bool m_openInputMethod = false;
    unsigned m_enterCommand = 0;
    platform::ipc::WindowHandle m_commandTarget = 0;
};
