/*
 * Runs the transfer through m_work and translates its end into dialog results.
 */
#include "lists/CMovingDlg.h"

#include "core/messages/MessageIds.h"
#include "core/messages/Messages.h"

CMovingDlg::CMovingDlg(StudyInfoList* studies, SCPInfo* destination, Environment environment)
    : m_work(studies, destination, std::move(environment)) {}

std::string CMovingDlg::title() {
    return util::getMessage(msg::kTitle);
}

std::string CMovingDlg::preparingText() {
    return util::getMessage(msg::kPreparing);
}

int CMovingDlg::doModal() {
    return onTransferDone(m_work.run());
}

int CMovingDlg::onTransferDone(bool allSucceeded) {
    // Joined before the result is returned, so the caller reads the error text only after the
    // worker has ended.
    m_work.join();
    return allSucceeded ? kIdOk : kIdCancel;
}

int CMovingDlg::cancelAndWait() {
    m_work.cancelAndWait();
    return kIdCancel;
}
