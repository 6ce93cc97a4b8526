#pragma once

#include "dialogs/ConfigPage.h"

namespace dialogs {

/// The settings dialog's reading request page (page 198): the request destinations and the
/// request comments the reading request dialog offers, one per line, kept in [READREQUEST]
/// "PHYSICIANS" and "DESCRIPTION" with the lines joined by "<BR>".
class ConfigRequestPage : public ConfigPage {
public:
    static constexpr int kTemplate = 198;
    static constexpr int kPhysicians = 2261;
    static constexpr int kDescriptions = 2260;

    ConfigRequestPage(ConfigDlg& host, int tabId);
    static const DialogTemplate& resource();

    bool load(IniFile* store) override;
    bool save(IniFile* store) override;

protected:
    void onEditChange(int id) override;
};

} // namespace dialogs
