/*
 * Builds splitters from two label factories and checks where the panes go and which of them gives
 * way. The calls follow a fixed order: create() with the parent, createViews() to run the
 * factories, then a geometry, after which the sizes can be read. The second pane is the one with a
 * set size; the first takes what remains next to the bar.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>

#include "controls/Splitter2Wnd.h"

namespace {

// The returned factory keeps only the pointer, so the text must outlive it; the callers pass
// literals. The label belongs to the parent it is given.
Splitter2Wnd::PaneFactory label(const char* text) {
    return [text](QWidget* parent) { return new QLabel(text, parent); };
}

TEST(Splitter2WndTest, SizedPaneKeepsItsHeightAfterADrag) {
    QWidget frame;
    frame.resize(400, 400);
    // Kind 1, draggable, with a bar of 7 pixels and 110 for the second pane.
    Splitter2Wnd splitter(label("studies"), label("series"), 1, false, 7, 110);
    ASSERT_TRUE(splitter.create(&frame, 0xE900));
    ASSERT_TRUE(splitter.createViews());
    splitter.setGeometry(0, 0, 400, 400);
    frame.show();
    splitter.setPaneSize(110);
    QApplication::processEvents();
    EXPECT_EQ(splitter.getSecondPane()->height(), 110);
    EXPECT_EQ(splitter.widget(1), splitter.getSecondPane()) << "kind 1 puts the second view below";

    // Drag the bar 50 pixels up: the series pane grows to 160 and is remembered.
    QWidget* bar = splitter.handle(1);
    const QPoint grip(bar->width() / 2, bar->height() / 2);
    QTest::mousePress(bar, Qt::LeftButton, {}, grip);
    // Built by hand so that it reports the left button as held, which is what makes a move a drag.
    // Moving from the grip to 50 pixels above it turns 110 into 160.
    QMouseEvent move(QEvent::MouseMove, QPointF(grip - QPoint(0, 50)),
                     bar->mapToGlobal(QPointF(grip - QPoint(0, 50))), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(bar, &move);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, grip - QPoint(0, 50));
    EXPECT_EQ(splitter.getSecondPane()->height(), 160);
    EXPECT_EQ(splitter.paneSize(), 160);

    splitter.setGeometry(0, 0, 400, 600);
    QApplication::processEvents();
    EXPECT_EQ(splitter.getSecondPane()->height(), 160);
    // The extra height goes to the first pane: 600 less 160 and the bar's 7 leaves 433.
    EXPECT_EQ(splitter.getFirstPane()->height(), 600 - 160 - 7);
}

TEST(Splitter2WndTest, FixedSplitterCannotBeDraggedAndKeepsTheSize) {
    QWidget frame;
    // Kind 3 sets the panes side by side, so the 80 is a width here.
    Splitter2Wnd splitter(label("a"), label("b"), 3, true, 7, 80);
    ASSERT_TRUE(splitter.create(&frame, 1));
    ASSERT_TRUE(splitter.createViews());
    splitter.setGeometry(0, 0, 500, 300);
    frame.show();
    QApplication::processEvents();
    EXPECT_FALSE(splitter.handle(1)->isEnabled());
    EXPECT_EQ(splitter.getSecondPane()->width(), 80);
    splitter.setGeometry(0, 0, 300, 300);
    QApplication::processEvents();
    EXPECT_EQ(splitter.getSecondPane()->width(), 80);
}

TEST(Splitter2WndTest, KindsAndMissingViews) {
    QWidget frame;
    Splitter2Wnd noFirst(nullptr, label("b"), 0, false, 7, 50);
    ASSERT_TRUE(noFirst.create(&frame, 1));
    // A null factory is no error: its pane is absent, and the second view becomes the splitter's
    // first widget.
    EXPECT_TRUE(noFirst.createViews());
    EXPECT_EQ(noFirst.getFirstPane(), nullptr);
    EXPECT_EQ(noFirst.widget(0), noFirst.getSecondPane()) << "kind 0 puts the second view on top";
    Splitter2Wnd bad(label("a"), label("b"), 4, false, 7, 50);
    // Kind 4 is refused by create(), and createViews() then fails as well.
    EXPECT_FALSE(bad.create(&frame, 2));
    EXPECT_FALSE(bad.createViews());

    // 5000 cannot fit into a height of 300, so the second pane gets what the bar and the first
    // pane's minimum leave over.
    Splitter2Wnd large(label("a"), label("b"), 1, false, 7, 5000);
    ASSERT_TRUE(large.create(&frame, 3));
    ASSERT_TRUE(large.createViews());
    large.setGeometry(0, 0, 200, 300);
    frame.show();
    large.layoutPanes(true);
    EXPECT_LE(large.sizes().at(0), large.widget(0)->minimumSizeHint().height())
        << "a size beyond both panes leaves the first no more than the splitter must give it";
    EXPECT_GE(large.sizes().at(1), 300 - 7 - large.widget(0)->minimumSizeHint().height());
}

} // namespace
