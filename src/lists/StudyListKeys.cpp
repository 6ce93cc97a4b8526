/*
 * Maps keys pressed in the study and series lists to commands and posts commands to a list's sink,
 * so that they run after the current event has been handled.
 */
#include "lists/StudyListKeys.h"

#include "shell/CommandIds.h"

#include <QTimer>

StudyListKeyAction studyListKeyAction(int key, Qt::KeyboardModifiers modifiers) {
    const bool ctrl = (modifiers & Qt::ControlModifier) != 0;
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        return {StudyListKeyAction::kParent, cmd::kShow};
    }
    if (key == Qt::Key_A || key == Qt::Key_S) {
        if (!ctrl) {
            return {StudyListKeyAction::kSwallow, 0};
        }
        return {StudyListKeyAction::kParent, key == Qt::Key_A ? cmd::kSelectAll : cmd::kDicomSave};
    }
    if ((modifiers & Qt::KeypadModifier) != 0 && key >= Qt::Key_0 && key <= Qt::Key_9) {
        // Adds the digit to the first preset's id: keypad 3 gives kFirstPreset + 3, the fourth
        // preset. Digits of the main key row lack the keypad modifier and fall through to the
        // default.
        return {StudyListKeyAction::kMainWindow, cmd::kFirstPreset + (key - Qt::Key_0)};
    }
    return {};
}

StudyListKeyAction seriesListKeyAction(int key, Qt::KeyboardModifiers modifiers) {
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        return {StudyListKeyAction::kParent, cmd::kShow};
    }
    if (key == Qt::Key_S) {
        return (modifiers & Qt::ControlModifier) != 0
                   ? StudyListKeyAction{StudyListKeyAction::kParent, cmd::kDicomSave}
                   : StudyListKeyAction{StudyListKeyAction::kSwallow, 0};
    }
    return {};
}

void postListCommand(QObject* list, const std::function<void(int)>& sink, int command) {
    if (!sink) {
        return;
    }
    // With the list as context, Qt drops the call if the list is destroyed first. The sink is
    // captured by copy, so replacing the list's sink does not affect a command already posted.
    QTimer::singleShot(0, list, [sink, command] { sink(command); });
}
