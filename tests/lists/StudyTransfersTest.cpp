// The study list's two transfer commands: what they hand the dialogs and what they show of
// the outcome, with the dialogs' work run without widgets.

#include <gtest/gtest.h>

#include <QApplication>
#include <string>
#include <vector>

#include "core/files/LogWriter.h"
#include "core/messages/Messages.h"
#include "lists/CHandlingFTPDlg.h"
#include "lists/CMovingDlg.h"
#include "lists/ListTestHost.h"
#include "lists/StudyCommands.h"
#include "lists/StudyListCtrl.h"
#include "lists/StudyView.h"
#include "lists/TransferDlg.h"
#include "localdb/DBManager.h"
#include "localdb/LocalDB.h"
#include "localdb/TestDatabase.h"

namespace study_transfers_test {

/// A study view over studies of the given sources, every row selected, the dialogs recorded.
struct TransferFixture {
    kytest::ListTestHost host;
    StudyView view{host};
    std::vector<std::string> shown;
    int movingRuns = 0;
    int ftpImages = -1;
    bool chooseOk = true;

    explicit TransferFixture(const std::vector<int>& sources, StudyInfo* extra = nullptr) {
        util::loadMessageTable("en");
        int n = 0;
        for (int source : sources)
            host.addStudy(source, {{StudyColumn::StudyIuid, "1.2.9." + std::to_string(++n)}});
        if (extra)
            host.studies.push_back(extra);
        view.resize(900, 400);
        view.createControls();
        view.onUpdate(StudyView::kHintStudyList);
        view.listCtrl()->selectAll();
        QApplication::processEvents();
        TransferDialogs dialogs;
        dialogs.chooseDestination = [this](TransferDlg& dialog) {
            dialog.init();
            dialog.aeTitle = "DEST";
            return chooseOk && dialog.onOK();
        };
        dialogs.runMoving = [this](CMovingDlg& dialog) {
            ++movingRuns;
            return dialog.doModal();
        };
        dialogs.runFtp = [this](CHandlingFTPDlg& dialog) {
            ftpImages = dialog.imageCount();
            return dialog.doModal();
        };
        dialogs.showError = [this](const std::string& text) { shown.push_back(text); };
        view.setTransferDialogs(dialogs);
    }
};

TEST(StudyTransfersTest, ACancelledDestinationShowsNoProgressDialog) {
    TransferFixture f({kSourceDicomPeer});
    f.chooseOk = false;
    EXPECT_TRUE(f.view.onCommand(studycmd::kDicomTransfer));
    EXPECT_EQ(f.movingRuns, 0);
    EXPECT_TRUE(f.shown.empty());
}

TEST(StudyTransfersTest, AFailedDicomTransferShowsItsTextOnce) {
    // Studies of a peer that the list does not know: the first fails, the second is not sent.
    TransferFixture f({kSourceDicomPeer, kSourceDicomPeer});
    EXPECT_TRUE(f.view.onCommand(studycmd::kDicomTransfer));
    EXPECT_EQ(f.movingRuns, 1);
    EXPECT_EQ(f.shown, std::vector<std::string>{"Wrong settings"});
    // The destination was remembered for the next time.
    EXPECT_EQ(f.host.previousValueIni().getString("TRANSFER", "AE", ""), "DEST");
}

TEST(StudyTransfersTest, PeerOnlySelectionsGiveTheFtpDialogNothingToSend) {
    TransferFixture f({kSourceDicomPeer, kSourceDicomPeer});
    EXPECT_TRUE(f.view.onCommand(studycmd::kFtpTransfer));
    EXPECT_EQ(f.ftpImages, 0);
    EXPECT_EQ(f.shown, std::vector<std::string>{"No data to be sent\n"});
}

TEST(StudyTransfersTest, TheFramesOfAMultiFrameImageAreSentOnce) {
    // The seed's study 1.2.392.1: five images, one of them three frames, seven records.
    kytest::TestDatabase database(kytest::Backend::SQLite);
    database.applySchema();
    database.runScriptFile(kytest::TestDatabase::sourceFile("tests/localdb/fixtures/localdb-seed.sql"));
    kytest::TempDir logFolder;
    kytest::TempDir store;
    LogWriter log(LOG_DEBUG, logFolder.path().c_str(), "localdb", 30);
    auto manager = std::make_unique<DBManager>(nullptr, &log, "DB", database.connectString());
    manager->open();
    LocalDB db(std::move(manager), &log);
    db.setStoreRoot(store.path());
    StudyInfoList found(false);
    ASSERT_TRUE(db.searchStudyByUID(&found, "1.2.392.1"));
    ASSERT_EQ(found.size(), 1u);
    // A peer's study beside it gives nothing.
    TransferFixture f({kSourceDicomPeer}, found[0]);
    EXPECT_TRUE(f.view.onCommand(studycmd::kFtpTransfer));
    EXPECT_EQ(f.ftpImages, 5);
    ASSERT_EQ(f.shown.size(), 1u);
}

} // namespace study_transfers_test
