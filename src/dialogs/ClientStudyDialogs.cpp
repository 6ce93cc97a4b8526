/*
 * Runs the dialogs of the study and series lists and reports how they ended. The comment, request,
 * patient link, cycle and protocol dialogs go through the replaceable run function; the transfer
 * dialogs are wrapped in widgets and executed directly, so replacing run does not affect them.
 * Deleting patient links and writing the judgement CSV take no parent and do not use run.
 */
#include "dialogs/ClientStudyDialogs.h"

#include "dialogs/CommentDlg.h"
#include "dialogs/DialogWidget.h"
#include "dialogs/EditProtocolDlg.h"
#include "dialogs/EditVeltoDlg.h"
#include "dialogs/PIDRefDlg.h"
#include "dialogs/RequestDlg.h"
#include "dialogs/VeltoJudgeData.h"
#include "lists/HandlingFtpDlgWidget.h"
#include "lists/MovingDlgWidget.h"
#include "lists/TransferDlgWidget.h"
#include "platform/base/MessageBox.h"
#include "records/study/StudyInfo.h"

namespace dialogs {

// The fallback to the main window is part of this default; a replacement receives the parent as
// given, which may be null. The context is held by reference and must outlive this object.
ClientStudyDialogs::ClientStudyDialogs(const DialogContext& context)
    : run([&context](Dialog& dialog, QWidget* parent) {
          return runModal(dialog, parent ? parent : context.mainWindow);
      }),
      m_context(context) {}

bool ClientStudyDialogs::editComment(QWidget* parent, StudyInfoList& studies) {
    CommentDlg dialog(m_context, studies);
    return run(dialog, parent) == platform::kIdOk;
}

bool ClientStudyDialogs::readingRequest(QWidget* parent, StudyInfoList& studies) {
    RequestDlg dialog(m_context, studies);
    return run(dialog, parent) == platform::kIdOk;
}

bool ClientStudyDialogs::linkPatient(QWidget* parent, StudyInfo& study) {
    PIDRefDlg dialog(m_context, &study);
    return run(dialog, parent) == platform::kIdOk;
}

bool ClientStudyDialogs::deletePatientLinks(const std::string& patientId) {
    return deletePIDRef(m_context, patientId);
}

bool ClientStudyDialogs::editCycle(QWidget* parent, StudyInfo& study) {
    EditVeltoDlg dialog(m_context, &study);
    return run(dialog, parent) == platform::kIdOk;
}

bool ClientStudyDialogs::editProtocol(QWidget* parent, StudyInfo&, SeriesInfo& series) {
    EditProtocolDlg dialog(m_context, &series);
    return run(dialog, parent) == platform::kIdOk;
}

bool ClientStudyDialogs::writeJudgementCsv(const std::string& judgementFile, StudyInfo& study, bool remeasure,
                                           const std::string& csvPath) {
    // The log and the dictionary are set first so that load and recalculate find them in place.
    // Remeasuring works on what load has read, so it has to follow it and precede the writing. The
    // result is that of writeCsv.
    VeltoJudgeData judgement;
    judgement.log = m_context.log;
    judgement.tagDictionary = tagDictionary;
    judgement.load(judgementFile);
    if (remeasure)
        judgement.recalculate(study);
    return judgement.writeCsv(csvPath, study);
}

// The transfer dialogs keep widgets of their own in the lists library.

bool ClientStudyDialogs::chooseTransferDestination(QWidget* parent, TransferDlg& dialog) {
    // The widget lives only for this call, while the dialog object belongs to the caller and can
    // still be read afterwards.
    TransferDlgWidget widget(parent ? parent : m_context.mainWindow, dialog);
    return widget.exec() == QDialog::Accepted;
}

int ClientStudyDialogs::runDicomTransfer(QWidget* parent, CMovingDlg& dialog) {
    MovingDlgWidget widget(parent ? parent : m_context.mainWindow, dialog);
    // Gives the raw result code of exec instead of a yes or no, as the FTP transfer does.
    return widget.exec();
}

int ClientStudyDialogs::runFtpTransfer(QWidget* parent, CHandlingFTPDlg& dialog) {
    HandlingFtpDlgWidget widget(parent ? parent : m_context.mainWindow, dialog);
    return widget.exec();
}

} // namespace dialogs
