// The comment page and the reading request page as round trips of a real user settings file
// read back by configparser: lines shown from "<BR>"-joined values, empty lines dropped on
// loading, the trailing "<BR>" of a page saved after a load, and every other section and key
// left as the file had it.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "DialogTestSupport.h"
#include "SettingsFileSupport.h"
#include "dialogs/ConfigCommentPage.h"
#include "dialogs/ConfigDlg.h"
#include "dialogs/ConfigRequestPage.h"

namespace config_text_pages_test {

using dialogs::ConfigCommentPage;
using dialogs::ConfigDlg;
using dialogs::ConfigRequestPage;

constexpr char kFixture[] = "[SEARCH]\r\n"
                            "LISTCOLOR:BACK=255,255,255\r\n"
                            "DAY1=2\r\n"
                            "[COMMENT]\r\n"
                            "MEMO=A<BR><BR>B\r\n"
                            "OTHER=100%\r\n"
                            "[READREQUEST]\r\n"
                            "PHYSICIANS=Dr A<BR><BR>Dr B\r\n"
                            "DESCRIPTION=single\r\n"
                            "[KyClient]\r\n"
                            "LocalQuery=true\r\n";

/// One multi-line box of a page: where it lives and what the fixture holds for it.
struct Box {
    const char* name;
    int tab;
    int edit;
    const char* section;
    const char* key;
    const char* shown; ///< the text loaded from the fixture
};

const Box kBoxes[] = {
    {"comments", ConfigDlg::kCommentTab, ConfigCommentPage::kMemo, "COMMENT", "MEMO", "A\r\nB\r\n"},
    {"destinations", ConfigDlg::kRequestTab, ConfigRequestPage::kPhysicians, "READREQUEST", "PHYSICIANS",
     "Dr A\r\nDr B\r\n"},
    {"request comments", ConfigDlg::kRequestTab, ConfigRequestPage::kDescriptions, "READREQUEST",
     "DESCRIPTION", "single\r\n"},
};

using settingsfile::Host;

TEST(ConfigTextPages, LinesRoundTripThroughTheFile) {
    const struct {
        const char* name;
        std::optional<std::string> typed; ///< none: saved as loaded
        const char* stored;
    } edits[] = {
        {"saved as loaded", std::nullopt, nullptr},
        {"no final Enter", "X\r\nY", "X<BR>Y"},
        {"blank lines kept", "X\r\n\r\nY\r\n", "X<BR><BR>Y<BR>"},
        {"emptied", "", ""},
    };
    for (const Box& box : kBoxes) {
        for (const auto& edit : edits) {
            SCOPED_TRACE(std::string(box.name) + ", " + edit.name);
            settingsfile::RoundTrip file(kFixture);
            Host d(file.store);
            dialogs::ConfigPage& page = d.open<dialogs::ConfigPage>(box.tab);
            EXPECT_EQ(page.controls.text(box.edit), box.shown);
            // Something changes on the page so that OK saves it.
            const std::string typed = edit.typed.value_or(box.shown);
            page.type(box.edit, typed);
            page.setModified(true);
            d.dlg->command(1);
            ASSERT_EQ(d.dlg->result(), 1);
            file.finish();
            const std::string expected = edit.stored != nullptr ? edit.stored : [&box] {
                std::string joined = box.shown;
                for (std::size_t at; (at = joined.find("\r\n")) != std::string::npos;)
                    joined.replace(at, 2, "<BR>");
                return joined;
            }();
            EXPECT_EQ(file.value(box.section, box.key), expected);
            // The other box of the request page is saved as loaded.
            file.expectRestUnchanged(
                {{"COMMENT", {"MEMO"}}, {"READREQUEST", {"PHYSICIANS", "DESCRIPTION"}}, {"SEARCH", {}}});
            EXPECT_EQ(file.value("COMMENT", "OTHER"), "100%");
        }
    }
}

TEST(ConfigTextPages, ASavedPageLoadsAgainAsTheSameLines) {
    settingsfile::RoundTrip file(kFixture);
    {
        Host d(file.store);
        d.open<dialogs::ConfigPage>(ConfigDlg::kRequestTab).setModified(true);
        d.open<dialogs::ConfigPage>(ConfigDlg::kCommentTab);
        d.dlg->command(1);
    }
    file.finish();
    EXPECT_EQ(file.value("READREQUEST", "PHYSICIANS"), "Dr A<BR>Dr B<BR>");
    EXPECT_EQ(file.value("READREQUEST", "DESCRIPTION"), "single<BR>");
    EXPECT_EQ(file.value("COMMENT", "MEMO"), "A<BR>B<BR>");
    file.expectRestUnchanged(
        {{"READREQUEST", {"PHYSICIANS", "DESCRIPTION"}}, {"COMMENT", {"MEMO"}}, {"SEARCH", {}}});
    Host again(file.store);
    EXPECT_EQ(
        again.open<dialogs::ConfigPage>(ConfigDlg::kRequestTab).controls.text(ConfigRequestPage::kPhysicians),
        "Dr A\r\nDr B\r\n");
    EXPECT_EQ(again.open<dialogs::ConfigPage>(ConfigDlg::kCommentTab).controls.text(ConfigCommentPage::kMemo),
              "A\r\nB\r\n");
}

TEST(ConfigTextPages, MissingValuesShowEmptyBoxes) {
    settingsfile::RoundTrip file("[SEARCH]\r\nDAY1=2\r\n");
    Host d(file.store);
    EXPECT_EQ(
        d.open<dialogs::ConfigPage>(ConfigDlg::kRequestTab).controls.text(ConfigRequestPage::kPhysicians),
        "");
    EXPECT_EQ(d.open<dialogs::ConfigPage>(ConfigDlg::kCommentTab).controls.text(ConfigCommentPage::kMemo),
              "");
    d.dlg->page(ConfigDlg::kCommentTab)->type(ConfigCommentPage::kMemo, "");
    d.dlg->page(ConfigDlg::kCommentTab)->setModified(true);
    d.dlg->command(1);
    file.finish();
    EXPECT_EQ(file.value("COMMENT", "MEMO"), "");
    EXPECT_EQ(file.value("READREQUEST", "PHYSICIANS"), "");
    EXPECT_EQ(file.value("READREQUEST", "DESCRIPTION"), "");
}

} // namespace config_text_pages_test
