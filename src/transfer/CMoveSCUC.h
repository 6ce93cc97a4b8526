#pragma once

#include "net/CMoveSCU.h"

class MoveWork;

/// The C-MOVE of one study for the DICOM transfer's work: every pending answer reports the
/// sub-operations completed.
class CMoveSCUC : public CMoveSCU {
public:
    using CMoveSCU::CMoveSCU;

    bool onProgress() override;

    MoveWork* progressTarget = nullptr;
};
