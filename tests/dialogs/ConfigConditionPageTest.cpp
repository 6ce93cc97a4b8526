// The search condition page and the modality editor: the search options and the modality list
// as round trips of a real user settings file read back by configparser, the list's commands,
// the viewer-restart mark, the editor's checks, and a quote in an associated modality on its
// way into the search's SQL.

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTreeWidget>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "DialogTestSupport.h"
#include "SettingsFileSupport.h"
#include "core/messages/MessageIds.h"
#include "dialogs/ConfigConditionPage.h"
#include "dialogs/ConfigDlg.h"
#include "dialogs/DialogWidget.h"
#include "dialogs/EditModalityDlg.h"
#include "mainframe/ModalityCheckBoxList.h"
#include "records/study/ModalityInfo.h"

namespace config_condition_page_test {

using dialogs::ConfigConditionPage;
using dialogs::ConfigDlg;
using dialogs::EditModalityDlg;
using settingsfile::Host;
using settingsfile::RoundTrip;
using Page = ConfigConditionPage;

Page& conditionPage(Host& host) {
    return host.open<Page>(ConfigDlg::kConditionTab);
}

/// Makes the host's editors run the step on the plain editor and press OK.
void editWith(Host& host, const std::function<void(EditModalityDlg&)>& step) {
    // The step is copied into the hook because the hook runs later, when the page opens its
    // editor. The cast holds as long as the page opens nothing but the modality editor. init() has
    // to come before the step, or it would overwrite what the step typed.
    host.dlg->runEditor = [step](dialogs::Dialog& editor, dialogs::Dialog&) {
        auto& modality = static_cast<EditModalityDlg&>(editor);
        modality.init();
        step(modality);
        modality.command(1);
        return modality.result();
    };
}

TEST(ConfigConditionPage, AnEmptyStoreShowsTheDefaultsAndStoresThem) {
    RoundTrip file("[KyClient]\r\nLocalQuery=true\r\n");
    Host host(file.store);
    Page& page = conditionPage(host);
    EXPECT_TRUE(page.controls.isChecked(Page::kPatientFind));
    for (int id : {Page::kFindAll, Page::kInitialToday, Page::kLimit, Page::kConditionTools,
                   Page::kDetailFind, Page::kExitButton, Page::kSeriesSearch})
        EXPECT_FALSE(page.controls.isChecked(id)) << id;
    EXPECT_EQ(page.controls.text(Page::kDay1), "2");
    EXPECT_EQ(page.controls.text(Page::kDay2), "7");
    EXPECT_EQ(page.controls.selection(Page::kUnit1), 0);
    EXPECT_EQ(page.controls.text(Page::kLimitCount), "1000");
    // The number is shown but locked while the limit itself is unticked.
    EXPECT_FALSE(page.controls.isEnabled(Page::kLimitCount));
    EXPECT_TRUE(page.controls.items(Page::kModalities).empty());
    // Showing defaults for missing keys does not count as a change.
    EXPECT_FALSE(page.isModified());
    // One real change, and it is the only value below that differs from the defaults.
    page.click(Page::kDetailFind);
    ASSERT_EQ(host.ok(), 1);
    file.finish();
    // OK writes the whole set of search options, not just the one that was clicked. The two
    // modality lists are stored as empty values because the list has no rows.
    EXPECT_EQ(file.section("SEARCH"), (settingsfile::Section{{"FINDALL", "false"},
                                                             {"ANYPROGRAM_COND", "false"},
                                                             {"PATFIND", "true"},
                                                             {"DETAILFIND", "true"},
                                                             {"EXITBTN", "false"},
                                                             {"INITIAL_TODAY", "false"},
                                                             {"DAY1", "2"},
                                                             {"ONLY1", "false"},
                                                             {"DAY2", "7"},
                                                             {"ONLY2", "false"},
                                                             {"SERIES_SEARCH", "false"},
                                                             {"SEARCH_CHECK_COUNT", "false"},
                                                             {"SEARCH_CHECK_COUNT_NUM", "1000"},
                                                             {"SEARCH_MODALITY", ""},
                                                             {"FILTER_MODALITY", ""}}));
    // The [SEARCH] section may differ as a whole; LocalQuery must still be there.
    file.expectRestUnchanged({{"SEARCH", {"*"}}});
}

TEST(ConfigConditionPage, OptionsAreReadAndWrittenAsTheSearchBarReadsThem) {
    RoundTrip file(
        "[SEARCH]\r\nFINDALL=true\r\nDAY1=30\r\nONLY1=true\r\nDAY2=1\r\nSEARCH_CHECK_COUNT=true\r\n"
        "SEARCH_CHECK_COUNT_NUM=50\r\nPATFIND=false\r\nLISTCOLOR:BACK=1,2,3\r\n");
    Host host(file.store);
    Page& page = conditionPage(host);
    EXPECT_TRUE(page.controls.isChecked(Page::kFindAll));
    EXPECT_FALSE(page.controls.isChecked(Page::kPatientFind));
    // ONLY1=true selects the second unit. This is the reverse of the colour condition editor,
    // where the first unit is the one that sets oneDay.
    EXPECT_EQ(page.controls.selection(Page::kUnit1), 1);
    EXPECT_TRUE(page.controls.isEnabled(Page::kLimitCount));
    page.choose(Page::kUnit2, 1);
    EXPECT_TRUE(page.isModified());
    // An emptied day count is stored as 0; an unticked limit keeps its number.
    page.type(Page::kDay1, "");
    page.click(Page::kLimit);
    EXPECT_FALSE(page.controls.isEnabled(Page::kLimitCount));
    // Four digits are refused and type() returns false. DAY2 therefore keeps the 1 it was loaded
    // with, as the file shows below.
    EXPECT_FALSE(page.type(Page::kDay2, "1234"));
    ASSERT_EQ(host.ok(), 1);
    file.finish();
    EXPECT_EQ(file.value("SEARCH", "DAY1"), "0");
    EXPECT_EQ(file.value("SEARCH", "ONLY1"), "true");
    EXPECT_EQ(file.value("SEARCH", "DAY2"), "1");
    // The key was not in the fixture; it comes from choosing the second unit for the second day
    // count.
    EXPECT_EQ(file.value("SEARCH", "ONLY2"), "true");
    EXPECT_EQ(file.value("SEARCH", "SEARCH_CHECK_COUNT"), "false");
    EXPECT_EQ(file.value("SEARCH", "SEARCH_CHECK_COUNT_NUM"), "50");
    // The list colour shares the [SEARCH] section but belongs to another page, so saving this one
    // must not touch it.
    EXPECT_EQ(file.value("SEARCH", "LISTCOLOR:BACK"), "1,2,3");
}

// Entries are separated by '/', and brackets mark a ticked one. Inside stands an optional alias
// before '|', the code, an optional body part after '-', and associated codes after a comma. So
// [胸部|CR-CHEST] is a ticked CR with body part CHEST and alias 胸部. [TOPIMAGE] uses code|body part
// as its key and position|number as its value. The filter's CR and the US key match no entry of
// the list on purpose.
constexpr char kModalityFixture[] = "[SEARCH]\r\n"
                                    "SEARCH_MODALITY=[CT-HEAD,XA]/MR/[胸部|CR-CHEST]\r\n"
                                    "FILTER_MODALITY=MR,胸部,CT,CR\r\n"
                                    "[TOPIMAGE]\r\n"
                                    "CT|HEAD=top|3\r\n"
                                    "MR=center|2\r\n"
                                    "CR|CHEST=last|0\r\n"
                                    "US=top|9\r\n";

TEST(ConfigConditionPage, TheModalityListRoundTripsUnchanged) {
    RoundTrip file(kModalityFixture);
    Host host(file.store);
    Page& page = conditionPage(host);
    // The columns are code, body part, alias and associated modalities, separated by tabs; empty
    // ones keep their tab.
    EXPECT_EQ(page.controls.items(Page::kModalities),
              (std::vector<std::string>{"CT\tHEAD\t\tXA", "MR\t\t\t", "CR\tCHEST\t胸部\t"}));
    // The ticks are the brackets of the stored text: MR has none.
    EXPECT_EQ(page.controls.find(Page::kModalities)->itemChecks, (std::vector<bool>{true, false, true}));
    // An entry is named by its alias, or by its code without one: "CT" names CT-HEAD.
    const ModalityInfoList& modalities = page.modalities();
    EXPECT_EQ(page.filters(), (std::vector<bool>{true, true, true}));
    // The positions are numbered top 0, last 1, center 2, which is not the order in which the
    // editor lists them.
    EXPECT_EQ(modalities[0]->imageRuleMode, 0);
    EXPECT_EQ(modalities[0]->imageRuleOffset, 3);
    EXPECT_EQ(modalities[1]->imageRuleMode, 2);
    EXPECT_EQ(modalities[2]->imageRuleMode, 1);
    // Changes something outside the list, so that there is something to save while the modalities
    // stay as loaded.
    page.click(Page::kExitButton);
    ASSERT_EQ(host.ok(), 1);
    file.finish();
    EXPECT_EQ(file.value("SEARCH", "SEARCH_MODALITY"), "[CT-HEAD,XA]/MR/[胸部|CR-CHEST]");
    // The filter is rebuilt from the rows, so it comes out in list order. The stored CR is
    // dropped, because the CR entry goes by its alias 胸部.
    EXPECT_EQ(file.value("SEARCH", "FILTER_MODALITY"), "CT,MR,胸部");
    // US has no modality any more; its key stays.
    EXPECT_EQ(file.section("TOPIMAGE"),
              (settingsfile::Section{
                  {"CT|HEAD", "top|3"}, {"MR", "center|2"}, {"CR|CHEST", "last|0"}, {"US", "top|9"}}));
}

TEST(ConfigConditionPage, AnUntickedRowMarksThePageAndLosesItsBrackets) {
    RoundTrip file(kModalityFixture);
    Host host(file.store);
    Page& page = conditionPage(host);
    page.tick(Page::kModalities, 0, false);
    EXPECT_TRUE(page.isModified());
    // Ticks a row that had no brackets, so that one save covers both directions: CT-HEAD loses its
    // brackets and MR gains them.
    page.tick(Page::kModalities, 1, true);
    ASSERT_EQ(host.ok(), 1);
    // Ticks change the saved list but do not ask for a viewer restart.
    EXPECT_FALSE(host.restart);
    file.finish();
    EXPECT_EQ(file.value("SEARCH", "SEARCH_MODALITY"), "CT-HEAD,XA/[MR]/[胸部|CR-CHEST]");
}

TEST(ConfigConditionPage, ThumbnailValuesReadAndWritten) {
    // "last| -4x" reads as -4: the leading space is skipped and reading stops at the x. "middle|5"
    // has an unknown position, so its number is dropped too, and "top" without a separator gives 0
    // and 0. Position 0 with number 0 is the default and is written as an empty text. "center|"
    // has no number but a position other than the default, so it is written as "center|0".
    const struct {
        const char* stored;
        int position;
        int number;
        const char* written;
    } cases[] = {
        {"top|3", 0, 3, "top|3"},
        {"top|0", 0, 0, ""},
        {"", 0, 0, ""},
        {"last|0", 1, 0, "last|0"},
        {"center|2", 2, 2, "center|2"},
        {"last| -4x", 1, -4, "last|-4"},
        {"middle|5", 0, 0, ""},
        {"top", 0, 0, ""},
        {"center|", 2, 0, "center|0"},
    };
    for (const auto& c : cases) {
        ModalityInfo modality;
        ConfigConditionPage::readThumbnail(c.stored, modality);
        EXPECT_EQ(modality.imageRuleMode, c.position) << c.stored;
        EXPECT_EQ(modality.imageRuleOffset, c.number) << c.stored;
        // Writes back what was just read, so each stored text is checked against its normal form.
        EXPECT_EQ(ConfigConditionPage::thumbnailValue(modality), c.written) << c.stored;
    }
}

TEST(ConfigConditionPage, AddingEditingAndDeletingAskForAViewerRestartMovingDoesNot) {
    // Each case acts on a fresh copy of the fixture and gives the expected restart mark and the
    // list text after OK. Adding, editing and deleting change which modalities exist or what they
    // are; moving changes just their order.
    const struct {
        const char* name;
        std::function<void(Host&, Page&)> act;
        bool restart;
        const char* stored;
    } cases[] = {
        {"add",
         [](Host& host, Page& page) {
             editWith(host, [](EditModalityDlg& e) {
                 // The trailing space is there to be trimmed; the list is saved with "エコー|US".
                 e.type(EditModalityDlg::kCode, "US ");
                 e.type(EditModalityDlg::kAlias, "エコー");
                 // Entry 2 of the combo is position 1, which is why the file gets "last|4" at the
                 // end of this test.
                 e.choose(EditModalityDlg::kThumbnailFrom, 2);
                 e.type(EditModalityDlg::kThumbnailNumber, "4");
                 e.click(EditModalityDlg::kFilter);
             });
             page.click(Page::kAdd);
             // The new entry goes to the end of the three loaded rows and is selected. It starts
             // unticked, so it is saved without brackets.
             EXPECT_EQ(page.controls.selection(Page::kModalities), 3);
         },
         true, "[CT-HEAD,XA]/MR/[胸部|CR-CHEST]/エコー|US"},
        {"edit",
         [](Host& host, Page& page) {
             editWith(host, [](EditModalityDlg& e) { e.type(EditModalityDlg::kBodyPart, "KNEE"); });
             // The double click edits the selected row, so the selection has to come first.
             page.choose(Page::kModalities, 1);
             page.doubleClick(Page::kModalities);
         },
         true, "[CT-HEAD,XA]/MR-KNEE/[胸部|CR-CHEST]"},
        {"delete",
         [](Host&, Page& page) {
             page.choose(Page::kModalities, 0);
             page.click(Page::kDelete);
             // The selection stays at index 0, which is now the MR row that moved up.
             EXPECT_EQ(page.controls.selection(Page::kModalities), 0);
         },
         true, "MR/[胸部|CR-CHEST]"},
        {"move down",
         [](Host&, Page& page) {
             page.choose(Page::kModalities, 0);
             page.click(Page::kDown);
             // The selection follows the moved row, so pressing the button again would move the
             // same entry further.
             EXPECT_EQ(page.controls.selection(Page::kModalities), 1);
         },
         false, "MR/[CT-HEAD,XA]/[胸部|CR-CHEST]"},
        {"move up",
         [](Host&, Page& page) {
             page.choose(Page::kModalities, 2);
             page.click(Page::kUp);
         },
         false, "[CT-HEAD,XA]/[胸部|CR-CHEST]/MR"},
    };
    for (const auto& c : cases) {
        // Names the case in a failure, including failures of the expectations inside the act
        // functions.
        SCOPED_TRACE(c.name);
        RoundTrip file(kModalityFixture);
        Host host(file.store);
        Page& page = conditionPage(host);
        c.act(host, page);
        // The page raises its mark at once. The host sees it after OK, which the next two
        // expectations check.
        EXPECT_EQ(page.needsViewerRestart(), c.restart);
        ASSERT_EQ(host.ok(), 1);
        EXPECT_EQ(host.restart, c.restart);
        EXPECT_EQ(host.dlg->raisedViewerRestart(), c.restart);
        file.finish();
        EXPECT_EQ(file.value("SEARCH", "SEARCH_MODALITY"), c.stored);
    }
    // The added modality's filter and thumbnail reach the file.
    RoundTrip file(kModalityFixture);
    Host host(file.store);
    // Runs the add case once more on a new file, since the loop looks at the modality list alone.
    cases[0].act(host, conditionPage(host));
    host.ok();
    file.finish();
    // The new entry joins the filter under its alias, after the rows that were there before.
    EXPECT_EQ(file.value("SEARCH", "FILTER_MODALITY"), "CT,MR,胸部,エコー");
    // The fixture already had US=top|9 without a matching entry. The added US uses the same key,
    // so the old value is replaced.
    EXPECT_EQ(file.value("TOPIMAGE", "US"), "last|4");
}

TEST(ConfigConditionPage, CancelAfterAnAddLeavesTheRestartFlag) {
    RoundTrip file(kModalityFixture);
    Host host(file.store);
    // Adding is one of the actions that raise the page's restart mark, so the mark is set when the
    // dialog is cancelled.
    editWith(host, [](EditModalityDlg& e) { e.type(EditModalityDlg::kCode, "NM"); });
    conditionPage(host).click(Page::kAdd);
    // Supplies Yes as the answer to the question that cancelling a changed dialog brings up.
    dialogtest::ScriptedBoxes boxes({platform::kIdYes});
    // Command 2 is Cancel. The page's mark is passed on by OK alone, so neither the host nor the
    // dialog reports a restart.
    host.dlg->command(2);
    EXPECT_EQ(host.dlg->result(), 2);
    EXPECT_FALSE(host.restart);
    EXPECT_FALSE(host.dlg->raisedViewerRestart());
}

TEST(ConfigConditionPage, MovesAndDeletesStayInsideTheList) {
    RoundTrip file(kModalityFixture);
    Host host(file.store);
    Page& page = conditionPage(host);
    const std::vector<std::string> rows = page.controls.items(Page::kModalities);
    // Nothing selected, the first row up, the last row down: nothing moves.
    page.click(Page::kUp);
    // Without a selection, Delete removes nothing and leaves the page unmodified.
    page.click(Page::kDelete);
    page.choose(Page::kModalities, 0);
    page.click(Page::kUp);
    // Row 2 is still selected after the refused move, and the deletes below start from it.
    page.choose(Page::kModalities, 2);
    page.click(Page::kDown);
    EXPECT_EQ(page.controls.items(Page::kModalities), rows);
    // Four commands had no effect, so the page must not claim to be changed.
    EXPECT_FALSE(page.isModified());
    // Deleting the last row selects the new last one; deleting the only one leaves none.
    page.click(Page::kDelete);
    // Indexes 0 and 1 remain. The next delete takes index 1 and selects 0, and the one after it
    // empties the list, where -1 means no selection.
    EXPECT_EQ(page.controls.selection(Page::kModalities), 1);
    page.click(Page::kDelete);
    page.click(Page::kDelete);
    EXPECT_EQ(page.controls.selection(Page::kModalities), -1);
    EXPECT_TRUE(page.modalities().empty());
}

TEST(EditModalityDlg, ACodeIsRequiredAndValuesAreTrimmed) {
    // Records the messages of both failed attempts, which is why the count below is two.
    dialogtest::ScriptedBoxes boxes;
    EditModalityDlg dlg(nullptr, false);
    dlg.init();
    EXPECT_EQ(dlg.controls.selection(EditModalityDlg::kThumbnailFrom), 0);
    dlg.command(1);
    // Spaces alone pass the character check of the field but are trimmed away before the code is
    // tested, so this is refused like an empty code.
    dlg.type(EditModalityDlg::kCode, "   ");
    dlg.command(1);
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[0].text, util::getMessage(msg::kNoModality));
    EXPECT_FALSE(dlg.isEnded());
    // No modality object exists until OK succeeds, so a refused attempt leaves nothing to free.
    EXPECT_EQ(dlg.modality(), nullptr);
    dlg.type(EditModalityDlg::kCode, "MR  ");
    dlg.type(EditModalityDlg::kAssociated, "MRA,MRS  ");
    dlg.command(1);
    ASSERT_EQ(dlg.result(), 1);
    // The dialog gives up the modality it created, and the caller has to own it from here on.
    std::unique_ptr<ModalityInfo> made(dlg.takeCreated());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->code, "MR");
    // Trimming works on the ends of the text; the comma between the associated codes stays.
    EXPECT_EQ(made->furtherCodes, "MRA,MRS");
    EXPECT_FALSE(made->checkedByDefault);
    EXPECT_EQ(made->imageRuleOffset, 0);
}

TEST(EditModalityDlg, PositionsMapToTheCombosOrderBothWays) {
    // The combo lists the last image third although its position is 1, so 1 and 2 change places:
    // position 1 is index 2 and position 2 is index 1. The table runs through both conversions and
    // then through a whole dialog.
    const int positions[] = {0, 1, 2};
    const int indexes[] = {0, 2, 1};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(EditModalityDlg::indexOfPosition(positions[i]), indexes[i]);
        EXPECT_EQ(EditModalityDlg::positionOfIndex(indexes[i]), positions[i]);
        ModalityInfo modality;
        modality.code = "CT";
        modality.imageRuleMode = positions[i];
        // With an existing modality, the dialog edits that object in place, so it must outlive the
        // dialog.
        EditModalityDlg dlg(&modality, true);
        dlg.init();
        EXPECT_EQ(dlg.controls.selection(EditModalityDlg::kThumbnailFrom), indexes[i]);
        // Pressing OK without touching the combo must give back the position that was loaded. A
        // conversion missing in one direction would turn last into center here.
        dlg.command(1);
        EXPECT_EQ(modality.imageRuleMode, positions[i]);
    }
    ModalityInfo odd;
    odd.code = "CT";
    // A position outside 0 to 2 is shown as the first entry, so the combo is not left without a
    // selection.
    odd.imageRuleMode = 7;
    EditModalityDlg dlg(&odd, false);
    dlg.init();
    EXPECT_EQ(dlg.controls.selection(EditModalityDlg::kThumbnailFrom), 0);
}

TEST(EditModalityDlg, CodeAndBodyPartTakeCodeStringCharactersOnly) {
    // Capital letters, digits, the underscore and the space are taken, which "CT_2 A" covers in
    // one text. Small letters, a hyphen and Japanese characters are refused. In the stored list,
    // the hyphen separates the code from the body part.
    const struct {
        const char* text;
        bool taken;
    } cases[] = {{"CT", true}, {"CT_2 A", true}, {"ct", false}, {"C-T", false}, {"胸部", false}};
    for (const auto& c : cases) {
        EditModalityDlg dlg(nullptr, false);
        dlg.init();
        // type() reports whether the control took the text, so a refusal is seen without pressing
        // OK.
        EXPECT_EQ(dlg.type(EditModalityDlg::kCode, c.text), c.taken) << c.text;
        EXPECT_EQ(dlg.type(EditModalityDlg::kBodyPart, c.text), c.taken) << c.text;
        // The alias has no such limit, so it takes the texts that the two other fields refuse.
        EXPECT_TRUE(dlg.type(EditModalityDlg::kAlias, c.text)) << c.text;
    }
}

TEST(ConfigConditionPage, AQuoteInAnAssociatedModalityIsDoubledInTheSearch) {
    RoundTrip file("");
    Host host(file.store);
    editWith(host, [](EditModalityDlg& e) {
        e.type(EditModalityDlg::kCode, "XA");
        // The associated field accepts the quote, so it has to be dealt with where the SQL is
        // made.
        e.type(EditModalityDlg::kAssociated, "X'A");
    });
    Page& page = conditionPage(host);
    page.click(Page::kAdd);
    // A new row is unticked. The tick puts the brackets into the stored text that the next check
    // expects.
    page.tick(Page::kModalities, 0, true);
    ASSERT_EQ(host.ok(), 1);
    // Read straight from the store, because this text is also the input for the check boxes below,
    // just as the search gets it.
    const std::string stored = file.store.getValue("SEARCH", "SEARCH_MODALITY", "");
    EXPECT_EQ(stored, "[XA,X'A]");
    QWidget window;
    ModalityCheckBoxList boxes;
    boxes.createCheckBoxes(&window, {0, 0, 400, 100}, stored);
    ASSERT_EQ(boxes.size(), 1u);
    // The box is named by the code of its entry. Checking it brings in the associated codes as
    // well.
    boxes.setCheckedModalities("XA");
    // One comparison for the code and one for the associated modality, joined by OR. Inside an SQL
    // literal a quote is written twice: X'A becomes 'X''A', whereas a single quote would end the
    // literal after the X and break the statement.
    EXPECT_EQ(boxes.makeServerCondition(false), "StudyInfo.Modality='XA' OR StudyInfo.Modality='X''A'");
    // The local condition quotes in the same way but names the column without its table.
    EXPECT_EQ(boxes.makeLocalCondition(false), "Modality='XA' OR Modality='X''A'");
}

TEST(ConfigConditionPage, TheWidgetTicksARowAndSavesIt) {
    RoundTrip file(kModalityFixture);
    Host host(file.store);
    // The widget opens the dialog itself.
    host.dlg = std::make_unique<ConfigDlg>(host.stores.context);
    dialogs::DialogWidget widget(*host.dlg, nullptr);
    widget.show();
    QApplication::processEvents();
    Page& page = *static_cast<Page*>(host.dlg->page(ConfigDlg::kConditionTab));
    ASSERT_NE(page.window, nullptr);
    // Found by its control id in decimal, the object name that the widgets carry.
    auto* list = page.window->findChild<QTreeWidget*>(QString::number(Page::kModalities));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->topLevelItemCount(), 3);
    EXPECT_EQ(list->headerItem()->text(0).toStdString(), util::getMessage(1099));
    // Column 2 is the alias, in the same order as the tab-separated rows of the plain page.
    EXPECT_EQ(list->topLevelItem(2)->text(2).toStdString(), "胸部");
    EXPECT_EQ(list->topLevelItem(0)->checkState(0), Qt::Checked);
    // Changes the tick on the Qt item itself, so it has to travel from the tree to the page.
    // isModified() below shows that it arrived.
    list->topLevelItem(1)->setCheckState(0, Qt::Checked);
    QApplication::processEvents();
    EXPECT_TRUE(page.isModified());
    // "1" is the id of the OK command and the object name of its button. The test checks that the
    // button exists and then sends the command through the widget.
    auto* ok = widget.findChild<QWidget*>("1");
    ASSERT_NE(ok, nullptr);
    widget.perform([&host] { host.dlg->command(1); });
    EXPECT_EQ(host.dlg->result(), 1);
    file.finish();
    // MR has gained brackets, and the two entries that were ticked before have kept theirs.
    EXPECT_EQ(file.value("SEARCH", "SEARCH_MODALITY"), "[CT-HEAD,XA]/[MR]/[胸部|CR-CHEST]");
}

} // namespace config_condition_page_test
