// The list colour page and the colour condition editor: the five list colours and the twelve
// condition rows as round trips of a real user settings file read back by configparser, the
// row buttons, the exchange of rows, the editor's rows and checks, and a colour chosen in the
// real colour chooser through the widgets.

#include <gtest/gtest.h>

#include <QApplication>
#include <QColorDialog>
#include <QTimer>

#include <string>
#include <vector>

#include "DialogTestSupport.h"
#include "SettingsFileSupport.h"
#include "controls/CButtonEx.h"
#include "core/messages/MessageIds.h"
#include "dialogs/ConfigColorPage.h"
#include "dialogs/ConfigDlg.h"
#include "dialogs/DialogWidget.h"
#include "dialogs/EditListCondDlg.h"
#include "records/conditions/StudyColorCondition.h"
#include "records/conditions/StudyColorConditionList.h"

namespace config_color_page_test {

using dialogs::ConfigColorPage;
using dialogs::ConfigDlg;
using dialogs::EditListCondDlg;
using platform::gfx::makeRgb;
using settingsfile::Host;
using settingsfile::RoundTrip;
using Page = ConfigColorPage;

// Sections count from 1 while Page::row() counts from 0, so [LISTCOLOR:1] is row(0) and
// [LISTCOLOR:7] is row(6). Section 1 has a date term and an empty text colour, section 3 two
// conditions joined by or through the leading '|', section 4 a one-day term without a background.
// Section 7 holds a colour but neither term nor condition, so it must show as off and vanish on
// saving. DAY1 and [KyClient] are not colour settings and have to survive a save.
constexpr char kFixture[] = "[SEARCH]\r\n"
                            "LISTCOLOR:BACK=250,250,250\r\n"
                            "LISTCOLOR:TEXTSEL=1,2,3\r\n"
                            "DAY1=2\r\n"
                            "[LISTCOLOR:1]\r\n"
                            "StudyDateTerm=0\r\n"
                            "BACK=255,0,0\r\n"
                            "TEXT=\r\n"
                            "[LISTCOLOR:3]\r\n"
                            "Cond1=MODALITY,=,CT\r\n"
                            "Cond2=|MODALITY,=,MR\r\n"
                            "BACK=0,0,255\r\n"
                            "TEXT=255,255,0\r\n"
                            "[LISTCOLOR:4]\r\n"
                            "StudyDateTerm=5\r\n"
                            "StudyDateOneDay=true\r\n"
                            "TEXT=0,128,0\r\n"
                            "[LISTCOLOR:7]\r\n"
                            "BACK=9,9,9\r\n"
                            "[KyClient]\r\n"
                            "LocalQuery=true\r\n";

Page& colorPage(Host& host) {
    return host.open<Page>(ConfigDlg::kColorTab);
}

/// The page chooses the given colour whenever it asks.
void chooseAlways(Page& page, platform::gfx::ColorRef chosen) {
    // The colour is captured by value because the page keeps the hook after this helper has
    // returned. The first argument is ignored, so list colours and row colours get the same
    // answer. Returning true stands for an accepted chooser; false stands for a cancelled one and
    // leaves the colour as it was.
    page.chooseColor = [chosen](int, platform::gfx::ColorRef& color) {
        color = chosen;
        return true;
    };
}

TEST(ConfigColorPage, RowsAreShownFromTheStore) {
    RoundTrip file(kFixture);
    Host host(file.store);
    Page& page = colorPage(host);
    EXPECT_EQ(page.controls.find(Page::kBack)->color, makeRgb(250, 250, 250));
    // The fixture has no BACKODD and no BACKSEL key, so this and the next line check the default
    // colours.
    EXPECT_EQ(page.controls.find(Page::kBackOdd)->color, makeRgb(230, 230, 230));
    EXPECT_EQ(page.controls.find(Page::kBackSelected)->color, makeRgb(10, 36, 100));
    // Message 183 is the summary of date term 0, the same text that a row edited to an empty day
    // count shows further down.
    EXPECT_EQ(page.controls.text(Page::row(0).summary), util::getMessage(183));
    EXPECT_TRUE(page.controls.isChecked(Page::row(0).back));
    // "TEXT=" with nothing after it means that no colour is set: the button is unchecked but stays
    // enabled, because the date term makes the row valid.
    EXPECT_FALSE(page.controls.isChecked(Page::row(0).text));
    EXPECT_TRUE(page.controls.isEnabled(Page::row(0).text));
    // Rows without a date term and conditions are off whatever colours they hold.
    for (int index : {1, 4, 6, 11}) {
        // Index 6 is the telling one: [LISTCOLOR:7] stores BACK=9,9,9 and its button is still
        // disabled.
        EXPECT_FALSE(page.controls.isEnabled(Page::row(index).back)) << index;
        EXPECT_EQ(page.controls.text(Page::row(index).summary), "") << index;
    }
    // The '|' in front of the second stored condition appears in the summary as the word "or".
    EXPECT_NE(page.controls.text(Page::row(2).summary).find(" or "), std::string::npos);
}

TEST(ConfigColorPage, SavedSectionsAreTheValidRowsWithTheirColours) {
    RoundTrip file(kFixture);
    Host host(file.store);
    Page& page = colorPage(host);
    // The hook stays installed for the click on row 0 as well. If that click asked for a colour,
    // the button would take 12,34,56 and remain checked, so the unchecked state below shows that
    // no chooser was asked.
    chooseAlways(page, makeRgb(12, 34, 56));
    page.click(Page::kBackOdd);
    // A row colour that is set is cleared without a chooser.
    page.click(Page::row(0).back);
    EXPECT_FALSE(page.controls.isChecked(Page::row(0).back));
    // OK writes the settings, finish() follows it, and the saved values are looked at after both.
    // The assertion stops the test here if the dialog refuses to close, since the checks below
    // would then say nothing useful.
    ASSERT_EQ(host.ok(), 1);
    file.finish();
    EXPECT_EQ(file.value("SEARCH", "LISTCOLOR:BACK"), "250,250,250");
    EXPECT_EQ(file.value("SEARCH", "LISTCOLOR:BACKODD"), "12,34,56");
    // BACKSEL and TEXT were neither in the fixture nor changed on the page. They are written with
    // their defaults, because OK stores the five list colours together.
    EXPECT_EQ(file.value("SEARCH", "LISTCOLOR:BACKSEL"), "10,36,100");
    EXPECT_EQ(file.value("SEARCH", "LISTCOLOR:TEXT"), "0,0,0");
    EXPECT_EQ(file.value("SEARCH", "LISTCOLOR:TEXTSEL"), "1,2,3");
    // A cleared colour is saved as an empty key and the key itself stays. A term that is not
    // limited to one day has no StudyDateOneDay key.
    EXPECT_EQ(file.section("LISTCOLOR:1"),
              (settingsfile::Section{{"StudyDateTerm", "0"}, {"BACK", ""}, {"TEXT", ""}}));
    EXPECT_EQ(file.section("LISTCOLOR:3"), (settingsfile::Section{{"Cond1", "MODALITY,=,CT"},
                                                                  {"Cond2", "|MODALITY,=,MR"},
                                                                  {"BACK", "0,0,255"},
                                                                  {"TEXT", "255,255,0"}}));
    // The fixture had no BACK key here. The row is valid, so the unset background is added as an
    // empty value.
    EXPECT_EQ(file.section("LISTCOLOR:4"),
              (settingsfile::Section{
                  {"StudyDateTerm", "5"}, {"StudyDateOneDay", "true"}, {"BACK", ""}, {"TEXT", "0,128,0"}}));
    // Number 7 had a section before the save. It has no term and no condition, so saving removes
    // it together with its colour 9,9,9.
    for (int n : {2, 5, 6, 7, 8, 9, 10, 11, 12})
        EXPECT_EQ(file.saved().count("LISTCOLOR:" + std::to_string(n)), 0u) << n;
    // Lists the entries that may differ from the fixture, with "*" standing for a whole section.
    // The other fixture entries, such as DAY1 and LocalQuery, have to come back as they were.
    file.expectRestUnchanged({{"SEARCH", {"LISTCOLOR:BACKODD"}},
                              {"LISTCOLOR:1", {"*"}},
                              {"LISTCOLOR:3", {"*"}},
                              {"LISTCOLOR:4", {"*"}},
                              {"LISTCOLOR:7", {"*"}}});
}

// The exchange button of a row swaps it with the row below. Call the CT/MR row A and the five-day
// row B: rows 2, 3, 4 start as A, B, empty. The first click gives B, A, empty; the second, on row
// 3, gives B, empty, A; the third, again on row 3, gives B, A, empty. The file therefore ends with
// B in section 3 and A in section 4.
TEST(ConfigColorPage, ExchangingRowsMovesConditionsTermsAndColours) {
    RoundTrip file(kFixture);
    Host host(file.store);
    Page& page = colorPage(host);
    page.click(Page::row(2).exchange);
    EXPECT_TRUE(page.isModified());
    // Blue belonged to row 2 before the click, so finding it on row 3 shows that the colours move
    // along with the conditions.
    EXPECT_EQ(page.controls.find(Page::row(3).back)->color, makeRgb(0, 0, 255));
    // Exchanging an empty row with a full one moves the enabled state too.
    page.click(Page::row(3).exchange);
    EXPECT_FALSE(page.controls.isEnabled(Page::row(3).back));
    EXPECT_TRUE(page.controls.isEnabled(Page::row(4).back));
    // The same button a second time undoes the swap, which brings the full row back to row 3
    // before saving.
    page.click(Page::row(3).exchange);
    ASSERT_EQ(host.ok(), 1);
    file.finish();
    EXPECT_EQ(file.section("LISTCOLOR:3"),
              (settingsfile::Section{
                  {"StudyDateTerm", "5"}, {"StudyDateOneDay", "true"}, {"BACK", ""}, {"TEXT", "0,128,0"}}));
    EXPECT_EQ(file.section("LISTCOLOR:4"), (settingsfile::Section{{"Cond1", "MODALITY,=,CT"},
                                                                  {"Cond2", "|MODALITY,=,MR"},
                                                                  {"BACK", "0,0,255"},
                                                                  {"TEXT", "255,255,0"}}));
}

// Unifying copies the list's background and text colours into the rows, including rows that are
// switched off. Validity still decides what is saved: row 11 shows the colour on the page, yet
// neither section 12 nor section 7 is in the file.
TEST(ConfigColorPage, UnifyingColoursRowsWithoutAConditionStoresNothingForThem) {
    RoundTrip file(kFixture);
    Host host(file.store);
    Page& page = colorPage(host);
    page.click(Page::kUnifyBack);
    page.click(Page::kUnifyText);
    EXPECT_TRUE(page.controls.isChecked(Page::row(11).back));
    EXPECT_EQ(page.controls.find(Page::row(11).back)->color, makeRgb(250, 250, 250));
    ASSERT_EQ(host.ok(), 1);
    file.finish();
    // Row 1 had 255,0,0 and takes the list's 250,250,250. Row 4 had the text colour 0,128,0 and
    // takes the list's default black.
    EXPECT_EQ(file.value("LISTCOLOR:1", "BACK"), "250,250,250");
    EXPECT_EQ(file.value("LISTCOLOR:4", "TEXT"), "0,0,0");
    EXPECT_EQ(file.saved().count("LISTCOLOR:12"), 0u);
    EXPECT_EQ(file.saved().count("LISTCOLOR:7"), 0u);
}

TEST(ConfigColorPage, ARowEditedFromNothingGetsASectionAndItsColours) {
    RoundTrip file(kFixture);
    Host host(file.store);
    Page& page = colorPage(host);
    // The hook stands in for running the editor modally, so it has to do the whole sequence
    // itself: init() to fill the controls, the user's steps, command(1) for OK, and the result
    // handed back to the page.
    host.dlg->runEditor = [](dialogs::Dialog& editor, dialogs::Dialog&) {
        editor.init();
        editor.click(EditListCondDlg::kDateCheck);
        // An empty day count is the term 0.
        editor.command(1);
        return editor.result();
    };
    page.click(Page::row(5).edit);
    EXPECT_EQ(page.controls.text(Page::row(5).summary), util::getMessage(183));
    // The row was off before the edit. The new date term enables its colour buttons, which the
    // clicks below depend on.
    EXPECT_TRUE(page.controls.isEnabled(Page::row(5).text));
    chooseAlways(page, makeRgb(7, 8, 9));
    // The text colour is unset at this point, so the click asks the chooser. A colour that was
    // already set would be cleared instead.
    page.click(Page::row(5).text);
    // Cancelling the chooser leaves a row colour unset.
    page.chooseColor = [](int, platform::gfx::ColorRef&) { return false; };
    page.click(Page::row(5).back);
    ASSERT_EQ(host.ok(), 1);
    file.finish();
    // The unit starts at "days ago", which names one day.
    EXPECT_EQ(file.section("LISTCOLOR:6"),
              (settingsfile::Section{
                  {"StudyDateTerm", "0"}, {"StudyDateOneDay", "true"}, {"BACK", ""}, {"TEXT", "7,8,9"}}));
}

/// The editor over a condition, as the page opens it.
struct Editor {
    // The edition and the judgement flag go into the context before open(), because the dialog is
    // built from that context. The defaults are edition 1 without judgement.
    explicit Editor(int edition = 1, bool judgement = false) {
        stores.context.edition = edition;
        stores.context.judgement = judgement;
    }
    // Fill the condition before calling this: the dialog loads its controls from it here, and OK
    // writes back into the same object, where the tests read the outcome.
    EditListCondDlg& open() {
        dlg = std::make_unique<EditListCondDlg>(stores.context, condition);
        dlg->init();
        return *dlg;
    }
    dialogtest::Stores stores;
    StudyColorCondition condition;
    // Declared last so that it is destroyed first, before the context and the condition it was
    // built over.
    std::unique_ptr<EditListCondDlg> dlg;
};

TEST(EditListCondDlg, RowsOpenAsTheirJoinsAllow) {
    // Joins of rows 2 to 10 (0 none, 1 and, 2 or) and which rows take input.
    const struct {
        // Element 0 belongs to row 2, since the first row has no join; hence the row - 1 in the
        // loops. A join takes input when the row above does, and a row takes input when its join
        // is usable and not "none". In the fourth case, 1, 0, 2, row 3 has no join, so row 4 stays
        // off although an "or" was chosen for it.
        std::vector<int> joins;
        std::vector<bool> joinOn;
        std::vector<bool> rowOn;
    } cases[] = {
        {{0, 0, 0, 0, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {{1, 0, 0, 0, 0, 0, 0, 0, 0}, {1, 1, 0, 0, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0, 0, 0, 0}},
        {{2, 1, 2, 0, 0, 0, 0, 0, 0}, {1, 1, 1, 1, 0, 0, 0, 0, 0}, {1, 1, 1, 0, 0, 0, 0, 0, 0}},
        {{1, 0, 2, 0, 0, 0, 0, 0, 0}, {1, 1, 0, 0, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0, 0, 0, 0}},
        {{1, 1, 1, 1, 1, 1, 1, 1, 2}, {1, 1, 1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 1, 1, 1, 1, 1}},
    };
    for (const auto& c : cases) {
        Editor e;
        EditListCondDlg& dlg = e.open();
        for (int row = 1; row < EditListCondDlg::kRows; ++row)
            if (c.joins[static_cast<std::size_t>(row - 1)] != 0)
                dlg.choose(EditListCondDlg::rowIds(row).join, c.joins[static_cast<std::size_t>(row - 1)]);
        // The first row depends on no join and is open in each case.
        EXPECT_TRUE(dlg.controls.isEnabled(EditListCondDlg::rowIds(0).field));
        for (int row = 1; row < EditListCondDlg::kRows; ++row) {
            const auto ids = EditListCondDlg::rowIds(row);
            const auto at = static_cast<std::size_t>(row - 1);
            EXPECT_EQ(dlg.controls.isEnabled(ids.join), c.joinOn[at]) << "row " << row + 1;
            for (int id : {ids.field, ids.value, ids.op})
                EXPECT_EQ(dlg.controls.isEnabled(id), c.rowOn[at]) << "row " << row + 1;
        }
    }
}

// OK checks that a joined row has a field and then that it has an operator. A failed check shows
// one message, puts the focus on the control to be filled in and leaves both the dialog open and
// the condition untouched.
TEST(EditListCondDlg, MissingFieldsAndOperatorsKeepTheEditorOpen) {
    Editor e;
    e.condition.dateTerm = 3;
    EditListCondDlg& dlg = e.open();
    const auto first = EditListCondDlg::rowIds(0);
    const auto second = EditListCondDlg::rowIds(1);
    dlg.choose(first.field, 1);
    dlg.choose(first.op, 1);
    // The join opens the second row with nothing chosen in it, which is what the first OK trips
    // over.
    dlg.choose(second.join, 2);
    {
        // Each attempt has its own scope and its own recorder, so a count of one means one message
        // for that attempt.
        dialogtest::ScriptedBoxes boxes;
        dlg.command(1);
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, util::getMessage(msg::kItemNotSelected));
        EXPECT_EQ(boxes.shown[0].style, platform::kMbOk);
        EXPECT_EQ(dlg.controls.focus, second.field);
    }
    dlg.choose(second.field, 2);
    {
        dialogtest::ScriptedBoxes boxes;
        dlg.command(1);
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, util::getMessage(msg::kConditionNotSlected));
        EXPECT_EQ(dlg.controls.focus, second.op);
    }
    EXPECT_FALSE(dlg.isEnded());
    // Row 1 was complete during both refused attempts. The condition is still empty, so nothing is
    // stored until the rows pass together.
    EXPECT_TRUE(e.condition.empty());
    EXPECT_EQ(e.condition.dateTerm, 3);
    // The list starts with an empty choice, so selection 11 is operator 10.
    dlg.choose(second.op, 11);
    dlg.type(second.value, " CT ");
    dlg.command(1);
    ASSERT_EQ(dlg.result(), 1);
    // The first row never got a value and is stored all the same; OK asks for a field and an
    // operator, not for text.
    ASSERT_EQ(e.condition.size(), 2u);
    EXPECT_TRUE(e.condition[1]->isOr());
    EXPECT_EQ(e.condition[1]->getOperator(), 10);
    // The spaces around the value are kept, unlike the modality editor, which trims its texts.
    EXPECT_EQ(e.condition[1]->getValue(), " CT ");
    // The term of 3 that was set before opening has gone through the controls and back, with
    // oneDay still false.
    EXPECT_EQ(e.condition.dateTerm, 3);
    EXPECT_FALSE(e.condition.oneDay);
}

TEST(EditListCondDlg, AnEmptyFirstFieldStoresOnlyTheDateTerm) {
    // Unit 0 counts one day and unit 1 does not. An empty day count with the date on becomes term
    // 0, while an unticked date gives -1 whatever the day text says, as with "9" in the last case.
    const struct {
        bool dateOn;
        const char* days;
        int unit;
        int term;
        bool oneDay;
    } cases[] = {{true, "4", 0, 4, true}, {true, "", 1, 0, false}, {false, "9", 0, -1, false}};
    for (const auto& c : cases) {
        Editor e;
        e.condition.push_back(new StudyCondition(27, 0, "CT", false));
        EditListCondDlg& dlg = e.open();
        // Choosing the empty field drops the stored condition without a message, even though the
        // row still had an operator and the value "CT".
        dlg.choose(EditListCondDlg::rowIds(0).field, 0);
        if (c.dateOn)
            dlg.click(EditListCondDlg::kDateCheck);
        dlg.type(EditListCondDlg::kDays, c.days);
        dlg.choose(EditListCondDlg::kUnit, c.unit);
        dlg.command(1);
        EXPECT_TRUE(e.condition.empty());
        EXPECT_EQ(e.condition.dateTerm, c.term) << c.days;
        EXPECT_EQ(e.condition.oneDay, c.oneDay) << c.days;
        // With no conditions left, validity rests on the date term alone: 4 and 0 are valid, -1 is
        // not.
        EXPECT_EQ(e.condition.isValid(), c.term >= 0);
    }
}

TEST(EditListCondDlg, ClearEmptiesEveryRowAndTheDate) {
    Editor e;
    e.condition.dateTerm = 2;
    e.condition.oneDay = true;
    e.condition.push_back(new StudyCondition(27, 0, "CT", false));
    e.condition.push_back(new StudyCondition(1, 2, "123", true));
    EditListCondDlg& dlg = e.open();
    EXPECT_TRUE(dlg.controls.isChecked(EditListCondDlg::kDateCheck));
    EXPECT_EQ(dlg.controls.text(EditListCondDlg::kDays), "2");
    // The stored term is 2 with oneDay set, which the unit list shows as its first entry.
    EXPECT_EQ(dlg.controls.selection(EditListCondDlg::kUnit), 0);
    // True as the last argument of the second condition is the or-join, entry 2 of the join list.
    // Its operator 2 appears as selection 3 below, after the empty choice.
    EXPECT_EQ(dlg.controls.selection(EditListCondDlg::rowIds(1).join), 2);
    EXPECT_EQ(dlg.controls.text(EditListCondDlg::rowIds(1).value), "123");
    EXPECT_EQ(dlg.controls.selection(EditListCondDlg::rowIds(1).op), 3);
    dlg.click(EditListCondDlg::kClear);
    EXPECT_FALSE(dlg.controls.isChecked(EditListCondDlg::kDateCheck));
    EXPECT_FALSE(dlg.controls.isEnabled(EditListCondDlg::kDays));
    EXPECT_EQ(dlg.controls.selection(EditListCondDlg::rowIds(0).field), 0);
    // Clearing also sets the second row's join back to none, and that disables its field.
    EXPECT_FALSE(dlg.controls.isEnabled(EditListCondDlg::rowIds(1).field));
    dlg.command(1);
    // Neither a date term nor a condition is left after OK, so the row counts as unset and would
    // get no section.
    EXPECT_FALSE(e.condition.isValid());
}

TEST(EditListCondDlg, FieldsFollowTheEditionMask) {
    // Collects the keys in the order in which the editor offers them, so the first entry can be
    // checked as well as membership.
    const auto keys = [](int edition, bool judgement) {
        std::vector<std::string> made;
        for (const StudyConditionField* field : EditListCondDlg::offeredFields(edition, judgement))
            made.push_back(field->key);
        return made;
    };
    const auto has = [](const std::vector<std::string>& list, const char* key) {
        return std::find(list.begin(), list.end(), key) != list.end();
    };
    const std::vector<std::string> ours = keys(1, false);
    EXPECT_EQ(ours.front(), "PATIENT_ID");
    EXPECT_TRUE(has(ours, "REQUEST_STATUS"));
    EXPECT_FALSE(has(ours, "EXAM_ID"));
    EXPECT_FALSE(has(ours, "ORDER_IMAGECOUNT"));
    // The judgement flag makes no difference in edition 1. EXAM_ID depends on the edition: it is
    // offered in edition 0 and left out in edition 1.
    EXPECT_EQ(keys(1, true), ours);
    EXPECT_TRUE(has(keys(0, false), "EXAM_ID"));
    EXPECT_FALSE(has(keys(0, false), "ORDER_IMAGECOUNT"));
    Editor e;
    EditListCondDlg& dlg = e.open();
    // One item more than the offered fields, for the empty entry at index 0 that switches a row
    // off.
    EXPECT_EQ(dlg.controls.items(EditListCondDlg::rowIds(0).field).size(), ours.size() + 1);
}

TEST(EditListCondDlg, AStoredRowOfTwelveConditionsKeepsThemAll) {
    // Builds Cond1=PATIENT_ID,=,P1 and then Cond2=&PATIENT_ID,=,P2 up to Cond12. The '&' is the
    // and-join, the counterpart of '|', and the first condition carries none.
    RoundTrip file([] {
        std::string text = "[LISTCOLOR:2]\r\n";
        for (int n = 1; n <= 12; ++n)
            text += "Cond" + std::to_string(n) + "=" + (n > 1 ? "&" : "") + "PATIENT_ID,=,P" +
                    std::to_string(n) + "\r\n";
        return text + "BACK=1,1,1\r\n";
    }());
    Host host(file.store);
    Page& page = colorPage(host);
    int rows = 0;
    host.dlg->runEditor = [&rows](dialogs::Dialog& editor, dialogs::Dialog&) {
        auto& conditions = static_cast<EditListCondDlg&>(editor);
        conditions.init();
        rows = conditions.rows();
        // Index 11 is the twelfth row. Typing there shows that the rows added for a long condition
        // have working controls, not just a higher count.
        conditions.type(EditListCondDlg::rowIds(11).value, "last");
        conditions.command(1);
        return conditions.result();
    };
    page.click(Page::row(1).edit);
    EXPECT_EQ(rows, 12);
    ASSERT_EQ(host.ok(), 1);
    file.finish();
    // The eleventh condition was not touched and the twelfth was edited. Both must be saved, since
    // an editor that wrote back just its usual ten rows would lose them.
    EXPECT_EQ(file.value("LISTCOLOR:2", "Cond11"), "&PATIENT_ID,=,P11");
    EXPECT_EQ(file.value("LISTCOLOR:2", "Cond12"), "&PATIENT_ID,=,last");
    EXPECT_EQ(file.value("LISTCOLOR:2", "BACK"), "1,1,1");
}

TEST(ConfigColorPage, TheWidgetTakesAColourFromTheColourChooser) {
    RoundTrip file(kFixture);
    Host host(file.store);
    // Replaces the host's dialog with a fresh one, because here the widget opens the dialog and
    // not the host.
    host.dlg = std::make_unique<ConfigDlg>(host.stores.context);
    dialogs::DialogWidget widget(*host.dlg, nullptr);
    widget.show();
    QApplication::processEvents();
    widget.perform([&host] { host.dlg->selectPage(ConfigDlg::kColorTab); });
    Page& page = *static_cast<Page*>(host.dlg->page(ConfigDlg::kColorTab));
    ASSERT_NE(page.window, nullptr);
    // The widgets carry their control id in decimal as the object name, which is how a button is
    // found from a Page constant.
    auto* button = page.window->findChild<ColorSelBtn*>(QString::number(Page::kText));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->color(), makeRgb(0, 0, 0));
    auto* cleared = page.window->findChild<ColorSelBtn*>(QString::number(Page::row(0).back));
    ASSERT_NE(cleared, nullptr);
    EXPECT_TRUE(cleared->isValid());
    // The colour chooser answers with a colour of its own as a user would.
    bool answered = false;
    // Queued before the click because notifyClick() does not return while the chooser is open. The
    // timer fires inside the chooser's own event loop; if it were set up after the click, nothing
    // would answer and the test would hang.
    QTimer::singleShot(0, [&answered] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            // Takes the chooser that is visible at that moment, so another top-level window is
            // left alone.
            if (auto* chooser = qobject_cast<QColorDialog*>(top); chooser && chooser->isVisible()) {
                chooser->setCurrentColor(QColor(40, 80, 120));
                chooser->accept();
                answered = true;
            }
        }
    });
    button->notifyClick();
    // Guards the checks below: it fails if the timer ran without finding a chooser.
    EXPECT_TRUE(answered);
    EXPECT_EQ(button->color(), makeRgb(40, 80, 120));
    // No answer is queued for this click. The button holds a colour, so it is cleared and no
    // chooser opens.
    cleared->notifyClick();
    EXPECT_FALSE(cleared->isValid());
    widget.perform([&host] { host.dlg->command(1); });
    ASSERT_EQ(host.dlg->result(), 1);
    file.finish();
    EXPECT_EQ(file.value("SEARCH", "LISTCOLOR:TEXT"), "40,80,120");
    EXPECT_EQ(file.value("LISTCOLOR:1", "BACK"), "");
}

} // namespace config_color_page_test
