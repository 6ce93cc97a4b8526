#pragma once

#include <QPlainTextEdit>
#include <string>

#include "controls/CheckText.h"

/// The multi-line form of the filtered edit: every change (keys, Backspace, Delete, paste,
/// drop, input-method commit) that would leave a text its input format refuses is undone,
/// the caret back where it was. Typed, pasted, dropped and committed letters take the format's
/// case first. The format sees the text with CR LF line ends, as the dialogs read and count it.
class CMultiLineEditEx : public QPlainTextEdit, public CheckText {
public:
    explicit CMultiLineEditEx(QWidget* parent = nullptr);

    /// The text with CR LF line ends; with trim, without trailing blanks.
    std::string getTextStd(bool trim) const;
    /// Sets the text (line breaks kept) when the format accepts it; as reference it becomes the
    /// unchanged value.
    bool setText(const std::string& text, bool asReference);
    bool isChanged() const { return m_changed; }
    /// Enables the input method while the edit has the focus, disables it when it leaves.
    void setOpenInputMethodOnFocus(bool on) { m_openInputMethod = on; }

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    void contentsChanged();
    void caretMoved();

    std::string m_accepted;
    int m_caret = 0;
    bool m_reverting = false;
    std::string m_reference;
    bool m_changed = false;
    bool m_openInputMethod = false;
};
