#pragma once

#include <string>
#include <vector>

#include "transfer/FtpWork.h"

class TransferProgress;

/// The FTP transfer dialog without widgets: it drives the FTP transfer's three workers and
/// ends with IDOK when every image arrived, IDCANCEL with the errors otherwise.
class CHandlingFTPDlg {
public:
    static constexpr int kIdOk = 1;
    static constexpr int kIdCancel = 2;
    /// The three bars: fetching, packing, uploading.
    static constexpr int kFetchBar = 2081;
    static constexpr int kPackBar = 2082;
    static constexpr int kUploadBar = 2083;
    /// The bar of a stage of the work (FtpWork::kFetchStage ...).
    static int barOf(int stage);

    /// Where the workers report (the dialog on screen); null for nowhere.
    void reportTo(TransferProgress* progress) { m_work.reportTo(progress); }

    /// Opening: 0 when the workers run; IDCANCEL when the dialog ends at once (nothing to
    /// send, no FTP setting, no working folder), with the reason in the errors.
    int init();
    /// Without widgets: init, then waits for the workers' end.
    int doModal();
    /// The upload worker ended: every worker stopped and joined; IDOK without errors.
    int onWorkersDone();
    /// Abort: every worker stopped (a transfer under way too) and joined; "Discontinued" is
    /// added; IDCANCEL.
    int onAbort();

    int imageCount() const { return m_work.imageCount(); }
    /// The errors in order of occurrence; read after the workers ended.
    const std::vector<std::string>& errors() const { return m_work.errors(); }
    FtpWork& work() { return m_work; }

private:
    static int resultOf(bool succeeded) { return succeeded ? kIdOk : kIdCancel; }

    FtpWork m_work;
};
