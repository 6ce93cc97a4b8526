#include "transfer/CMoveSCUC.h"

#include "core/messages/MessageIds.h"
#include "core/messages/Messages.h"
#include "transfer/MoveWork.h"

bool CMoveSCUC::onProgress() {
    if (!progressTarget)
        return true;
    return progressTarget->setProgress(getCompleted(), getCompleted() + getRemaining(),
                                       util::getMessage(msg::kForwarding));
}
