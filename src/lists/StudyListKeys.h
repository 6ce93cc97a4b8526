#pragma once

#include <Qt>

/// What a key pressed in the study list does.
struct StudyListKeyAction {
    enum Target {
        kDefault,    ///< the list's own handling
        kSwallow,    ///< nothing happens
        kParent,     ///< the command goes to the study view
        kMainWindow, ///< the command goes to the main window
    };
    Target target = kDefault;
    int command = 0;
};

/// Enter shows the selection, Ctrl+A selects all, Ctrl+S saves, A or S alone do nothing, the
/// keypad digits 0 to 9 run the search presets 1 to 10.
StudyListKeyAction studyListKeyAction(int key, Qt::KeyboardModifiers modifiers);
