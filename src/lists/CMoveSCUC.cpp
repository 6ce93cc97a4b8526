/*
 * Shows completed sub-operations against completed plus remaining: 3 done with 7 left moves the
 * bar to 3 of 10.
 */
#include "lists/CMoveSCUC.h"

#include "core/messages/MessageIds.h"
#include "core/messages/Messages.h"
#include "lists/CMovingDlg.h"

bool CMoveSCUC::onProgress() {
    if (!progressTarget)
        return true;
    return progressTarget->setProgress(getCompleted(), getCompleted() + getRemaining(),
                                       util::getMessage(msg::kForwarding));
}
