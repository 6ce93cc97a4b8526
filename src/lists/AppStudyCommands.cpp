/*
 * Answers the study commands' requests by forwarding them to the application object, the document,
 * the main window's message callback or a modal desktop dialog. The application and the document
 * are held by reference, so both must outlive this object. Searches and login data are not cached
 * here: they are asked for again on every call.
 */
#include "lists/AppStudyCommands.h"

#include "appbase/LoginInfo.h"
#include "controls/FileDialogUtil.h"
#include "core/system/SystemHelpers.h"
#include "mainframe/KyClientDoc.h"
#include "shell/KyClientApp.h"

namespace {

// The dialog result that counts as confirmed; any other result is treated as a cancel.
constexpr int kIdOk = 1;

} // namespace

// The dialog parent goes into a QPointer, which turns null when the widget is destroyed first, so
// a later dialog never gets a dangling parent.
AppStudyCommands::AppStudyCommands(KyClientApp& app, KyClientDoc& document, QWidget* dialogParent,
                                   MainMessage toMainWindow)
    : m_app(app), m_document(document), m_dialogParent(dialogParent),
      m_toMainWindow(std::move(toMainWindow)) {}

LocalDB* AppStudyCommands::localDB() {
    return m_app.getLocalDb();
}

ZubRequester* AppStudyCommands::mainRequester() {
    return m_app.getRequester();
}

bool AppStudyCommands::callDicomSave(const std::string& arguments, bool withoutSaveMode) {
    return m_app.callDicomSave(arguments, withoutSaveMode);
}

bool AppStudyCommands::judgementFeature() const {
    return m_app.isJudgementFeatureOn();
}

std::string AppStudyCommands::loginUserName() const {
    const LoginInfo* login = m_app.getLoginInfo();
    // Without login information the name is empty, so callers need no null check.
    return login != nullptr ? login->userName : std::string();
}

bool AppStudyCommands::putActionLog(const TreeItem* study, const std::string& exam, const std::string& action,
                                    const std::string& note, ZubRequester* requester) {
    return m_app.putActionLog(study, exam, action, note, requester);
}

std::string AppStudyCommands::programFolder() const {
    return util::getModuleFolder();
}

int AppStudyCommands::edition() const {
    return m_app.getEdition();
}

std::string AppStudyCommands::profileFolder() const {
    return m_app.getProfilePath("");
}

bool AppStudyCommands::localSearch() const {
    return m_document.isLocalQuery();
}

bool AppStudyCommands::serverSearch() const {
    return m_document.isServerQuery();
}

std::string AppStudyCommands::historyServerNames() const {
    return m_document.getHistoryServerNames();
}

std::string AppStudyCommands::qidoServerNames() const {
    return m_document.getQidoServerNames();
}

bool AppStudyCommands::loadSeriesImages(StudyInfo& study) {
    return m_document.loadSeries(&study);
}

void AppStudyCommands::sendMainMessage(unsigned message) {
    // Calling an empty std::function would throw std::bad_function_call, so without a callback the
    // message is dropped.
    if (m_toMainWindow) {
        m_toMainWindow(message);
    }
}

bool AppStudyCommands::chooseFile(bool save, const std::string& title, const std::string& filter,
                                  std::string& path) {
    FileDialogUtil dialog(m_dialogParent);
    // A cancel leaves the caller's path as it was; it is overwritten only after a confirmation,
    // and an empty name then still counts as no choice.
    if (dialog.doModal(save ? FileDialogUtil::Save : 0, title, filter, 1, "", "") != kIdOk) {
        return false;
    }
    path = dialog.getPathName(0);
    return !path.empty();
}

bool AppStudyCommands::chooseFolder(const std::string& startFolder, const std::string& title,
                                    std::string& folder) {
    FolderDialogUtil dialog(m_dialogParent);
    if (dialog.doModal(startFolder, title) != kIdOk) {
        return false;
    }
    folder = dialog.getPath();
    return true;
}

std::unique_ptr<ProgressView> AppStudyCommands::makeProgressView() {
    // The maker is called anew for each request and the caller owns the view; null while no maker
    // is set.
    return m_progressViews ? m_progressViews() : nullptr;
}
