/*
 * Checks the series list: its columns, sorting, colours, saved widths and the commands that keys
 * and double clicks send. SeriesFixture supplies the host with its settings and builds a sorted
 * list of three series, whose commands a sink collects in a vector. Settings have to be in the
 * host before make() runs, as the list is created there. Commands arrive through the event loop,
 * so a test must process events before it looks for them.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <memory>

#include "core/messages/Messages.h"
#include "lists/ListTestHost.h"
#include "lists/SeriesListCtrl.h"
#include "records/study/SeriesInfo.h"
#include "shell/CommandIds.h"
#include "support/RecordingDc.h"

namespace gfx = platform::gfx;

namespace {

struct SeriesFixture {
    kytest::ListTestHost host;
    QWidget parent;
    std::unique_ptr<SeriesListCtrl> list;
    // The list is given plain pointers to these records. Each is held by its own unique_ptr, so
    // its address stays the same when the vector grows.
    std::vector<std::unique_ptr<SeriesInfo>> series;
    std::vector<int> commands;

    SeriesFixture() {
        util::loadMessageTable("en");
        parent.resize(600, 300);
    }
    // Rows go in unsorted and sort() then applies the configured order, so the default "10", "2",
    // "9" shows whether sorting took place.
    SeriesListCtrl& make(std::initializer_list<const char*> numbers = {"10", "2", "9"}) {
        list = std::make_unique<SeriesListCtrl>(host);
        list->setCommandSink([this](int command) { commands.push_back(command); });
        // An ASSERT macro returns without a value and would not compile in a method that returns a
        // reference, hence EXPECT.
        EXPECT_TRUE(list->create(&parent, QRect(0, 0, 600, 300), SeriesListCtrl::kControlId));
        for (const char* number : numbers) {
            series.push_back(std::make_unique<SeriesInfo>(nullptr, false));
            series.back()->setValue(static_cast<int>(SeriesColumn::SeriesNumber), number);
            series.back()->setValue(static_cast<int>(SeriesColumn::ProtocolName),
                                    std::string("protocol ") + number);
            list->insertItem(list->getItemCount(), series.back().get());
        }
        list->sort();
        parent.show();
        return *list;
    }
    // Texts of one column from top to bottom in the present row order. Position 0 is the row
    // number column, so the data starts at 1.
    std::vector<std::string> column(int position) const {
        std::vector<std::string> texts;
        for (int row = 0; row < list->getItemCount(); ++row) {
            texts.push_back(list->getItemText(row, position));
        }
        return texts;
    }
};

} // namespace

TEST(SeriesListCtrl, ColumnsSortAndNumbersFromTheSettings) {
    SeriesFixture f;
    SeriesListCtrl& list = f.make();
    std::vector<std::string> keys;
    for (const ColumnDef* column : list.columns()) {
        keys.emplace_back(column->key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"Index", "SERIES_NUMBER", "BUI", "PROTOCOL_NAME"}));
    EXPECT_EQ(f.column(1), (std::vector<std::string>{"2", "9", "10"})) << "series numbers in numeric order";
    // The row number belongs to the place and not to the series, so sorting by it must leave the
    // order alone.
    list.sortByColumn(0, true);
    EXPECT_EQ(f.column(1), (std::vector<std::string>{"2", "9", "10"})) << "the number column does not sort";
    list.sortByColumn(1, true);
    EXPECT_EQ(f.column(1), (std::vector<std::string>{"10", "9", "2"}));
    kytest::RecordingDc dc;
    // Row 2 shows "3" because the numbers start at 1. The text's right edge is 16 in a cell 20
    // wide, leaving four pixels free.
    list.drawCellText(&dc, 2, 0, {0, 0, 20, 16});
    ASSERT_EQ(dc.callsOf("drawText").size(), 1u);
    EXPECT_EQ(dc.callsOf("drawText")[0].text, "3");
    EXPECT_EQ(dc.callsOf("drawText")[0].rect.right, 16);

    // A second fixture is needed because the list takes its settings when it is made. One
    // configured column gives two, as the row number column is put in front. The minus sign sorts
    // downwards, and as text: "protocol 10" comes last because '1' is less than '2'.
    SeriesFixture user;
    user.host.user.setString("SEARCH", "USER_SERIESLIST", "true");
    user.host.user.setString("SERIESLIST", "LIST", "PROTOCOL_NAME");
    user.host.user.setString("SERIESLIST", "SORT", "-PROTOCOL_NAME");
    user.host.common.setString("SERIESLIST_EX", "PROTOCOL_NAME", "Protocol");
    user.make();
    EXPECT_EQ(user.list->columns().size(), 2u);
    EXPECT_EQ(user.list->headerTitle(1), "Protocol");
    EXPECT_EQ(user.column(1), (std::vector<std::string>{"protocol 9", "protocol 2", "protocol 10"}));
}

TEST(SeriesListCtrl, RowColoursAndSavedWidths) {
    SeriesFixture f;
    f.host.user.setString("SEARCH", "LISTCOLOR:BACKODD", "1,2,3");
    f.host.user.setString("SEARCH", "LISTCOLOR:TEXTSEL", "4,5,6");
    SeriesListCtrl& list = f.make();
    // Rows count from 0, so row 1 is the first odd one and takes the configured 1,2,3. Selection
    // overrides that colour, and the configured text colour applies to selected rows only.
    EXPECT_EQ(list.getBackColor({0, 0, {}, nullptr}), gfx::makeRgb(255, 255, 255));
    EXPECT_EQ(list.getBackColor({1, 0, {}, nullptr}), gfx::makeRgb(1, 2, 3));
    EXPECT_EQ(list.getBackColor({1, ODS_SELECTED, {}, nullptr}), gfx::makeRgb(10, 36, 100));
    EXPECT_EQ(list.getTextColor({1, ODS_SELECTED, {}, nullptr}), gfx::makeRgb(4, 5, 6));
    EXPECT_EQ(list.getTextColor({1, 0, {}, nullptr}), gfx::makeRgb(0, 0, 0));
    list.setColumnWidth(3, 140);
    // Destroying the list makes sure the widths have been stored. The default of -1 would show
    // that nothing was written.
    f.list.reset();
    EXPECT_EQ(f.host.previous.getInt("SERIESLIST", "colWidth:PROTOCOL_NAME", -1), 140);
}

TEST(SeriesListCtrl, KeysAndDoubleClickPostToTheView) {
    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        std::vector<int> posted;
    };
    const Case cases[] = {
        {"Enter", Qt::Key_Return, Qt::NoModifier, {cmd::kShow}},
        {"Ctrl+S", Qt::Key_S, Qt::ControlModifier, {cmd::kDicomSave}},
        {"S alone", Qt::Key_S, Qt::NoModifier, {}},
        {"keypad 1 is the list's own", Qt::Key_1, Qt::KeypadModifier, {}},
    };
    for (const Case& c : cases) {
        SeriesFixture f;
        f.make();
        QTest::keyClick(f.list.get(), c.key, c.modifiers);
        // Checked before events are processed: the command must be posted and not run inside the
        // key handler. Afterwards it has to reach the list's sink, with nothing sent to the main
        // window's commands.
        EXPECT_TRUE(f.commands.empty()) << c.name;
        QApplication::processEvents();
        EXPECT_EQ(f.commands, c.posted) << c.name;
        EXPECT_TRUE(f.host.mainCommands.empty()) << c.name;
    }
    SeriesFixture f;
    f.make();
    // The cell's position is taken from the view itself, so the click hits row 1 whatever the row
    // height. The double click must select that row as well as post the command.
    const QPoint cell = f.list->visualRect(f.list->model()->index(1, 1)).center();
    QTest::mouseDClick(f.list->viewport(), Qt::LeftButton, Qt::NoModifier, cell);
    QApplication::processEvents();
    EXPECT_EQ(f.commands, std::vector<int>{cmd::kShow});
    EXPECT_EQ(f.list->getSelectedRows(), std::vector<int>{1});
}
