/*
 * Opens the main window's dialogs and turns their outcome into return values and reference
 * arguments. Dialogs derived from Dialog go through the replaceable run function, while the
 * calendar and the two search dialogs are executed directly, so replacing run does not reach them.
 * The choices for sources, repetition and export are copied back only after OK. endOpenDialog is
 * different: it acts on whichever modal dialog is active at the moment.
 */
#include "dialogs/ClientDialogs.h"

#include <QApplication>
#include <QDialog>

#include "dialogs/AuthorizeDlg.h"
#include "dialogs/AutoReSearchDlg.h"
#include "dialogs/ConfigDlg.h"
#include "dialogs/DetailSearchDlg.h"
#include "dialogs/DialogWidget.h"
#include "dialogs/ExportDBDlg.h"
#include "dialogs/FileTypeDlg.h"
#include "dialogs/LogViewDlg.h"
#include "dialogs/MessageBoxCustom.h"
#include "dialogs/PasswordDlg.h"
#include "dialogs/QueryFromDlg.h"
#include "mainframe/CalenderDlg.h"
#include "mainframe/SearchCondDlg.h"
#include "mainframe/SearchPresetDlg.h"
#include "platform/base/MessageBox.h"

namespace dialogs {

// The lambda and m_context both refer to the caller's context, which must therefore outlive this
// object. The main window is read at each run, so one set after construction is still used.
ClientDialogs::ClientDialogs(const DialogContext& context, std::string programPath)
    : run([&context](Dialog& dialog) { return runModal(dialog, context.mainWindow); }), m_context(context),
      m_programPath(std::move(programPath)) {}

bool ClientDialogs::detailSearch(SearchDocument& view) {
    DetailSearchDlg dialog(m_context, &view);
    return run(dialog) == platform::kIdOk;
}

bool ClientDialogs::chooseSearchSources(int x, int y, SearchSourceChoice& choice) {
    QueryFromDlg dialog(m_context, x, y, choice.local, choice.server, choice.history, choice.dicom,
                        choice.qido);
    if (run(dialog) != platform::kIdOk)
        return false;
    // The values fill SearchSourceChoice by position, so their order must follow that type's own.
    choice = {dialog.localQuery, dialog.serverQuery, dialog.historyServers, dialog.dicomServers,
              dialog.qidoServers};
    return true;
}

bool ClientDialogs::autoReSearch(bool& enabled, int& minutes) {
    AutoReSearchDlg dialog;
    dialog.enabled = enabled;
    dialog.minutes = minutes;
    if (run(dialog) != platform::kIdOk)
        return false;
    enabled = dialog.enabled;
    minutes = dialog.minutes;
    return true;
}

bool ClientDialogs::exportChoices(std::string& folder, int& target, int& content) {
    // Only the folder is passed in as a starting value; target and content are pure results, and
    // what the caller had in them is not read.
    ExportDBDlg dialog(m_context, folder);
    if (run(dialog) != platform::kIdOk)
        return false;
    folder = dialog.folder;
    target = dialog.target;
    content = dialog.content;
    return true;
}

void ClientDialogs::fileTypes() {
    FileTypeDlg dialog(m_programPath);
    run(dialog);
}

bool ClientDialogs::userSettings(bool& viewerRestart) {
    ConfigDlg dialog(m_context);
    const bool saved = run(dialog) == platform::kIdOk;
    // Read whatever the result was, so the caller gets the flag after a cancel as well.
    viewerRestart = dialog.raisedViewerRestart();
    return saved;
}

bool ClientDialogs::manageUsers(bool userEdit) {
    AuthorizeDlg dialog(m_context, userEdit);
    return run(dialog) == platform::kIdOk;
}

bool ClientDialogs::changePassword() {
    // Handing run on keeps a replaced runner in effect for the password dialog too.
    return changeOwnPassword(m_context, run);
}

void ClientDialogs::showOperationLog() {
    LogViewDlg dialog(m_context);
    run(dialog);
}

bool ClientDialogs::endOpenDialog() {
    // The cast gives null both when no modal widget is active and when the active one is not a
    // QDialog; either way nothing is ended and the result is false.
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr)
        return false;
    endDialogOnRequest(*dialog, m_context.login != nullptr);
    return true;
}

int ClientDialogs::messageBox(const std::string& text, unsigned style, const platform::gfx::RECT& area) {
    // The parent offered to the callback is dropped: run decides the parent, by default the main
    // window.
    return MessageBoxCustom::show(m_context, nullptr, area, text, style, {},
                                  [this](Dialog& box, QWidget*) { return run(box); });
}

void ClientDialogs::calendar(ConditionDate& from, ConditionDate& to, int x, int y) {
    // The dialog gets pointers to the caller's dates and its result is not passed on, so the
    // caller can learn of a change only from the dates themselves.
    CalenderDlg dialog(m_context.mainWindow, &from, &to, QPoint(x, y));
    dialog.exec();
}

bool ClientDialogs::searchConditions(SearchPreset& preset) {
    // A missing application gives the same result as a cancelled dialog.
    if (app == nullptr) {
        return false;
    }
    SearchCondDlg dialog(m_context.mainWindow, &preset, app);
    return dialog.exec() == QDialog::Accepted;
}

bool ClientDialogs::editPresets() {
    if (app == nullptr) {
        return false;
    }
    SearchPresetDlg dialog(m_context.mainWindow, app);
    return dialog.exec() == QDialog::Accepted;
}

} // namespace dialogs
