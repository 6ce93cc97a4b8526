#pragma once

#include <functional>
#include <string>

#include "dialogs/DialogContext.h"
#include "mainframe/MainDialogs.h"

class KyClientApp;

namespace dialogs {

class Dialog;

/// The main window's dialogs over the application's context: each call builds its dialog, runs
/// it modally over the main window and hands the result back.
class ClientDialogs : public MainDialogs {
public:
    /// programPath: the program the file associations start.
    ClientDialogs(const DialogContext& context, std::string programPath);

    bool detailSearch(SearchDocument& view) override;
    bool chooseSearchSources(int x, int y, SearchSourceChoice& choice) override;
    bool autoReSearch(bool& enabled, int& minutes) override;
    bool exportChoices(std::string& folder, int& target, int& content) override;
    void fileTypes() override;
    bool userSettings(bool& viewerRestart) override;
    int messageBox(const std::string& text, unsigned style, const platform::gfx::RECT& area) override;
    /// The modal dialog in front ends through OK while the application has its login record,
    /// else through Cancel.
    bool endOpenDialog() override;

    /// The administration commands of the main window (not on its menus in this edition).
    /// 32773: the user management; userEdit is the server option USEREDIT.
    bool manageUsers(bool userEdit) override;
    /// 32774: the logged-in user's password, saved at once.
    bool changePassword() override;
    /// 32776: the operation log viewer.
    void showOperationLog() override;

    /// The search dialogs of the search bar's commands, over the application's settings.
    void calendar(ConditionDate& from, ConditionDate& to, int x, int y) override;
    bool searchConditions(SearchPreset& preset) override;
    bool editPresets() override;
    /// The application the search dialogs read; without it they do not open.
    KyClientApp* app = nullptr;

    /// Runs a dialog and gives its result; modally over the main window unless replaced.
    std::function<int(Dialog& dialog)> run;

private:
    const DialogContext& m_context;
    std::string m_programPath;
};

} // namespace dialogs
