/*
 * Lets the widget change its text first and judges the result afterwards. The key, input-method
 * and paste handlers apply the case rule and pass the input to the base class; textChanged then
 * runs contentsChanged, which keeps the new text or restores m_accepted. The stored texts have CR
 * LF line ends while the document holds LF, so two helpers convert between them.
 */
#include "controls/CMultiLineEditEx.h"

#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>

#include "controls/FormatValidator.h"
#include "controls/InputMethodSwitch.h"

namespace {

// Puts a CR before each LF without looking at what precedes it, so the input must hold no CR yet:
// CR LF would come out as CR CR LF.
std::string withCrLf(const QString& text) {
    std::string out;
    for (char c : text.toStdString()) {
        if (c == '\n') {
            out += '\r';
        }
        out += c;
    }
    return out;
}

QString withoutCr(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c != '\r') {
            out += c;
        }
    }
    return QString::fromStdString(out);
}

} // namespace

CMultiLineEditEx::CMultiLineEditEx(QWidget* parent) : QPlainTextEdit(parent), CheckText("", -1) {
    connect(this, &QPlainTextEdit::textChanged, this, [this] { contentsChanged(); });
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, [this] { caretMoved(); });
}

std::string CMultiLineEditEx::getTextStd(bool trim) const {
    std::string text = withCrLf(toPlainText());
    // The cast is needed because isspace is undefined for negative values, which UTF-8 bytes above
    // 0x7F give where char is signed.
    while (trim && !text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
        text.pop_back();
    }
    return text;
}

bool CMultiLineEditEx::setText(const std::string& text, bool asReference) {
    if (!check(text)) {
        return false;
    }
    m_accepted = withCrLf(withoutCr(text));
    {
        // With signals on, setPlainText would run contentsChanged and caretMoved in the middle of
        // this update. Blocked, it leaves m_caret to be set by hand below.
        const QSignalBlocker blocker(this);
        setPlainText(withoutCr(text));
    }
    m_caret = textCursor().position();
    if (asReference) {
        m_reference = m_accepted;
    }
    m_changed = m_accepted != m_reference;
    return true;
}

// Restoring the text emits textChanged again; m_reverting stops that nested call and keeps
// caretMoved from overwriting m_caret before it is used.
void CMultiLineEditEx::contentsChanged() {
    if (m_reverting) {
        return;
    }
    const std::string text = withCrLf(toPlainText());
    if (check(text)) {
        m_accepted = text;
        m_changed = m_accepted != m_reference;
        return;
    }
    // Refused: the text as it was, the caret where it stood before the change.
    m_reverting = true;
    setPlainText(withoutCr(m_accepted));
    QTextCursor caret = textCursor();
    // characterCount includes the closing paragraph separator: for "abc" it is 4, and the last
    // valid position is 3.
    caret.setPosition(std::min(m_caret, static_cast<int>(document()->characterCount()) - 1));
    setTextCursor(caret);
    m_reverting = false;
}

void CMultiLineEditEx::caretMoved() {
    // A caret move can arrive while the document holds a text not yet accepted; recording it would
    // lose the place to return to.
    if (!m_reverting && withCrLf(toPlainText()) == m_accepted) {
        m_caret = textCursor().selectionEnd();
    }
}

void CMultiLineEditEx::focusInEvent(QFocusEvent* event) {
    QPlainTextEdit::focusInEvent(event);
    if (m_openInputMethod) {
        switchInputMethod(*this, true);
    }
}

void CMultiLineEditEx::focusOutEvent(QFocusEvent* event) {
    QPlainTextEdit::focusOutEvent(event);
    if (m_openInputMethod) {
        switchInputMethod(*this, false);
    }
}

// The case rule turns letters before the text changes, so the format checks what will stand.
void CMultiLineEditEx::keyPressEvent(QKeyEvent* event) {
    QString text = event->text();
    applyCaseRule(*this, text);
    if (text == event->text()) {
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    QKeyEvent turned(event->type(), event->key(), event->modifiers(), event->nativeScanCode(),
                     event->nativeVirtualKey(), event->nativeModifiers(), text, event->isAutoRepeat(),
                     static_cast<quint16>(event->count()));
    QPlainTextEdit::keyPressEvent(&turned);
    // Qt looks at the original event to decide whether the key goes on to the parent widget, so
    // the copy's answer is carried back.
    event->setAccepted(turned.isAccepted());
}

void CMultiLineEditEx::inputMethodEvent(QInputMethodEvent* event) {
    QString commit = event->commitString();
    applyCaseRule(*this, commit);
    if (commit == event->commitString()) {
        QPlainTextEdit::inputMethodEvent(event);
        return;
    }
    QInputMethodEvent turned(event->preeditString(), event->attributes());
    turned.setCommitString(commit, event->replacementStart(), event->replacementLength());
    QPlainTextEdit::inputMethodEvent(&turned);
    event->setAccepted(turned.isAccepted());
}

void CMultiLineEditEx::insertFromMimeData(const QMimeData* source) {
    if (!source || !source->hasText()) {
        QPlainTextEdit::insertFromMimeData(source);
        return;
    }
    QString text = source->text();
    applyCaseRule(*this, text);
    QMimeData turned;
    turned.setText(text);
    QPlainTextEdit::insertFromMimeData(&turned);
}
