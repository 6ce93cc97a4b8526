// The running client's menu bar, shortcuts and bars: the menus are the command table's in the
// interface language, a shortcut runs its command while its rule enables it, and the saved
// "search bar / status bar hidden" values and the View commands show and hide the bars.

#include <gtest/gtest.h>

#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <string>
#include <vector>

#include "ClientTestSupport.h"
#include "ClosedDialogs.h"
#include "app/ClientMainFrame.h"
#include "core/messages/Language.h"
#include "core/messages/Messages.h"
#include "mainframe/SearchBar.h"
#include "shell/CommandIds.h"

namespace client_menu_bar_test {

/// The client's window made, with the previous values given.
struct Window {
    explicit Window(const std::string& previous, const char* language = "ja")
        : client("", "", previous), frame(client.app(), DebugSettings{}) {
        // The start-up chose the language of the settings; the menus are made in this one.
        util::setLanguage(language);
        frame.onInitDocument();
        frame.setInitialized(true);
        main = qobject_cast<QMainWindow*>(frame.form());
    }
    QToolBar* searchBar() const { return main->findChild<QToolBar*>(); }

    kytest::ClientApp client;
    ClientMainFrame frame;
    QMainWindow* main = nullptr;
};

std::vector<std::string> titles(const QMainWindow& window) {
    std::vector<std::string> found;
    for (const QAction* action : window.menuBar()->actions()) {
        found.push_back(action->text().toStdString());
    }
    return found;
}

/// The search conditions dialog, counted.
class ConditionDialogs : public kytest::ClosedDialogs {
public:
    bool searchConditions(SearchPreset&) override { return ++opened, false; }
    int opened = 0;
};

} // namespace client_menu_bar_test

using namespace client_menu_bar_test;

TEST(ClientMenuBar, MenusAndShortcutsAreTheCommandTablesInTheLanguage) {
    for (const auto& [language, file, refresh] :
         {std::tuple{"en", "&File", "Refresh\tF5"}, std::tuple{"ja", "ファイル(&F)", "再検索\tF5"}}) {
        Window window("", language);
        ASSERT_NE(window.main, nullptr);
        const std::vector<std::string> menus = titles(*window.main);
        ASSERT_EQ(menus.size(), 5u);
        EXPECT_EQ(menus.front(), file);
        QMenu* search = window.main->menuBar()->actions().at(1)->menu();
        ASSERT_NE(search, nullptr);
        emit search->aboutToShow();
        std::vector<std::string> items;
        for (const QAction* action : search->actions()) {
            items.push_back(action->text().toStdString());
        }
        EXPECT_NE(std::find(items.begin(), items.end(), refresh), items.end()) << language;
        int shortcuts = 0;
        for (const QAction* action : window.main->actions()) {
            shortcuts += action->shortcut().isEmpty() ? 0 : 1;
        }
        EXPECT_EQ(shortcuts, 8) << "F1 F2 F3 F5 F12 Esc Ctrl+Space Ctrl+F";
    }
    util::setLanguage("ja");
}

TEST(ClientMenuBar, ShortcutRunsItsCommandOnlyWhileEnabled) {
    Window window("", "en");
    ConditionDialogs dialogs;
    window.frame.setDialogs(&dialogs);
    window.main->show();
    window.main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.main));
    SearchBar& bar = window.frame.search().bar();
    // F2 puts the first day button's range into the dates (and searches).
    QTest::keyClick(window.main, Qt::Key_F2);
    EXPECT_FALSE(bar.getFromDate(false).empty());
    // Esc clears the result only once a search is done; this one found no source.
    ASSERT_FALSE(window.frame.updateCommand(cmd::kClearResult).enabled);
    QTest::keyClick(window.main, Qt::Key_Escape);
    EXPECT_FALSE(bar.getFromDate(false).empty());
    // Ctrl+F opens the search conditions only while the bar is hidden.
    QTest::keyClick(window.main, Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(dialogs.opened, 0);
    window.frame.onCommand(cmd::kSearchPanel);
    QTest::keyClick(window.main, Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(dialogs.opened, 1);
    util::setLanguage("ja");
}

TEST(ClientMenuBar, SavedHiddenBarsStayHiddenUntilTheViewCommandsShowThem) {
    const struct {
        const char* previous;
        bool searchBar;
        bool statusBar;
    } cases[] = {
        {"", true, true},
        {"[KyClient]\nSearchBar=false\nStatusBar=false\n", false, false},
        {"[KyClient]\nSearchBar=false\n", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.previous);
        Window window(c.previous);
        ASSERT_NE(window.searchBar(), nullptr);
        EXPECT_EQ(!window.searchBar()->isHidden(), c.searchBar);
        EXPECT_EQ(!window.main->statusBar()->isHidden(), c.statusBar);
        window.frame.onCommand(cmd::kSearchPanel);
        window.frame.onCommand(cmd::kStatusBar);
        EXPECT_EQ(!window.searchBar()->isHidden(), !c.searchBar);
        EXPECT_EQ(!window.main->statusBar()->isHidden(), !c.statusBar);
        EXPECT_EQ(window.frame.updateCommand(cmd::kSearchPanel).checked, !c.searchBar);
    }
}
