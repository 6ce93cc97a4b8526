// The client's toolbars: the filter bar above the study list shows the main toolbar's buttons
// with their commands' labels, states and clicks, and the menus show the toolbars' pictures and
// the external programs' icons.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ClientTestSupport.h"
#include "app/ClientMainFrame.h"
#include "controls/CButtonEx.h"
#include "controls/CCoolMenu.h"
#include "controls/ToolBarEx.h"
#include "controls/ToolBarImageList.h"
#include "core/messages/Language.h"
#include "core/messages/Messages.h"
#include "core/settings/IniFile.h"
#include "lists/StudyView.h"
#include "mainframe/CommandTable.h"
#include "mainframe/FilterWnd.h"
#include "platform/gfx/BmpFile.h"
#include "profiles/ToolInfoList.h"
#include "shell/ClientToolBars.h"
#include "shell/CommandIds.h"
#include "support/TestSupport.h"

namespace client_tool_bars_test {

namespace gfx = platform::gfx;

/// The picture of the first external program, and the program's settings: the first has it as
/// its icon, the second has none.
constexpr gfx::ColorRef kProgramColour = gfx::makeRgb(10, 200, 30);

std::string programSettings(const std::string& folder) {
    const std::string icon = folder + "program.bmp";
    const std::vector<std::uint8_t> bmp = gfx::encodeBmp24(gfx::Bitmap(16, 16, kProgramColour));
    kytest::writeFile(icon, std::string(bmp.begin(), bmp.end()));
    return "[FINDPROGRAM]\nLIST=Pictured,Plain\n[FINDPROGRAM:Pictured]\nEXE=/bin/true\nICON=" + icon +
           "\n[FINDPROGRAM:Plain]\nEXE=/bin/true\n";
}

/// The client's window with its icon menu set up as the start-up does, in English.
struct Window {
    Window() : client(programSettings(folder.path())), frame(client.app(), DebugSettings{}) {
        util::setLanguage("en");
        auto tools = std::make_unique<ToolInfoList>();
        tools->load(*client.app().getIniFile(1), "FINDPROGRAM", true, 20);
        client.app().setToolLists(std::move(tools), std::make_unique<ToolInfoList>());
        client.app().setUpIconMenu(*client.app().getIniFile(0), *client.app().getIniFile(1));
        frame.onInitDocument();
        frame.setInitialized(true);
        main = qobject_cast<QMainWindow*>(frame.form());
    }
    ~Window() { util::setLanguage("ja"); }
    FilterWnd* filterBar() { return frame.panes().studyView()->filterBar(); }
    CCoolMenu& icons() { return *client.app().getIconMenu(); }

    kytest::TempDir folder;
    kytest::ClientApp client;
    ClientMainFrame frame;
    QMainWindow* main = nullptr;
};

/// The command buttons of the bar, in order.
std::vector<CButtonEx*> buttons(const FilterWnd& bar) {
    std::vector<CButtonEx*> found;
    for (const auto& row : bar.toolBar()->rows()) {
        for (const auto& item : row->items) {
            if (item->kind == ToolBarEx::kButton) {
                found.push_back(static_cast<CButtonEx*>(item->window.data()));
            }
        }
    }
    return found;
}

std::vector<unsigned> itemsOf(int toolbar) {
    ToolBarImageList images;
    EXPECT_TRUE(images.load(toolbar)) << toolbar;
    return images.commandIds();
}

bool samePicture(const gfx::Bitmap& a, const gfx::Bitmap& b) {
    if (a.width() != b.width() || a.height() != b.height()) {
        return false;
    }
    for (int y = 0; y < a.height(); ++y) {
        if (!std::equal(a.row(y), a.row(y) + a.width(), b.row(y))) {
            return false;
        }
    }
    return true;
}

TEST(ClientToolBars, EveryItemIsACommandOfTheTableWithAPictureOfItsOwn) {
    clienttoolbars::registerToolBars();
    std::set<unsigned> seen;
    std::vector<gfx::Bitmap> pictures;
    for (int toolbar : {clienttoolbars::kMainToolBar, clienttoolbars::kMenuToolBar}) {
        ToolBarImageList images;
        ASSERT_TRUE(images.load(toolbar)) << toolbar;
        EXPECT_EQ(images.imageWidth(), 20);
        EXPECT_EQ(images.imageHeight(), 20);
        int index = 0;
        for (unsigned id : images.commandIds()) {
            if (id == 0) {
                continue;
            }
            EXPECT_NE(commands::find(static_cast<int>(id)), nullptr) << id << " is no command of the table";
            // A command in both would have its menu icon replaced by the second.
            EXPECT_TRUE(seen.insert(id).second) << id << " is in two toolbars";
            const gfx::Bitmap picture = images.icon(index++);
            ASSERT_FALSE(picture.isNull()) << id << ": the bitmap holds fewer images than the toolbar items";
            int opaque = 0;
            for (int y = 0; y < picture.height(); ++y) {
                for (int x = 0; x < picture.width(); ++x) {
                    opaque += (picture.row(y)[x] >> 24) != 0 ? 1 : 0;
                }
            }
            EXPECT_GT(opaque, 40) << id << " shows next to nothing";
            for (const gfx::Bitmap& other : pictures) {
                EXPECT_FALSE(samePicture(picture, other)) << id << " looks like another command";
            }
            pictures.push_back(picture);
        }
        EXPECT_EQ(index, images.imageCount()) << toolbar << ": one image per command, none left over";
    }
    // The filter bar's own button already opens the search destinations; the programs without
    // an icon take the tools menu's.
    const std::vector<unsigned> main = itemsOf(clienttoolbars::kMainToolBar);
    EXPECT_EQ(std::count(main.begin(), main.end(), unsigned(cmd::kSearchDestinations)), 0);
    EXPECT_EQ(std::count(main.begin(), main.end(), unsigned(cmd::kToolsMenu)), 1);
}

TEST(ClientFilterBar, ShowsTheMainToolBarsButtonsWithTheirLabelsStatesAndCommands) {
    Window window;
    ASSERT_NE(window.main, nullptr);
    window.main->resize(1200, 700);
    window.main->show();
    QApplication::processEvents();
    FilterWnd* bar = window.filterBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(bar->toolBar(), nullptr);

    // Every command of the main toolbar but the preset, search-condition and tools menus and
    // what this edition hides (the import, without a local database).
    ASSERT_TRUE(window.client.app().isHiddenCommand(cmd::kImport, nullptr));
    std::vector<unsigned> expected;
    for (unsigned id : itemsOf(clienttoolbars::kMainToolBar)) {
        if (id != 0 && id != unsigned(cmd::kPresetMenu) && id != unsigned(cmd::kSearchConditions) &&
            id != unsigned(cmd::kToolsMenu) && !window.client.app().isHiddenCommand(id, nullptr)) {
            expected.push_back(id);
        }
    }
    const std::vector<CButtonEx*> shown = buttons(*bar);
    std::vector<unsigned> ids;
    for (const auto& row : bar->toolBar()->rows()) {
        for (const auto& item : row->items) {
            if (item->kind == ToolBarEx::kButton) {
                ids.push_back(static_cast<unsigned>(item->id));
            }
        }
    }
    ASSERT_EQ(ids, expected);
    std::map<unsigned, CButtonEx*> byId;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        byId[ids[i]] = shown[i];
        EXPECT_TRUE(shown[i]->isVisible()) << ids[i];
        EXPECT_EQ(shown[i]->width(), 26) << "20-pixel images and a margin of 3";
    }

    // The tool tips name the commands as the menus do, without their mnemonics.
    EXPECT_EQ(byId[cmd::kRefresh]->toolTip().toStdString(), "Refresh");
    EXPECT_EQ(byId[cmd::kShow]->toolTip().toStdString(), "Show");
    EXPECT_EQ(byId[cmd::kSaveResult]->toolTip().toStdString(), "Save search result...");

    // The states are the command table's rules: nothing searched yet, no target list shown.
    EXPECT_FALSE(byId[cmd::kRefresh]->isEnabled());
    EXPECT_FALSE(byId[cmd::kClearResult]->isEnabled());
    EXPECT_TRUE(byId[cmd::kToday]->isEnabled());
    EXPECT_FALSE(byId[cmd::kTargetList]->isChecked());

    // A click goes to the main window as its command; the bar then shows the new state.
    QTest::mouseClick(byId[cmd::kTargetList], Qt::LeftButton);
    for (int i = 0; i < 20 && !byId[cmd::kTargetList]->isChecked(); ++i) {
        QTest::qWait(10);
    }
    EXPECT_TRUE(byId[cmd::kTargetList]->isChecked()) << "the target list shows";
    QTest::mouseClick(byId[cmd::kTargetList], Qt::LeftButton);
    for (int i = 0; i < 20 && byId[cmd::kTargetList]->isChecked(); ++i) {
        QTest::qWait(10);
    }
    EXPECT_FALSE(byId[cmd::kTargetList]->isChecked()) << "and hides again";
}

TEST(ClientIconMenu, MenusShowTheToolBarPicturesAndTheProgramsTheirIcons) {
    Window window;
    ASSERT_NE(window.main, nullptr);
    CCoolMenu& icons = window.icons();
    EXPECT_EQ(icons.iconWidth(), 20);

    // Both toolbars give their commands icons; a program has its own icon, or the tools menu's.
    for (int id : {cmd::kToday, cmd::kRefresh, cmd::kSaveResult, cmd::kDelete, cmd::kExit, cmd::kToolsMenu}) {
        EXPECT_NE(icons.normalIcon(static_cast<unsigned>(id)), nullptr) << id;
    }
    const gfx::Bitmap* pictured = icons.normalIcon(cmd::kFirstProgram);
    ASSERT_NE(pictured, nullptr);
    ASSERT_EQ(pictured->width(), 20);
    EXPECT_EQ(gfx::fromPixel(pictured->row(10)[10]), kProgramColour);
    EXPECT_EQ(icons.normalIcon(cmd::kFirstProgram + 1), icons.normalIcon(cmd::kToolsMenu));
    EXPECT_EQ(icons.normalIcon(cmd::kFirstProgram + 19), icons.normalIcon(cmd::kToolsMenu));

    // The Search menu draws Today with its picture in the icon box.
    QMenu* search = window.main->menuBar()->actions().at(1)->menu();
    ASSERT_NE(search, nullptr);
    search->popup(QPoint(0, 0));
    QApplication::processEvents();
    ASSERT_TRUE(search->isVisible());
    const std::string today = commands::menuText(*commands::find(cmd::kToday));
    const QAction* item = nullptr;
    for (const QAction* action : search->actions()) {
        item = action->text().toStdString() == today ? action : item;
    }
    ASSERT_NE(item, nullptr);
    const QRect box = search->actionGeometry(const_cast<QAction*>(item));
    EXPECT_EQ(box.height(), icons.boxHeight());
    const QImage shot = search->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const gfx::Bitmap& picture = *icons.normalIcon(cmd::kToday);
    const int left = box.left() + (icons.boxWidth() - icons.iconWidth()) / 2;
    const int top = box.top() + (icons.boxHeight() - icons.iconHeight()) / 2;
    int opaque = 0;
    int same = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const std::uint32_t pixel = picture.row(y)[x];
            if ((pixel >> 24) != 0xFF) {
                continue;
            }
            ++opaque;
            same += (shot.pixel(left + x, top + y) & 0xFFFFFFu) == (pixel & 0xFFFFFFu) ? 1 : 0;
        }
    }
    ASSERT_GT(opaque, 0);
    EXPECT_GE(same * 10, opaque * 9) << same << " of " << opaque << " pixels of the picture are drawn";
    search->close();

    // Every text has its room in every menu: the drawing keeps 10 pixels at the right that the
    // system adds to an item.
    for (QAction* title : window.main->menuBar()->actions()) {
        QMenu* menu = title->menu();
        menu->popup(QPoint(0, 0));
        QApplication::processEvents();
        for (QAction* action : menu->actions()) {
            if (action->isSeparator()) {
                continue;
            }
            CCoolMenu::Item measured;
            measured.text = action->text().toStdString();
            EXPECT_GE(menu->actionGeometry(action).width(), icons.measureItem(measured).cx + 10)
                << measured.text;
        }
        menu->close();
    }
}

} // namespace client_tool_bars_test
