#include "controls/CEditEx.h"

#include <QKeyEvent>
#include <QTimer>

#include "controls/FormatValidator.h"
#include "controls/InputMethodSwitch.h"
#include "platform/ipc/Messaging.h"
#include "platform/ipc/WindowMessages.h"

namespace {

std::string trimRight(std::string s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) {
        s.pop_back();
    }
    return s;
}

} // namespace

CEditEx::CEditEx(QWidget* parent) : QLineEdit(parent), CheckText("", -1) {
    m_validator = new FormatValidator(*this, this);
    setValidator(m_validator);
    connect(this, &QLineEdit::textChanged, this, [this] { updateChanged(); });
}

CEditEx::~CEditEx() = default;

void CEditEx::applyFormat() {
    // The validator reads the format at every change; a new format also re-runs nothing on the
    // text already there, as the Windows edit keeps it.
}

std::string CEditEx::getTextStd(bool trim) const {
    const std::string t = text().toStdString();
    return trim ? trimRight(t) : t;
}

bool CEditEx::hasText(bool trim) const {
    return !getTextStd(trim).empty();
}

int CEditEx::getInt(int defaultValue) const {
    int value = 0;
    return getValue(getTextStd(false).c_str(), &value) ? value : defaultValue;
}

bool CEditEx::isInRange(int minimum, int maximum) const {
    int value = 0;
    if (!getValue(getTextStd(false).c_str(), &value)) {
        value = 0;
    }
    return minimum <= value && value <= maximum;
}

bool CEditEx::setText(const std::string& text, bool asReference) {
    return applyText(text, text, asReference);
}

bool CEditEx::setText(const char* text, bool asReference) {
    const std::string t = text ? text : "";
    std::string oneLine;
    for (char c : t) {
        if (c != '\r' && c != '\n') {
            oneLine += c;
        }
    }
    return applyText(t, oneLine, asReference);
}

bool CEditEx::applyText(const std::string& checked, const std::string& shown, bool asReference) {
    if (!check(checked)) {
        return false;
    }
    QLineEdit::setText(QString::fromStdString(shown));
    if (asReference) {
        m_reference = getTextStd(false);
        m_changed = false;
    } else {
        updateChanged();
    }
    return true;
}

bool CEditEx::setInt(int value, bool asReference) {
    const std::string text = formatValue(value);
    return !text.empty() && setText(text, asReference);
}

void CEditEx::setEnterCommand(unsigned commandId, platform::ipc::WindowHandle target) {
    m_enterCommand = commandId;
    m_commandTarget = target;
}

void CEditEx::updateChanged() {
    const bool changed = getTextStd(false) != m_reference;
    if (changed != m_changed) {
        m_changed = changed;
        update();
    }
}

// A refused paste leaves the text as it was and the caret at the old selection's end.
void CEditEx::paste() {
    const QString before = text();
    const int end = hasSelectedText() ? selectionEnd() : cursorPosition();
    QLineEdit::paste();
    if (text() == before) {
        setCursorPosition(end);
    }
}

void CEditEx::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Paste)) {
        paste();
        return;
    }
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (m_enterCommand != 0 && m_commandTarget != 0) {
            platform::ipc::postMessage(m_commandTarget, platform::ipc::WM_COMMAND, m_enterCommand, 0);
        }
        if (m_focusMoves) {
            focusNextPrevChild(true);
            return;
        }
        if (m_enterCommand != 0) {
            return;
        }
    }
    if (key == Qt::Key_Escape && m_focusMoves) {
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void CEditEx::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    if (m_selectAllOnFocus) {
        QTimer::singleShot(0, this, [this] { selectAll(); });
    }
    if (m_openInputMethod) {
        switchInputMethod(*this, true);
    }
}

void CEditEx::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    if (m_openInputMethod) {
        switchInputMethod(*this, false);
    }
}
