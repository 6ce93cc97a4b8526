// The study list's commands in the running client: the frame installs the application's
// command host and the real study dialogs, so a command chosen on the list reaches the local
// database (SQLite through ODBC), which the tests read with the sqlite3 shell.

#include <gtest/gtest.h>

#include <QApplication>
#include <QItemSelectionModel>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "ClientTestSupport.h"
#include "SeededLocalDb.h"
#include "TestDatabase.h"
#include "app/ClientMainFrame.h"
#include "core/messages/Messages.h"
#include "dialogs/Dialog.h"
#include "dialogs/DialogControls.h"
#include "dialogs/EditProtocolDlg.h"
#include "lists/SeriesListCtrl.h"
#include "lists/StudyListCtrl.h"
#include "lists/StudyView.h"
#include "localdb/DBManager.h"
#include "localdb/LocalDB.h"
#include "platform/base/MessageBox.h"
#include "platform/ipc/MessageLoop.h"
#include "platform/ipc/WindowMessages.h"
#include "records/study/SeriesInfo.h"
#include "records/study/StudyInfo.h"
#include "shell/CommandIds.h"

namespace client_study_commands_test {

constexpr const char* kFirstStudy = "1.2.392.1";
constexpr const char* kSecondStudy = "1.2.392.2";
constexpr const char* kThirdStudy = "1.2.392.3";

/// The client on the seeded local database, searched once, its main window and panes built.
struct Client {
    Client() {
        kytest::giveSeededLocalDb(client, database);
        frame = std::make_unique<ClientMainFrame>(client.app(), DebugSettings{});
        frame->onInitDocument();
        frame->setInitialized(true);
        frame->document().setLocalCondition("Study_Date >= '20240101'");
        frame->document().doSearch();
    }
    ~Client() { frame.reset(); }

    StudyListCtrl& studies() { return *frame->panes().studyView()->listCtrl(); }
    std::vector<std::string> rowUids() {
        std::vector<std::string> uids;
        for (int row = 0; row < studies().getItemCount(); ++row)
            uids.push_back(
                static_cast<StudyInfo*>(studies().getItemData(row))->getValue(StudyColumn::StudyIuid).str());
        std::sort(uids.begin(), uids.end());
        return uids;
    }
    void select(const std::vector<std::string>& uids) {
        studies().selectionModel()->clearSelection();
        for (int row = 0; row < studies().getItemCount(); ++row) {
            const auto* study = static_cast<StudyInfo*>(studies().getItemData(row));
            if (std::find(uids.begin(), uids.end(), study->getValue(StudyColumn::StudyIuid)) != uids.end())
                studies().selectionModel()->select(studies().model()->index(row, 0),
                                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
        QApplication::processEvents();
    }
    std::string storedStudies() {
        return database.shellQuery("SELECT Study_Instance_UID FROM LocalStudy ORDER BY 1");
    }

    kytest::TestDatabase database{kytest::Backend::SQLite};
    kytest::ClientApp client;
    std::unique_ptr<ClientMainFrame> frame;
};

TEST(ClientStudyCommands, DeleteRemovesTheRowsAndTheListIsSearchedAgain) {
    Client c;
    ASSERT_EQ(c.rowUids(), (std::vector<std::string>{kFirstStudy, kSecondStudy, kThirdStudy}));
    ASSERT_NE(c.frame->studyCommands(), nullptr);

    // "No" deletes nothing.
    c.client.answer = platform::kIdNo;
    c.select({kFirstStudy, kThirdStudy});
    c.frame->onCommand(cmd::kDelete);
    ASSERT_EQ(c.client.messageBoxes.size(), 1u);
    EXPECT_NE(c.client.messageBoxes.front().find('2'), std::string::npos) << "two studies asked about";
    EXPECT_EQ(c.storedStudies(), "1.2.392.1\n1.2.392.2\n1.2.392.3\n");

    // "Yes": both go with their image rows, and the main window is asked to search again.
    c.client.answer = platform::kIdYes;
    c.client.messageBoxes.clear();
    c.frame->onCommand(cmd::kDelete);
    EXPECT_EQ(c.storedStudies(), "1.2.392.2\n");
    EXPECT_EQ(c.database.shellQuery("SELECT COUNT(*) FROM LocalImage WHERE Study_Instance_UID='1.2.392.1'"),
              "0\n");
    EXPECT_EQ(c.client.messageBoxes.size(), 1u) << "no failure to report";
    EXPECT_TRUE(platform::ipc::MessageLoop::hasPendingPosted(c.frame->handle(), platform::ipc::WM_USER + 44));
}

TEST(ClientStudyCommands, ProtocolEditOpensTheRealDialogAndStoresTheName) {
    Client c;
    ASSERT_GE(c.frame->panes().selectStudyByUID(kSecondStudy), 0);
    QApplication::processEvents();
    SeriesListCtrl& series = *c.frame->panes().seriesView()->listCtrl();
    ASSERT_EQ(series.getItemCount(), 1);
    series.selectionModel()->select(series.model()->index(0, 0),
                                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    QApplication::processEvents();
    ASSERT_NE(c.frame->document().getCurrentSeries(), nullptr);

    // The user types a name with an apostrophe and presses OK, or cancels.
    std::vector<int> opened;
    bool confirm = false;
    c.frame->studyDialogs().run = [&](dialogs::Dialog& dialog, QWidget*) {
        opened.push_back(dialog.dialogTemplate().id);
        dialog.init();
        dialog.controls.typeText(dialogs::EditProtocolDlg::kProtocol, "O'Brien head");
        dialog.command(confirm ? 1 : 2);
        return dialog.result();
    };
    c.frame->panes().setSeriesActive(true);
    const std::string query =
        "SELECT COALESCE(Protocol_Name,'-') FROM LocalImage WHERE Study_Instance_UID='" +
        std::string(kSecondStudy) + "'";
    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok);
        confirm = ok;
        c.frame->onCommand(cmd::kEditProtocol);
        EXPECT_EQ(c.database.shellQuery(query), ok ? "O'Brien head\n" : "-\n");
    }
    EXPECT_EQ(opened, std::vector<int>(2, dialogs::EditProtocolDlg::kTemplate));
}

} // namespace client_study_commands_test
