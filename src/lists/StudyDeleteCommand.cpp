/*
 * Deletes the selected studies one by one under a modal progress dialog. run() checks the
 * selection, asks the user and stores the list; the dialog then calls back into deleteStudyItem
 * with an index, which chooses the local database or the image server by the study's source.
 * Failures go through noteFailure into a list that run() shows once the dialog has closed.
 */
#include "lists/StudyDeleteCommand.h"

#include <algorithm>
#include <exception>

#include "core/files/LogWriter.h"
#include "core/messages/MessageIds.h"
#include "core/messages/Messages.h"
#include "core/text/TextUtil.h"
#include "lists/StudyCommandHost.h"
#include "lists/StudyViewRules.h"
#include "localdb/LocalDB.h"
#include "platform/base/MessageBox.h"
#include "records/study/StudyInfo.h"
#include "server/ZubHandler.h"
#include "server/ZubRequester.h"
#include "shell/ProgressDlg.h"

namespace {

/// Deleting cannot be undone: Enter or a stray click answers No.
constexpr unsigned kQuestionStyle = platform::kMbYesNo | platform::kMbIconQuestion | platform::kMbDefButton2;

} // namespace

StudyDeleteCommand::StudyDeleteCommand(StudyCommandHost& host, LogWriter* log) : m_host(host), m_log(log) {}

bool StudyDeleteCommand::run(const std::vector<StudyInfo*>& studies) {
    // Checked before the question, so one DICOM peer study refuses the whole selection and nothing
    // is deleted. The pointers are used unchecked and must not be null.
    if (std::any_of(studies.begin(), studies.end(),
                    [](const StudyInfo* study) { return study->getSourceKind() == kSourceDicomPeer; })) {
        platform::messageBox(util::getMessage(msg::kCannotDeleteStudySaved), {}, platform::kMbOk);
        return false;
    }
    const int count = static_cast<int>(studies.size());
    const std::string question =
        studyview::twoLines(studyview::countText(count >= 2 ? msg::kStudies : msg::kOneStudy, count),
                            util::getMessage(msg::kDeleteQuestion));
    if (platform::messageBox(question, {}, kQuestionStyle) != platform::kIdYes) {
        return false;
    }
    // Only the pointers are copied: the studies must stay alive until the dialog has closed. List
    // and failures are set before the task starts because its steps use both.
    m_studies = studies;
    m_failures.clear();
    ProgressDlg progress(m_host.makeProgressView());
    // The task takes a plain function, so the lambda captures nothing and gets the command back
    // through the context pointer.
    progress.setTask(util::getMessage(msg::kDeleting), count, this, [](int index, void* context) {
        return static_cast<StudyDeleteCommand*>(context)->deleteStudyItem(index);
    });
    progress.doModal();
    // Read without m_lock, which relies on no step still running after doModal returns.
    if (!m_failures.empty()) {
        std::string text = util::getMessage(msg::kFailures);
        for (const std::string& line : m_failures) {
            text += "\n" + line;
        }
        platform::messageBox(text, {}, platform::kMbOk | platform::kMbIconWarning);
    }
    return true;
}

bool StudyDeleteCommand::deleteStudyItem(int index) {
    if (index < 0 || index >= static_cast<int>(m_studies.size())) {
        return true;
    }
    StudyInfo& study = *m_studies[index];
    switch (study.getSourceKind()) {
    case kSourceLocalDatabase:
        if (LocalDB* local = m_host.localDB(); local != nullptr && !local->deleteStudy(&study)) {
            noteFailure(study, "the local database did not delete it");
        }
        break;
    case kSourceImageServer:
        // The result is not passed on: every path of this step answers true, so one failure does
        // not hold up the next study.
        deleteServerStudy(study);
        break;
    default:
        break;
    }
    return true;
}

bool StudyDeleteCommand::deleteServerStudy(StudyInfo& study) {
    ZubRequester* requester = study.getRequester();
    if (requester == nullptr) {
        if (m_log != nullptr) {
            m_log->writeFormat(LOG_WARNING, "Study %s has no image server; it is not deleted",
                               study.getValue(StudyColumn::StudyIuid).c_str());
        }
        return false;
    }
    try {
        ExecSQLHandler handler;
        // The exam id is URL-encoded so that characters such as "&" or "=" in it cannot split the
        // parameter string.
        requester->request("sqlminus",
                           "file=deleteStudy.sql&exam=" +
                               util::urlEncode(study.getValue(StudyColumn::ExamId).str()),
                           handler);
        // An error can also arrive as text in the reply without an exception, so both ways are
        // checked.
        if (!handler.getErrorText().empty()) {
            noteFailure(study, handler.getErrorText());
            return false;
        }
    } catch (const std::exception& e) {
        noteFailure(study, e.what());
        return false;
    }
    return true;
}

// The reason goes to the log only; the user's list gets the patient id and study UID. The lock
// covers just the list, not the log call.
void StudyDeleteCommand::noteFailure(const StudyInfo& study, const std::string& reason) {
    if (m_log != nullptr) {
        m_log->writeFormat(LOG_ERROR, "Deleting study %s failed: %s",
                           study.getValue(StudyColumn::StudyIuid).c_str(), reason.c_str());
    }
    std::lock_guard<std::mutex> guard(m_lock);
    m_failures.push_back(study.getValue(StudyColumn::PatientId) + "  " +
                         study.getValue(StudyColumn::StudyIuid));
}
