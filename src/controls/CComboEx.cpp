#include "controls/CComboEx.h"

#include <QKeyEvent>
#include <QLineEdit>

#include "controls/FormatValidator.h"
#include "controls/InputMethodSwitch.h"

CComboEx::CComboEx(QWidget* parent) : QComboBox(parent), CheckText("", -1) {
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    m_validator = new FormatValidator(*this, this);
    lineEdit()->setValidator(m_validator);
    lineEdit()->installEventFilter(this);
    connect(lineEdit(), &QLineEdit::textChanged, this, [this](const QString& t) { updateChanged(t); });
    connect(this, &QComboBox::currentTextChanged, this, [this](const QString& t) { updateChanged(t); });
}

CComboEx::~CComboEx() = default;

bool CComboEx::setText(const std::string& text, bool asReference) {
    if (!check(text)) {
        return false;
    }
    setEditText(QString::fromStdString(text));
    if (asReference) {
        m_reference = getTextStd();
        m_changed = false;
    } else {
        updateChanged(currentText());
    }
    return true;
}

std::string CComboEx::getTextStd() const {
    return currentText().toStdString();
}

void CComboEx::updateChanged(const QString& text) {
    m_changed = text.toStdString() != m_reference;
}

// A refused paste leaves the text as it was and the caret at the old selection's end.
bool CComboEx::eventFilter(QObject* watched, QEvent* event) {
    if (watched == lineEdit() && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Paste)) {
        QLineEdit* edit = lineEdit();
        const QString before = edit->text();
        const int end = edit->hasSelectedText() ? edit->selectionEnd() : edit->cursorPosition();
        edit->paste();
        if (edit->text() == before) {
            edit->setCursorPosition(end);
        }
        return true;
    }
    return QComboBox::eventFilter(watched, event);
}

void CComboEx::focusInEvent(QFocusEvent* event) {
    QComboBox::focusInEvent(event);
    if (m_openInputMethod) {
        switchInputMethod(*this, true);
    }
}

void CComboEx::focusOutEvent(QFocusEvent* event) {
    QComboBox::focusOutEvent(event);
    if (m_openInputMethod) {
        switchInputMethod(*this, false);
    }
}
