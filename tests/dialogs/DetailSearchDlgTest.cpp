// The detailed search: the offered fields, opening from the stored section, the row rules,
// the WHERE texts OK installs on a recording search controller byte for byte, and the stored
// section as Python's configparser reads it.

#include <gtest/gtest.h>

#include <ctime>

#include "DialogTestSupport.h"
#include "dialogs/DetailSearchDlg.h"
#include "localdb/DBManager.h"
#include "localdb/LocalDB.h"
#include "mainframe/ModalityCheckBox.h"
#include "mainframe/ModalityCheckBoxList.h"
#include "mainframe/SearchDocument.h"
#include "records/conditions/StudyCondition.h"
#include "server/ZubRequester.h"
#include "support/TestSupport.h"

namespace detail_search_dlg_test {

using dialogs::DetailSearchDlg;

/// Records the conditions the dialog installs.
class Recorder : public SearchDocument {
public:
    // Resets the texts but keeps the counters. An unset local text then means that nothing was
    // installed after the last clearing, while the counters cover the recorder's whole life.
    void clearConditions() override {
        ++clears;
        local.reset();
        server.clear();
    }
    // Local, server and history queries all report as on, so a text missing in a test comes from a
    // null database or server in the context and not from this view.
    bool isLocalQuery() const override { return true; }
    bool isServerQuery() const override { return true; }
    bool isHistoryServer(const ZubRequester&) const override { return true; }
    std::string getDicomServerNames() const override { return {}; }
    std::string getQidoServerNames() const override { return {}; }
    void setServerQuery(bool, const std::string&) override {}
    void setLocalCondition(const std::string& where) override { local = where; }
    // Keeps the requester's address beside the text, in call order, so a test can check which
    // server got which text and that the primary came first.
    void setServerCondition(ZubRequester& requester, const std::string& where) override {
        server.emplace_back(&requester, where);
    }
    bool doSearch() override {
        ++searches;
        return true;
    }
    /// The detailed search gives its queries itself; it never searches by the bar's request.
    bool search(const SearchRequest&) override { return false; }

    int clears = 0;
    int searches = 0;
    // Optional, so that "no text was installed" differs from "an empty text was installed". The "0
    // days" case needs the second, the missing database test the first.
    std::optional<std::string> local;
    std::vector<std::pair<ZubRequester*, std::string>> server;
};

// Local time at midday, well away from both midnights, so small shifts cannot move the date. The
// tm structure counts years from 1900 and months from 0, and -1 lets mktime work out daylight
// saving itself.
std::time_t noon(int year, int month, int day) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = 12;
    t.tm_isdst = -1;
    return std::mktime(&t);
}

/// A client with a local database, a primary and one further image server, the modalities
/// CT and MR, on 15 March 2025.
struct Client : dialogtest::Stores {
    // The context receives the addresses of this object's own members, so a Client has to stay
    // where it was built and outlive each dialog that uses its context.
    Client() {
        context.clock = [] { return noon(2025, 3, 15); };
        context.localDb = &localDb;
        context.primaryServer = &primary;
        context.furtherServers = {&further};
        // The order given here fixes the check box indexes used below: box 0 is CT and box 1 is
        // MR.
        user.setValue("SEARCH", "SEARCH_MODALITY", "CT/MR");
    }
    LocalDB localDb{nullptr, nullptr};
    ZubRequester primary{nullptr};
    ZubRequester further{nullptr};
    Recorder view;
};

/// The field combo index of a catalogue key.
int fieldIndex(const std::string& key) {
    // Entry 0 of the combo is blank, so a field at list position i is entry i + 1: PATIENT_ID at
    // position 0 gives 1, SEX at position 2 gives 3. A key that is not offered gives -1.
    const auto fields = DetailSearchDlg::offeredFields(1, false);
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (key == fields[i]->key)
            return static_cast<int>(i) + 1;
    return -1;
}

/// Fills row (0 based): join 1 and, 2 or (ignored for row 0), field key, value, operator code.
void fillRow(DetailSearchDlg& dlg, int row, int join, const char* key, const char* value, int op) {
    // Goes through the controls as a user would, so the dialog's own enabling rules run with each
    // choice. Row 0 has no join combo, which is why its join argument is dropped.
    const DetailSearchDlg::RowIds ids = DetailSearchDlg::rowIds(row);
    if (row > 0)
        dlg.choose(ids.join, join);
    // A null key leaves the field combo untouched, which is how a test builds a row that has a
    // value and an operator but no field.
    if (key != nullptr)
        dlg.choose(ids.field, fieldIndex(key));
    // The operator combo also starts with a blank entry, so code 2 selects entry 3. A negative
    // code leaves the operator unchosen.
    dlg.controls.setText(ids.value, value);
    if (op >= 0)
        dlg.choose(ids.op, op + 1);
}

// The catalogue offers SOFTWAREVERSION to this edition as well (a local column, availability bit
// 2), so the combo holds forty fields, one more than the dialog's own list names.
TEST(DetailSearchDlg, OffersTheCatalogueFieldsOfThisEdition) {
    std::vector<std::string> keys;
    for (const StudyConditionField* field : DetailSearchDlg::offeredFields(1, false))
        keys.push_back(field->key);
    // Compared in order as well as in content, because the combo entries and fieldIndex() go by
    // position in this list.
    const std::vector<std::string> expected = {
        "PATIENT_ID",
        "VIEW_NAME",
        "SEX",
        "BIRTHDAY",
        "AGE",
        "PATIENT_COMMENT",
        "STUDY_IUID",
        "ACCESSION_NO",
        "STUDY_ID",
        "STUDY_DATE",
        "STUDY_TIME",
        "MODALITY",
        "BUI",
        "COMMENT",
        "ORDER_COMMENT",
        "HEIGHT",
        "WEIGHT",
        "INSTITUTION_NAME",
        "DEPARTMENT",
        "REQUESTING_SERVICE",
        "REQUESTING_PHYSICIAN",
        "REFERRING_PHYSICIAN",
        "READING_PHYSICIAN",
        "PERFORMING_PHYSICIAN",
        "OPERATOR_NAME",
        "OTHER_ID",
        "STATION_NAME",
        "AETITLE",
        "MANUFACTURE",
        "SOFTWAREVERSION",
        "DEVICE_NAME",
        "CREATE_DATE",
        "UPDATE_DATE",
        "SERIES_COUNT",
        "IMAGE_COUNT",
        "REQUEST_DESCRIPTION",
        "REQUEST_PHYSICIAN",
        "READ_JUDGE",
        "READ_DESCRIPTION",
        "READ_USER",
    };
    EXPECT_EQ(keys, expected);
}

TEST(DetailSearchDlg, FirstOpeningAndRowEnabling) {
    Client client;
    DetailSearchDlg dlg(client.context, &client.view);
    dlg.init();
    // The date modes are 0 for all dates, 1 for a number of days back from today and 2 for a
    // range. With nothing stored the dialog starts in mode 1 with 0 days, and a picker date of 0
    // means empty.
    EXPECT_EQ(dlg.dateMode, 1);
    EXPECT_TRUE(dlg.controls.isChecked(DetailSearchDlg::kFromToday));
    EXPECT_EQ(dlg.controls.text(DetailSearchDlg::kDayCount), "0");
    EXPECT_EQ(dlg.controls.date(DetailSearchDlg::kBegin), 0);
    EXPECT_FALSE(dlg.controls.isEnabled(DetailSearchDlg::kBegin));
    EXPECT_EQ(dlg.rowCount(), 12);
    // Forty offered fields and the blank entry make 41.
    EXPECT_EQ(dlg.controls.items(2247).size(), 41u);
    EXPECT_EQ(dlg.controls.items(2249).size(), 15u);
    EXPECT_EQ(dlg.controls.items(2250), (std::vector<std::string>{"", "and", "or"}));
    // Writes two characters per row, first the join and then the field, with a capital for
    // enabled. Row 0 has a dash in place of the join, so twelve rows give 24 characters.
    const auto enabled = [&dlg] {
        std::string marks;
        for (int row = 0; row < dlg.rowCount(); ++row) {
            const auto ids = DetailSearchDlg::rowIds(row);
            marks += row == 0 ? '-' : (dlg.controls.isEnabled(ids.join) ? 'J' : 'j');
            marks += dlg.controls.isEnabled(ids.field) ? 'R' : 'r';
        }
        return marks;
    };
    // Row 0 is open, and of row 1 only the join can be used. Its field opens once a join is
    // chosen.
    EXPECT_EQ(enabled(), "-RJrjrjrjrjrjrjrjrjrjrjr");
    // Joins row 1 with "and", then row 2 with "or". Each choice opens its own row and the join of
    // the row below, so the last open control is the join of row 3.
    dlg.choose(2250, 1);
    dlg.choose(2270, 2);
    EXPECT_EQ(enabled(), "-RJRJRJrjrjrjrjrjrjrjrjr");
    dlg.choose(2250, 0);
    EXPECT_EQ(enabled(), "-RJrjrjrjrjrjrjrjrjrjrjr") << "a blank join closes every row below";
    EXPECT_EQ(dlg.controls.selection(2270), 2) << "disabled rows keep their contents";

    dlg.click(DetailSearchDlg::kRange);
    EXPECT_TRUE(dlg.controls.isEnabled(DetailSearchDlg::kEnd));
    EXPECT_FALSE(dlg.controls.isEnabled(DetailSearchDlg::kDayCount));
}

TEST(DetailSearchDlg, OkInstallsTheTextsOfEachCase) {
    struct Case {
        const char* name;
        int mode;
        const char* days;
        // Dates are written as the number yyyymmdd, and 0 leaves the picker empty.
        int begin, end;
        std::vector<int> modalities; ///< boxes checked
        std::function<void(DetailSearchDlg&)> rows;
        std::string local;
        // Unlike the local text, a server text starts with " AND " when it is not empty and names
        // the table before each column.
        std::string server;
    };
    const auto none = [](DetailSearchDlg&) {};
    // Today is 15 March 2025 and both ends count, so 7 days back gives 20250308 to 20250315. Two
    // or more rows get an outer pair of parentheses around the bracketed terms, while a single row
    // has just its own pair.
    const std::vector<Case> cases = {
        {"7 days up to 15 March 2025",
         1,
         "7",
         0,
         0,
         {},
         none,
         "Study_Date >= '20250308' AND Study_Date <= '20250315'",
         " AND StudyInfo.Study_Date >= '20250308' AND StudyInfo.Study_Date <= '20250315'"},
        {"0 days", 1, "0", 0, 0, {}, none, "", ""},
        {"a swapped range",
         2,
         "0",
         20250320,
         20250301,
         {},
         none,
         "Study_Date >= '20250301' AND Study_Date <= '20250320'",
         " AND StudyInfo.Study_Date >= '20250301' AND StudyInfo.Study_Date <= '20250320'"},
        {"the end only",
         2,
         "0",
         0,
         20250301,
         {},
         none,
         "Study_Date <= '20250301'",
         " AND StudyInfo.Study_Date <= '20250301'"},
        {"two rows with a hostile value",
         0,
         "0",
         0,
         0,
         {},
         [](DetailSearchDlg& dlg) {
             // The quote in the value is doubled inside the literal. As the value begins with one,
             // the literal opens with three quotes: the delimiter and the doubled pair.
             fillRow(dlg, 0, 0, "PATIENT_ID", "'; DROP TABLE StudyInfo; --", 0);
             fillRow(dlg, 1, 1, "SEX", "M", 0);
         },
         "((Patient_ID='''; DROP TABLE StudyInfo; --') AND (Patient_Sex='M'))",
         " AND ((PatientInfo.Patient_ID='''; DROP TABLE StudyInfo; --') AND (PatientInfo.Patient_Sex='M'))"},
        {"a blank join in row 4 ends the rows",
         0,
         "0",
         0,
         0,
         {},
         [](DetailSearchDlg& dlg) {
             fillRow(dlg, 0, 0, "PATIENT_ID", "P1", 0);
             fillRow(dlg, 1, 2, "PATIENT_ID", "P2", 0);
             fillRow(dlg, 2, 2, "PATIENT_ID", "P3", 0);
             // The blank join ends the list here, so P4 is left out, and so is the row after it
             // although that one has a join, a field and an operator.
             fillRow(dlg, 3, 0, "PATIENT_ID", "P4", 0);
             fillRow(dlg, 4, 1, "SEX", "F", 0);
         },
         "((Patient_ID='P1') OR (Patient_ID='P2') OR (Patient_ID='P3'))",
         " AND ((PatientInfo.Patient_ID='P1') OR (PatientInfo.Patient_ID='P2') OR "
         "(PatientInfo.Patient_ID='P3'))"},
        {"row 1 without a field takes no rows",
         0,
         "0",
         0,
         0,
         {},
         [](DetailSearchDlg& dlg) { fillRow(dlg, 1, 1, "SEX", "F", 0); },
         "",
         ""},
        {"a row and a date",
         1,
         "1",
         0,
         0,
         {},
         [](DetailSearchDlg& dlg) { fillRow(dlg, 0, 0, "STUDY_ID", "S9", 2); },
         "(Study_ID Like '%S9%') AND Study_Date >= '20250314' AND Study_Date <= '20250315'",
         " AND (StudyInfo.Study_ID Like '%S9%') AND StudyInfo.Study_Date >= '20250314' AND "
         "StudyInfo.Study_Date <= '20250315'"},
    };
    for (const Case& c : cases) {
        // A new client for each case, since OK writes to the previous-value store and the next
        // dialog would otherwise open with the last case's rows and dates.
        Client client;
        dialogtest::ScriptedBoxes boxes;
        DetailSearchDlg dlg(client.context, &client.view);
        dlg.init();
        // The mode number picks the radio button from this list by index.
        dlg.click(std::vector<int>{DetailSearchDlg::kAllDates, DetailSearchDlg::kFromToday,
                                   DetailSearchDlg::kRange}[static_cast<std::size_t>(c.mode)]);
        // All three date inputs are filled whatever the mode, and the radio button decides which
        // of them count. The row cases run in mode 0 and so get no date term.
        dlg.controls.setText(DetailSearchDlg::kDayCount, c.days);
        dlg.controls.setDate(DetailSearchDlg::kBegin, c.begin);
        dlg.controls.setDate(DetailSearchDlg::kEnd, c.end);
        for (int box : c.modalities)
            dlg.modalityBoxes()->box(static_cast<std::size_t>(box))->setChecked(true);
        c.rows(dlg);
        dlg.command(1);
        EXPECT_TRUE(boxes.shown.empty()) << c.name;
        EXPECT_EQ(dlg.result(), 1) << c.name;
        EXPECT_EQ(client.view.clears, 1) << c.name;
        EXPECT_EQ(client.view.searches, 1) << c.name;
        // An unset optional never equals a string, so the cases that expect "" also prove that the
        // empty text was really installed.
        EXPECT_EQ(client.view.local, c.local) << c.name;
        // Has to stop the test on failure, because the next lines index both entries.
        ASSERT_EQ(client.view.server.size(), 2u) << c.name;
        EXPECT_EQ(client.view.server[0], std::make_pair(&client.primary, c.server)) << c.name;
        EXPECT_EQ(client.view.server[1], std::make_pair(&client.further, c.server)) << c.name;
    }
}

TEST(DetailSearchDlg, ModalitiesAloneAndMissingSources) {
    Client client;
    client.context.localDb = nullptr;
    client.context.primaryServer = nullptr;
    DetailSearchDlg dlg(client.context, &client.view);
    dlg.init();
    dlg.click(DetailSearchDlg::kAllDates);
    dlg.modalityBoxes()->box(0)->setChecked(true);
    // The expected term comes from the check boxes themselves, so this test pins only how the
    // dialog wraps it. The check that it is not empty keeps the comparison meaningful.
    const std::string server = dlg.modalityBoxes()->makeServerCondition(false);
    ASSERT_FALSE(server.empty());
    dlg.command(1);
    EXPECT_FALSE(client.view.local.has_value()) << "no local database, no local text";
    ASSERT_EQ(client.view.server.size(), 1u) << "only the further server";
    EXPECT_EQ(client.view.server[0].second, " AND  (" + server + ")");

    // The same with a local database and the second box, this time looking at the local text.
    Client withLocal;
    DetailSearchDlg local(withLocal.context, &withLocal.view);
    local.init();
    local.click(DetailSearchDlg::kAllDates);
    local.modalityBoxes()->box(1)->setChecked(true);
    const std::string modality = local.modalityBoxes()->makeLocalCondition(false);
    local.command(1);
    EXPECT_EQ(withLocal.view.local, modality) << "the modality term alone, without parentheses";
}

TEST(DetailSearchDlg, IncompleteRowsKeepTheDialogOpen) {
    struct Case {
        const char* name;
        std::function<void(DetailSearchDlg&)> rows;
        const char* message;
        int focus;
    };
    const Case cases[] = {
        {"row 3 joined by or without a field",
         [](DetailSearchDlg& dlg) {
             // Rows 0 and 1 are complete. The third is joined by "or" and has a value and an
             // operator but no field, so OK stops there and puts the focus on that row's field
             // combo, 2271.
             fillRow(dlg, 0, 0, "PATIENT_ID", "P1", 0);
             fillRow(dlg, 1, 1, "SEX", "M", 0);
             fillRow(dlg, 2, 2, nullptr, "x", 0);
         },
         "Item not selected", 2271},
        {"a row without an operator",
         [](DetailSearchDlg& dlg) { fillRow(dlg, 0, 0, "PATIENT_ID", "P1", -1); }, "Condition not slected",
         2249},
    };
    for (const Case& c : cases) {
        Client client;
        client.previous.setValue("DetailSearch", "Modality", "MR");
        dialogtest::ScriptedBoxes boxes;
        DetailSearchDlg dlg(client.context, &client.view);
        dlg.init();
        c.rows(dlg);
        dlg.command(1);
        EXPECT_FALSE(dlg.isEnded()) << c.name;
        ASSERT_EQ(boxes.shown.size(), 1u) << c.name;
        EXPECT_EQ(boxes.shown[0].text, c.message);
        EXPECT_EQ(boxes.shown[0].style, platform::kMbOk);
        EXPECT_EQ(dlg.controls.focus, c.focus) << c.name;
        // The rows are checked before anything is installed, so a refused OK leaves the view's
        // current conditions alone.
        EXPECT_EQ(client.view.clears, 0) << c.name;
        EXPECT_EQ(client.previous.getValue("DetailSearch", "Modality", ""), "MR") << "nothing stored";
    }
}

TEST(DetailSearchDlg, TheStoredSectionComesBackAndPythonReadsIt) {
    Client client;
    kytest::TempDir dir;
    {
        // The block ends the first dialog before the store is saved, so what comes back later can
        // only come from the file.
        DetailSearchDlg dlg(client.context, &client.view);
        dlg.init();
        dlg.click(DetailSearchDlg::kRange);
        dlg.controls.setDate(DetailSearchDlg::kBegin, 20250110);
        dlg.controls.setDate(DetailSearchDlg::kEnd, 20250220);
        dlg.modalityBoxes()->box(0)->setChecked(true);
        dlg.modalityBoxes()->box(1)->setChecked(true);
        // The value holds the character that separates key and value in the file, and the next row
        // holds text outside ASCII. Both have to survive saving and reading.
        fillRow(dlg, 0, 0, "PATIENT_ID", "P=1", 0);
        fillRow(dlg, 1, 2, "VIEW_NAME", "山田", 2);
        dlg.command(1);
        ASSERT_TRUE(dlg.isEnded());
    }
    const std::string file = dir.file("prev.ini");
    ASSERT_TRUE(client.previous.save(file.c_str()));
    // The path goes in through standard input. Only "=" may be a delimiter, because keys such as
    // StudyDate:Begin contain the colon that configparser also splits at by default, and the
    // optionxform setting stops it from lowercasing keys.
    const kytest::RunResult read = kytest::runPython(R"(
import configparser, sys
c = configparser.RawConfigParser(strict=False, delimiters=('=',), interpolation=None)
c.optionxform = str
c.read(sys.stdin.read(), encoding='utf-8')
s = c['DetailSearch']
print(s['StudyDate:Begin'], s['StudyDate:End'], s['Modality'], s['DAY'])
print(s['Cond1'])
print(s['Cond2'])
)",
                                                     file);
    ASSERT_EQ(read.exitCode, 0) << read.err;
    // Cuts at each newline and drops what follows the last one, so three print calls give exactly
    // three lines.
    const std::vector<std::string> lines = [&read] {
        std::vector<std::string> out;
        std::size_t start = 0;
        for (std::size_t end; (end = read.out.find('\n', start)) != std::string::npos; start = end + 1)
            out.push_back(read.out.substr(start, end - start));
        return out;
    }();
    ASSERT_EQ(lines.size(), 3u) << read.out;
    // A range is stored as its two dates with -1 for the day count, and the checked modalities are
    // joined by "|".
    EXPECT_EQ(lines[0], "20250110 20250220 CT|MR -1");
    EXPECT_EQ(lines[1], StudyCondition(1, 0, "P=1", false).toIniText(true));
    // The last constructor argument is true for a row joined by "or". The flag of toIniText is
    // true just for the first condition, which has no join to write.
    EXPECT_EQ(lines[2], StudyCondition(112, 2, "山田", true).toIniText(false));

    // Loads into a separate map and points the context at it, so the second dialog sees the file's
    // contents and not the store still in memory.
    IniFileMap reloaded;
    ASSERT_TRUE(reloaded.load(file.c_str()));
    client.context.previousIni = &reloaded;
    DetailSearchDlg again(client.context, &client.view);
    again.init();
    EXPECT_EQ(again.dateMode, 2);
    EXPECT_EQ(again.controls.date(DetailSearchDlg::kBegin), 20250110);
    EXPECT_EQ(again.controls.date(DetailSearchDlg::kEnd), 20250220);
    EXPECT_EQ(again.modalityBoxes()->getCheckedModalities(), "CT|MR");
    EXPECT_EQ(again.controls.selection(2247), fieldIndex("PATIENT_ID"));
    EXPECT_EQ(again.controls.text(2248), "P=1");
    EXPECT_EQ(again.controls.selection(2250), 2);
    // Operator code 2 comes back as entry 3, after the blank one.
    EXPECT_EQ(again.controls.selection(2269), 3);
    // Row 1 was restored with a join, so the join of row 2 is open, but its field stays closed
    // while that join is blank.
    EXPECT_TRUE(again.controls.isEnabled(2270));
    EXPECT_FALSE(again.controls.isEnabled(2271));
}

TEST(DetailSearchDlg, StoredEdgeCases) {
    // 0 days stores -1 and no dates: the next opening shows all dates.
    Client client;
    {
        DetailSearchDlg dlg(client.context, &client.view);
        dlg.init();
        dlg.command(1);
    }
    EXPECT_EQ(client.previous.getValue("DetailSearch", "DAY", ""), "-1");
    EXPECT_FALSE(client.previous.hasKey("DetailSearch", "StudyDate:Begin"));
    {
        DetailSearchDlg dlg(client.context, &client.view);
        dlg.init();
        // The stored -1 without dates gives mode 0, unlike a first opening without a stored
        // section, which gives mode 1.
        EXPECT_EQ(dlg.dateMode, 0);
        // Clear then Cancel changes neither the store nor the view.
        fillRow(dlg, 0, 0, "SEX", "F", 0);
        dlg.click(DetailSearchDlg::kClear);
        EXPECT_EQ(dlg.controls.selection(2247), 0);
        dlg.command(2);
    }
    // The one search is from the first dialog's OK. Cancel adds none.
    EXPECT_EQ(client.view.searches, 1);
    EXPECT_EQ(client.previous.getValue("DetailSearch", "DAY", ""), "-1");

    // A stored date that is no day, or not eight characters, leaves the picker empty.
    Client odd;
    odd.previous.setValue("DetailSearch", "DAY", "-1");
    // 30 February has eight digits but is no real day, and the end date below has only seven
    // characters. With neither usable, the mode falls back to all dates and not to a range.
    odd.previous.setValue("DetailSearch", "StudyDate:Begin", "20250230");
    odd.previous.setValue("DetailSearch", "StudyDate:End", "2025031");
    DetailSearchDlg dlg(odd.context, &odd.view);
    dlg.init();
    EXPECT_EQ(dlg.dateMode, 0);
    EXPECT_EQ(dlg.controls.date(DetailSearchDlg::kBegin), 0);

    // More than twelve stored conditions show one row each, and OK keeps them all.
    Client many;
    // Stored conditions are numbered from 1, and only the first is written as the opening one.
    // Fourteen of them are two more than the usual twelve rows.
    for (int i = 1; i <= 14; ++i)
        many.previous.setValue("DetailSearch", "Cond" + std::to_string(i),
                               StudyCondition(1, 0, "P" + std::to_string(i), false).toIniText(i == 1));
    DetailSearchDlg longer(many.context, &many.view);
    longer.init();
    EXPECT_EQ(longer.rowCount(), 14);
    // Rows count from 0, so row 13 shows Cond14.
    EXPECT_EQ(longer.controls.text(DetailSearchDlg::rowIds(13).value), "P14");
    longer.command(1);
    EXPECT_TRUE(many.previous.hasKey("DetailSearch", "Cond14"));
    EXPECT_NE(many.view.local->find("Patient_ID='P14'"), std::string::npos);

    // Without a previous-value store nothing is restored or stored.
    Client bare;
    // With a null store the dialog opens with its first-opening defaults, and OK still closes it.
    bare.context.previousIni = nullptr;
    DetailSearchDlg storeless(bare.context, &bare.view);
    storeless.init();
    EXPECT_EQ(storeless.dateMode, 1);
    storeless.command(1);
    EXPECT_TRUE(storeless.isEnded());
}

} // namespace detail_search_dlg_test
