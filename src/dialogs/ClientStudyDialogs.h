#pragma once

#include <functional>
#include <string>

#include "dialogs/DialogContext.h"
#include "lists/StudyDialogs.h"

class CTagDic;

namespace dialogs {

class Dialog;

/// The study and series lists' dialogs over the application's context: each call builds its
/// dialog, runs it modally over the parent window and hands the result back.
class ClientStudyDialogs : public StudyDialogs {
public:
    explicit ClientStudyDialogs(const DialogContext& context);

    bool editComment(QWidget* parent, StudyInfoList& studies) override;
    bool readingRequest(QWidget* parent, StudyInfoList& studies) override;
    bool linkPatient(QWidget* parent, StudyInfo& study) override;
    bool deletePatientLinks(const std::string& patientId) override;
    bool editCycle(QWidget* parent, StudyInfo& study) override;
    bool editProtocol(QWidget* parent, StudyInfo& study, SeriesInfo& series) override;
    bool writeJudgementCsv(const std::string& judgementFile, StudyInfo& study, bool remeasure,
                           const std::string& csvPath) override;
    bool chooseTransferDestination(QWidget* parent, TransferDlg& dialog) override;
    int runDicomTransfer(QWidget* parent, CMovingDlg& dialog) override;
    int runFtpTransfer(QWidget* parent, CHandlingFTPDlg& dialog) override;

    /// Runs a dialog over a parent and gives its result; modally unless replaced.
    std::function<int(Dialog& dialog, QWidget* parent)> run;
    /// The dictionary the judgement's images are read with; none reads them without one.
    const CTagDic* tagDictionary = nullptr;

private:
    const DialogContext& m_context;
};

} // namespace dialogs
