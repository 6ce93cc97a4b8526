// The study list's two transfer commands: what they hand the dialogs and what they show of
// the outcome, with the dialogs' work run without widgets.

#include <gtest/gtest.h>

#include <QApplication>
#include <string>
#include <vector>

#include "core/files/LogWriter.h"
#include "core/messages/Messages.h"
#include "lists/StudyCommandTestHost.h"
#include "lists/StudyListCtrl.h"
#include "lists/StudyView.h"
#include "localdb/DBManager.h"
#include "localdb/LocalDB.h"
#include "localdb/TestDatabase.h"
#include "shell/CommandIds.h"

namespace study_transfers_test {

/// A study view over studies of the given sources, every row selected; the transfer dialogs
/// do their work unseen and the message boxes are recorded.
struct TransferFixture : kytest::CommandView {
    explicit TransferFixture(const std::vector<int>& sources, StudyInfo* extra = nullptr) {
        int n = 0;
        for (int source : sources)
            host.addStudy(source, {{StudyColumn::StudyIuid, "1.2.9." + std::to_string(++n)}});
        if (extra)
            host.studies.push_back(extra);
        show();
        view.listCtrl()->selectAll();
        QApplication::processEvents();
    }
};

TEST(StudyTransfersTest, ACancelledDestinationShowsNoProgressDialog) {
    TransferFixture f({kSourceDicomPeer});
    f.dialogs.answer = false;
    EXPECT_TRUE(f.view.onCommand(cmd::kDicomTransfer));
    EXPECT_EQ(f.dialogs.dicomTransfers, 0);
    EXPECT_TRUE(f.boxes.empty());
}

TEST(StudyTransfersTest, AFailedDicomTransferShowsItsTextOnce) {
    // Studies of a peer that the list does not know: the first fails, the second is not sent.
    TransferFixture f({kSourceDicomPeer, kSourceDicomPeer});
    EXPECT_TRUE(f.view.onCommand(cmd::kDicomTransfer));
    EXPECT_EQ(f.dialogs.dicomTransfers, 1);
    EXPECT_EQ(f.boxes, std::vector<std::string>{"Wrong settings"});
    // The destination was remembered for the next time.
    EXPECT_EQ(f.host.previousValueIni().getString("TRANSFER", "AE", ""), "DEST");
}

TEST(StudyTransfersTest, TheDestinationDialogListsTheConfiguredPeerAndOthers) {
    TransferFixture f({kSourceDicomPeer});
    f.host.local.setValue("STORESCP", "SCP1", "Archive/ARCHIVE/10.0.0.3/11112");
    f.dialogs.answer = false;
    EXPECT_TRUE(f.view.onCommand(cmd::kDicomTransfer));
    EXPECT_EQ(f.dialogs.destinations, (std::vector<std::string>{"Archive", "Others"}));
}

TEST(StudyTransfersTest, PeerOnlySelectionsGiveTheFtpDialogNothingToSend) {
    TransferFixture f({kSourceDicomPeer, kSourceDicomPeer});
    EXPECT_TRUE(f.view.onCommand(cmd::kFtpTransfer));
    EXPECT_EQ(f.dialogs.ftpImages, 0);
    EXPECT_EQ(f.boxes, std::vector<std::string>{"No data to be sent\n"});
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
    EXPECT_TRUE(f.view.onCommand(cmd::kFtpTransfer));
    EXPECT_EQ(f.dialogs.ftpImages, 5);
    ASSERT_EQ(f.boxes.size(), 1u);
}

} // namespace study_transfers_test
