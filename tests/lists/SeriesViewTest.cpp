/*
 * Drives a real series view inside a recording host and checks what it draws, what it asks of the
 * host and which settings it leaves behind. A test builds the fixture, puts stored settings or the
 * current study into the host, calls make() and then sends update hints, commands, selections or
 * clicks. The view answers by changing its list and strip or by calling the host, whose recorded
 * calls are compared. Selection changes reach the host only through the event loop, so those tests
 * run processEvents() before looking. Settings are read back after the view has been destroyed.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QItemSelectionModel>
#include <QStyle>
#include <QTest>
#include <memory>

#include "core/messages/Messages.h"
#include "core/settings/IniFileManager.h"
#include "lists/ListTestHost.h"
#include "lists/SearchThumListBox.h"
#include "lists/SeriesListCtrl.h"
#include "lists/SeriesView.h"
#include "platform/base/MessageBox.h"
#include "records/study/ImageInfo.h"
#include "records/study/SeriesInfo.h"
#include "records/study/StudyInfo.h"
#include "shell/CommandIds.h"
#include "support/TestSupport.h"

namespace SeriesViewTest {

/// A series view of 600 x 400 over a study of three series of two images each.
struct ViewFixture {
    // Declared before the view, because members are destroyed in reverse order: the view goes
    // first, while the study and the host it refers to still exist.
    kytest::ListTestHost host;
    std::unique_ptr<StudyInfo> study;
    std::unique_ptr<SeriesView> view;
    std::vector<std::string> boxes;

    // The series numbers go in as 3, 1, 2, out of order, so a test can tell the sorted list from
    // the order of insertion.
    explicit ViewFixture(int source = kSourceLocalDatabase) : study(std::make_unique<StudyInfo>(source)) {
        util::loadMessageTable("en");
        for (const char* number : {"3", "1", "2"}) {
            auto* series = new SeriesInfo(study.get(), false);
            series->setValue(SeriesColumn::SeriesNumber, number);
            for (int i = 0; i < 2; ++i) {
                series->addImage(new ImageInfo(study.get(), false, 0));
            }
            study->addChild(series);
        }
        platform::setMessageBoxHandler([this](const std::string& text, const std::string&, unsigned) {
            boxes.push_back(text);
            return 1;
        });
    }
    // The handler captures this fixture, so it is removed here; a later message box would
    // otherwise write into a destroyed vector.
    ~ViewFixture() { platform::setMessageBoxHandler({}); }

    // A stored strip size has to be in host.previous before this call. The size of 600 x 400 is
    // set before the controls are created, and the geometry checks are computed from it.
    SeriesView& make() {
        view = std::make_unique<SeriesView>(host);
        view->resize(600, 400);
        view->createControls();
        view->show();
        return *view;
    }
    /// The current study becomes the fixture's, as the controller's hint 102 says.
    void showStudy() {
        // make() must have run, since the view pointer is null until then.
        host.current = study.get();
        view->onUpdate(102);
    }
    // Rows follow the sorted list, not the order in which the study got its series.
    SeriesInfo* rowSeries(int row) const {
        return static_cast<SeriesInfo*>(view->listCtrl()->getItemData(row));
    }
    // Every row replaces the one before, because of ClearAndSelect: selectRows({0, 1}) ends with
    // row 1 alone, after two selection changes.
    void selectRows(std::initializer_list<int> rows) {
        QItemSelectionModel* selection = view->listCtrl()->selectionModel();
        for (int row : rows) {
            selection->select(view->listCtrl()->model()->index(row, 0),
                              QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        }
    }
};

TEST(SeriesView, ThumbnailSizeFromThePreviousValuesWithAHundredForNoneOrLess) {
    const int scrollBar = QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // A null stored value means that the key is not written at all, which differs from a stored
    // "0".
    struct Case {
        const char* stored;
        int size;
    } cases[] = {{nullptr, 100}, {"0", 100}, {"-20", 100}, {"150", 150}};
    for (const Case& c : cases) {
        ViewFixture f;
        if (c.stored) {
            f.host.previous.setString("SERIESLIST", "THUMSIZE", c.stored);
        }
        SeriesView& view = f.make();
        EXPECT_EQ(view.thumbnailSize(), c.size) << (c.stored ? c.stored : "unset");
        // The strip keeps room for a horizontal scroll bar: with an extent of 16, the stored 150
        // gives items of 134.
        EXPECT_EQ(view.thumbnailList()->itemSize(), c.size - scrollBar);
        // The strip lies along the lower edge and the list takes the rest: for 150 the strip
        // starts at y = 250 and the list is 250 high.
        EXPECT_EQ(view.thumbnailList()->geometry(), QRect(0, 400 - c.size, 600, c.size));
        EXPECT_EQ(view.listCtrl()->geometry().height(), 400 - c.size);
    }
}

TEST(SeriesView, TheStudyFillsTheListTheStripAndTheStatusPane) {
    ViewFixture f;
    SeriesView& view = f.make();
    f.showStudy();
    ASSERT_EQ(view.listCtrl()->getItemCount(), 3);
    EXPECT_EQ(f.rowSeries(0)->getValue(SeriesColumn::SeriesNumber), "1") << "sorted by series number";
    EXPECT_EQ(view.thumbnailList()->shownItem(), f.study.get());
    EXPECT_EQ(view.thumbnailList()->count(), 3);
    EXPECT_EQ(f.host.status[2], "3 Series");

    // Hint 101 without a current study has to clear the list, the status text and the strip
    // together, or stale pointers to the old study would stay on display.
    f.host.current = nullptr;
    view.onUpdate(101);
    EXPECT_EQ(view.listCtrl()->getItemCount(), 0);
    EXPECT_EQ(f.host.status[2], "");
    EXPECT_EQ(view.thumbnailList()->shownItem(), nullptr);
}

TEST(SeriesView, QuickSelectionsSelectOneSeriesAndDeselectingFallsBackToTheStudy) {
    ViewFixture f;
    SeriesView& view = f.make();
    f.showStudy();
    // Three selections before the event loop runs must end in one call to the host, and that call
    // carries the last row.
    f.selectRows({0});
    f.selectRows({1});
    f.selectRows({2});
    EXPECT_TRUE(f.host.selectedSeries.empty()) << "posted, not called";
    QApplication::processEvents();
    ASSERT_EQ(f.host.selectedSeries.size(), 1u);
    EXPECT_EQ(f.host.selectedSeries[0], f.rowSeries(2));
    // The strip follows the selected series on hint 103; its count falls from three series to the
    // two images of that series.
    view.onUpdate(103);
    EXPECT_EQ(view.thumbnailList()->shownItem(), f.rowSeries(2));
    EXPECT_EQ(view.thumbnailList()->count(), 2);

    // An empty selection is reported too, as a null series, which makes the strip fall back to the
    // study.
    view.listCtrl()->selectionModel()->clearSelection();
    QApplication::processEvents();
    ASSERT_EQ(f.host.selectedSeries.size(), 2u);
    EXPECT_EQ(f.host.selectedSeries[1], nullptr);
    view.onUpdate(103);
    EXPECT_EQ(view.thumbnailList()->shownItem(), f.study.get());
    // Hint 104 empties the strip even though the study is still current.
    view.onUpdate(104);
    EXPECT_EQ(view.thumbnailList()->shownItem(), nullptr);
    f.host.current = nullptr;
    view.onUpdate(103);
    EXPECT_EQ(view.thumbnailList()->shownItem(), nullptr) << "no study: an empty strip";
}

TEST(SeriesView, ShowsTheCurrentSeriesAndTheDoubleClickedThumbnail) {
    ViewFixture f;
    SeriesView& view = f.make();
    f.showStudy();
    SeriesInfo* second = f.study->getSeries(1);
    // The current series is set in the host without selecting a row, so the Return key must take
    // it from there.
    f.host.currentSeriesItem = second;
    view.listCtrl()->setFocus();
    QTest::keyClick(view.listCtrl(), Qt::Key_Return);
    QApplication::processEvents();
    ASSERT_EQ(f.host.seriesShows.size(), 1u);
    EXPECT_EQ(f.host.seriesShows[0].study, f.study.get());
    EXPECT_EQ(f.host.seriesShows[0].series, second);
    EXPECT_EQ(f.host.seriesShows[0].image, nullptr);

    // A study strip opens the series at the thumbnail; a series strip its image.
    view.onThumbnailDoubleClick(2);
    // The hint switches the strip from the study to the current series, so index 1 below means an
    // image and no longer a series.
    view.onUpdate(103);
    view.onThumbnailDoubleClick(1);
    ASSERT_EQ(f.host.seriesShows.size(), 3u);
    EXPECT_EQ(f.host.seriesShows[1].series, f.study->getSeries(2));
    EXPECT_EQ(f.host.seriesShows[1].image, nullptr);
    EXPECT_EQ(f.host.seriesShows[2].series, second);
    EXPECT_EQ(f.host.seriesShows[2].image, second->getImage(1));
}

TEST(SeriesView, OnlyLocalStudiesHaveTheirProtocolEdited) {
    struct Case {
        int source;
        bool edited;
    } cases[] = {{kSourceLocalDatabase, true}, {kSourceImageServer, false}, {kSourceDicomPeer, false}};
    for (const Case& c : cases) {
        ViewFixture f(c.source);
        SeriesView& view = f.make();
        f.showStudy();
        EXPECT_FALSE(view.commandState(cmd::kEditProtocol).enabled);
        // Sending the command while it is disabled must neither reach the host nor fail.
        view.onCommand(cmd::kEditProtocol);
        EXPECT_TRUE(f.host.protocolEdits.empty()) << "no series selected";
        f.selectRows({1});
        EXPECT_TRUE(view.commandState(cmd::kEditProtocol).enabled);
        // Taken before the command runs, because the local case empties the list and row 1 could
        // not be looked up afterwards.
        SeriesInfo* chosen = f.rowSeries(1);
        view.onCommand(cmd::kEditProtocol);
        if (c.edited) {
            ASSERT_EQ(f.host.protocolEdits.size(), 1u);
            EXPECT_EQ(f.host.protocolEdits[0], chosen);
            // After an edit the view asks the host to load the series again, having first dropped
            // the old ones from the study and the list.
            EXPECT_EQ(f.host.seriesLoads, std::vector<StudyInfo*>{f.study.get()});
            EXPECT_EQ(f.study->getChildCount(), 0u) << "dropped for the reload";
            EXPECT_EQ(view.listCtrl()->getItemCount(), 0);
            EXPECT_TRUE(f.boxes.empty());
        } else {
            EXPECT_TRUE(f.host.protocolEdits.empty());
            EXPECT_EQ(f.boxes, std::vector<std::string>{"Only studies on local server are editable."});
            // A refused edit leaves the study with its three series.
            EXPECT_EQ(f.study->getChildCount(), 3u);
        }
    }
}

TEST(SeriesView, CommandsAndTheContextMenu) {
    ViewFixture f;
    SeriesView& view = f.make();
    EXPECT_FALSE(view.commandState(cmd::kShow).enabled);
    f.showStudy();
    EXPECT_TRUE(view.commandState(cmd::kShow).enabled);
    EXPECT_TRUE(view.commandState(cmd::kDicomSave).enabled);
    // Unknown differs from disabled: the view does not claim this command at all.
    EXPECT_FALSE(view.commandState(cmd::kDelete).known);
    EXPECT_TRUE(view.onCommand(cmd::kDicomSave)) << "taken and ignored";
    EXPECT_TRUE(f.host.seriesShows.empty());

    // Four commands are offered and one is hidden, so three remain and kThumbnails moves from
    // index 3 to index 2.
    f.host.popupCommands = {cmd::kShow, cmd::kEditProtocol, cmd::kSubSeries, cmd::kThumbnails};
    f.host.hidden = {cmd::kSubSeries};
    view.onListRightClick(QPoint(10, 10));
    ASSERT_EQ(f.host.trackedMenus.size(), 1u);
    EXPECT_EQ(f.host.menuLoads.back(), 131);
    EXPECT_EQ(f.host.popupLoads.back(), 1);
    const platform::desktop::Menu& menu = *f.host.trackedMenus[0];
    ASSERT_EQ(menu.count(), 3u);
    EXPECT_TRUE(menu.at(0).state & platform::desktop::MFS_DEFAULT);
    EXPECT_EQ(menu.at(2).id, static_cast<unsigned>(cmd::kThumbnails));
}

TEST(SeriesView, HidingTheStripGivesTheListThePaneAndShowingKeepsItsSize) {
    ViewFixture f;
    f.host.previous.setString("SERIESLIST", "THUMSIZE", "120");
    SeriesView& view = f.make();
    view.setShowThumbnails(false);
    EXPECT_FALSE(view.thumbnailList()->isVisible());
    EXPECT_EQ(view.listCtrl()->geometry(), QRect(0, 0, 600, 400));
    view.setShowThumbnails(true);
    EXPECT_TRUE(view.thumbnailList()->isVisible());
    // 400 - 120 puts the top of the strip at 280, the same place as before it was hidden.
    EXPECT_EQ(view.thumbnailList()->geometry(), QRect(0, 280, 600, 120));
    EXPECT_EQ(view.listCtrl()->geometry().height(), 280);
    view.setShowThumbnails(false);
    f.view.reset();
    // The empty default makes a missing key fail the check instead of passing as "false".
    EXPECT_EQ(f.host.previous.getString("SERIESLIST", "SHOW_THUM", ""), "false");
    EXPECT_EQ(f.host.previous.getString("SERIESLIST", "THUMSIZE", ""), "120");
}

TEST(SeriesView, ARecreatedListKeepsTheStripAndItsItemSize) {
    ViewFixture f;
    SeriesView& view = f.make();
    SearchThumListBox* strip = view.thumbnailList();
    const int itemSize = strip->itemSize();
    // Changed after the strip exists: creating the controls again must keep the same strip object
    // and not take its item size from this value.
    f.host.previous.setString("SERIESLIST", "THUMSIZE", "200");
    view.createControls();
    EXPECT_EQ(view.thumbnailList(), strip);
    EXPECT_EQ(strip->itemSize(), itemSize);
}

} // namespace SeriesViewTest

namespace SeriesViewTest {

TEST(SeriesView, PythonReadsTheStripAndColumnSettingsItWrites) {
    kytest::TempDir dir;
    // Lives outside the block so that it outlasts the view and can be saved after the view has
    // written to it.
    IniFileManager previous;
    {
        ViewFixture f;
        f.host.previousFile = &previous;
        SeriesView& view = f.make();
        view.listCtrl()->setColumnWidth(1, 77);
        view.setShowThumbnails(false);
        // The view must be gone before the save below, so that what it stores on destruction is in
        // the file.
        f.view.reset();
    }
    ASSERT_TRUE(previous.save(dir.file("prev.ini").c_str()));
    const auto r = kytest::runPython("import configparser\n"
                                     // Windows INI keys may hold ':' ("colWidth:..."): only '=' separates.
                                     "c = configparser.RawConfigParser(delimiters=('=',))\n"
                                     "c.optionxform = str\n"
                                     "c.read('" +
                                     dir.file("prev.ini") +
                                     "', encoding='utf-8')\n"
                                     "for k, v in sorted(c.items('SERIESLIST')):\n"
                                     "    print(k + '=' + v)\n");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("SHOW_THUM=false\n"), std::string::npos) << r.out;
    // Nothing was stored beforehand, so the default of 100 is what gets written, even with the
    // strip hidden.
    EXPECT_NE(r.out.find("THUMSIZE=100\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("colWidth:SERIES_NUMBER=77\n"), std::string::npos) << r.out;
    // Only the presence of this key is checked, because the test sets no width for that column.
    EXPECT_NE(r.out.find("colWidth:PROTOCOL_NAME="), std::string::npos) << r.out;
}

} // namespace SeriesViewTest
