#pragma once

#include <string>

#include "transfer/MoveWork.h"

class SCPInfo;
class StudyInfoList;
class TransferProgress;

/// The DICOM transfer progress dialog without widgets: it drives the transfer's work, which
/// sends the studies on a worker thread, and ends with IDOK when every study arrived, IDCANCEL
/// on a failure or an abort, with the work's error text for the caller to show.
class CMovingDlg {
public:
    static constexpr int kIdOk = 1;
    static constexpr int kIdCancel = 2;
    using Environment = MoveWork::Environment;

    CMovingDlg(StudyInfoList* studies, SCPInfo* destination, Environment environment);

    /// Where the work reports (the dialog on screen); null for nowhere.
    void reportTo(TransferProgress* progress) { m_work.reportTo(progress); }
    /// The bar runs from 0 to 100 per study.
    int progressRange() const { return m_work.progressRange(); }
    /// Starts the worker (once).
    void start() { m_work.start(); }
    /// Without widgets: starts the worker, waits for its end and ends as the dialog would.
    int doModal();

    /// The worker's end: the dialog's result (IDOK when every study arrived).
    int onTransferDone(bool allSucceeded);
    /// Abort: no further study, the running association stopped at once, the worker joined;
    /// IDCANCEL.
    int cancelAndWait();

    const std::string& errorText() const { return m_work.errorText(); }
    MoveWork& work() { return m_work; }
    /// The dialog's window title and first status text.
    static std::string title();
    static std::string preparingText();

private:
    MoveWork m_work;
};
