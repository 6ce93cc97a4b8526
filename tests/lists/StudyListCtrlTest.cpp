/*
 * Drives the study list widget through a test host that supplies settings and studies and records
 * what the list sends out. A test fills the host first and then calls make(), which creates the
 * list from those settings and loads the rows. Filters take effect at the next reload(), while a
 * sort by column reorders the rows at once. Results are read back as column keys, patient IDs,
 * recorded drawing calls or pixels of the painted viewport. Commands for the parent and the main
 * window are posted, so they arrive only after the Qt event loop has run.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTest>
#include <chrono>
#include <sstream>

#include "core/messages/Messages.h"
#include "core/text/DateUtil.h"
#include "lists/ListTestHost.h"
#include "lists/StudyListCtrl.h"
#include "platform/gfx/Color.h"
#include "records/columns/StudyColumn.h"
#include "records/conditions/StudyColorConditionList.h"
#include "shell/CommandIds.h"
#include "support/RecordingDc.h"
#include "support/TestSupport.h"

namespace gfx = platform::gfx;
using namespace std::chrono;

namespace {

// Any control ID will do here; the tests observe commands through the sink and the host.
constexpr int kListId = 1000;

// The list is declared after host and parent and therefore destroyed before them: its destructor
// still writes column widths to the host, and a Qt parent deletes children that are left.
struct StudyListFixture {
    kytest::ListTestHost host;
    QWidget parent;
    std::unique_ptr<StudyListCtrl> list;
    std::vector<int> parentCommands;

    StudyListFixture() {
        // The tests compare English texts such as "Combined", so the table has to be loaded before
        // a list is made.
        util::loadMessageTable("en");
        parent.resize(900, 400);
    }
    // Settings must be in the host before this call. Studies may be added later, but then need
    // another reload() to appear.
    StudyListCtrl& make() {
        list = std::make_unique<StudyListCtrl>(host);
        list->setCommandSink([this](int command) { parentCommands.push_back(command); });
        EXPECT_TRUE(list->create(&parent, QRect(0, 0, 900, 400), kListId));
        // Key clicks, cell positions and painting need a visible widget with a real layout.
        parent.show();
        list->reload();
        return *list;
    }
    std::vector<std::string> keys() const {
        std::vector<std::string> names;
        for (const ColumnDef* column : list->columns()) {
            names.emplace_back(column->key);
        }
        return names;
    }
    /// The patient IDs of the rows in display order.
    std::vector<std::string> patients() const {
        std::vector<std::string> ids;
        for (int row = 0; row < list->getItemCount(); ++row) {
            // The item data is an untyped pointer to the study itself, so this reads the record
            // rather than the text of a cell, and works when PATIENT_ID is not a column.
            ids.push_back(
                static_cast<StudyInfo*>(list->getItemData(row))->getValue(StudyColumn::PatientId).str());
        }
        return ids;
    }
    // An unknown key gives the number of columns, one past the last valid index, so pass only keys
    // that the list shows.
    int columnOf(const std::string& key) const {
        const auto names = keys();
        return static_cast<int>(std::find(names.begin(), names.end(), key) - names.begin());
    }
    /// What the list draws itself into a cell: the texts given to the device context.
    std::vector<kytest::RecordingDc::Call> drawn(int row, int column) {
        // The cell is always 60 by 18 pixels at the origin, whatever the real column width, which
        // keeps expected positions fixed. An empty result means the list draws no text of its own
        // there.
        kytest::RecordingDc dc;
        list->drawCellText(&dc, row, column, {0, 0, 60, 18});
        return dc.callsOf("drawText");
    }
};

} // namespace

TEST(StudyListCtrl, LeadingColumnsFollowStudyUnification) {
    struct Case {
        const char* use;
        std::vector<std::string> leading;
    };
    for (const Case& c :
         {Case{"false", {"Index", "PATIENT_ID"}}, Case{"true", {"Index", "Unify", "PATIENT_ID"}}}) {
        StudyListFixture f;
        f.host.common.setString("STUDY_UNIFY", "USE", c.use);
        f.make();
        const auto keys = f.keys();
        // Guards the iterator arithmetic below, which would run past the end of a shorter list.
        ASSERT_GE(keys.size(), c.leading.size());
        EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.begin() + c.leading.size()), c.leading)
            << c.use;
        // PATIENT_ID is the first column that is not fixed, hence the minus one: one fixed column
        // without unification, two with it.
        EXPECT_EQ(f.list->fixedColumnCount(), static_cast<int>(c.leading.size()) - 1);
    }
}

TEST(StudyListCtrl, ColumnsComeFromTheUserFileOnlyWhenItSaysSo) {
    for (const bool userList : {false, true}) {
        StudyListFixture f;
        f.host.user.setString("SEARCH", "USER_STUDYLIST", userList ? "true" : "false");
        // The unknown key is dropped without disturbing its neighbours, and Index is put in front
        // although the setting does not name it.
        f.host.user.setString("STUDYLIST", "LIST", "MODALITY,NO_SUCH_KEY,PATIENT_ID");
        // Differs from the user's list in every key, so the result tells which of the two files
        // was read.
        f.host.common.setString("STUDYLIST", "LIST", "SEX");
        f.make();
        const std::vector<std::string> expected =
            userList ? std::vector<std::string>{"Index", "MODALITY", "PATIENT_ID"}
                     : std::vector<std::string>{"Index", "SEX"};
        EXPECT_EQ(f.keys(), expected);
    }
}

TEST(StudyListCtrl, RowNumbersFollowTheDisplayOrderAndMergedStudiesAreMarked) {
    StudyListFixture f;
    f.host.common.setString("STUDY_UNIFY", "USE", "true");
    f.host.addStudy(kSourceImageServer, {{StudyColumn::PatientId, "P3"}});
    StudyInfo* merged = f.host.addStudy(kSourceImageServer, {{StudyColumn::PatientId, "P1"}});
    // A single merged study is enough for the mark; P1 is added second but sorts to row 0.
    merged->addMergedStudy(new StudyInfo(kSourceDicomPeer));
    f.host.addStudy(kSourceLocalDatabase, {{StudyColumn::PatientId, "P2"}});
    f.make();
    ASSERT_EQ(f.patients(), (std::vector<std::string>{"P1", "P2", "P3"}));

    const auto number = f.drawn(0, 0);
    ASSERT_EQ(number.size(), 1u);
    EXPECT_EQ(number[0].text, "1");
    EXPECT_EQ(number[0].rect.right, 56) << "drawn right-aligned, 4 pixels in from the edge";
    EXPECT_EQ(f.drawn(0, 1).at(0).text, "Combined");
    // P2 has no merged studies, so its cell stays empty.
    EXPECT_TRUE(f.drawn(1, 1).empty());

    // PATIENT_ID already leads the sort, so this click reverses it. Row numbers belong to the
    // position and stay 1 to 3, while "Combined" moves with P1 to the last row.
    f.list->sortByColumn(f.columnOf("PATIENT_ID"), true);
    EXPECT_EQ(f.patients(), (std::vector<std::string>{"P3", "P2", "P1"}));
    EXPECT_EQ(f.drawn(0, 0).at(0).text, "1");
    EXPECT_EQ(f.drawn(2, 0).at(0).text, "3");
    EXPECT_EQ(f.drawn(2, 1).at(0).text, "Combined");
}

TEST(StudyListCtrl, DateFilterKeepsExactlyThatDay) {
    StudyListFixture f;
    f.host.addStudy(kSourceImageServer,
                    {{StudyColumn::PatientId, "A"}, {StudyColumn::StudyDateReceived, "20240105"}});
    f.host.addStudy(kSourceImageServer,
                    {{StudyColumn::PatientId, "B"}, {StudyColumn::StudyDateReceived, "20240106"}});
    f.host.addStudy(kSourceImageServer, {{StudyColumn::PatientId, "C"}});
    f.host.addStudy(kSourceImageServer,
                    {{StudyColumn::PatientId, "D"}, {StudyColumn::StudyDateReceived, "2024/01/05"}});
    f.make();
    // Setting the date only stores it; the rows change with the reload below.
    f.list->setDateFilter(20240105);
    f.list->reload();
    // D matches although its date is written with slashes, and C is dropped because it has no
    // date.
    EXPECT_EQ(f.patients(), (std::vector<std::string>{"A", "D"}));
    EXPECT_TRUE(f.list->hasDateFilter());
    EXPECT_FALSE(f.list->hasFilter()) << "the date filter is not a column or text filter";
    EXPECT_EQ(f.list->getFilterText(), "StudyDate =" + util::convertDate("20240105", true));

    // The column filter adds to the date filter: A and D pass the date, and only D passes both.
    f.list->setFilter(f.columnOf("PATIENT_ID"), "D");
    f.list->reload();
    EXPECT_EQ(f.patients(), (std::vector<std::string>{"D"}));
    EXPECT_TRUE(f.list->hasFilter());
    // The parts are joined by " / ", date first. Column 1 is PATIENT_ID, right after Index, since
    // unification is off.
    EXPECT_EQ(f.list->getFilterText(),
              "StudyDate =" + util::convertDate("20240105", true) + " / " + f.list->headerTitle(1) + "=D");

    // Clears the date and the column filter together, which brings back C without its date as
    // well.
    f.list->clearFilters();
    f.list->reload();
    EXPECT_EQ(f.list->getItemCount(), 4);
    EXPECT_EQ(f.list->getFilterText(), "");
}

TEST(StudyListCtrl, TextFilterIsByteWiseAndCaseSensitiveOverEveryColumn) {
    struct Case {
        const char* name;
        StudyColumn column;
        std::string value;
        std::string filter;
        bool kept;
    };
    // Two characters of three bytes each. The case "half a character" looks for the first two
    // bytes of the first one and still matches, because bytes are compared, not characters.
    const std::string yamada = "\xE5\xB1\xB1\xE7\x94\xB0"; // 山田
    const Case cases[] = {
        {"in the name", StudyColumn::ViewName, "xxABCyy", "ABC", true},
        {"lower case differs", StudyColumn::ViewName, "xxabcyy", "ABC", false},
        {"in the last column", StudyColumn::ModalitiesInStudy, "zzABC", "ABC", true},
        {"Japanese", StudyColumn::ViewName, yamada + " TARO", "\xE7\x94\xB0", true},
        {"half a character", StudyColumn::ViewName, yamada, "\xE5\xB1", true},
        {"longer than the value", StudyColumn::Modality, "CT", "CTX", false},
        {"empty keeps all", StudyColumn::Modality, "CT", "", true},
    };
    for (const Case& c : cases) {
        StudyListFixture f;
        // The patient ID "P" contains none of the filter texts, so the column under test alone
        // decides whether the row stays.
        f.host.addStudy(kSourceImageServer, {{StudyColumn::PatientId, "P"}, {c.column, c.value}});
        f.make();
        f.list->setTextFilter(c.filter);
        f.list->reload();
        EXPECT_EQ(f.list->getItemCount(), c.kept ? 1 : 0) << c.name;
        // Setting an empty text counts as no filter at all.
        EXPECT_EQ(f.list->hasFilter(), !c.filter.empty()) << c.name;
        EXPECT_EQ(f.list->getFilterText(), "") << "the text filter is not described: " << c.name;
    }
}

TEST(StudyListCtrl, HeaderClicksSortWithTheDefaultKeys) {
    StudyListFixture f;
    f.host.addStudy(kSourceImageServer, {{StudyColumn::PatientId, "P1"},
                                         {StudyColumn::StudyDateReceived, "20240102"},
                                         {StudyColumn::Modality, "MR"}});
    f.host.addStudy(kSourceImageServer, {{StudyColumn::PatientId, "P2"},
                                         {StudyColumn::StudyDateReceived, "20240101"},
                                         {StudyColumn::Modality, "CT"}});
    f.host.addStudy(kSourceImageServer, {{StudyColumn::PatientId, "P1"},
                                         {StudyColumn::StudyDateReceived, "20240101"},
                                         {StudyColumn::Modality, "US"}});
    f.make();
    // Returns patient and modality of each row, such as "P1 US"; the dates show only through the
    // order of the two P1 rows.
    const auto dates = [&f] {
        std::vector<std::string> texts;
        for (int row = 0; row < f.list->getItemCount(); ++row) {
            texts.push_back(f.list->getItemText(row, f.columnOf("PATIENT_ID")) + " " +
                            f.list->getItemText(row, f.columnOf("MODALITY")));
        }
        return texts;
    };
    // The default keys are patient ID, then date: within P1 the US study of January 1 precedes the
    // MR study of January 2.
    EXPECT_EQ(dates(), (std::vector<std::string>{"P1 US", "P1 MR", "P2 CT"}));

    // The row number is no sort key, so the click changes neither the order nor the two keys.
    f.list->sortByColumn(0, true); // the row number
    EXPECT_EQ(dates(), (std::vector<std::string>{"P1 US", "P1 MR", "P2 CT"}));
    EXPECT_EQ(f.list->sortKeys().size(), 2u);

    // Only the patient key is reversed; within P1 the earlier date still comes first.
    f.list->sortByColumn(f.columnOf("PATIENT_ID"), true);
    EXPECT_EQ(dates(), (std::vector<std::string>{"P2 CT", "P1 US", "P1 MR"}))
        << "the date stays the second key";
    ASSERT_EQ(f.list->sortKeys().size(), 2u);

    // A column outside the default keys replaces both of them and starts ascending: CT, MR, US.
    f.list->sortByColumn(f.columnOf("MODALITY"), true);
    EXPECT_EQ(dates(), (std::vector<std::string>{"P2 CT", "P1 MR", "P1 US"}));
    ASSERT_EQ(f.list->sortKeys().size(), 1u);
    EXPECT_FALSE(f.list->sortKeys()[0].descending);
}

TEST(StudyListCtrl, KeptListOrderIsShownUntilAHeaderClick) {
    StudyListFixture f;
    // The host asks for its own order, so the rows come out as added instead of by patient ID.
    f.host.keepOrder = true;
    for (const char* id : {"P3", "P1", "P2"}) {
        f.host.addStudy(kSourceImageServer, {{StudyColumn::PatientId, id}});
    }
    f.make();
    EXPECT_EQ(f.patients(), (std::vector<std::string>{"P3", "P1", "P2"}));
    EXPECT_TRUE(f.list->isSortOn());
    // Sorting by another column first makes PATIENT_ID a new key, which starts ascending; a click
    // on the key that already leads would reverse it.
    f.list->sortByColumn(f.columnOf("SEX"), true);
    f.list->sortByColumn(f.columnOf("PATIENT_ID"), true);
    EXPECT_EQ(f.patients(), (std::vector<std::string>{"P1", "P2", "P3"}));

    f.host.keepOrder = false;
    // PATIENT_ID leads by now, so this click turns it to descending, and the reload must not fall
    // back to the default keys.
    f.list->sortByColumn(f.columnOf("PATIENT_ID"), true);
    f.list->reload();
    EXPECT_EQ(f.patients(), (std::vector<std::string>{"P3", "P2", "P1"})) << "the clicked keys stay";
}

TEST(StudyListCtrl, KeysAndDoubleClickPostTheirCommands) {
    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        std::vector<int> toParent;
        std::vector<int> toMain;
    };
    // Keypad digits go to the main window as consecutive numbers: 32828 for 0, and nine more,
    // 32837, for 9. The same digits above the letters send nothing.
    const Case cases[] = {
        {"S alone", Qt::Key_S, Qt::NoModifier, {}, {}},
        {"A alone", Qt::Key_A, Qt::NoModifier, {}, {}},
        {"Ctrl+S", Qt::Key_S, Qt::ControlModifier, {cmd::kDicomSave}, {}},
        {"Ctrl+A", Qt::Key_A, Qt::ControlModifier, {cmd::kSelectAll}, {}},
        {"Enter", Qt::Key_Return, Qt::NoModifier, {cmd::kShow}, {}},
        {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, {cmd::kShow}, {}},
        {"keypad 0", Qt::Key_0, Qt::KeypadModifier, {}, {32828}},
        {"keypad 9", Qt::Key_9, Qt::KeypadModifier, {}, {32837}},
        {"digit 5 above the letters", Qt::Key_5, Qt::NoModifier, {}, {}},
    };
    for (const Case& c : cases) {
        StudyListFixture f;
        f.host.addStudy(kSourceImageServer, {{StudyColumn::PatientId, "P1"}});
        f.host.addStudy(kSourceImageServer, {{StudyColumn::PatientId, "P2"}});
        f.make();
        QTest::keyClick(f.list.get(), c.key, c.modifiers);
        // The command waits in the event queue, so nothing may have arrived before processEvents
        // runs.
        EXPECT_TRUE(f.parentCommands.empty()) << "posted, not sent: " << c.name;
        QApplication::processEvents();
        EXPECT_EQ(f.parentCommands, c.toParent) << c.name;
        EXPECT_EQ(f.host.mainCommands, c.toMain) << c.name;
        // Qt would by default select rows on Ctrl+A or jump to a row on a typed letter; an empty
        // selection shows that neither happened.
        EXPECT_TRUE(f.list->getSelectedRows().empty()) << "the list's own handling did not run: " << c.name;
    }

    StudyListFixture f;
    f.host.addStudy(kSourceImageServer, {{StudyColumn::PatientId, "P1"}});
    f.make();
    // visualRect gives viewport coordinates, so the double click has to go to the viewport and not
    // to the list widget.
    const QPoint cell = f.list->visualRect(f.list->model()->index(0, 1)).center();
    QTest::mouseDClick(f.list->viewport(), Qt::LeftButton, Qt::NoModifier, cell);
    QApplication::processEvents();
    EXPECT_EQ(f.parentCommands, std::vector<int>{cmd::kShow});
    EXPECT_EQ(f.list->getSelectedRows(), std::vector<int>{0}) << "the default handling ran first";
}

TEST(StudyListCtrl, TitlesAndWidthsComeFromTheSettingsAndWidthsAreSaved) {
    StudyListFixture f;
    f.host.common.setString("STUDYLIST_EX", "PATIENT_ID", "ID");
    // Widths are stored per column key, not per position, so they survive a change in the column
    // order.
    f.host.previous.setString("STUDYLIST", "colWidth:SEX", "33");
    f.make();
    EXPECT_EQ(f.list->headerTitle(f.columnOf("PATIENT_ID")), "ID");
    EXPECT_EQ(f.list->columnWidth(f.columnOf("SEX")), 33);
    f.list->setColumnWidth(f.columnOf("MODALITY"), 77);
    // The index column keeps its first width: the table's, scaled to the list's font.
    const int indexWidth = f.list->columnWidth(f.columnOf("Index"));
    EXPECT_GE(indexWidth, 20);
    // The widths are written when the list is destroyed, so this has to come before the settings
    // are read back.
    f.list.reset();
    EXPECT_EQ(f.host.previous.getInt("STUDYLIST", "colWidth:MODALITY", -1), 77);
    // A width that was loaded and not changed is written again with the same value.
    EXPECT_EQ(f.host.previous.getInt("STUDYLIST", "colWidth:SEX", -1), 33);
    EXPECT_EQ(f.host.previous.getInt("STUDYLIST", "colWidth:Index", -1), indexWidth);

    StudyListFixture never;
    { StudyListCtrl uncreated(never.host); }
    EXPECT_FALSE(never.host.previous.hasSection("STUDYLIST")) << "a list never created saves nothing";
}

TEST(StudyListCtrl, ColourOutOfRangeFallsBackWithAWarningNamingTheKey) {
    kytest::TempDir logs;
    StudyListFixture f;
    // Has to be in place before make(), because the colours are read and the warning written while
    // the list is set up.
    f.host.log = std::make_unique<LogWriter>(LOG_DEBUG, logs.path().c_str(), "list", 0);
    // One component above 255 rejects the whole colour: the result is the default 230,230,230 and
    // not a clipped 255,0,0.
    f.host.user.setString("SEARCH", "LISTCOLOR:BACKODD", "256,0,0");
    f.host.user.setString("SEARCH", "LISTCOLOR:TEXT", "1,2,3");
    f.make();
    EXPECT_EQ(f.list->colorConditions()->backOdd, gfx::makeRgb(230, 230, 230));
    // The valid neighbour is still taken over; one bad entry does not reset the others.
    EXPECT_EQ(f.list->colorConditions()->text, gfx::makeRgb(1, 2, 3));
    // The name is fetched first because the next line destroys the writer, which closes the file
    // before it is read.
    const std::string file = f.host.log->currentFile();
    f.host.log.reset();
    const std::string text = kytest::readFile(file);
    EXPECT_NE(text.find("LISTCOLOR:BACKODD"), std::string::npos) << text;
    EXPECT_NE(text.find("WARNING"), std::string::npos) << text;
    EXPECT_EQ(text.find("LISTCOLOR:TEXT"), std::string::npos) << text;
}

namespace {

/// 2024-03-10 12:00 local time, as the colour conditions count it.
StudyListCtrl::Moment fixedNoon() {
    // Built without a time zone, so the moment is the same whatever zone the test machine is set
    // to.
    return sys_days{year{2024} / 3 / 10} + hours{12};
}

// Converts to the list's own colour type, so that pixels compare directly with makeRgb values.
gfx::ColorRef pixelAt(const QImage& image, int x, int y) {
    const QColor c = image.pixelColor(x, y);
    return gfx::makeRgb(c.red(), c.green(), c.blue());
}

} // namespace

TEST(StudyListCtrl, RowColoursFollowTheConditionsWithTheClockFixed) {
    StudyListFixture f;
    // A term of 0 holds only on the day of the study: on March 10 for study 1, and no longer on
    // March 12.
    f.host.user.setString("LISTCOLOR:1", "StudyDateTerm", "0");
    f.host.user.setString("LISTCOLOR:1", "BACK", "250,200,0");
    f.host.user.setString("LISTCOLOR:1", "TEXT", "0,0,128");
    // A text colour alone leaves the background to the next rule.
    f.host.user.setString("LISTCOLOR:2", "Cond1", "MODALITY,=,MR");
    f.host.user.setString("LISTCOLOR:2", "TEXT", "255,0,0");
    // Each condition gets its own modality and colours. The red part n * 20 reaches 240 for
    // condition 12; a thirteenth would give 260, out of range and rejected.
    for (int n = 3; n <= StudyListCtrl::kMaxColorConditions; ++n) {
        const std::string section = "LISTCOLOR:" + std::to_string(n);
        f.host.user.setString(section, "Cond1", "MODALITY,=,M" + std::to_string(n));
        f.host.user.setString(section, "BACK", std::to_string(n * 20) + ",100,150");
        f.host.user.setString(section, "TEXT", std::to_string(n) + ",20,30");
    }
    const auto add = [&f](int n, const std::string& modality, const std::string& date) {
        char id[8];
        // Two digits make the text order match the number order, "P02" before "P10", so study n is
        // shown in row n - 1.
        std::snprintf(id, sizeof id, "P%02d", n);
        f.host.addStudy(kSourceImageServer, {{StudyColumn::PatientId, id},
                                             {StudyColumn::ModalityReceived, modality},
                                             {StudyColumn::StudyDateReceived, date},
                                             {StudyColumn::StudyTimeReceived, "080000"}});
    };
    // The only study dated on the fixed day; the others are from January and cannot meet the date
    // term.
    add(1, "CT", "20240310");
    add(2, "MR", "20240101");
    for (int n = 3; n <= 12; ++n) {
        add(n, "M" + std::to_string(n), "20240101");
    }
    // The last two studies meet no condition: one is selected below, the other shows the plain
    // fallback.
    add(13, "CT", "20240101");
    add(14, "CT", "20240101");
    int clockReads = 0;
    auto now = fixedNoon();
    StudyListCtrl& list = f.make();
    // The lambda refers to now, so changing that variable later moves the list's clock without
    // setting it again.
    list.setClock([&] {
        ++clockReads;
        return now;
    });
    // Only rows inside the viewport appear in the grabbed image, so the list is made taller for
    // its 14 rows.
    list.resize(900, 500);
    // Neither call clears the selection, so rows 2 and 12 end up selected together: one with a
    // condition and one without.
    list.selectionModel()->select(list.model()->index(2, 0),
                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
    list.selectionModel()->select(list.model()->index(12, 0),
                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);

    // Samples close to the left edge and one pixel below the row's top, away from the
    // right-aligned row number, so the pixel shows background and not text.
    const auto backOf = [&list](const QImage& image, int row) {
        return pixelAt(image, 2, list.rowViewportPosition(row) + 1);
    };
    // Earlier paints may have read the clock already; only the grab below is to be counted.
    clockReads = 0;
    QImage image = list.viewport()->grab().toImage();
    EXPECT_EQ(clockReads, 1) << "one reading of the clock per paint";
    EXPECT_EQ(backOf(image, 0), gfx::makeRgb(250, 200, 0)) << "studied within the day";
    EXPECT_EQ(backOf(image, 1), gfx::makeRgb(230, 230, 230)) << "text colour only: the odd-row fallback";
    // Condition 3 has text 3,20,30 on 60,100,150; when selected, the text colour fills the
    // background.
    EXPECT_EQ(backOf(image, 2), gfx::makeRgb(3, 20, 30)) << "selected: the condition's colours inverted";
    for (int n = 4; n <= 12; ++n) {
        EXPECT_EQ(backOf(image, n - 1), gfx::makeRgb(n * 20, 100, 150)) << "condition " << n;
    }
    EXPECT_EQ(backOf(image, 12), gfx::makeRgb(10, 36, 100)) << "selected without a condition";
    EXPECT_EQ(backOf(image, 13), gfx::makeRgb(230, 230, 230)) << "odd row";

    // Asked from the list directly, since pixels of smoothed letters would not give the exact
    // colour.
    const gfx::ColorRef textOfRow1 = list.getTextColor(RowDrawInfo{1, 0, {}, list.getItemData(1)});
    EXPECT_EQ(textOfRow1, gfx::makeRgb(255, 0, 0));

    // Only the clock changes, without a reload: the condition is evaluated anew at each paint, and
    // row 0 falls back to the even-row white.
    now = fixedNoon() + days{2};
    image = list.viewport()->grab().toImage();
    EXPECT_EQ(backOf(image, 0), gfx::makeRgb(255, 255, 255))
        << "two days later the date term no longer holds";
}
