#pragma once

#include "net/CMoveSCU.h"

class CMovingDlg;

/// The C-MOVE of one study for the transfer progress dialog: every pending answer moves the
/// dialog's bar by the sub-operations completed.
class CMoveSCUC : public CMoveSCU {
public:
    using CMoveSCU::CMoveSCU;

    bool onProgress() override;

    CMovingDlg* progressTarget = nullptr;
};
