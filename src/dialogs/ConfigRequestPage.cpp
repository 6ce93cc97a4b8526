/*
 * Lets the user edit two lists as text, one entry to a line, and keeps each list as a single
 * string in the store. A table pairs each edit with its key, so loading and saving run the same
 * loop and differ only in the direction of the conversion.
 */
#include "dialogs/ConfigRequestPage.h"

#include "core/settings/IniFile.h"
#include "dialogs/ConfigLines.h"

namespace dialogs {

namespace {

constexpr char kConfigRequestPageSection[] = "READREQUEST";

/// The two lists: their edit and their key.
constexpr struct {
    int edit;
    const char* key;
} kLists[] = {{ConfigRequestPage::kPhysicians, "PHYSICIANS"},
              {ConfigRequestPage::kDescriptions, "DESCRIPTION"}};

} // namespace

const DialogTemplate& ConfigRequestPage::resource() {
    static const DialogTemplate page{
        kTemplate,
        "",
        263,
        252,
        false,
        {
            {-1, ControlKind::Label, "読影依頼発行時の選択肢をあらかじめ登録できます。", 6, 6, 251, 10},
            {-1, ControlKind::Label, "依頼先", 6, 21, 123, 8},
            {kPhysicians, ControlKind::Edit, "", 6, 31, 123, 216, "", -1, 0, kEditLines},
            {-1, ControlKind::Label, "依頼コメント", 134, 21, 123, 8},
            {kDescriptions, ControlKind::Edit, "", 134, 31, 123, 216, "", -1, 0, kEditLines},
        }};
    return page;
}

ConfigRequestPage::ConfigRequestPage(ConfigDlg& host, int tabId) : ConfigPage(resource(), host, tabId) {}

bool ConfigRequestPage::load(IniFile* store) {
    for (const auto& list : kLists) {
        // Without a store both edits are emptied, so no earlier text stays behind.
        const std::string stored =
            store != nullptr ? store->getValue(kConfigRequestPageSection, list.key, "") : std::string();
        controls.setText(list.edit, editTextOfLines(stored));
    }
    // The base comes last, so the page ends unchanged even if filling the edits had set the flag.
    return ConfigPage::load(store);
}

bool ConfigRequestPage::save(IniFile* store) {
    if (store != nullptr)
        for (const auto& list : kLists)
            store->setValue(kConfigRequestPageSection, list.key, linesOfEditText(controls.text(list.edit)));
    // Runs without a store too: nothing is written then, but the page still counts as saved.
    return ConfigPage::save(store);
}

void ConfigRequestPage::onEditChange(int id) {
    if (id == kPhysicians || id == kDescriptions)
        setModified(true);
}

} // namespace dialogs
