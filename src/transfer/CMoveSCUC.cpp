/*
 * Reports a move's completed sub-operations out of completed plus remaining.
 */
#include "transfer/CMoveSCUC.h"

bool CMoveSCUC::onProgress() {
    return m_progress.step(getCompleted(), getCompleted() + getRemaining());
}
