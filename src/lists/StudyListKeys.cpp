#include "lists/StudyListKeys.h"

#include "lists/StudyCommands.h"

StudyListKeyAction studyListKeyAction(int key, Qt::KeyboardModifiers modifiers) {
    const bool ctrl = (modifiers & Qt::ControlModifier) != 0;
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        return {StudyListKeyAction::kParent, studycmd::kShow};
    }
    if (key == Qt::Key_A || key == Qt::Key_S) {
        if (!ctrl) {
            return {StudyListKeyAction::kSwallow, 0};
        }
        return {StudyListKeyAction::kParent, key == Qt::Key_A ? studycmd::kSelectAll : studycmd::kDicomSave};
    }
    if ((modifiers & Qt::KeypadModifier) != 0 && key >= Qt::Key_0 && key <= Qt::Key_9) {
        return {StudyListKeyAction::kMainWindow, studycmd::kFirstPreset + (key - Qt::Key_0)};
    }
    return {};
}
