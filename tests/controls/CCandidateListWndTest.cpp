/*
 * Drives a candidate list attached to a line edit and checks its filtering, its place and height,
 * its selection keys and its scrolling. Every test builds a ListBench and calls filter() first,
 * because the selection, height and scroll calls work on the matches it found. Results are read
 * through the list's getters, not from pixels.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>

#include "controls/CCandidateListWnd.h"

namespace {

// The edit is a child of window, which deletes it. list is the last member, so it is destroyed
// first, while the edit it is attached to still exists.
struct ListBench {
    QWidget window;
    QLineEdit* edit = new QLineEdit(&window);
    CCandidateListWnd list;

    explicit ListBench(const QStringList& candidates) {
        edit->setGeometry(10, 10, 200, 24);
        window.resize(300, 100);
        window.show();
        list.setCandidates(candidates);
        list.attachOwner(edit);
    }
};

TEST(CCandidateListWndTest, FiltersByPrefixOrAnywhereAndSortsWithoutCase) {
    const struct {
        unsigned flags;
        QStringList expected;
    } cases[] = {
        {0, {"ab", "Abc"}},
        {CCandidateListWnd::kMatchAnywhere, {"ab", "Abc", "xaB"}},
    };
    for (const auto& c : cases) {
        ListBench b({"Abc", "xaB", "ab"});
        b.list.setMatchFlags(c.flags);
        EXPECT_EQ(b.list.filter(-1, "a", false), 1);
        EXPECT_EQ(b.list.shown(), c.expected);
        EXPECT_TRUE(b.list.isVisible());
        EXPECT_FALSE(b.list.hasFocus());
    }
    ListBench b({"Abc"});
    // An empty text returns -1 and a text without a match returns 1, yet the list is hidden after
    // both: the return value does not tell whether it shows.
    EXPECT_EQ(b.list.filter(-1, "", false), -1);
    EXPECT_FALSE(b.list.isVisible());
    EXPECT_EQ(b.list.filter(-1, "z", false), 1);
    EXPECT_FALSE(b.list.isVisible()) << "nothing matches";
}

TEST(CCandidateListWndTest, HeightFollowsTheMatchesUpToEightRows) {
    for (int matches : {3, 10}) {
        QStringList candidates;
        for (int i = 0; i < matches; ++i) {
            candidates << QString("item%1").arg(i);
        }
        ListBench b(candidates);
        b.list.filter(-1, "item", false);
        // Two pixels are added to the rows: 3 matches give 2 + 3 rows, 10 matches stop at 2 + 8.
        EXPECT_EQ(b.list.height(), 2 + std::min(matches, 8) * b.list.rowHeight()) << matches;
        EXPECT_EQ(b.list.width(), 200);
        // The edit is 24 high, so its own y of 24 is the first line below it.
        EXPECT_EQ(b.list.geometry().top(), b.edit->mapToGlobal(QPoint(0, 24)).y());
    }
}

TEST(CCandidateListWndTest, KeysMoveAndWrapTheSelection) {
    ListBench b({"a1", "a2", "a3"});
    b.list.filter(-1, "a", false);
    EXPECT_EQ(b.list.moveSelection(Qt::Key_Down), "a1");
    EXPECT_EQ(b.list.moveSelection(Qt::Key_End), "a3");
    EXPECT_EQ(b.list.moveSelection(Qt::Key_Down), "a1") << "wraps to the first";
    EXPECT_EQ(b.list.moveSelection(Qt::Key_Up), "a3") << "wraps to the last";
    b.list.filter(-1, "a", false);
    EXPECT_EQ(b.list.selectedRow(), 2) << "the same number of matches keeps the row";
    b.list.filter(-1, "a1", false);
    EXPECT_EQ(b.list.selectedRow(), -1) << "a new number of matches clears it";
    EXPECT_EQ(b.list.currentCandidate(), "a1");
    EXPECT_TRUE(b.list.select(1)) << "a row just past the last is accepted";
    EXPECT_FALSE(b.list.select(2));

    ListBench up({"b1", "b2"});
    up.list.filter(-1, "b", false);
    EXPECT_EQ(up.list.moveSelection(Qt::Key_Up), "b2") << "Up without a selection takes the last";
}

TEST(CCandidateListWndTest, ScrollingStepsOneRowAtATimeWithoutBlocking) {
    QStringList candidates;
    for (int i = 0; i < 20; ++i) {
        // Padding to two digits makes text order equal number order, so row 12 holds "row12".
        candidates << QString("row%1").arg(i, 2, 10, QChar('0'));
    }
    ListBench b(candidates);
    b.list.filter(-1, "row", false);
    b.list.updateScrollRange();
    ASSERT_EQ(b.list.rowsPerPage(), 8);
    EXPECT_FALSE(b.list.scrollTo(3, true)) << "already visible";
    EXPECT_TRUE(b.list.scrollTo(12, true));
    EXPECT_EQ(b.list.topRow(), 0) << "animated: the steps come from the event loop";
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Row 12 at the bottom of an 8-row page means a top row of 12 - 8 + 1 = 5. The deadline ends
    // the wait if the animation stalls.
    while (b.list.topRow() != 5 && std::chrono::steady_clock::now() < until) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    EXPECT_EQ(b.list.topRow(), 5) << "row 12 is the last of the page";
    EXPECT_TRUE(b.list.scrollTo(0, false));
    EXPECT_EQ(b.list.topRow(), 0);
}

} // namespace
