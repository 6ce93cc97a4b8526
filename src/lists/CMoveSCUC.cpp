#include "lists/CMoveSCUC.h"

#include "core/messages/Messages.h"
#include "lists/CMovingDlg.h"

namespace {

constexpr unsigned kMsgForwarding = 1087;

} // namespace

bool CMoveSCUC::onProgress() {
    if (!progressTarget)
        return true;
    return progressTarget->setProgress(getCompleted(), getCompleted() + getRemaining(),
                                       util::getMessage(kMsgForwarding));
}
