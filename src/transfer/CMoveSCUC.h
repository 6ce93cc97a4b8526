#pragma once

#include <utility>

#include "net/CMoveSCU.h"
#include "transfer/ServiceProgress.h"

/// The C-MOVE of one study for the DICOM transfer: every pending answer reports the
/// sub-operations completed of all, and its cancel flag stops the move.
class CMoveSCUC : public CMoveSCU {
public:
    using CMoveSCU::CMoveSCU;

    void setProgress(ServiceProgress progress) { m_progress = std::move(progress); }
    bool onProgress() override;

private:
    ServiceProgress m_progress;
};
