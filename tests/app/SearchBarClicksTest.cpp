// The search bar's buttons clicked on the running client's main window: each click reaches the
// main window and does there what the button is for, seen in the bar's fields, the study list,
// the boxes, the menus and the window's own queue.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "ClientTestSupport.h"
#include "ClosedDialogs.h"
#include "SeededLocalDb.h"
#include "app/ClientMainFrame.h"
#include "appbase/LoginInfo.h"
#include "core/messages/MessageIds.h"
#include "core/messages/Messages.h"
#include "lists/StudyListCtrl.h"
#include "lists/StudyView.h"
#include "localdb/TestDatabase.h"
#include "mainframe/CivilDay.h"
#include "mainframe/SearchBar.h"
#include "mainframe/SearchBarForm.h"
#include "net/ConditionDate.h"
#include "platform/ipc/MessageLoop.h"
#include "platform/ipc/WindowMessages.h"
#include "profiles/ToolInfoList.h"
#include "records/study/StudyInfo.h"

namespace search_bar_clicks_test {

/// Every optional button shown; day buttons of 3 days and of the day a week ago; a preset and a
/// search tool.
constexpr const char* kLocalSettings =
    "[FINDPROGRAM]\nLIST=Viewer tool\n[FINDPROGRAM:Viewer tool]\nEXE=/bin/true\n";
constexpr const char* kUserSettings = "[SEARCH]\nDETAILFIND=true\nEXITBTN=true\nANYPROGRAM_COND=true\n"
                                      "DAY1=3\nDAY2=7\nONLY2=true\n"
                                      "[PRESET:1]\nNAME=Last week's CT\nDAY=7\nMODALITY=CT\n";

constexpr std::uint32_t kPresetRight = 0x800;
constexpr int kToolCount = 20;

/// The entries of the popup menu that shows, which is closed.
QStringList shownMenu() {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (menu == nullptr)
        return {QStringLiteral("<no menu>")};
    QStringList entries;
    for (const QAction* action : menu->actions())
        entries << action->text();
    menu->close();
    QApplication::processEvents();
    return entries;
}

/// The modal dialogs the buttons open, answered at once.
class AnsweringDialogs : public kytest::ClosedDialogs {
public:
    bool detailSearch(SearchDocument&) override { return ++detailSearches, false; }
    void calendar(ConditionDate& from, ConditionDate& to, int, int) override {
        ++calendars;
        from = ConditionDate::of(2024, 5, 1);
        to = ConditionDate::of(2024, 5, 2);
    }
    int detailSearches = 0;
    int calendars = 0;
};

/// "YYYYMMDD" of the day so many days before today.
std::string daysBack(int days) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const std::chrono::sys_days today{std::chrono::year{local.tm_year + 1900} /
                                      std::chrono::month{static_cast<unsigned>(local.tm_mon + 1)} /
                                      std::chrono::day{static_cast<unsigned>(local.tm_mday)}};
    return civil::format(std::chrono::year_month_day{today - std::chrono::days{days}}, "");
}

struct Window {
    Window() : client(kLocalSettings, kUserSettings, ""), database(kytest::Backend::SQLite) {
        kytest::giveSeededLocalDb(client, database);
        // One study of today, one of two days ago, one of last week and two in May 2024.
        database.shellQuery("INSERT INTO LocalStudy (Study_Instance_UID, Patient_ID, Study_Date) VALUES "
                            "('1.2.392.7', 'TODAY', '" +
                            daysBack(0) + "'), ('1.2.392.8', 'TWO', '" + daysBack(2) +
                            "'), "
                            "('1.2.392.9', 'WEEK', '" +
                            daysBack(7) +
                            "'), ('1.2.392.10', 'MAY1', '20240501'), ('1.2.392.11', 'MAY2', '20240502')");
        // The user may use presets; the search tools as the start-up reads them.
        client.app().getLoginInfo()->setRights(1, kPresetRight);
        auto tools = std::make_unique<ToolInfoList>();
        tools->load(*client.app().getIniFile(1), "FINDPROGRAM", true, kToolCount);
        client.app().setToolLists(std::move(tools), std::make_unique<ToolInfoList>());
        frame = std::make_unique<ClientMainFrame>(client.app(), DebugSettings{});
        frame->onInitDocument();
        frame->setInitialized(true);
        frame->setDialogs(&dialogs);
        window = frame->form();
        window->show();
        QApplication::processEvents();
    }
    ~Window() {
        window->hide();
        frame.reset();
    }

    SearchBarForm& form() { return *frame->search().bar().form(); }
    void click(int id) {
        auto* button = form().findChild<QAbstractButton*>(QString::number(id));
        ASSERT_NE(button, nullptr) << id;
        ASSERT_TRUE(button->isVisible()) << id;
        button->click();
        QApplication::processEvents();
    }
    void type(int id, const QString& text) {
        auto* edit = form().findChild<QLineEdit*>(QString::number(id));
        ASSERT_NE(edit, nullptr) << id;
        edit->setText(text);
    }
    QString text(int id) {
        auto* edit = form().findChild<QLineEdit*>(QString::number(id));
        return edit != nullptr ? edit->text() : QStringLiteral("<none>");
    }
    std::vector<std::string> listed() {
        StudyListCtrl& list = *frame->panes().studyView()->listCtrl();
        std::vector<std::string> ids;
        for (int row = 0; row < list.getItemCount(); ++row)
            ids.push_back(
                static_cast<StudyInfo*>(list.getItemData(row))->getValue(StudyColumn::PatientId).str());
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    kytest::ClientApp client;
    kytest::TestDatabase database;
    AnsweringDialogs dialogs;
    std::unique_ptr<ClientMainFrame> frame;
    QWidget* window = nullptr;
};

TEST(SearchBarClicks, EachButtonDoesItsWorkOnTheMainWindow) {
    Window w;
    SearchBar& bar = w.frame->search().bar();
    using Ids = std::vector<std::string>;

    // Today, the three days' button and the button of the day a week ago: dates and a search.
    w.click(SearchBar::kToday);
    EXPECT_EQ(bar.getFromDate(false), daysBack(0));
    EXPECT_EQ(bar.getToDate(false), daysBack(0));
    EXPECT_EQ(w.listed(), Ids{"TODAY"});
    w.click(SearchBar::kDay1);
    EXPECT_EQ(bar.getFromDate(false), daysBack(2));
    EXPECT_EQ(w.listed(), (Ids{"TODAY", "TWO"}));
    w.click(SearchBar::kDay2);
    EXPECT_EQ(bar.getFromDate(false), daysBack(7));
    EXPECT_EQ(bar.getToDate(false), daysBack(7));
    EXPECT_EQ(w.listed(), Ids{"WEEK"});

    // The calendar's range lands in the date fields.
    w.click(SearchBar::kCalendar);
    EXPECT_EQ(w.dialogs.calendars, 1);
    EXPECT_EQ(bar.getFromDate(false), "20240501");
    EXPECT_EQ(bar.getToDate(false), "20240502");

    // Clear empties the fields; Search then finds what a typed patient ID names.
    w.type(SearchBar::kPatientId, "MAY2");
    w.click(SearchBar::kClear);
    EXPECT_EQ(w.text(SearchBar::kPatientId), "");
    EXPECT_EQ(bar.getFromDate(false), "");
    w.type(SearchBar::kPatientId, "MAY1");
    w.click(SearchBar::kSearch);
    EXPECT_EQ(w.listed(), Ids{"MAY1"});

    // Patient information only: refused without a patient ID, a search with one.
    w.click(SearchBar::kClear);
    w.client.messageBoxes.clear();
    w.click(SearchBar::kSearchByPatient);
    EXPECT_EQ(w.client.messageBoxes, Ids{util::getMessage(msg::kPatientIDNotSpecified1293)});
    w.type(SearchBar::kPatientId, "TWO");
    w.click(SearchBar::kSearchByPatient);
    EXPECT_EQ(w.listed(), Ids{"TWO"});

    // The presets' and the tools' menus open under their buttons.
    w.click(SearchBar::kPresets);
    QStringList entries = shownMenu();
    EXPECT_TRUE(entries.join("|").contains("Last week's CT")) << entries.join(" | ").toStdString();
    w.click(SearchBar::kTools);
    entries = shownMenu();
    EXPECT_TRUE(entries.join("|").contains("Viewer tool")) << entries.join(" | ").toStdString();

    w.click(SearchBar::kDetailSearch);
    EXPECT_EQ(w.dialogs.detailSearches, 1);

    // Exit asks the main window to close (the request is still queued: nothing served it yet).
    auto* exit = w.form().findChild<QAbstractButton*>(QString::number(SearchBar::kExit));
    ASSERT_NE(exit, nullptr);
    ASSERT_TRUE(exit->isVisible());
    exit->click();
    EXPECT_TRUE(platform::ipc::MessageLoop::hasPendingPosted(w.frame->handle(), platform::ipc::WM_CLOSE));
}

} // namespace search_bar_clicks_test
