// The search condition dialog and the calendar dialog offscreen: the accept rule, the date
// texts, the calendar round trip through the real calendar, clearing, and screenshots.

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "ClientTestSupport.h"
#include "Screenshots.h"
#include "core/messages/Messages.h"
#include "mainframe/CalenderDlg.h"
#include "mainframe/ModalityCheckBoxList.h"
#include "mainframe/SearchCondDlg.h"
#include "mainframe/SearchPreset.h"

namespace search_cond_dlg_test {

// The text ends inside the SEARCH section, so a test can add further lines of that section, such
// as FINDALL=true, simply by appending them.
const char* const kUser = "[SEARCH]\nSEARCH_MODALITY=CT/MR/CR\n";

// Null is returned for an unknown id as well as for a control of another class, and the tests use
// the result unchecked.
template <typename Widget> Widget* child(const SearchCondDlg& dialog, int id) {
    return qobject_cast<Widget*>(dialog.control(id));
}

// Replaces the text of a field as a user would, by key events after emptying it. A combo box is
// typed into through its inner edit field and keeps its list. Any other id must name a line edit,
// since the second cast is not checked. An empty text just clears the field.
void type(SearchCondDlg& dialog, int id, const char* text) {
    QWidget* target = dialog.control(id);
    if (auto* box = qobject_cast<QComboBox*>(target)) {
        box->setEditText(QString());
        QTest::keyClicks(box->lineEdit(), text);
    } else {
        auto* edit = qobject_cast<QLineEdit*>(target);
        edit->clear();
        QTest::keyClicks(edit, text);
    }
}

/// The point of a day of the shown month in the calendar's grid.
QPoint dayPoint(const CalenderDlg& calendar, int dateNumber) {
    // The cast is needed because the grid is reached through a calendar that is not const, while
    // the helper takes a const one.
    CalenderWnd& grid = const_cast<CalenderDlg&>(calendar).grid();
    // One point is tried in each cell, five pixels in from its upper left corner, starting below
    // the header.
    for (int y = CalenderWnd::kHeaderHeight + 5; y < CalenderWnd::kHeight; y += CalenderWnd::kCellHeight) {
        for (int x = 5; x < CalenderWnd::kWidth; x += CalenderWnd::kCellWidth) {
            // A cell without a day counts as 0, which can never equal a day number such as
            // 20240312.
            if (grid.dayAt(x, y).value_or(0) == dateNumber)
                return {x, y};
        }
    }
    // This point lies outside the grid, so a day that is not in the shown month leads to a click
    // that hits nothing.
    return {-1, -1};
}

/// The calendar closes by itself with the one-day range of day in both dates.
void expectOneDayRange(CalenderDlg& calendar, const ConditionDate& from, const ConditionDate& to,
                       const std::string& day) {
    // The calendar may close a little after the last click, so events are processed for up to 100
    // times 10 ms. After about a second the check below fails instead of the test hanging.
    for (int wait = 0; wait < 100 && calendar.isVisible(); ++wait)
        QTest::qWait(10);
    EXPECT_FALSE(calendar.isVisible());
    EXPECT_EQ(calendar.result(), QDialog::Accepted);
    // The calendar was given the addresses of these two dates and writes its result into them, so
    // they are read only once it has closed.
    EXPECT_EQ(from.text(), day);
    EXPECT_EQ(to.text(), day);
}

void saveShot(QWidget& widget, const std::string& name) {
    const std::string path = kytest::screenshotPath(name);
    // A failed ASSERT leaves only this helper, and the calling test goes on with its remaining
    // checks.
    ASSERT_TRUE(widget.grab().save(QString::fromStdString(path)));
    const QImage back(QString::fromStdString(path));
    ASSERT_FALSE(back.isNull()) << path;
    EXPECT_GT(kytest::countColours(back), 4u) << path;
}

TEST(SearchCondDlg, AcceptRuleAndDateTexts) {
    // Each row fills a fresh dialog and presses OK. A modality alone is refused unless FINDALL is
    // set. Slashes are taken out of a typed date and put back only when eight digits remain:
    // 20240305 becomes 2024/03/05, while 2024/3/5 leaves the six digits 202435 and stays like
    // that.
    const struct {
        const char* description;
        const char* user;
        const char* patientId;
        const char* from;
        bool ct;
        bool accepted;
        const char* dateFrom; ///< in the record after OK
    } cases[] = {
        {"only CT without FINDALL", "", "", "", true, false, ""},
        {"only CT with FINDALL", "FINDALL=true\n", "", "", true, true, ""},
        {"eight digits get slashes", "", "", "20240305", false, true, "2024/03/05"},
        {"a short date goes on without slashes", "", "", "2024/3/5", false, true, "202435"},
        {"a patient ID", "", " P1 ", "", false, true, ""},
    };
    for (const auto& c : cases) {
        kytest::ClientApp client({}, std::string(kUser) + c.user);
        SearchPreset record;
        // The dialog has no field for the name in this test, so OK must carry it through
        // unchanged.
        record.name = "kept";
        SearchCondDlg dialog(nullptr, &record, &client.app(), kytest::testToday);
        type(dialog, SearchCondDlg::kPatientId, c.patientId);
        type(dialog, SearchCondDlg::kDateFrom, c.from);
        if (c.ct)
            dialog.modalityBoxes()->setCheckedModalities("CT");
        // Emptied right before OK, so that the count below covers only the messages of the accept
        // rule.
        client.messageBoxes.clear();
        dialog.accept();
        EXPECT_EQ(dialog.result() == QDialog::Accepted, c.accepted) << c.description;
        if (c.accepted) {
            EXPECT_TRUE(client.messageBoxes.empty()) << c.description;
            EXPECT_EQ(record.dateFrom, c.dateFrom) << c.description;
            // Only the blank at the end is cut off; the one in front is kept, so " P1 " is stored
            // as " P1".
            EXPECT_EQ(record.patientId, std::string(c.patientId) == " P1 " ? " P1" : "") << c.description;
            EXPECT_EQ(record.modalities, c.ct ? "CT" : "") << c.description;
            EXPECT_EQ(record.name, "kept") << c.description;
        } else {
            ASSERT_EQ(client.messageBoxes.size(), 1u) << c.description;
            // The first check ties the box to its message number, the second to the exact text the
            // user reads.
            EXPECT_EQ(client.messageBoxes[0], util::getMessage(1352));
            EXPECT_EQ(client.messageBoxes[0],
                      "No search condition specified.\r\nEnter either the patient ID, "
                      "patient's name, accession No., or study date.");
            // A refused dialog must not write anything back, although CT was ticked in it.
            EXPECT_EQ(record.modalities, "") << "the record is untouched";
        }
    }
}

TEST(SearchCondDlg, OpensOnTheRecordAndClears) {
    kytest::ClientApp client({}, kUser);
    SearchPreset record;
    record.patientId = "P1";
    record.accessionNumber = "A1";
    record.dateFrom = "2024/03/01";
    record.dateTo = "2024/03/05";
    record.extraKey1 = "station";
    record.extraValue1 = "ST";
    // No key has this name. The list then falls back to its first entry, and the saved value is
    // dropped so that it is not searched under a key it was never meant for.
    record.extraKey2 = "unknown";
    record.extraValue2 = "lost";
    record.modalities = "MR";
    record.dateKind = 1;
    SearchCondDlg dialog(nullptr, &record, &client.app(), kytest::testToday);
    EXPECT_EQ(child<QLineEdit>(dialog, SearchCondDlg::kPatientId)->text().toStdString(), "P1");
    auto* from = child<QComboBox>(dialog, SearchCondDlg::kDateFrom);
    ASSERT_EQ(from->count(), 32);
    EXPECT_EQ(from->itemText(1).toStdString(), "2024/03/10");
    EXPECT_EQ(from->itemText(31).toStdString(), "2024/02/09");
    // The flag decides on the form of the date: false gives the digits alone, true keeps the
    // slashes.
    EXPECT_EQ(dialog.getFromDateText(false), "20240301");
    EXPECT_EQ(dialog.getToDateText(true), "2024/03/05");
    auto* key1 = child<QComboBox>(dialog, SearchCondDlg::kExtraKey1);
    auto* key2 = child<QComboBox>(dialog, SearchCondDlg::kExtraKey2);
    EXPECT_EQ(child<QLineEdit>(dialog, SearchCondDlg::kExtraValue1)->text().toStdString(), "ST");
    EXPECT_EQ(key2->currentIndex(), 0) << "an unknown key chooses the first";
    EXPECT_EQ(child<QLineEdit>(dialog, SearchCondDlg::kExtraValue2)->text().toStdString(), "");
    EXPECT_EQ(dialog.modalityBoxes()->getCheckedModalities(), "MR");
    EXPECT_EQ(child<QComboBox>(dialog, SearchCondDlg::kDateKind)->currentIndex(), 1);
    dialog.show();
    saveShot(dialog, "search-condition-dialog");

    // The index is remembered because clearing empties the values but leaves the choice of keys
    // and the date kind alone.
    const int chosen = key1->currentIndex();
    dialog.onClear();
    EXPECT_EQ(key1->currentIndex(), chosen) << "the keys stay";
    EXPECT_EQ(child<QLineEdit>(dialog, SearchCondDlg::kExtraValue1)->text().toStdString(), "");
    EXPECT_EQ(child<QLineEdit>(dialog, SearchCondDlg::kPatientId)->text().toStdString(), "");
    EXPECT_EQ(dialog.getFromDateText(false), "");
    EXPECT_EQ(dialog.modalityBoxes()->getCheckedModalities(), "");
    EXPECT_EQ(child<QComboBox>(dialog, SearchCondDlg::kDateKind)->currentIndex(), 1) << "the date kind stays";

    SearchPreset emptyRecord;
    // A second dialog on an empty record supplies a filled key list for calling the static helper
    // directly.
    SearchCondDlg none(nullptr, &emptyRecord, &client.app(), kytest::testToday);
    EXPECT_TRUE(SearchCondDlg::selectExtraKeyWithValue(*child<QComboBox>(none, SearchCondDlg::kExtraKey1),
                                                       *child<QLineEdit>(none, SearchCondDlg::kExtraValue1),
                                                       "studyID", "S9"));
    // With no entry to choose, the helper reports false and must not touch the edit, so the x
    // stays.
    QComboBox empty;
    QLineEdit value;
    value.setText("x");
    EXPECT_FALSE(SearchCondDlg::selectExtraKeyWithValue(empty, value, "studyID", "S9"));
    EXPECT_EQ(value.text().toStdString(), "x") << "an empty list is left alone";
}

// onCalendar does not return until the calendar has closed. Each round therefore queues its clicks
// with a zero timer first, and they run inside the calendar's own event loop. The rounds build on
// one another: every calendar opens on the dates the one before left in the boxes, so their order
// matters.
TEST(SearchCondDlg, CalendarRoundTrip) {
    kytest::ClientApp client({}, kUser);
    SearchPreset record;
    SearchCondDlg dialog(nullptr, &record, &client.app(), kytest::testToday);
    dialog.show();

    // Empty boxes, back at once: both stay empty; the calendar shows this month.
    QTimer::singleShot(0, [] {
        // The calendar is created inside onCalendar, so the only way to reach it from here is as
        // the active modal window.
        auto* calendar = dynamic_cast<CalenderDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(calendar, nullptr);
        EXPECT_EQ(calendar->grid().shownYear(), 2024);
        EXPECT_EQ(calendar->grid().shownMonth(), 3);
        // A start of 0 means that no day has been chosen.
        EXPECT_EQ(calendar->grid().rangeStart(), 0);
        QTest::mouseClick(calendar->control(CalenderDlg::kBack), Qt::LeftButton);
    });
    dialog.onCalendar();
    EXPECT_EQ(dialog.getFromDateText(false), "");
    EXPECT_EQ(dialog.getToDateText(false), "");

    // The 20th, then the 5th: from the 5th to the 20th.
    QTimer::singleShot(0, [] {
        auto* calendar = dynamic_cast<CalenderDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(calendar, nullptr);
        QWidget* grid = calendar->control(CalenderDlg::kGrid);
        // The later day is clicked first on purpose. The second click completes the range, puts
        // the days in order and closes the calendar, so no button is pressed here.
        QTest::mouseClick(grid, Qt::LeftButton, {}, dayPoint(*calendar, 20240320));
        QTest::mouseClick(grid, Qt::LeftButton, {}, dayPoint(*calendar, 20240305));
    });
    dialog.onCalendar();
    EXPECT_EQ(dialog.getFromDateText(true), "2024/03/05");
    EXPECT_EQ(dialog.getToDateText(true), "2024/03/20");

    // A click in a full range starts a new one; Esc leaves only its start: the to box empties.
    QTimer::singleShot(0, [] {
        auto* calendar = dynamic_cast<CalenderDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(calendar, nullptr);
        // The range comes back from the texts of the two boxes, which shows that the trip works in
        // both directions.
        EXPECT_EQ(calendar->grid().rangeStart(), 20240305);
        EXPECT_EQ(calendar->grid().rangeEnd(), 20240320);
        QTest::mouseClick(calendar->control(CalenderDlg::kGrid), Qt::LeftButton, {},
                          dayPoint(*calendar, 20240314));
        // Esc does not bring the old range back: the new start of the 14th is kept and the old end
        // is gone.
        QTest::keyClick(calendar, Qt::Key_Escape);
    });
    dialog.onCalendar();
    EXPECT_EQ(dialog.getFromDateText(true), "2024/03/14");
    EXPECT_EQ(dialog.getToDateText(true), "");

    // A typed start in February: the calendar opens there and the first click ends the range,
    // an earlier day swapped to the front.
    type(dialog, SearchCondDlg::kDateFrom, "2024/02/11");
    QTimer::singleShot(0, [] {
        auto* calendar = dynamic_cast<CalenderDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(calendar, nullptr);
        EXPECT_EQ(calendar->grid().shownMonth(), 2);
        QTest::mouseClick(calendar->control(CalenderDlg::kGrid), Qt::LeftButton, {},
                          dayPoint(*calendar, 20240201));
    });
    dialog.onCalendar();
    EXPECT_EQ(dialog.getFromDateText(true), "2024/02/01");
    EXPECT_EQ(dialog.getToDateText(true), "2024/02/11");
}

TEST(CalenderDlg, NavigationTodayClearAndBlankMonth) {
    ConditionDate from;
    ConditionDate to;
    CalenderDlg calendar(nullptr, &from, &to, QPoint(40, 50), kytest::testToday);
    // Opened with show and not as a modal dialog, so the test can click and check in turn without
    // timers.
    calendar.show();
    EXPECT_EQ(calendar.pos(), QPoint(40, 50));
    auto* month = qobject_cast<QLineEdit*>(calendar.control(CalenderDlg::kMonth));
    auto* year = qobject_cast<QLineEdit*>(calendar.control(CalenderDlg::kYear));
    // Each row goes on from the month the row before reached. Going back from January 2024 must
    // give December 2023 and going forward again January 2024, while the year buttons leave the
    // month alone.
    const struct {
        int button;
        int year, month;
    } steps[] = {
        {CalenderDlg::kPreviousMonth, 2024, 2},  {CalenderDlg::kPreviousMonth, 2024, 1},
        {CalenderDlg::kPreviousMonth, 2023, 12}, {CalenderDlg::kNextMonth, 2024, 1},
        {CalenderDlg::kNextYear, 2025, 1},       {CalenderDlg::kPreviousYear, 2024, 1},
    };
    for (const auto& s : steps) {
        QTest::mouseClick(calendar.control(s.button), Qt::LeftButton);
        EXPECT_EQ(calendar.grid().shownYear(), s.year);
        EXPECT_EQ(calendar.grid().shownMonth(), s.month);
        // The edits have to follow the grid, or the next typed month would be combined with a
        // stale year.
        EXPECT_EQ(year->text().toInt(), s.year);
        EXPECT_EQ(month->text().toInt(), s.month);
    }
    // Setting the text is enough for the grid to react; no key or button is needed. A month beyond
    // 12 is not corrected, the grid just shows no month.
    month->setText("13");
    EXPECT_FALSE(calendar.grid().isMonthShown());
    const QImage blank = calendar.control(CalenderDlg::kGrid)->grab().toImage();
    EXPECT_EQ(kytest::countColours(blank), 1u) << "13 draws the blank face";

    // Clear, then today twice: a one-day range of today, which closes the dialog.
    calendar.grid().setRangeValues(20240101, 20240105);
    QTest::mouseClick(calendar.control(CalenderDlg::kClear), Qt::LeftButton);
    EXPECT_EQ(calendar.grid().rangeStart(), 0);
    EXPECT_EQ(calendar.grid().shownMonth(), 3);
    // The first click makes today the start and the second the end of the range.
    QTest::mouseClick(calendar.control(CalenderDlg::kToday), Qt::LeftButton);
    QTest::mouseClick(calendar.control(CalenderDlg::kToday), Qt::LeftButton);
    expectOneDayRange(calendar, from, to, "20240310");
}

TEST(CalenderDlg, AQuickSecondClickOnOneDayEndsTheRange) {
    // Two presses within the double-click time go through Qt's own detection, which turns the
    // second into a double click.
    ConditionDate from;
    ConditionDate to;
    CalenderDlg calendar(nullptr, &from, &to, QPoint(0, 0), kytest::testToday);
    calendar.show();
    // The double click below is sent to the native window, which has to be on screen before it can
    // receive events.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&calendar));
    QWidget* grid = calendar.control(CalenderDlg::kGrid);
    // The event goes to the window and not to the grid widget, so the point is converted from grid
    // to dialog coordinates. Qt then finds the grid under it by itself.
    const QPoint at = grid->mapTo(&calendar, dayPoint(calendar, 20240312));
    QTest::mouseDClick(calendar.windowHandle(), Qt::LeftButton, {}, at);
    expectOneDayRange(calendar, from, to, "20240312");
}

TEST(CalenderDlg, Screenshot) {
    // The range from the 7th to the 12th encloses the tests' day, the 10th, so the picture shows
    // the mark of the range and of today in one place.
    ConditionDate from = ConditionDate::of(2024, 3, 7);
    ConditionDate to = ConditionDate::of(2024, 3, 12);
    CalenderDlg calendar(nullptr, &from, &to, QPoint(0, 0), kytest::testToday);
    calendar.show();
    saveShot(calendar, "calendar-range-across-today");
}

} // namespace search_cond_dlg_test
