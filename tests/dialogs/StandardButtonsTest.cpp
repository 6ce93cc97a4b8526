// The dialogs that keep Qt's standard OK and Cancel (search conditions, presets, DICOM transfer)
// name them in the interface language, as the message boxes name theirs.

#include <QDialogButtonBox>
#include <QPushButton>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "core/messages/Language.h"
#include "core/settings/IniFileMap.h"
#include "lists/TransferDlg.h"
#include "lists/TransferDlgWidget.h"
#include "mainframe/SearchCondDlg.h"
#include "mainframe/SearchPreset.h"
#include "mainframe/SearchPresetDlg.h"
#include "net/SCPInfo.h"

namespace standard_buttons_test {

// Builds every dialog of a table once per language and compares the texts of the two buttons in
// its button box. The language is a global setting, so this guard sets it for one scope and its
// destructor puts English back, whatever was set before, even when an assertion leaves the test
// early.
struct Language {
    explicit Language(const std::string& code) { util::setLanguage(code); }
    ~Language() { util::setLanguage("en"); }
};

TEST(StandardButtons, OkAndCancelOfEveryDialogSpeakTheInterfaceLanguage) {
    SearchPreset record;
    SCPInfo destination;
    IniFileMap previous;
    TransferDlg::Environment environment;
    environment.previous = &previous;
    TransferDlg transfer(destination, environment);
    // The widget made later shows this one dialog object in both languages, so it is prepared
    // once, outside the loops.
    transfer.init();
    const struct {
        const char* name;
        // A function and not a finished dialog, because each dialog has to be constructed after
        // the language is chosen.
        std::function<std::unique_ptr<QDialog>()> make;
    } dialogs[] = {
        {"search conditions",
         [&record] { return std::make_unique<SearchCondDlg>(nullptr, &record, nullptr); }},
        {"presets", [] { return std::make_unique<SearchPresetDlg>(nullptr, nullptr); }},
        {"DICOM transfer", [&transfer] { return std::make_unique<TransferDlgWidget>(nullptr, transfer); }},
    };
    const struct {
        const char* code;
        const char* ok;
        const char* cancel;
    } languages[] = {{"en", "OK", "Cancel"}, {"ja", "OK", "キャンセル"}};
    for (const auto& language : languages) {
        // Declared before the dialogs are made, so each of them is gone again before English
        // returns.
        const Language chosen(language.code);
        for (const auto& dialog : dialogs) {
            const std::unique_ptr<QDialog> made = dialog.make();
            const auto* box = made->findChild<QDialogButtonBox*>();
            ASSERT_NE(box, nullptr) << dialog.name;
            EXPECT_EQ(box->button(QDialogButtonBox::Ok)->text().toStdString(), language.ok)
                << dialog.name << " in " << language.code;
            EXPECT_EQ(box->button(QDialogButtonBox::Cancel)->text().toStdString(), language.cancel)
                << dialog.name << " in " << language.code;
        }
    }
}

} // namespace standard_buttons_test
