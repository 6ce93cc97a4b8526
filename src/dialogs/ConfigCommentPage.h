#pragma once

#include "dialogs/ConfigPage.h"

namespace dialogs {

/// The settings dialog's comment page (page 237): the ready-made comments the study comment
/// dialog offers, one per line, kept in [COMMENT] "MEMO" with the lines joined by "<BR>".
class ConfigCommentPage : public ConfigPage {
public:
    static constexpr int kTemplate = 237;
    static constexpr int kMemo = 2347;

    ConfigCommentPage(ConfigDlg& host, int tabId);
    static const DialogTemplate& resource();

    bool load(IniFile* store) override;
    bool save(IniFile* store) override;

protected:
    void onEditChange(int id) override;
};

} // namespace dialogs
