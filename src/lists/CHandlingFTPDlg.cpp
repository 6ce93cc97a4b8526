/*
 * Delegates the transfer to m_work and turns its booleans into dialog results.
 */
#include "lists/CHandlingFTPDlg.h"

int CHandlingFTPDlg::barOf(int stage) {
    switch (stage) {
    case FtpWork::kFetchStage:
        return kFetchBar;
    case FtpWork::kPackStage:
        return kPackBar;
    // Any stage other than fetching and packing lands on the upload bar.
    default:
        return kUploadBar;
    }
}

int CHandlingFTPDlg::init() {
    return m_work.start() ? 0 : kIdCancel;
}

int CHandlingFTPDlg::doModal() {
    return resultOf(m_work.run());
}

int CHandlingFTPDlg::onWorkersDone() {
    return resultOf(m_work.finish());
}

int CHandlingFTPDlg::onAbort() {
    m_work.abort();
    return kIdCancel;
}
