// The result list page and the column editor: fonts, row margins, the user's own column lists
// and the three options as round trips of a real user settings file read back by configparser,
// and the editor's lists, moves, sort keys and checks.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QListWidget>

#include <algorithm>
#include <string>
#include <vector>

#include "DialogTestSupport.h"
#include "SettingsFileSupport.h"
#include "core/messages/MessageIds.h"
#include "core/messages/Messages.h"
#include "dialogs/ConfigDlg.h"
#include "dialogs/ConfigListPage.h"
#include "dialogs/DialogWidget.h"
#include "dialogs/EditListDataDlg.h"
#include "records/columns/ListColumn.h"
#include "records/study/SeriesInfo.h"
#include "records/study/StudyInfo.h"

namespace config_list_page_test {

using dialogs::ConfigDlg;
using dialogs::ConfigListPage;
using dialogs::EditListDataDlg;
using settingsfile::Host;
using settingsfile::RoundTrip;
using Page = ConfigListPage;

// Opens the list tab through the host, so anything the page reads on loading must be in the stores
// before this call.
Page& listPage(Host& host) {
    return host.open<Page>(ConfigDlg::kListTab);
}

/// A host whose list page lists these faces instead of the installed ones.
Page& listPageWithFaces(Host& host, std::vector<std::string> faces) {
    // The page object exists before its tab is chosen. The faces have to be replaced now, since
    // opening the page fills the combo boxes from them; the tests then do not depend on the fonts
    // of the machine.
    auto* page = static_cast<Page*>(host.dlg->page(ConfigDlg::kListTab));
    page->faces = std::move(faces);
    return listPage(host);
}

TEST(ConfigListPage, AWindowsFontIsReadAndWrittenBackWithCharsetOneAndPitchZero) {
    RoundTrip file("[SEARCH]\r\nSTUDYLISTFONT=100,400,0,128,50,MS UI Gothic\r\n"
                   "SERIESLISTFONT=120,700,1,0,0,DejaVu Sans\r\nSTUDYLIST_HEIGHTPLUS=5\r\n");
    Host host(file.store);
    Page& page = listPageWithFaces(host, {"DejaVu Sans", "DejaVu Sans Mono", "Noto Sans CJK JP"});
    // Not installed here, the Windows face stays a choice of its own.
    EXPECT_EQ(page.controls.text(Page::kStudyFace), "");
    // The three given faces keep their places and the stored one is added behind them, at index 3.
    const std::vector<std::string>& faces = page.controls.items(Page::kStudyFace);
    ASSERT_EQ(faces.size(), 4u);
    EXPECT_EQ(page.controls.selection(Page::kStudyFace), 3);
    EXPECT_EQ(faces[3], "MS UI Gothic");
    EXPECT_EQ(page.controls.items(
                  Page::kStudySize)[static_cast<std::size_t>(page.controls.selection(Page::kStudySize))],
              "10");
    EXPECT_FALSE(page.controls.isChecked(Page::kStudyBold));
    EXPECT_EQ(page.controls.text(Page::kStudyMargin), "5");
    // The series face is named exactly, not by the longer face it begins.
    EXPECT_EQ(page.controls.selection(Page::kSeriesFace), 0);
    // Weight 700 ticks bold, and the 1 in the third field ticks italic. The study font above has
    // 400 and 0.
    EXPECT_TRUE(page.controls.isChecked(Page::kSeriesBold));
    EXPECT_TRUE(page.controls.isChecked(Page::kSeriesItalic));
    // The file has no margin for the series list, so the page shows 2.
    EXPECT_EQ(page.controls.text(Page::kSeriesMargin), "2");
    // An emptied margin is saved as "0", not as an empty text or the 2 shown before. The edit also
    // makes the page modified, without which OK would save nothing.
    page.type(Page::kSeriesMargin, "");
    ASSERT_EQ(host.ok(), 1);
    // The saved values are read back only after finish().
    file.finish();
    // Size, weight, italic and face come back as they were, while the charset goes from 128 to 1
    // and the pitch from 50 to 0.
    EXPECT_EQ(file.value("SEARCH", "STUDYLISTFONT"), "100,400,0,1,0,MS UI Gothic");
    EXPECT_EQ(file.value("SEARCH", "SERIESLISTFONT"), "120,700,1,1,0,DejaVu Sans");
    EXPECT_EQ(file.value("SEARCH", "STUDYLIST_HEIGHTPLUS"), "5");
    EXPECT_EQ(file.value("SEARCH", "SERIESLIST_HEIGHTPLUS"), "0");
}

TEST(ConfigListPage, FontChoicesFollowTheStoredText) {
    // The first number is ten times the size shown: 90 selects "9" and 140 selects "14". 130 would
    // be 13, which the list lacks, so its first entry, "8", is taken. Bold starts at 700. For
    // "dejavu" no face matches exactly, and the search by prefix begins behind the first item, so
    // "DejaVu Sans Mono" at index 1 wins over "DejaVu Sans".
    const struct {
        const char* stored;
        int face;
        const char* size;
        bool bold;
    } cases[] = {
        {"90,400,0,1,0,dejavu", 1, "9", false},      // prefix, case-insensitive, from the second item
        {"140,699,0,1,0,Noto", 2, "14", false},      // 699 is not bold
        {"130,700,0,1,0,DejaVu Sans", 0, "8", true}, // the exact face; a size not listed is the first
        {"abc", 0, "8", false},                      // nothing parses: the first face and size
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        // A store in memory is enough, as this test only loads and never saves.
        IniFileMap user;
        user.setValue("SEARCH", "STUDYLISTFONT", c.stored);
        Host host(user);
        Page& page = listPageWithFaces(host, {"DejaVu Sans", "DejaVu Sans Mono", "Noto Sans CJK JP"});
        EXPECT_EQ(page.controls.selection(Page::kStudyFace), c.face);
        EXPECT_EQ(page.controls.items(
                      Page::kStudySize)[static_cast<std::size_t>(page.controls.selection(Page::kStudySize))],
                  c.size);
        EXPECT_EQ(page.controls.isChecked(Page::kStudyBold), c.bold);
    }
}

TEST(ConfigListPage, ALongHandEditedFaceIsCutAtAWholeCharacter) {
    // 30 bytes of ASCII and then a three-byte character: 33 bytes, more than a face holds.
    RoundTrip file("[SEARCH]\r\nSTUDYLISTFONT=100,400,0,1,0,AAAAAAAAAAAAAAAAAAAAAAAAAAAAAA漢\r\n");
    Host host(file.store);
    Page& page = listPageWithFaces(host, {"DejaVu Sans"});
    // A cut after 31 or 32 bytes would leave part of the three-byte character behind and make the
    // text invalid UTF-8. The whole character goes instead, and 30 bytes remain.
    EXPECT_EQ(page.controls.items(Page::kStudyFace).back(), std::string(30, 'A'));
    // Some change is needed for OK to save, and this one also shows in the result: the weight goes
    // from 400 to 700 while the shortened face is written.
    page.click(Page::kStudyBold);
    ASSERT_EQ(host.ok(), 1);
    file.finish();
    EXPECT_EQ(file.value("SEARCH", "STUDYLISTFONT"), "100,700,0,1,0," + std::string(30, 'A'));
}

TEST(ConfigListPage, CommonListsAreShownWhileTheUserKeepsNoneAndTheUsersAreLeftAlone) {
    RoundTrip file("[SEARCH]\r\nUSER_STUDYLIST=false\r\n[STUDYLIST]\r\nLIST=NAME\r\nSORT=-NAME\r\n");
    Host host(file.store);
    // The common list must be set before the page is opened, because the page takes its keys when
    // it loads.
    host.stores.common.setValue("STUDYLIST", "LIST", "PATIENT_ID,AGE");
    Page& page = listPage(host);
    EXPECT_EQ(page.studyDisplayKeys, (std::vector<std::string>{"PATIENT_ID", "AGE"}));
    // The test sets no common sort, and the user's "-NAME" is ignored while USER_STUDYLIST is
    // false, so these are the keys the page falls back on. The same goes for the series columns
    // below.
    EXPECT_EQ(page.studySortKeys, (std::vector<std::string>{"PATIENT_ID", "STUDY_DATETIME"}));
    EXPECT_EQ(page.seriesDisplayKeys, (std::vector<std::string>{"SERIES_NUMBER", "BUI", "PROTOCOL_NAME"}));
    EXPECT_FALSE(page.controls.isEnabled(Page::kStudyEdit));
    bool opened = false;
    // runEditor stands in for running the column editor as a modal dialog. Returning 1 would mean
    // OK, so an editor opened by mistake would be noticed through the flag.
    host.dlg->runEditor = [&opened](dialogs::Dialog&, dialogs::Dialog&) {
        opened = true;
        return 1;
    };
    // The button is disabled while the user keeps no list of their own, and a click on it must not
    // reach the editor.
    page.click(Page::kStudyEdit);
    EXPECT_FALSE(opened);
    // An unrelated change forces a save, which must then leave the user's dormant lists alone.
    page.click(Page::kStudyItalic);
    ASSERT_EQ(host.ok(), 1);
    file.finish();
    // The whole section is compared: the common keys on show must neither replace the user's list
    // nor add entries to it.
    EXPECT_EQ(file.section("STUDYLIST"), (settingsfile::Section{{"LIST", "NAME"}, {"SORT", "-NAME"}}));
    // No empty section may be created for the series list either.
    EXPECT_EQ(file.saved().count("SERIESLIST"), 0u);
    EXPECT_EQ(file.value("SEARCH", "USER_STUDYLIST"), "false");
}

TEST(ConfigListPage, TheUsersOwnListIsWrittenWithPrefixes) {
    RoundTrip file("[SEARCH]\r\nUSER_STUDYLIST=true\r\n[STUDYLIST]\r\nLIST=PATIENT_ID,Study.MODALITY\r\n"
                   "SORT=-STUDY_DATETIME\r\n");
    Host host(file.store);
    Page& page = listPage(host);
    EXPECT_TRUE(page.controls.isEnabled(Page::kStudyEdit));
    // The hook plays the user: it starts the editor, works in it and hands its result back to the
    // page. It runs inside the click on the edit button further down, so it must be set before
    // that click.
    host.dlg->runEditor = [](dialogs::Dialog& editor, dialogs::Dialog&) {
        auto& columns = static_cast<EditListDataDlg&>(editor);
        // The cast holds because the button clicked in this test opens the column editor and
        // nothing else.
        columns.init();
        // Two stored columns and the end row "(Add to last.)" make three items.
        EXPECT_EQ(columns.controls.items(EditListDataDlg::kDisplayed).size(), 3u);
        // Index 0 of a sort combo box is "none"; the file stores one sort key, so the second box
        // is unused.
        EXPECT_EQ(columns.controls.selection(EditListDataDlg::kSortCombos[1]), 0);
        // The sort key shows descending on its own column; it must be displayed: add it.
        EXPECT_EQ(
            columns.controls.radioIndex({EditListDataDlg::kAscending[0], EditListDataDlg::kDescending[0]}),
            1);
        const ListColumn* table = StudyInfo::getColumnTable();
        const auto& available = columns.availableRows();
        // The available list holds row numbers of the column table, not keys. The lambda finds the
        // position whose row has the wanted key, since choose() needs the position in the list.
        const auto at = std::find_if(available.begin(), available.end(), [table](int row) {
            return std::string(table[row].key) == "STUDY_DATETIME";
        });
        columns.choose(EditListDataDlg::kAvailable, static_cast<int>(at - available.begin()));
        columns.click(EditListDataDlg::kAdd);
        // OK is accepted only because the sort column has just been added to the displayed ones;
        // before that it would have met the message about a sort key that is not shown.
        columns.command(1);
        return columns.result();
    };
    page.click(Page::kStudyEdit);
    // An editor closed with OK marks the page as modified, so that the dialog's OK saves the new
    // lists.
    EXPECT_TRUE(page.isModified());
    ASSERT_EQ(host.ok(), 1);
    file.finish();
    // PATIENT_ID was stored without a prefix and gets one on the way out. The added column stands
    // last because no displayed row was selected.
    EXPECT_EQ(file.value("STUDYLIST", "LIST"), "Study.PATIENT_ID,Study.MODALITY,Study.STUDY_DATETIME");
    // The minus for descending order goes in front of the prefix, not between prefix and key.
    EXPECT_EQ(file.value("STUDYLIST", "SORT"), "-Study.STUDY_DATETIME");
}

TEST(ConfigListPage, TheDisplayOptionsAskForAViewerRestart) {
    // Each row ticks one box that starts unticked. The CSV option is stored inverted: ticking it
    // writes "false". The last row has no font in the file, so its text also shows the page's own
    // choice, MS UI Gothic at size 10, with only the weight changed to 700.
    const struct {
        int check;
        const char* section;
        const char* key;
        const char* stored;
        bool restart;
    } cases[] = {
        {Page::kModalityAlias, "SEARCH", "CONVMODALITY", "true", true},
        {Page::kNoEqualInCsv, "SAVECSV", "USE_EQUAL_AS_DELIM", "false", true},
        {Page::kExclusion, "EXCLUSION_SOP_CLASS", "EXCLUSION_SERIES", "true", false},
        {Page::kStudyBold, "SEARCH", "STUDYLISTFONT", "100,700,0,1,0,MS UI Gothic", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        RoundTrip file("[EXCLUSION_SOP_CLASS]\r\nEXCLUSION_SERIES=false\r\n");
        Host host(file.store);
        // The exclusion box is offered only if the site names SOP classes to exclude. The end of
        // the test opens the page without them and finds the box hidden.
        host.stores.common.setValue("EXCLUSION_SOP_CLASS", "SOP_CLASS", "1.2.840.10008.5.1.4.1.1.104.1/");
        Page& page = listPageWithFaces(host, {"DejaVu Sans"});
        EXPECT_TRUE(page.controls.isVisible(Page::kExclusion));
        EXPECT_FALSE(page.controls.isChecked(Page::kNoEqualInCsv));
        page.click(c.check);
        ASSERT_EQ(host.ok(), 1);
        // The host is created anew for each row, so a restart asked for by one option cannot leak
        // into the next.
        EXPECT_EQ(host.restart, c.restart);
        file.finish();
        EXPECT_EQ(file.value(c.section, c.key), c.stored);
    }
    IniFileMap user;
    Host host(user);
    EXPECT_FALSE(listPage(host).controls.isVisible(Page::kExclusion));
}

/// The column editor over a copy of the key lists.
struct Editor {
    // The editor works on the two key lists held here and writes to them on OK, so the tests read
    // the outcome from displayKeys and sortKeys. For the study table, 18 brings the judgement
    // columns into the lists and 2 leaves them out.
    Editor(std::vector<std::string> display, std::vector<std::string> sort, bool judgement = false,
           bool series = false)
        : displayKeys(std::move(display)), sortKeys(std::move(sort)),
          dlg(series ? SeriesInfo::getColumnTable() : StudyInfo::getColumnTable(),
              series ? 0 : (judgement ? 18 : 2), series ? "Series." : "Study.", displayKeys, sortKeys) {
        // The message table has to be loaded before init(), which puts message texts such as "(Add
        // to last.)" and "none" into the lists.
        util::loadMessageTable("en");
        dlg.init();
    }
    // Turns the displayed row numbers back into keys, in display order. The end row is not among
    // them. The lookup uses the study table, so the result would be wrong for an editor of series
    // columns.
    std::vector<std::string> keysShown() const {
        std::vector<std::string> keys;
        const ListColumn* table = StudyInfo::getColumnTable();
        for (int row : dlg.displayedRows())
            keys.push_back(table[row].key);
        return keys;
    }
    // Returns the position in the available list, or -1 if the column is not offered. A position
    // holds only until the next add or remove, so the tests ask for it just before they use it.
    // Like keysShown(), it is meant for study columns.
    int availableIndex(const char* key) const {
        const ListColumn* table = StudyInfo::getColumnTable();
        const auto& rows = dlg.availableRows();
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (std::string(table[rows[i]].key) == key)
                return static_cast<int>(i);
        return -1;
    }
    // The lists must be declared before the editor: members are built in this order, and the
    // editor is given both of them in its constructor.
    std::vector<std::string> displayKeys, sortKeys;
    EditListDataDlg dlg;
};

TEST(EditListDataDlg, StoredKeysOpenTheListsAndUnknownOnesAreDropped) {
    // The display list mixes a bare key, a prefixed one, an unknown one, a repeated one and a
    // judgement column that is switched off here.
    Editor e({"PATIENT_ID", "Study.NAME", "NOT_A_COLUMN", "NAME", "VELTO_MARKER"},
             {"-AGE", "", "Series.SEX"});
    // "Study.NAME" and "NAME" are the same column; the repeat is kept, while the unknown key and
    // the judgement column are dropped.
    EXPECT_EQ(e.keysShown(), (std::vector<std::string>{"PATIENT_ID", "NAME", "NAME"}));
    EXPECT_EQ(e.dlg.controls.items(EditListDataDlg::kDisplayed).back(), util::getMessage(msg::kAddToLast));
    // Of 61 columns two are on display. NAME is shown twice but leaves the available list only
    // once.
    EXPECT_EQ(e.dlg.availableRows().size(), 61u - 2u);
    // The sort boxes offer every one of the 61 columns, displayed or not, with "none" in front: 62
    // items.
    EXPECT_EQ(e.dlg.controls.items(EditListDataDlg::kSortCombos[0]).size(), 62u);
    EXPECT_EQ(e.dlg.controls.items(EditListDataDlg::kSortCombos[0]).front(),
              util::getMessage(msg::kNone1144));
    EXPECT_EQ(e.dlg.controls.selection(EditListDataDlg::kSortCombos[1]), 0);
    // The minus of "-AGE" selects the second button of the pair, descending.
    EXPECT_EQ(e.dlg.controls.radioIndex({EditListDataDlg::kAscending[0], EditListDataDlg::kDescending[0]}),
              1);
    // OK writes the shown lists back with the prefix; the column of a removed key is gone.
    e.dlg.choose(EditListDataDlg::kSortCombos[0], 0);
    e.dlg.choose(EditListDataDlg::kSortCombos[2], 0);
    // Item 0 is "none", so item 1 is the first column, PATIENT_ID. The boxes before and after it
    // are set to "none" to leave a gap.
    e.dlg.choose(EditListDataDlg::kSortCombos[1], 1);
    e.dlg.command(1);
    ASSERT_EQ(e.dlg.result(), 1);
    EXPECT_EQ(e.displayKeys, (std::vector<std::string>{"Study.PATIENT_ID", "Study.NAME", "Study.NAME"}));
    // Boxes set to "none" are skipped and not stored as empty keys, so the key of the second box
    // becomes the first and only one.
    EXPECT_EQ(e.sortKeys, (std::vector<std::string>{"Study.PATIENT_ID"}));
}

TEST(EditListDataDlg, JudgementColumnsOnlyWithTheSwitch) {
    // The stored judgement column is dropped on display and not offered as available either.
    Editor off({"PATIENT_ID", "VELTO_MARKER"}, {"PATIENT_ID"});
    EXPECT_EQ(off.keysShown(), (std::vector<std::string>{"PATIENT_ID"}));
    EXPECT_EQ(off.availableIndex("VELTO_VISIT"), -1);
    Editor on({"PATIENT_ID", "VELTO_MARKER"}, {"PATIENT_ID"}, true);
    EXPECT_EQ(on.keysShown(), (std::vector<std::string>{"PATIENT_ID", "VELTO_MARKER"}));
    EXPECT_GE(on.availableIndex("VELTO_VISIT"), 0);
    // With the switch there are 68 columns, seven more than the 61 without it. No key is repeated
    // here, so the available and the displayed ones add up to the total.
    EXPECT_EQ(on.dlg.availableRows().size() + on.dlg.displayedRows().size(), 68u);
    // The series editor is checked by count only, because keysShown() and availableIndex() read
    // the study table.
    Editor series({"Series.SERIES_NUMBER"}, {"SERIES_NUMBER"}, false, true);
    EXPECT_EQ(series.dlg.availableRows().size(), 12u);
}

TEST(EditListDataDlg, AddRemoveAndMovesKeepTheirSelections) {
    Editor e({"PATIENT_ID", "NAME", "AGE"}, {"PATIENT_ID"});
    // Nothing selected: nothing happens.
    for (int id :
         {EditListDataDlg::kAdd, EditListDataDlg::kRemove, EditListDataDlg::kUp, EditListDataDlg::kDown})
        e.dlg.click(id);
    // All four buttons were clicked with no selection in either list, and the columns are as they
    // were.
    EXPECT_EQ(e.keysShown(), (std::vector<std::string>{"PATIENT_ID", "NAME", "AGE"}));
    // Without a displayed selection the column goes just above "(Add to last.)".
    e.dlg.choose(EditListDataDlg::kAvailable, e.availableIndex("SEX"));
    // The position is kept for comparison: once the column is gone the next one slides into its
    // place, and the selection stays at that index, ready for another add.
    const int at = e.dlg.controls.selection(EditListDataDlg::kAvailable);
    e.dlg.click(EditListDataDlg::kAdd);
    EXPECT_EQ(e.keysShown(), (std::vector<std::string>{"PATIENT_ID", "NAME", "AGE", "SEX"}));
    EXPECT_EQ(e.dlg.controls.selection(EditListDataDlg::kAvailable), at);
    EXPECT_EQ(e.dlg.controls.selection(EditListDataDlg::kDisplayed), -1);
    // With one, before it, and the selection stays on its row.
    e.dlg.choose(EditListDataDlg::kDisplayed, 1);
    e.dlg.choose(EditListDataDlg::kAvailable, e.availableIndex("KANA"));
    // A double click in the available list acts as the Add button.
    e.dlg.doubleClick(EditListDataDlg::kAvailable);
    EXPECT_EQ(e.keysShown(), (std::vector<std::string>{"PATIENT_ID", "KANA", "NAME", "AGE", "SEX"}));
    // KANA took index 1 and pushed NAME to 2. The selection moves along with NAME, so a further
    // add would go between the two.
    EXPECT_EQ(e.dlg.controls.selection(EditListDataDlg::kDisplayed), 2);
    // Removing appends to the available list, selected; the displayed selection keeps its index.
    e.dlg.doubleClick(EditListDataDlg::kDisplayed);
    EXPECT_EQ(e.keysShown(), (std::vector<std::string>{"PATIENT_ID", "KANA", "AGE", "SEX"}));
    // NAME was removed from index 2, so the same index now selects AGE, the column that followed
    // it.
    EXPECT_EQ(e.dlg.controls.selection(EditListDataDlg::kDisplayed), 2);
    EXPECT_EQ(e.dlg.controls.selection(EditListDataDlg::kAvailable),
              static_cast<int>(e.dlg.availableRows().size()) - 1);
    // The end row is neither removed nor moved; the first row does not go up, the last not down.
    e.dlg.choose(EditListDataDlg::kDisplayed, 4);
    for (int id : {EditListDataDlg::kRemove, EditListDataDlg::kUp, EditListDataDlg::kDown})
        e.dlg.click(id);
    // Each of these moves would leave the list, so it must change nothing; one check after all of
    // them is enough.
    e.dlg.choose(EditListDataDlg::kDisplayed, 0);
    e.dlg.click(EditListDataDlg::kUp);
    e.dlg.choose(EditListDataDlg::kDisplayed, 3);
    e.dlg.click(EditListDataDlg::kDown);
    EXPECT_EQ(e.keysShown(), (std::vector<std::string>{"PATIENT_ID", "KANA", "AGE", "SEX"}));
    // The selection still stands on index 3 from the refused move down, so it is SEX that goes up
    // past AGE.
    e.dlg.click(EditListDataDlg::kUp);
    EXPECT_EQ(e.keysShown(), (std::vector<std::string>{"PATIENT_ID", "KANA", "SEX", "AGE"}));
    // The selection follows the moved column, so repeated clicks carry the same column further.
    EXPECT_EQ(e.dlg.controls.selection(EditListDataDlg::kDisplayed), 2);
    e.dlg.choose(EditListDataDlg::kDisplayed, 0);
    e.dlg.click(EditListDataDlg::kDown);
    EXPECT_EQ(e.keysShown(), (std::vector<std::string>{"KANA", "PATIENT_ID", "SEX", "AGE"}));
    EXPECT_EQ(e.dlg.controls.selection(EditListDataDlg::kDisplayed), 1);
}

TEST(EditListDataDlg, OkChecksTheSortKeysAndTheDisplayedColumns) {
    // A sort key must be displayed, so an empty display always meets message 1145 or 1146
    // first; message 1147 is the last guard.
    Editor e({"PATIENT_ID", "NAME"}, {"PATIENT_ID"});
    // No answers are scripted; the object records each box, and the checks at the end compare them
    // in order.
    dialogtest::ScriptedBoxes boxes;
    // A sort column removed from the display.
    e.dlg.choose(EditListDataDlg::kDisplayed, 0);
    e.dlg.click(EditListDataDlg::kRemove);
    // PATIENT_ID has left the display but is still the first sort key, so OK is refused.
    e.dlg.command(1);
    // No sort key at all.
    e.dlg.choose(EditListDataDlg::kSortCombos[0], 0);
    // NAME is still displayed, so only the missing sort key can be the reason for this message.
    e.dlg.command(1);
    // No column displayed.
    e.dlg.click(EditListDataDlg::kRemove);
    // Item 1 is PATIENT_ID, the first column. With the display empty a sort key cannot be among
    // the shown columns, so the message about the sort key comes before the one about an empty
    // display.
    e.dlg.choose(EditListDataDlg::kSortCombos[0], 1);
    e.dlg.command(1);
    ASSERT_EQ(boxes.shown.size(), 3u);
    EXPECT_EQ(boxes.shown[0].text, util::getMessage(msg::kSortNotShown));
    EXPECT_EQ(boxes.shown[1].text, util::getMessage(msg::kNoSort));
    EXPECT_EQ(boxes.shown[2].text, util::getMessage(msg::kSortNotShown));
    for (const auto& shown : boxes.shown)
        EXPECT_EQ(shown.style, platform::kMbOk | platform::kMbIconWarning);
    // A refused OK leaves the editor open and, as the next check shows, the caller's key lists
    // untouched, although both columns were removed on screen.
    EXPECT_FALSE(e.dlg.isEnded());
    EXPECT_EQ(e.displayKeys, (std::vector<std::string>{"PATIENT_ID", "NAME"}));
}

TEST(ConfigListPage, TheWidgetShowsTheFacesAndSavesAChoice) {
    RoundTrip file("[SEARCH]\r\nSTUDYLISTFONT=100,400,0,128,50,MS UI Gothic\r\n");
    Host host(file.store);
    // The host's dialog is replaced by a fresh one on the same context, which the widget then
    // starts. The widget refers to it and is declared later, so it is destroyed first.
    host.dlg = std::make_unique<ConfigDlg>(host.stores.context);
    dialogs::DialogWidget widget(*host.dlg, nullptr);
    widget.show();
    QApplication::processEvents();
    // Calls on the dialog go through perform() so that the widget keeps step with it; the page's
    // window is then there to be searched.
    widget.perform([&host] { host.dlg->selectPage(ConfigDlg::kListTab); });
    Page& page = *static_cast<Page*>(host.dlg->page(ConfigDlg::kListTab));
    ASSERT_NE(page.window, nullptr);
    auto* sizes = page.window->findChild<QComboBox*>(QString::number(Page::kStudySize));
    auto* faces = page.window->findChild<QComboBox*>(QString::number(Page::kStudyFace));
    ASSERT_NE(sizes, nullptr);
    ASSERT_NE(faces, nullptr);
    // The page lists the installed faces this time, so the choice is checked by its text and not
    // by an index.
    EXPECT_EQ(faces->currentText().toStdString(), "MS UI Gothic");
    EXPECT_EQ(sizes->currentText().toStdString(), "10");
    sizes->setCurrentIndex(sizes->findText("12"));
    // Setting the index from code does not emit activated(), which Qt keeps for a choice by the
    // user, so the test emits it by hand.
    emit sizes->activated(sizes->currentIndex());
    QApplication::processEvents();
    EXPECT_TRUE(page.isModified());
    widget.perform([&host] { host.dlg->command(1); });
    ASSERT_EQ(host.dlg->result(), 1);
    file.finish();
    // Size 12 is stored as 120. The face survives although it need not be installed, and charset
    // and pitch are normalised as in the first test.
    EXPECT_EQ(file.value("SEARCH", "STUDYLISTFONT"), "120,400,0,1,0,MS UI Gothic");
}

} // namespace config_list_page_test
