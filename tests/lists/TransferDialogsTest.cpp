// The two transfer progress dialogs over their work: what each ends with for what the work did,
// without widgets and on screen, where the work's reports end the dialog.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/CProgressBarEx.h"
#include "core/messages/Messages.h"
#include "core/settings/IniFileManager.h"
#include "lists/CHandlingFTPDlg.h"
#include "lists/CMovingDlg.h"
#include "lists/HandlingFtpDlgWidget.h"
#include "lists/MovingDlgWidget.h"
#include "net/SCPInfo.h"
#include "records/study/ImageInfo.h"
#include "records/study/ImageInfoList.h"
#include "records/study/StudyInfo.h"
#include "records/study/StudyInfoList.h"
#include "support/TestSupport.h"

namespace transfer_dialogs_test {

class TransferDialogsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { util::loadMessageTable("en"); }

    /// A list of one study of a DICOM peer whose source record is missing: the work fails at
    /// once, before any association.
    TransferDialogsTest() { studies.push_back(&unsendable); }

    StudyInfo unsendable{kSourceDicomPeer};
    StudyInfoList studies{false};
    StudyInfoList none{false};
    SCPInfo destination;
};

TEST_F(TransferDialogsTest, TheDicomTransferEndsOkOnlyWhenEveryStudyArrived) {
    const struct {
        StudyInfoList* list;
        int result;
        const char* error;
    } cases[] = {{&none, CMovingDlg::kIdOk, ""}, {&studies, CMovingDlg::kIdCancel, "Wrong settings"}};
    for (const auto& c : cases) {
        CMovingDlg unseen(c.list, &destination, {});
        EXPECT_EQ(unseen.doModal(), c.result) << c.error;
        EXPECT_EQ(unseen.errorText(), c.error);
        CMovingDlg shown(c.list, &destination, {});
        MovingDlgWidget widget(nullptr, shown);
        EXPECT_EQ(widget.exec(), c.result) << c.error;
        EXPECT_EQ(shown.errorText(), c.error);
    }
    CMovingDlg aborted(&none, &destination, {});
    EXPECT_EQ(aborted.cancelAndWait(), CMovingDlg::kIdCancel);
    EXPECT_EQ(aborted.errorText(), "The process has been discontinued");
}

TEST_F(TransferDialogsTest, TheFtpTransferEndsCancelledWithItsErrorsAndItsStagesOnTheirBars) {
    ImageInfoList images(false);
    CHandlingFTPDlg empty;
    empty.work().setTask(images, nullptr, nullptr);
    EXPECT_EQ(empty.doModal(), CHandlingFTPDlg::kIdCancel);
    EXPECT_EQ(empty.errors(), std::vector<std::string>{"No data to be sent"});

    // Two images fetched and packed, whose upload finds no server: the first two bars run full,
    // the third stays empty, and the workers' end ends the dialog.
    StudyInfo study(kSourceLocalDatabase);
    ImageInfo first(&study, false, 0);
    ImageInfo second(&study, false, 0);
    first.setAttribute(ImageAttribute::SopInstanceUid, "1.2.3.1");
    second.setAttribute(ImageAttribute::SopInstanceUid, "1.2.3.2");
    images.push_back(&first);
    images.push_back(&second);
    IniFileManager settings;
    settings.setString("FTP", "PARAMETER",
                       "1,x,127.0.0.1:" + std::to_string(kytest::freeLoopbackPort()) + ",u,p");
    kytest::TempDir profile;
    CHandlingFTPDlg failing;
    failing.work().setTask(images, nullptr, &settings);
    failing.work().setProfileFolder(profile.path());
    failing.work().setFetcher(
        [](ImageInfo&, const std::string& target) { kytest::writeFile(target, "DICM"); });
    HandlingFtpDlgWidget widget(nullptr, failing);
    EXPECT_EQ(widget.exec(), CHandlingFTPDlg::kIdCancel);
    EXPECT_EQ(failing.errors().size(), 2u);
    const struct {
        int id;
        int end;
    } filled[] = {{CHandlingFTPDlg::kFetchBar, 100},
                  {CHandlingFTPDlg::kPackBar, 100},
                  {CHandlingFTPDlg::kUploadBar, 0}};
    for (const auto& f : filled) {
        ASSERT_NE(widget.bar(f.id), nullptr) << f.id;
        EXPECT_EQ(widget.bar(f.id)->barEnd(100), f.end) << f.id;
    }
    EXPECT_EQ(failing.onAbort(), CHandlingFTPDlg::kIdCancel);
    EXPECT_EQ(failing.errors().back(), "Discontinued");

    const struct {
        int stage;
        int bar;
    } bars[] = {{FtpWork::kFetchStage, CHandlingFTPDlg::kFetchBar},
                {FtpWork::kPackStage, CHandlingFTPDlg::kPackBar},
                {FtpWork::kUploadStage, CHandlingFTPDlg::kUploadBar}};
    for (const auto& b : bars)
        EXPECT_EQ(CHandlingFTPDlg::barOf(b.stage), b.bar) << b.stage;
}

} // namespace transfer_dialogs_test
