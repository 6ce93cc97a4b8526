// The main window as a user meets it on a 1366 x 768 screen, in English and in Japanese: with
// every search bar button shown and studies listed, each label, button, menu entry and list
// header shows its whole text and the window fits the screen; so do the target study list
// window with the found studies in it and the preset menu of two presets.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMainWindow>
#include <memory>
#include <string>
#include <tuple>

#include "ClientTestSupport.h"
#include "SeededLocalDb.h"
#include "app/ClientMainFrame.h"
#include "core/messages/Language.h"
#include "lists/TargetListCtrl.h"
#include "lists/TargetListDlg.h"
#include "localdb/TestDatabase.h"
#include "mainframe/SearchBar.h"
#include "mainframe/SearchBarCommands.h"
#include "mainframe/SearchBarForm.h"
#include "platform/ui/LayoutCheck.h"
#include "platform/ui/QtMenu.h"
#include "shell/CommandIds.h"

namespace main_window_layout_test {

const QRect kScreen(0, 0, 1366, 768);

/// Every optional button of the search bar shown, the widest the bar gets, and two presets.
constexpr const char* kAllButtons = "[SEARCH]\nDETAILFIND=true\nEXITBTN=true\nANYPROGRAM_COND=true\n"
                                    "[PRESET:1]\nNAME=今週のCT検査\nDAY=7\nMODALITY=CT\n"
                                    "[PRESET:2]\nNAME=Chest X-ray of the last 30 days\nDAY=30\n";

struct Language {
    explicit Language(const std::string& code) { util::setLanguage(code); }
    ~Language() { util::setLanguage("en"); }
};

/// language, key-image-note row (the taller bar)
class MainWindowLayout : public testing::TestWithParam<std::tuple<std::string, bool>> {};

TEST_P(MainWindowLayout, EveryTextFitsItsRoomAndTheWindowTheScreen) {
    const auto& [code, keyImageNote] = GetParam();
    kytest::TestDatabase database{kytest::Backend::SQLite};
    kytest::ClientApp client(keyImageNote ? "[MODE]\nKIN=true\n" : "", kAllButtons, "");
    const Language language(code);
    kytest::giveSeededLocalDb(client, database);
    ClientMainFrame frame(client.app(), DebugSettings{});
    frame.onInitDocument();
    frame.setInitialized(true);
    frame.document().clearConditions();
    frame.document().setLocalCondition("Study_Date >= '19000101'");
    ASSERT_TRUE(frame.document().doSearch());
    QWidget* window = frame.form();
    ASSERT_NE(window, nullptr);
    // As the desktop shows it maximised: its frame on the whole screen.
    window->show();
    QApplication::processEvents();
    const QRect outside = window->frameGeometry();
    const QRect inside = window->geometry();
    window->setGeometry(kScreen.adjusted(inside.left() - outside.left(), inside.top() - outside.top(),
                                         inside.right() - outside.right(),
                                         inside.bottom() - outside.bottom()));
    QApplication::processEvents();
    // The preset menu as the bar's preset button shows it.
    platform::ui::QtMenu presets(frame.searchCommands().presetMenu(), window);
    presets.rebuild();
    for (const std::string& fault : platform::ui::layoutFaults(*window, kScreen))
        ADD_FAILURE() << fault;
    // One language a run: the English window's captions all come from the English tables.
    if (code == "en") {
        EXPECT_EQ(platform::ui::japaneseCaptions(*window), std::vector<std::string>{});
    }

    // Every found study on the target list, its window shown from the menu.
    frame.onCommand(cmd::kSelectAll);
    frame.onCommand(cmd::kAddTargetList);
    frame.onCommand(cmd::kTargetList);
    QApplication::processEvents();
    TargetListDlg* targets = frame.panes().targetListDlg();
    ASSERT_NE(targets, nullptr);
    ASSERT_TRUE(targets->isVisible());
    EXPECT_GT(targets->listCtrl()->getItemCount(), 0);
    for (const std::string& fault : platform::ui::layoutFaults(*targets, kScreen))
        ADD_FAILURE() << fault;
    targets->hide();
    window->hide();
}

TEST(SearchBarLayout, TheButtonsStandAtTheBarsRightEdgeAtEveryWidth) {
    kytest::ClientApp client("", kAllButtons, "");
    ClientMainFrame frame(client.app(), DebugSettings{});
    frame.onInitDocument();
    frame.setInitialized(true);
    QWidget* window = frame.form();
    ASSERT_NE(window, nullptr);
    window->show();
    // Exit, detail search, patient information only, search and clear from the right edge.
    const int rightToLeft[] = {SearchBar::kExit, SearchBar::kDetailSearch, SearchBar::kSearchByPatient,
                               SearchBar::kSearch, SearchBar::kClear};
    for (const int width : {1366, 1920}) {
        SCOPED_TRACE(width);
        window->setGeometry(0, 0, width, 768);
        QApplication::processEvents();
        const QWidget* form = frame.search().bar().form();
        ASSERT_NE(form, nullptr);
        // The bar spans the window, less the tool bar's handle and margins.
        EXPECT_GE(form->mapTo(window, QPoint(form->width(), 0)).x(), window->width() - 16);
        int right = form->width() - 1;
        for (const int id : rightToLeft) {
            const auto* button = form->findChild<QWidget*>(QString::number(id));
            ASSERT_NE(button, nullptr) << id;
            ASSERT_TRUE(button->isVisible()) << id;
            EXPECT_EQ(button->geometry().right() + 1, right - 4) << id;
            right = button->geometry().left();
        }
    }
    window->hide();
}

INSTANTIATE_TEST_SUITE_P(Languages, MainWindowLayout,
                         testing::Combine(testing::Values("en", "ja"), testing::Bool()),
                         [](const testing::TestParamInfo<MainWindowLayout::ParamType>& info) {
                             return std::get<0>(info.param) + (std::get<1>(info.param) ? "KeyImageNote" : "");
                         });

} // namespace main_window_layout_test
