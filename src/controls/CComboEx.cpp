/*
 * Adds format checking, a comparison with a reference text, state colours and its own handling of
 * keys, pastes and drops to an editable combo box. The text signals lead to updateChanged(), which
 * recolours through applyColours() only when the answer flips; focus changes recolour as well. The
 * combo is the event filter of its own line edit, so it examines keys and clicks sent to that
 * field before the field handles them. Work that must follow the field's own handling is put off
 * with zero-delay timers.
 */
#include "controls/CComboEx.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

#include "controls/FormatValidator.h"
#include "controls/InputMethodSwitch.h"
#include "platform/ipc/Messaging.h"
#include "platform/ipc/WindowMessages.h"
#include "platform/os/Files.h"

CComboEx::CComboEx(QWidget* parent) : QComboBox(parent), CheckText("", -1) {
    // The line edit exists only in an editable combo, so this must come before the uses of
    // lineEdit() below.
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    m_validator = new FormatValidator(*this, this);
    lineEdit()->setValidator(m_validator);
    lineEdit()->installEventFilter(this);
    // Both signals may report the same edit; updateChanged() does nothing on the repeat.
    connect(lineEdit(), &QLineEdit::textChanged, this, [this](const QString& t) { updateChanged(t); });
    connect(this, &QComboBox::currentTextChanged, this, [this](const QString& t) { updateChanged(t); });
}

CComboEx::~CComboEx() = default;

// setEditText() bypasses the line edit's validator, so the check comes first. A refused text
// leaves the field and the reference as they were.
bool CComboEx::setText(const std::string& text, bool asReference) {
    if (!check(text)) {
        return false;
    }
    setEditText(QString::fromStdString(text));
    if (asReference) {
        // Read back from the field, so the reference has the same form as the text that
        // updateChanged() compares with it.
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

// Returning to the reference clears the flag: with reference "a", typing "ab" sets it and deleting
// the b clears it again.
void CComboEx::updateChanged(const QString& text) {
    const bool changed = text.toStdString() != m_reference;
    if (changed != m_changed) {
        m_changed = changed;
        applyColours();
    }
}

void CComboEx::setEnterCommand(unsigned commandId, platform::ipc::WindowHandle target) {
    m_enterCommand = commandId;
    m_commandTarget = target;
}

void CComboEx::setColours(const QColor& text, const QColor& background, const QColor& changedText,
                          const QColor& changedBackground) {
    // Must be set before the call below, as applyColours() does nothing without it.
    m_ownColours = true;
    m_text = text;
    m_background = background;
    m_changedText = changedText;
    m_changedBackground = changedBackground;
    applyColours();
}

// The colour is kept but has no effect until setColours() has been called.
void CComboEx::setFocusBackground(const QColor& background) {
    m_focusBackground = background;
    applyColours();
}

// Focus wins over changed, and changed over normal. A focused field takes the focus background
// with the normal text colour even when its value has changed; without a valid focus background,
// focus makes no difference.
void CComboEx::applyColours() {
    if (!m_ownColours) {
        return;
    }
    QLineEdit* edit = lineEdit();
    const bool focused = m_focusBackground.isValid() && isEnabled() && edit->hasFocus();
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Text, m_changed && !focused ? m_changedText : m_text);
    palette.setColor(QPalette::Base, focused     ? m_focusBackground
                                     : m_changed ? m_changedBackground
                                                 : m_background);
    edit->setPalette(palette);
}

void CComboEx::setDropMode(int mode, platform::ipc::WindowHandle notifyWindow, std::uint32_t notifyMessage,
                           std::uint64_t controlId) {
    m_dropMode = mode;
    m_dropWindow = notifyWindow;
    m_dropMessage = notifyMessage;
    m_controlId = controlId;
    setAcceptDrops(mode != 0);
    // Drops land on the edit field; the combo takes them.
    lineEdit()->setAcceptDrops(false);
}

bool CComboEx::takeDroppedPath(const std::string& path) {
    std::error_code error;
    const platform::EntryType type = platform::entryType(path, &error);
    const bool folder = type == platform::EntryType::Folder;
    const bool file = type == platform::EntryType::File;
    // The mode is tested as bits: mode 2 passes a folder (2 & 2) but not a file (2 & 1 is 0). An
    // entry that is neither is refused in every mode.
    if (error || !((folder && (m_dropMode & 2) != 0) || (file && (m_dropMode & 1) != 0))) {
        return false;
    }
    if (m_dropWindow != 0 && m_dropMessage != 0) {
        // Stored before the message is sent, so that the receiver can read droppedPath() while it
        // handles the message.
        m_droppedPath = path;
        platform::ipc::sendMessage(m_dropWindow, m_dropMessage, m_controlId, 0);
    } else {
        setEditText(QString::fromStdString(path)); // as dropped, unchecked
    }
    return true;
}

void CComboEx::dragEnterEvent(QDragEnterEvent* event) {
    // Only the presence of URLs is tested here; whether the mode takes the entry is settled at the
    // drop.
    if (m_dropMode != 0 && event->mimeData()->hasUrls()) {
        event->acceptProposedAction();
        return;
    }
    QComboBox::dragEnterEvent(event);
}

// Only the first URL counts. The event is accepted even when takeDroppedPath() refuses the path,
// so the base class does not handle it.
void CComboEx::dropEvent(QDropEvent* event) {
    const QList<QUrl> urls = event->mimeData()->urls();
    if (m_dropMode != 0 && !urls.isEmpty() && urls.first().isLocalFile()) {
        takeDroppedPath(urls.first().toLocalFile().toStdString());
        event->acceptProposedAction();
        return;
    }
    QComboBox::dropEvent(event);
}

bool CComboEx::filterKey(const QKeyEvent& key) {
    switch (key.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter is taken as soon as a command or focus moving is set, even if the command has no
        // target and nothing is posted. With both set, the command is posted before the focus
        // moves.
        if (m_enterCommand == 0 && !m_focusMoves) {
            return false;
        }
        if (m_enterCommand != 0 && m_commandTarget != 0) {
            platform::ipc::postMessage(m_commandTarget, platform::ipc::WM_COMMAND, m_enterCommand, 0);
        }
        if (m_focusMoves) {
            focusNextPrevChild(true);
        }
        return true;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        if (!m_focusMoves) {
            return false;
        }
        // Going back can arrive as Backtab or as Tab with Shift; both give false here.
        focusNextPrevChild(key.key() == Qt::Key_Tab && !(key.modifiers() & Qt::ShiftModifier));
        return true;
    case Qt::Key_Escape:
        return m_focusMoves;
    default:
        return false;
    }
}

// A refused paste leaves the text as it was and the caret at the old selection's end.
bool CComboEx::eventFilter(QObject* watched, QEvent* event) {
    if (watched == lineEdit() && event->type() == QEvent::KeyPress &&
        filterKey(*static_cast<QKeyEvent*>(event))) {
        event->accept();
        return true;
    }
    // The press itself places the caret and would undo a selection made now, so selecting waits
    // for the event loop. Once the field has the focus, further clicks only place the caret.
    if (watched == lineEdit() && event->type() == QEvent::MouseButtonPress && m_selectAllOnFocus &&
        !lineEdit()->hasFocus()) {
        QTimer::singleShot(0, this, [this] { lineEdit()->selectAll(); });
    }
    // The filter runs before the field has handled the focus event, so the colours are applied
    // afterwards.
    if (watched == lineEdit() && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        QTimer::singleShot(0, this, [this] { applyColours(); });
    }
    if (watched == lineEdit() && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Paste)) {
        QLineEdit* edit = lineEdit();
        const QString before = edit->text();
        // Taken before the paste, which changes both the selection and the caret.
        const int end = edit->hasSelectedText() ? edit->selectionEnd() : edit->cursorPosition();
        edit->paste();
        if (edit->text() == before) {
            edit->setCursorPosition(end);
        }
        // The paste is already done; passing the event on would paste a second time.
        return true;
    }
    return QComboBox::eventFilter(watched, event);
}

void CComboEx::focusInEvent(QFocusEvent* event) {
    QComboBox::focusInEvent(event);
    if (m_selectAllOnFocus) {
        // Deferred because a mouse press that brought the focus would otherwise clear the
        // selection again.
        QTimer::singleShot(0, this, [this] { lineEdit()->selectAll(); });
    }
    applyColours();
    if (m_openInputMethod) {
        switchInputMethod(*this, true);
    }
}

void CComboEx::focusOutEvent(QFocusEvent* event) {
    QComboBox::focusOutEvent(event);
    applyColours();
    if (m_openInputMethod) {
        switchInputMethod(*this, false);
    }
}
