// The study view's commands on the selected studies: the save tool, deletion, reading
// judgements. Each runs through StudyCommandHost and does nothing until one is installed.

#include <filesystem>

#include "core/files/LogWriter.h"
#include "core/messages/MessageIds.h"
#include "core/messages/Messages.h"
#include "core/settings/IniFile.h"
#include "lists/DicomSaveCommand.h"
#include "lists/JudgementResults.h"
#include "lists/ReadJudgeCommand.h"
#include "lists/StateFileAnnotations.h"
#include "lists/StudyCommandHost.h"
#include "lists/StudyDeleteCommand.h"
#include "lists/StudyDialogs.h"
#include "lists/StudyListCsv.h"
#include "lists/StudyListCtrl.h"
#include "lists/StudyListHost.h"
#include "lists/StudyView.h"
#include "lists/StudyViewRules.h"
#include "localdb/LocalDB.h"
#include "localdb/StorePaths.h"
#include "platform/base/MessageBox.h"
#include "platform/ipc/WindowMessages.h"
#include "platform/os/SafeFile.h"
#include "profiles/ToolInfoList.h"
#include "records/study/StudyInfo.h"
#include "records/study/StudyInfoList.h"
#include "shell/CommandIds.h"

namespace {

/// The main window searches again and selects the previously selected studies.
constexpr unsigned kSearchAgain = platform::ipc::WM_USER + 44;

} // namespace

// The selection is read once, in list order, and handed on with the download flag unchanged, so
// one method serves both save commands. With no command host or an empty selection it returns
// before a DicomSaveCommand is built.
void StudyView::onDicomSave(bool download) {
    const std::vector<StudyInfo*> studies = selectedStudies();
    if (m_commands == nullptr || studies.empty()) {
        return;
    }
    // The command object is a temporary that lives for this statement only. Its outcome is not
    // used here, so saving starts neither a refresh nor a new search.
    DicomSaveCommand(*m_commands, &m_host.commonIni(), m_host.logger()).run(studies, download);
}

void StudyView::onDeleteStudies() {
    // The menu hides the command from users without the right; a command that reaches the view
    // by another road must not pass that by.
    if (m_commands == nullptr || !m_list || m_host.isHiddenCommand(cmd::kDelete)) {
        return;
    }
    StudyDeleteCommand command(*m_commands, m_host.logger());
    // The selection is read only after the guards above and may be empty, in which case run gets
    // an empty vector. Only a true result asks the main window to search again; otherwise the list
    // stays as it is.
    if (command.run(selectedStudies())) {
        m_host.postMainMessage(kSearchAgain);
    }
}

// The command ID goes through untouched, so ReadJudgeCommand has to derive the judgement from it.
// A true result refills the list in place through refreshList, where deletion asks for a whole new
// search.
void StudyView::onReadJudge(int command) {
    if (m_commands == nullptr) {
        return;
    }
    if (ReadJudgeCommand(*m_commands, m_host.logger()).run(command, selectedStudies())) {
        refreshList();
    }
}

// Annotations of viewer state files -----------------------------------------------------------

StudyInfo* StudyView::selectedLocalStudy() {
    const std::vector<StudyInfo*> studies = selectedStudies();
    // No row or several rows end in a silent null; only a single study from another source gets
    // the message below.
    if (m_commands == nullptr || studies.size() != 1) {
        return nullptr;
    }
    StudyInfo* study = studies.front();
    if (study->getSourceKind() != kSourceLocalDatabase) {
        platform::messageBox(util::getMessage(msg::kOnlyLocalEditable), {}, platform::kMbOk);
        return nullptr;
    }
    // The series are searched only while the study has no children, so a study already loaded is
    // not searched again. Without a local database the study is still returned, so callers must
    // not take a child count above zero for granted.
    if (study->getChildCount() == 0) {
        if (LocalDB* local = m_commands->localDB()) {
            local->searchSeriesImage(study, false, "", "");
        }
    }
    return study;
}

void StudyView::onLoadAnnotations() {
    StudyInfo* study = selectedLocalStudy();
    std::string path;
    // The order of the two tests matters. selectedLocalStudy returns null when there is no command
    // host, so testing study first keeps m_commands from being dereferenced as null, and no file
    // chooser opens without a study to load into.
    if (study == nullptr || !m_commands->chooseFile(false, util::getMessage(msg::kChooseStateFile),
                                                    util::getMessage(msg::kStateFileFilter), path)) {
        return;
    }
    StateFileAnnotations(m_host.localIni(), m_host.logger()).loadStateFileAnnotations(*study, path);
}

void StudyView::onDeleteAnnotations() {
    // The null result covers a missing command host, a selection other than one row and a study of
    // another source, so nothing more needs checking before the deletion.
    if (StudyInfo* study = selectedLocalStudy()) {
        StateFileAnnotations(m_host.localIni(), m_host.logger()).deleteAnnotations(*study);
    }
}

// Tumour-response judgement results ------------------------------------------------------------

void StudyView::onEditCycle() {
    // The source check is repeated here instead of calling selectedLocalStudy, because this
    // command needs the dialogs and not the command host, and it does not load the series first.
    const std::vector<StudyInfo*> studies = selectedStudies();
    if (m_dialogs == nullptr || studies.size() != 1) {
        return;
    }
    if (studies.front()->getSourceKind() != kSourceLocalDatabase) {
        platform::messageBox(util::getMessage(msg::kOnlyLocalEditable), {}, platform::kMbOk);
        return;
    }
    if (m_dialogs->editCycle(this, *studies.front())) {
        m_host.postMainMessage(kSearchAgain);
    }
}

void StudyView::onDeleteJudgeResults() {
    if (m_commands == nullptr) {
        return;
    }
    // Only the command host is tested above, so m_dialogs is passed on as it stands and can be
    // null here.
    JudgementResults results(*m_commands, m_dialogs, m_host.localIni(), m_host.previousValueIni(),
                             m_host.logger());
    if (results.deleteResults(selectedStudies())) {
        m_host.postMainMessage(kSearchAgain);
    }
}

void StudyView::onJudgeCsv() {
    if (m_commands == nullptr) {
        return;
    }
    JudgementResults results(*m_commands, m_dialogs, m_host.localIni(), m_host.previousValueIni(),
                             m_host.logger());
    // As with deletion of the results, a true return leads to a new search, so exporting can also
    // change what the list shows.
    if (results.writeCsv(this, selectedStudies())) {
        m_host.postMainMessage(kSearchAgain);
    }
}

// Comments, reading requests, patient links, folders ---------------------------------------------

bool StudyView::serverStudiesOnly(std::vector<StudyInfo*>& studies, unsigned message) const {
    // The out parameter is filled before the check, so after a false return it still holds the
    // whole selection and must not be used. An empty selection passes the loop untouched and gives
    // true.
    studies = selectedStudies();
    for (const StudyInfo* study : studies) {
        // The first study from another source ends the check, so a selection with three such
        // studies brings up one message, not three.
        if (study->getSourceKind() != kSourceImageServer) {
            platform::messageBox(util::getMessage(message), {}, platform::kMbOk);
            return false;
        }
    }
    return true;
}

void StudyView::onComment() {
    std::vector<StudyInfo*> studies;
    // The dialogs are tested first, so without them the user sees no message about the studies'
    // source.
    if (m_dialogs == nullptr || !serverStudiesOnly(studies, msg::kServerStudiesOnly)) {
        return;
    }
    // This list is a local built from the selected pointers and is gone when the method returns,
    // so the dialog call has to finish its work with it.
    StudyInfoList list(false);
    list.assign(studies.begin(), studies.end());
    if (m_dialogs->editComment(this, list)) {
        refreshList();
    }
}

void StudyView::onReadingRequest() {
    std::vector<StudyInfo*> studies;
    if (m_dialogs == nullptr || !serverStudiesOnly(studies, msg::kServerStudiesOnly)) {
        return;
    }
    StudyInfoList list(false);
    list.assign(studies.begin(), studies.end());
    // Only a true result refills the list; a false one leaves the rows and the selection alone.
    if (m_dialogs->readingRequest(this, list)) {
        refreshList();
    }
}

void StudyView::onLinkPatient() {
    const std::vector<StudyInfo*> studies = selectedStudies();
    if (m_dialogs == nullptr || m_commands == nullptr || studies.empty()) {
        return;
    }
    // The first study's patient ID is the measure for the rest. With IDs A, A, B the loop passes
    // two studies and stops at the third with the several-patients message, before anything is
    // linked or removed.
    const std::string patientId = studies.front()->getValue(StudyColumn::PatientId).str();
    for (const StudyInfo* study : studies) {
        if (study->getSourceKind() != kSourceImageServer) {
            platform::messageBox(util::getMessage(msg::kLinkServerStudiesOnly), {}, platform::kMbOk);
            return;
        }
        if (study->getValue(StudyColumn::PatientId) != patientId) {
            platform::messageBox(util::getMessage(msg::kSeveralPatients), {}, platform::kMbOk);
            return;
        }
    }
    StudyInfo& study = *studies.front();
    // The first study's group ID decides for the whole selection: filled means the links are
    // removed, empty means the link dialog opens.
    if (!study.getValue(StudyColumn::GroupId).empty()) {
        // The action log call comes before the removal, so it is made even when deletePatientLinks
        // then returns false.
        m_commands->putActionLog(&study, study.getValue(StudyColumn::ExamId).str(), "reference",
                                 util::getMessage(msg::kUnlock), study.getRequester());
        if (!m_dialogs->deletePatientLinks(patientId)) {
            return;
        }
    } else if (!m_dialogs->linkPatient(this, study)) {
        return;
    }
    // Reached only after a link was made or removed, since both failing branches return earlier.
    m_commands->sendMainMessage(kSearchAgain);
}

void StudyView::onOpenFolder() {
    // A missing command host and a missing local database both end up as null, so one test covers
    // them.
    LocalDB* local = m_commands != nullptr ? m_commands->localDB() : nullptr;
    if (local == nullptr) {
        return;
    }
    for (const StudyInfo* study : selectedStudies()) {
        const std::string uid = study->getValue(StudyColumn::StudyIuid).str();
        std::string folder;
        // Only a UID that passes the check is used to look up a folder. A rejected one leaves the
        // folder empty and so ends in the same warning as a folder that does not exist.
        if (storepaths::isValidUid(uid, true)) {
            local->getStudyFolder(folder, uid, study->getValue(StudyColumn::CreateDate).str(), "");
        }
        if (folder.empty() || !std::filesystem::is_directory(folder)) {
            platform::messageBox(studyview::twoLines(util::getMessage(msg::kNoStudyFolder), uid), {},
                                 platform::kMbOk | platform::kMbIconWarning);
            // The loop goes on after a warning: with three studies selected and the second folder
            // missing, the first and third are still handed to the desktop.
            continue;
        }
        if (!openWithDesktop(folder)) {
            // Without a desktop opener the command would end in silence.
            if (m_host.logger() != nullptr) {
                m_host.logger()->writeFormat(LOG_ERROR, "The study folder \"%s\" could not be opened",
                                             folder.c_str());
            }
            platform::messageBox(studyview::twoLines(util::getMessage(msg::kStudyFolderNotOpened), folder),
                                 {}, platform::kMbOk | platform::kMbIconWarning);
        }
    }
}

// The list as CSV ------------------------------------------------------------------------------

void StudyView::saveCsv() {
    // m_list is tested before it is dereferenced, and a list without rows or columns never reaches
    // the file chooser. The hidden-command test applies here too, whichever way the command
    // arrived.
    if (m_commands == nullptr || !m_list || m_list->getItemCount() < 1 || m_list->columns().empty() ||
        m_host.isHiddenCommand(cmd::kSaveResult)) {
        return;
    }
    std::string path;
    if (!m_commands->chooseFile(true, util::getMessage(msg::kSaveTitle), util::getMessage(msg::kCsvFilter),
                                path)) {
        return;
    }
    const bool equalsForm = m_host.userIni().getBool("SAVECSV", "USE_EQUAL_AS_DELIM", true);
    try {
        // The whole CSV text is built in memory before saveFile is called, so an error while
        // building it leaves the chosen file untouched.
        platform::saveFile(path, StudyListCsv::text(*m_list, equalsForm));
    } catch (const platform::FileError& error) {
        // The logger may be null, so the log entry is optional while the message box below is
        // shown in either case.
        if (m_host.logger() != nullptr) {
            m_host.logger()->writeFormat(LOG_ERROR, "The study list CSV could not be written: %s",
                                         error.what());
        }
        platform::messageBox(studyview::twoLines(util::getMessage(msg::kStudyListNotWritten), path), {},
                             platform::kMbOk | platform::kMbIconWarning);
    }
}
