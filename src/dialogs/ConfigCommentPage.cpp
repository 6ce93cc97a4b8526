/*
 * Moves the ready-made comments between a multi-line edit and a single setting. load and save
 * convert in opposite directions, so editTextOfLines and linesOfEditText have to stay matched or
 * the text changes with each round.
 */
#include "dialogs/ConfigCommentPage.h"

#include "core/settings/IniFile.h"
#include "dialogs/ConfigLines.h"

namespace dialogs {

namespace {

constexpr char kConfigCommentPageSection[] = "COMMENT";
constexpr char kKey[] = "MEMO";

} // namespace

const DialogTemplate& ConfigCommentPage::resource() {
    static const DialogTemplate page{
        kTemplate,
        "",
        165,
        252,
        false,
        {
            {-1, ControlKind::Label, "コメント登録時の選択肢をあらかじめ登録できます。", 6, 6, 153, 18},
            {kMemo, ControlKind::Edit, "", 6, 28, 153, 218, "", -1, 0, kEditLines},
        }};
    return page;
}

ConfigCommentPage::ConfigCommentPage(ConfigDlg& host, int tabId) : ConfigPage(resource(), host, tabId) {}

bool ConfigCommentPage::load(IniFile* store) {
    // Without a store the edit is emptied, while save without one writes nothing.
    const std::string stored =
        store != nullptr ? store->getValue(kConfigCommentPageSection, kKey, "") : std::string();
    controls.setText(kMemo, editTextOfLines(stored));
    return ConfigPage::load(store);
}

bool ConfigCommentPage::save(IniFile* store) {
    if (store != nullptr)
        store->setValue(kConfigCommentPageSection, kKey, linesOfEditText(controls.text(kMemo)));
    return ConfigPage::save(store);
}

void ConfigCommentPage::onEditChange(int id) {
    // Typing only marks the page; the text stays in the control until save.
    if (id == kMemo)
        setModified(true);
}

} // namespace dialogs
