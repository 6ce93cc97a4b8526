/*
 * Drives a real StudyView over a recording host and checks what the user would see and what the
 * host is told: the current study, the studies to show, status texts, menus and messages to the
 * main window. ViewFixture builds the view and fills the list; each test then selects rows, calls
 * the view and reads the host's records. Some effects are posted and appear only after
 * QApplication::processEvents(), others happen within the call, so where a test runs the event
 * loop is part of what it checks.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <memory>
#include <optional>

#include "core/messages/Messages.h"
#include "lists/ListTestHost.h"
#include "lists/StudyListCtrl.h"
#include "lists/StudyView.h"
#include "mainframe/FilterWnd.h"
#include "mainframe/RequestOption.h"
#include "platform/base/MessageBox.h"
#include "platform/desktop/Desktop.h"
#include "platform/ipc/WindowMessages.h"
#include "shell/CommandIds.h"

namespace {

/// The text the filter bar shows in its label of that name.
std::string filterBarLabel(const FilterWnd& bar, const char* name) {
    // A missing label gives a text of its own, so it cannot pass for a label that is present but
    // empty.
    const auto* label = bar.findChild<QLabel*>(name);
    return label != nullptr ? label->text().toStdString() : "<no label>";
}

class RecordingClipboard : public platform::desktop::Clipboard {
public:
    bool clear() override {
        // Clearing is recorded as an empty text, so text() then returns an empty string; nullopt
        // means that nothing was ever written.
        texts.emplace_back();
        return true;
    }
    bool setText(const std::string& text) override {
        texts.push_back(text);
        return true;
    }
    std::optional<std::string> text() const override {
        return texts.empty() ? std::nullopt : std::optional<std::string>(texts.back());
    }
    std::vector<std::string> texts;
};

// The host is declared before the view because the view is built on it and must be destroyed
// first.
struct ViewFixture {
    kytest::ListTestHost host;
    StudyView view{host};

    // Fills the list with patients P1, P2 and so on, with UIDs 1.2.1, 1.2.2 and so on. The first
    // two studies are dated 20240105 and the rest 20240106, so the default five split into two and
    // three, which the date tests count on.
    explicit ViewFixture(int studies = 5) {
        util::loadMessageTable("en");
        for (int i = 0; i < studies; ++i) {
            const std::string n = std::to_string(i + 1);
            host.addStudy(kSourceImageServer,
                          {{StudyColumn::PatientId, "P" + n},
                           {StudyColumn::StudyIuid, "1.2." + n},
                           {StudyColumn::StudyDateReceived, i < 2 ? "20240105" : "20240106"}});
        }
        view.resize(900, 400);
        view.createControls();
        view.show();
        view.onUpdate(StudyView::kHintStudyList);
        // Runs what the setup has posted before the record is cleared, so that a test sees only
        // the current studies it causes itself.
        QApplication::processEvents();
        host.currentStudies.clear();
    }
    StudyListCtrl& list() { return *view.listCtrl(); }
    StudyInfo* study(int index) { return host.studies[index]; }
    // Replaces the selection as a click would, but row by row. The focus is set with NoUpdate,
    // which moves the current index and leaves the selection alone. Without a focus argument the
    // current index stays where it was, since clearSelection() does not touch it.
    void select(std::initializer_list<int> rows, int focus = -1) {
        list().selectionModel()->clearSelection();
        for (int row : rows) {
            list().selectionModel()->select(list().model()->index(row, 0),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
        if (focus >= 0) {
            list().selectionModel()->setCurrentIndex(list().model()->index(focus, 0),
                                                     QItemSelectionModel::NoUpdate);
        }
    }
};

} // namespace

TEST(StudyView, NextStepsOnceAndOpensWhenTheLoopRuns) {
    ViewFixture f;
    f.select({2});
    QApplication::processEvents();
    f.host.currentStudies.clear();
    // The step has two halves: the selection moves and the host gets the new current study at
    // once, while the opening is posted. Until that is handled, a second call answers kStepDone
    // without moving, so quick repeats cannot skip a study.
    EXPECT_EQ(f.view.selectNextStudy(), studyview::kStepDone);
    EXPECT_EQ(f.list().getSelectedRows(), std::vector<int>{3});
    EXPECT_EQ(f.list().currentIndex().row(), 3);
    ASSERT_FALSE(f.host.currentStudies.empty());
    EXPECT_EQ(f.host.currentStudies.back(), f.study(3));
    EXPECT_TRUE(f.host.shows.empty()) << "opened only once the posted step is handled";
    EXPECT_EQ(f.view.selectNextStudy(), studyview::kStepDone);
    EXPECT_EQ(f.list().getSelectedRows(), std::vector<int>{3}) << "a waiting step does not move";
    QApplication::processEvents();
    ASSERT_EQ(f.host.shows.size(), 1u);
    EXPECT_EQ(f.host.shows[0].study, f.study(3));
    EXPECT_FALSE(f.host.shows[0].continuation);
    // A study shown alone is both the first and the last of its batch.
    EXPECT_TRUE(f.host.shows[0].last);
    EXPECT_FALSE(f.view.isShowPending());
}

TEST(StudyView, StepsAnswerAtTheEndsAndWithoutSelection) {
    ViewFixture f;
    EXPECT_EQ(f.view.selectNextStudy(), studyview::kNoSelection);
    EXPECT_EQ(f.view.selectPrevStudy(), studyview::kNoSelection);
    f.select({4});
    EXPECT_EQ(f.view.selectNextStudy(), studyview::kAtLastRow);
    f.select({0});
    EXPECT_EQ(f.view.selectPrevStudy(), studyview::kAtFirstRow);
    // There are only five rows, so row 7 fails, and the failed call also drops the selection that
    // row 0 had.
    EXPECT_EQ(f.view.selectStudyAt(7), false);
    EXPECT_TRUE(f.list().getSelectedRows().empty());
    EXPECT_EQ(f.view.selectStudyByUID("1.2.3"), 2);
    EXPECT_EQ(f.host.currentStudies.back(), f.study(2));
    // An unknown UID clears the selection too, and tells the host that there is no current study.
    EXPECT_EQ(f.view.selectStudyByUID("9.9"), -1);
    EXPECT_TRUE(f.list().getSelectedRows().empty());
    EXPECT_EQ(f.host.currentStudies.back(), nullptr);
}

TEST(StudyView, UIDsOfTheFocusedStudyComeFirstAndAreSelectedAgain) {
    ViewFixture f;
    f.select({0, 2, 4}, 2);
    std::vector<std::string> uids;
    f.view.getSelectedStudyUIDs(uids);
    EXPECT_EQ(uids, (std::vector<std::string>{"1.2.3", "1.2.1", "1.2.5"}));

    // The search again: the first study is gone, two new ones came. The former records live
    // on until the view has let go of them, as the client's do.
    std::vector<std::unique_ptr<StudyInfo>> former(f.host.studies.begin(), f.host.studies.end());
    // This drops only the host's pointers; the records themselves now belong to the vector above.
    f.host.studies.clear();
    for (const char* uid : {"1.2.9", "1.2.5", "1.2.3", "1.2.8"}) {
        // The patient ID is set to the UID because column 1 shows the patient ID, which lets the
        // checks below read the UID back from the list.
        f.host.addStudy(kSourceImageServer, {{StudyColumn::PatientId, uid}, {StudyColumn::StudyIuid, uid}});
    }
    // The list has to show the new records before rows can be looked up by UID.
    f.view.refreshList();
    f.view.selectStudiesByUID(uids);
    const std::vector<int> rows = f.list().getSelectedRows();
    std::vector<std::string> selected;
    for (int row : rows) {
        selected.push_back(f.list().getItemText(row, 1));
    }
    // Sorted because only the set of selected studies matters here, not their rows. 1.2.1 is gone,
    // so two of the three remain.
    std::sort(selected.begin(), selected.end());
    EXPECT_EQ(selected, (std::vector<std::string>{"1.2.3", "1.2.5"}));
    EXPECT_EQ(f.list().getItemText(f.list().currentIndex().row(), 1), "1.2.3");
}

TEST(StudyView, ShowingThreeStudiesMarksTheFirstAndTheLast) {
    ViewFixture f;
    f.select({1, 2, 4});
    // The host is called once per selected study, in row order. Continuation is false only for the
    // first and last is true only for the final one, so the three calls can be told apart as one
    // batch.
    f.view.onCommand(cmd::kShow);
    ASSERT_EQ(f.host.shows.size(), 3u);
    EXPECT_EQ(f.host.shows[0].study, f.study(1));
    EXPECT_FALSE(f.host.shows[0].continuation);
    EXPECT_FALSE(f.host.shows[0].last);
    EXPECT_TRUE(f.host.shows[1].continuation);
    EXPECT_FALSE(f.host.shows[1].last);
    EXPECT_TRUE(f.host.shows[2].continuation);
    EXPECT_TRUE(f.host.shows[2].last);
    EXPECT_EQ(f.host.shows[2].study, f.study(4));

    QTest::keyClick(&f.list(), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(f.host.shows.size(), 6u) << "Enter in the list shows the selection again";
}

TEST(StudyView, ClickedColumnAndTheContextMenu) {
    ViewFixture f;
    f.host.popupCommands = {cmd::kShow, cmd::kCopyItem, cmd::kFilterByItem, cmd::kDelete};
    f.host.hidden = {cmd::kDelete};
    f.host.tools = {"Viewer A", "Viewer B"};
    f.select({1});
    StudyListCtrl& list = f.list();
    // The point lies in column 0, where an item can be copied but not filtered by.
    f.view.onListRightClick(QPoint(3, 5));
    EXPECT_EQ(f.view.clickedColumn(), 0);
    EXPECT_TRUE(f.view.commandState(cmd::kCopyItem).enabled);
    EXPECT_FALSE(f.view.commandState(cmd::kFilterByItem).enabled);
    ASSERT_EQ(f.host.trackedMenus.size(), 1u);
    const platform::desktop::Menu& menu = *f.host.trackedMenus[0];
    EXPECT_EQ(f.host.menuLoads, std::vector<int>{StudyView::kStudyMenu});
    EXPECT_EQ(menu.defaultItem(false), cmd::kShow);
    std::vector<unsigned> ids;
    for (std::size_t i = 0; i < menu.count(); ++i) {
        ids.push_back(menu.at(i).id);
    }
    // The hidden kDelete is left out, and the host's two tools follow behind a separator, which
    // has id 0. Tool ids count up from kFirstProgram.
    EXPECT_EQ(ids, (std::vector<unsigned>{cmd::kShow, cmd::kCopyItem, cmd::kFilterByItem, 0,
                                          cmd::kFirstProgram, cmd::kFirstProgram + 1}));

    int rowWidth = 0;
    for (int c = 0; c < static_cast<int>(list.columns().size()); ++c) {
        rowWidth += list.columnWidth(c);
    }
    // Makes the list wider than its columns, so that there is an empty area to the right where a
    // click belongs to no column.
    list.resize(rowWidth + 200, list.height());
    f.view.onListRightClick(QPoint(rowWidth + 50, 5));
    EXPECT_EQ(f.view.clickedColumn(), -1);
    EXPECT_FALSE(f.view.commandState(cmd::kCopyItem).enabled);
    EXPECT_FALSE(f.view.commandState(cmd::kFilterByItem).enabled);

    // The list must be narrow enough to scroll this far, since a scroll bar clamps its value to
    // its range. With columns 0 and 1 scrolled out, x = 3 falls in column 2.
    list.resize(300, list.height());
    list.horizontalScrollBar()->setValue(list.columnWidth(0) + list.columnWidth(1));
    f.view.onListRightClick(QPoint(3, 5));
    EXPECT_EQ(f.view.clickedColumn(), 2) << "counted from the scrolled left edge";
}

TEST(StudyView, FiltersCopyAndTheStatusCount) {
    auto clipboard = std::make_shared<RecordingClipboard>();
    platform::desktop::setClipboard(clipboard);
    ViewFixture f;
    EXPECT_EQ(f.host.status[1], "5 Study");
    EXPECT_EQ(f.host.status[2], "");

    f.select({3});
    // The click only picks the column here. The copied text is P4, from the selected row 3,
    // although the click is near the top of the list.
    f.view.onListRightClick(QPoint(f.list().columnWidth(0) + 3, 5));
    ASSERT_EQ(f.view.clickedColumn(), 1);
    f.view.onCommand(cmd::kCopyItem);
    EXPECT_EQ(clipboard->text(), std::optional<std::string>("P4"));

    // The selected study is dated 20240106, which three of the five studies share.
    f.view.onCommand(cmd::kFilterByDate);
    EXPECT_EQ(f.list().getItemCount(), 3);
    EXPECT_EQ(f.host.status[1], "3 Study");
    EXPECT_EQ(filterBarLabel(*f.view.filterBar(), "description").rfind("StudyDate =", 0), 0u);
    EXPECT_TRUE(f.view.commandState(cmd::kClearFilter).enabled);

    // Row 0 is now the first row of the filtered list. The clicked column is still 1, and patient
    // IDs are unique here, so one study is left.
    f.select({0});
    f.view.onCommand(cmd::kFilterByItem);
    EXPECT_EQ(f.list().getItemCount(), 1);

    // The typed text narrows the list on top of the date and item filters, and the count in the
    // status follows.
    QTest::keyClicks(f.view.filterBar()->filterEdit(), "zz");
    EXPECT_EQ(f.list().getItemCount(), 0) << "the filter bar's text filters the list";
    EXPECT_EQ(f.host.status[1], "0 Study");

    // One command removes all three filters: date, item and typed text.
    f.view.onCommand(cmd::kClearFilter);
    EXPECT_EQ(f.list().getItemCount(), 5);
    EXPECT_TRUE(f.view.filterBar()->filterEdit()->text().isEmpty());
    EXPECT_EQ(filterBarLabel(*f.view.filterBar(), "description"), "");
    EXPECT_FALSE(f.view.commandState(cmd::kClearFilter).enabled);
    platform::desktop::setClipboard(nullptr);
}

TEST(StudyView, EmptyListCountsZeroAndNoMainWindowWritesNothing) {
    ViewFixture f(0);
    EXPECT_EQ(f.host.status[1], "0 Study");
    EXPECT_FALSE(f.view.hasStudies());
    // Emptied first, so that anything found afterwards was written by the refresh without a main
    // window.
    f.host.status.clear();
    f.host.mainWindowExists = false;
    f.view.refreshList();
    EXPECT_TRUE(f.host.status.empty());
}

TEST(StudyView, SelectionMakesTheCurrentStudyOnceAndSelectAllFollowsTheCount) {
    ViewFixture f;
    // Three changes before the event loop runs end in a single notice, and it carries the
    // selection as it is then, not as it was when posted.
    f.select({1});
    f.select({2});
    f.select({3});
    EXPECT_TRUE(f.host.currentStudies.empty()) << "posted, not sent";
    QApplication::processEvents();
    EXPECT_EQ(f.host.currentStudies, std::vector<StudyInfo*>{f.study(3)});

    ViewFixture one(1);
    // Selecting all makes a current study only when the list has exactly one; with two the host is
    // told nullptr. Both are read without running the event loop.
    one.view.onCommand(cmd::kSelectAll);
    EXPECT_EQ(one.host.currentStudies.back(), one.study(0));
    ViewFixture two(2);
    two.view.onCommand(cmd::kSelectAll);
    EXPECT_EQ(two.host.currentStudies.back(), nullptr);
    EXPECT_EQ(two.list().getSelectedRows().size(), 2u);
}

TEST(StudyView, AddingToTheTargetListTellsTheMainWindowOnce) {
    ViewFixture f;
    f.select({0, 1, 2});
    f.view.onCommand(cmd::kAddTargetList);
    EXPECT_EQ(f.host.targetUIDs.size(), 3u);
    EXPECT_EQ(f.host.mainMessages, std::vector<unsigned>{platform::ipc::WM_USER + 51});
    // The three UIDs are already in the target list, so the main window gets no second message.
    f.view.onCommand(cmd::kAddTargetList);
    EXPECT_EQ(f.host.mainMessages.size(), 1u) << "nothing new was added";
}

namespace StudyViewTest {

/// The rows whose studies carry the date, in list order.
std::vector<int> rowsDated(ViewFixture& f, unsigned date) {
    // Rows are read from the list itself, so the expected order is the one on screen, not that of
    // the host's studies.
    std::vector<int> rows;
    for (int row = 0; row < f.list().getItemCount(); ++row) {
        if (static_cast<StudyInfo*>(f.list().getItemData(row))->getStudyDateNumber() == date) {
            rows.push_back(row);
        }
    }
    return rows;
}

TEST(StudyView, ARequestOpensEveryHitInListOrderAndSelectsOnlyThem) {
    ViewFixture f;
    // Rows 0 and 1 are dated 20240105 and do not match the request, so they show whether the old
    // selection is dropped.
    f.select({0, 1});
    RequestOption request(nullptr);
    request.m_text = "DATE|20240106";
    request.m_fromDate = request.m_toDate = 20240106;
    EXPECT_EQ(f.view.openRequestedStudies(request, -1, 0), 100);
    const std::vector<int> hits = rowsDated(f, 20240106);
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_EQ(f.list().getSelectedRows(), hits);
    EXPECT_EQ(f.list().currentIndex().row(), hits.front());
    ASSERT_EQ(f.host.shows.size(), 3u);
    for (std::size_t i = 0; i < hits.size(); ++i) {
        EXPECT_EQ(f.host.shows[i].study, f.list().getItemData(hits[i]));
        EXPECT_EQ(f.host.shows[i].continuation, i > 0);
    }

    // With one allowed and the warning mode the main window comes forward and nothing opens.
    std::vector<std::string> boxes;
    // The handler refers to the local vector, so it has to be replaced before the test returns.
    // Only EXPECT checks stand in between, because a failing ASSERT would leave early.
    platform::setMessageBoxHandler([&](const std::string& text, const std::string&, unsigned) {
        boxes.push_back(text);
        return 1;
    });
    f.host.shows.clear();
    // The same three hits now exceed the limit of one. The answer is 100 as before, so the code
    // alone does not tell whether anything was opened.
    EXPECT_EQ(f.view.openRequestedStudies(request, 1, 1), 100);
    platform::setMessageBoxHandler({});
    EXPECT_TRUE(f.host.shows.empty());
    EXPECT_EQ(f.host.fronts, 1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind("Hit more than one study.", 0), 0u) << boxes[0];
    // No study has this date, and a request without a hit answers 111 here.
    request.m_fromDate = request.m_toDate = 20230101;
    EXPECT_EQ(f.view.openRequestedStudies(request, -1, 0), 111);
}

TEST(StudyView, TheExceptedModalitiesComeFromTheLocalSettings) {
    ViewFixture f;
    RequestOption request(nullptr);
    request.m_text = "ACCESSION_NO|A9,MODALITY|CT";
    request.m_modality = "CT";
    request.m_openFound = true;
    request.m_otherAccession = "A9";
    // An accession request that matches nothing warns, unless its modality is excepted.
    std::vector<std::string> boxes;
    platform::setMessageBoxHandler([&](const std::string& text, const std::string&, unsigned) {
        boxes.push_back(text);
        return 1;
    });
    EXPECT_EQ(f.view.openRequestedStudies(request, 0, 1), 100);
    EXPECT_EQ(boxes.size(), 1u);
    // CT is not named in the list, so the star has to cover it. The same view sees the change on
    // its next call, so the setting need not be in place when the view is created.
    f.host.local.setString("RECV_REQUEST", "EXCEPTION_MODALITY", "MR,*");
    EXPECT_EQ(f.view.openRequestedStudies(request, 0, 1), 100);
    EXPECT_EQ(boxes.size(), 1u) << "excepted with nothing to open: no warning";
    platform::setMessageBoxHandler({});
    EXPECT_EQ(f.view.describeRequest(request), "Accession No.:A9\r\nModality:CT\r\n");
}

// The fixture gives each study its own patient, so two studies mean two patients: nothing is
// chosen, the answer is 111 and the main window gets a message instead.
TEST(StudyView, TheLastViewedStudyOfOnePatientOpensAndTwoPatientsAskForTheMainWindow) {
    ViewFixture two(2);
    RequestOption request(nullptr);
    request.m_lastView = true;
    EXPECT_EQ(two.view.openRequestedStudies(request, 1, 1), 111);
    EXPECT_EQ(two.host.mainMessages, std::vector<unsigned>{platform::ipc::WM_USER + 18});

    // Built by hand because both studies must belong to the same patient, P1. Of 20240301 and
    // 20240101 the later one is opened.
    kytest::ListTestHost host;
    host.addStudy(kSourceImageServer,
                  {{StudyColumn::PatientId, "P1"}, {StudyColumn::StudyDateReceived, "20240301"}});
    host.addStudy(kSourceImageServer,
                  {{StudyColumn::PatientId, "P1"}, {StudyColumn::StudyDateReceived, "20240101"}});
    StudyView view(host);
    view.resize(600, 300);
    view.createControls();
    view.onUpdate(StudyView::kHintStudyList);
    EXPECT_EQ(view.openRequestedStudies(request, 1, 1), 100);
    QApplication::processEvents();
    ASSERT_EQ(host.shows.size(), 1u);
    EXPECT_EQ(host.shows[0].study->getStudyDateNumber(), 20240301u);
    EXPECT_EQ(view.openLatestStudy(), 100);
}

} // namespace StudyViewTest
