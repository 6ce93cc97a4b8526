/*
 * Lets the user switch a repeated action on or off and type its interval in minutes. onInitDialog
 * carries the public fields into the controls, onCommand enables the minutes edit only while the
 * second radio is chosen, and onOK checks the input before copying it back. In between, mode
 * mirrors the radio group through updateData, so enabled and minutes change only when OK succeeds.
 */
#include "dialogs/AutoReSearchDlg.h"

#include "core/messages/MessageIds.h"
#include "platform/base/MessageBox.h"

namespace dialogs {

namespace {

// The order defines mode: position 0 is kOff and position 1 is kOn, which the tests for mode == 1
// rely on.
const std::vector<int> kModeGroup = {AutoReSearchDlg::kOff, AutoReSearchDlg::kOn};

} // namespace

const DialogTemplate& AutoReSearchDlg::resource() {
    static const DialogTemplate dialog{kTemplate,
                                       "自動更新",
                                       127,
                                       73,
                                       false,
                                       {
                                           {kOff, ControlKind::Radio, "自動更新をしない", 9, 10, 100, 10},
                                           {kOn, ControlKind::Radio, "自動更新する", 9, 25, 64, 10},
                                           {kMinutes, ControlKind::Edit, "", 77, 24, 23, 12, "D", 6},
                                           {-1, ControlKind::Label, "分", 103, 26, 12, 8},
                                           {1, ControlKind::DefaultButton, "OK", 11, 52, 50, 14},
                                           {2, ControlKind::Button, "キャンセル", 66, 52, 50, 14},
                                       }};
    return dialog;
}

AutoReSearchDlg::AutoReSearchDlg() : Dialog(resource()) {}

void AutoReSearchDlg::updateData(bool save) {
    if (save)
        mode = controls.radioIndex(kModeGroup);
    else
        controls.checkRadio(kModeGroup, mode);
}

bool AutoReSearchDlg::onInitDialog() {
    mode = enabled ? 1 : 0;
    updateData(false);
    // As CEditEx::setInt: a value the edit's format refuses leaves it empty.
    controls.typeText(kMinutes, std::to_string(minutes));
    updateData(true);
    controls.enable(kMinutes, mode == 1);
    return true;
}

void AutoReSearchDlg::onCommand(int id) {
    if (id != kOff && id != kOn)
        return;
    updateData(true);
    controls.enable(kMinutes, mode == 1);
}

void AutoReSearchDlg::onOK() {
    updateData(true);
    const std::string text = controls.text(kMinutes);
    if (mode == 1 && text.empty()) {
        message(msg::kNoCycle, platform::kMbOk);
        return;
    }
    // The -1 lies below the accepted range, so while the update is on it ends in the message for a
    // bad value. Both 0 and kMaxMinutes pass.
    const int value = controls.getInt(kMinutes, -1);
    if (mode == 1 && (value < 0 || value > kMaxMinutes)) {
        message(msg::kBadCycle, platform::kMbOk);
        return;
    }
    enabled = mode == 1;
    // A negative value gets this far only with the update off, where the range is not checked; it
    // is then kept as 0.
    minutes = value < 0 ? 0 : value;
    endDialog(platform::kIdOk);
}

} // namespace dialogs
