#pragma once

#include "dialogs/Dialog.h"

namespace dialogs {

/// Switches the automatic repetition of the search on or off and sets its interval in
/// minutes (dialog 164). The caller sets enabled and minutes before the run and reads them
/// after OK; Cancel leaves them.
class AutoReSearchDlg : public Dialog {
public:
    static constexpr int kTemplate = 164;
    static constexpr int kOff = 2078;
    static constexpr int kOn = 2079;
    static constexpr int kMinutes = 2080;
    static constexpr int kMaxMinutes = 999999;

    AutoReSearchDlg();

    bool enabled = false;
    int minutes = 0;
    /// 0 no automatic update, 1 update automatically (the radio group).
    int mode = 0;

    static const DialogTemplate& resource();

protected:
    bool onInitDialog() override;
    void onOK() override;
    void onCommand(int id) override;

private:
    void updateData(bool save);
};

} // namespace dialogs
