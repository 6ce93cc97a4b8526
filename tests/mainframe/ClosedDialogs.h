#pragma once

// The main window's dialogs for tests that open none of them, or watch a few.

#include <string>

#include "mainframe/MainDialogs.h"

namespace kytest {

/// The main window's dialogs, each closed at once without taking anything (the message box by
/// its second button); a test overrides the ones it watches or answers.
class ClosedDialogs : public MainDialogs {
public:
    bool detailSearch(SearchDocument&) override { return false; }
    bool chooseSearchSources(int, int, SearchSourceChoice&) override { return false; }
    bool autoReSearch(bool&, int&) override { return false; }
    bool exportChoices(std::string&, int&, int&) override { return false; }
    void fileTypes() override {}
    bool userSettings(bool&) override { return false; }
    bool manageUsers(bool) override { return false; }
    bool changePassword() override { return false; }
    void showOperationLog() override {}
    int messageBox(const std::string&, unsigned, const platform::gfx::RECT&) override { return 2; }
};

} // namespace kytest
