#pragma once

#include "dialogs/Dialog.h"
#include "dialogs/DialogContext.h"

class StudyInfo;

namespace dialogs {

/// The judgement cycle of one study of the local database (dialog 211): examination date and
/// time, VISIT number, treatment cycle (offered from the local settings' [VELTO_CYCLE] "1",
/// "2", ... up to the first empty one) and whether the tumour marker lies above its reference.
/// OK writes them into the study record and stores the study's judgement in its database.
class EditVeltoDlg : public Dialog {
public:
    static constexpr int kTemplate = 211;
    static constexpr int kDate = 2284;
    static constexpr int kTime = 2286;
    static constexpr int kVisit = 2106;
    static constexpr int kCycle = 2109;
    static constexpr int kAbove = 2202;
    static constexpr int kBelow = 2203;

    EditVeltoDlg(const DialogContext& context, StudyInfo* study);

    StudyInfo* study;
    /// 0 above the reference value (the first radio button), 1 at or below it.
    int marker = 0;

    static const DialogTemplate& resource();

protected:
    bool onInitDialog() override;
    void onOK() override;

private:
    void updateData(bool save);

    const DialogContext& m_context;
};

} // namespace dialogs
