// The study comment dialog against the stand-in image server: what it offers, the parameter
// texts it sends (compared byte for byte with texts Python builds), what the server stores, and
// a study whose server refuses the comment.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <QComboBox>

#include "DialogTestSupport.h"
#include "StudyWriteSupport.h"
#include "core/files/LogWriter.h"
#include "dialogs/CommentDlg.h"
#include "dialogs/DialogWidget.h"
#include "records/study/StudyInfo.h"
#include "records/study/StudyInfoList.h"
#include "server/ZubRequester.h"
#include "support/TestSupport.h"
#include "support/ZubServerProcess.h"

namespace comment_dlg_test {

using dialogs::CommentDlg;
using enum StudyColumn;

class CommentDlgTest : public ::testing::Test {
protected:
    CommentDlgTest() {
        // Three studies of one patient start with the same comments, but only E1 has a row in
        // StudyInfoEx, which the extended comment case needs to update.
        server.seed("INSERT INTO PatientInfo (Patient_ID) VALUES ('P1');"
                    "INSERT INTO BaseInfo VALUES ('E1', 'P1', ''), ('E2', 'P1', ''), ('E3', 'P1', '');"
                    "INSERT INTO StudyInfo (Exam_ID, Comment1, Comment3) VALUES"
                    " ('E1', 'old1', 'old3'), ('E2', 'old1', 'old3'), ('E3', 'old1', 'old3');"
                    "INSERT INTO StudyInfoEx VALUES ('E1', 'oldex');");
        requester.setServerUrl(server.url(), "");
    }

    /// A study of the stand-in with its first comment in columns 29 and 114.
    StudyInfo& addStudy(const std::string& examId, const std::string& extended = {}) {
        auto study = std::make_unique<StudyInfo>(kSourceImageServer);
        study->setRequester(&requester);
        study->setValue(ExamId, examId);
        study->setValue(CommentText, "old1");
        study->setValue(Comment3, "old3");
        study->setValue(ExtendedComment, extended);
        // Column 114 holds the comment shown to the user: the extended one if there is one,
        // otherwise the first comment. With "oldex" it starts as "oldex" while CommentText stays
        // "old1".
        study->setValue(Comment1, extended.empty() ? "old1" : extended);
        // The selection takes a plain pointer and owned keeps the study alive, so a study must
        // stay in owned as long as the selection is used.
        selection.push_back(study.get());
        owned.push_back(std::move(study));
        return *owned.back();
    }

    std::string stored(const std::string& sql) {
        const auto rows = dialogtest::storedRows(server, sql);
        return rows.empty() ? std::string("<none>") : rows.front();
    }

    dialogtest::Stores stores;
    kytest::ZubServerProcess server;
    ZubRequester requester{nullptr};
    std::vector<std::unique_ptr<StudyInfo>> owned;
    // Declared after owned, so it is destroyed first and never outlives the studies it points to.
    StudyInfoList selection{false};
};

TEST_F(CommentDlgTest, StoresTheConfiguredCommentOfOneStudy) {
    struct Case {
        const char* name;
        int number;              ///< [OPTION] STUDY_COMMENT_NO, 0 unset
        const char* extended;    ///< the study's extended comment
        const char* comment;     ///< typed
        const char* sentNo;      ///< the request's "no"
        const char* useEx;       ///< the request's "useex"
        StudyColumn column;      ///< the column written besides 114 for the first comment
        const char* storedQuery; ///< where the stand-in keeps it
        bool warns;
    };
    // The texts cover an apostrophe, which must survive the SQL, Japanese characters and an empty
    // comment, which is sent and stored like any other. Number 12 is out of range: the request
    // carries "1", the first comment is written and a warning is logged.
    const Case cases[] = {
        {"first comment", 0, "", "O'Brien 所見", "1", "0", CommentText,
         "SELECT Comment1 FROM StudyInfo WHERE Exam_ID='E1'", false},
        {"first comment, extended", 1, "oldex", "Wide's note", "1", "1", ExtendedComment,
         "SELECT Comment FROM StudyInfoEx WHERE Exam_ID='E1'", false},
        {"third comment", 3, "", "三番", "3", "0", Comment3,
         "SELECT Comment3 FROM StudyInfo WHERE Exam_ID='E1'", false},
        {"twelfth edits the first", 12, "", "twelve", "1", "0", CommentText,
         "SELECT Comment1 FROM StudyInfo WHERE Exam_ID='E1'", true},
        {"empty comment", 1, "", "", "1", "0", CommentText,
         "SELECT Comment1 FROM StudyInfo WHERE Exam_ID='E1'", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kytest::TempDir logs;
        LogWriter log(0, logs.path().c_str(), "client", 30);
        stores.context.log = &log;
        owned.clear();
        selection.clear();
        // The case with number 0 must stay first. The settings outlive each round, so after any
        // other case the option would still hold that case's number instead of being unset.
        if (c.number != 0)
            stores.common.setInt("OPTION", "STUDY_COMMENT_NO", c.number);
        StudyInfo& study = addStudy("E1", c.extended);
        // The server's list of requests grows over all cases, so the count taken here lets the
        // check below demand exactly one new request.
        const std::size_t before = dialogtest::sentParameters(server).size();

        CommentDlg dlg(stores.context, selection);
        dlg.init();
        dlg.controls.setText(CommentDlg::kComment, c.comment);
        dlg.command(1);

        ASSERT_TRUE(dlg.isEnded());
        EXPECT_EQ(dlg.result(), 1);
        const auto sent = dialogtest::sentParameters(server);
        ASSERT_EQ(sent.size(), before + 1);
        EXPECT_EQ(sent.back(),
                  dialogtest::expectedParameters(
                      "SaveComment.sql",
                      {{"id", "E1"}, {"no", c.sentNo}, {"comment", c.comment}, {"useex", c.useEx}}));
        EXPECT_EQ(stored(c.storedQuery), c.comment);
        EXPECT_EQ(study.getValue(c.column), c.comment);
        // Column 114 follows the first comment, whether plain or extended. An extended comment
        // leaves CommentText at "old1", and a third comment leaves both columns alone.
        if (c.column == CommentText || c.column == ExtendedComment) {
            EXPECT_EQ(study.getValue(Comment1), c.comment);
            if (c.column == ExtendedComment) {
                EXPECT_EQ(study.getValue(CommentText), "old1");
            }
        } else {
            EXPECT_EQ(study.getValue(CommentText), "old1");
            EXPECT_EQ(study.getValue(Comment1), "old1");
        }
        // No current file is taken as nothing logged, which is what the cases without a warning
        // expect.
        const std::string logged =
            log.currentFile().empty() ? std::string() : kytest::readFile(log.currentFile());
        EXPECT_EQ(logged.find("STUDY_COMMENT_NO") != std::string::npos, c.warns) << logged;
        EXPECT_EQ(logged.find("WARNING") != std::string::npos, c.warns) << logged;
        // The log belongs to this round only and is destroyed at its end, while the stores live
        // on, so the pointer must be cleared here.
        stores.context.log = nullptr;
    }
}

TEST_F(CommentDlgTest, OpensWithThePreparedCommentsTheCurrentCommentAndTheTitle) {
    // The prepared comments are split at <BR> and empty pieces are dropped, so this text gives
    // just A and B.
    stores.user.setValue("COMMENT", "MEMO", "A<BR><BR>B<BR>");
    StudyInfo& first = addStudy("E1", "the extended one");
    {
        CommentDlg dlg(stores.context, selection);
        dlg.init();
        EXPECT_EQ(dlg.controls.items(CommentDlg::kComment), (std::vector<std::string>{"A", "B"}));
        EXPECT_EQ(dlg.controls.text(CommentDlg::kComment), "the extended one") << "column 114 is shown";
        EXPECT_EQ(dlg.caption, "コメント1");
        // Stays 29, the first comment's column, although the text shown comes from the extended
        // comment.
        EXPECT_EQ(dlg.commentColumn, 29);
    }
    addStudy("E2");
    // The third comments now differ, "mine" against "old3", and the field must open empty for both
    // numbers tried below.
    first.setValue(Comment3, "mine");
    struct Case {
        int number;
        const char* title3;
        const char* caption;
        int column;
    };
    // An empty title falls back to the numbered caption, and a configured one replaces it. For
    // number 12 the title of comment 3 plays no part: the caption and commentNo keep the 12, while
    // the column falls back to 29.
    for (const Case& c : {Case{3, "", "コメント3", 78}, Case{3, "Findings", "Findings", 78},
                          Case{12, "Findings", "コメント12", 29}}) {
        stores.common.setInt("OPTION", "STUDY_COMMENT_NO", c.number);
        stores.common.setValue("STUDYLIST_EX", "COMMENT3", c.title3);
        CommentDlg dlg(stores.context, selection);
        dlg.init();
        EXPECT_EQ(dlg.controls.text(CommentDlg::kComment), "") << "two studies open empty";
        EXPECT_EQ(dlg.caption, c.caption);
        EXPECT_EQ(dlg.commentNo, c.number);
        EXPECT_EQ(dlg.commentColumn, c.column);
    }
    // The option still holds 12 from the last case, so this title is used through the fallback to
    // the first comment.
    stores.common.setValue("STUDYLIST_EX", "COMMENT1", "First");
    CommentDlg dlg(stores.context, selection);
    dlg.init();
    EXPECT_EQ(dlg.caption, "First") << "a number outside 1 to 10 takes the first comment's title";
}

TEST_F(CommentDlgTest, ARefusedStudyKeepsItsOldValuesAndTheLaterOnesAreNotSent) {
    server.seed("INSERT INTO RefusedKey VALUES ('E2');");
    addStudy("E1");
    StudyInfo& second = addStudy("E2");
    StudyInfo& third = addStudy("E3");
    dialogtest::ScriptedBoxes boxes;
    CommentDlg dlg(stores.context, selection);
    dlg.init();
    dlg.controls.setText(CommentDlg::kComment, "new");
    dlg.command(1);

    // A failed save keeps the dialog open, with one warning that starts with the fixed text and
    // includes the server's reason.
    EXPECT_FALSE(dlg.isEnded());
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text.rfind("Failed to save comments.\n", 0), 0u) << boxes.shown[0].text;
    EXPECT_NE(boxes.shown[0].text.find("refused: E2"), std::string::npos) << boxes.shown[0].text;
    EXPECT_EQ(boxes.shown[0].style, platform::kMbOk | platform::kMbIconWarning);
    EXPECT_EQ(dialogtest::sentParameters(server).size(), 2u) << "the third study is not sent";
    EXPECT_EQ(stored("SELECT Comment1 FROM StudyInfo WHERE Exam_ID='E1'"), "new");
    EXPECT_EQ(stored("SELECT Comment1 FROM StudyInfo WHERE Exam_ID='E2'"), "old1");
    // What was saved before the refusal stays saved: E1 has the new text both on the server and in
    // memory, and nothing is rolled back.
    EXPECT_EQ(owned[0]->getValue(Comment1), "new");
    EXPECT_EQ(second.getValue(CommentText), "old1") << "the refused study shows what its server holds";
    EXPECT_EQ(second.getValue(Comment1), "old1");
    EXPECT_EQ(third.getValue(Comment1), "old1");

    // Cancel leaves it all.
    dlg.command(2);
    EXPECT_EQ(dlg.result(), 2);
}

TEST_F(CommentDlgTest, AStudyOfAnotherSourceIsSkipped) {
    addStudy("E1");
    // A local database study mixed into the selection. It is passed over without a message, OK
    // still closes the dialog, and the single request is the one for E1.
    StudyInfo local(kSourceLocalDatabase);
    local.setValue(CommentText, "local");
    selection.push_back(&local);
    CommentDlg dlg(stores.context, selection);
    dlg.init();
    dlg.controls.setText(CommentDlg::kComment, "x");
    dlg.command(1);
    EXPECT_EQ(dlg.result(), 1);
    EXPECT_EQ(dialogtest::sentParameters(server).size(), 1u);
    EXPECT_EQ(local.getValue(CommentText), "local");
}

TEST_F(CommentDlgTest, TheWidgetShowsTheCombo) {
    stores.user.setValue("COMMENT", "MEMO", "A<BR>B");
    addStudy("E1");
    CommentDlg dlg(stores.context, selection);
    dialogs::DialogWidget widget(dlg, nullptr);
    widget.show();
    // The control is looked up by the dialog's own id and must be a combo box, as the two prepared
    // comments are offered as its entries.
    auto* combo = qobject_cast<QComboBox*>(widget.control(CommentDlg::kComment));
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->count(), 2);
    // One selected study opens with its current comment, not with the first prepared entry.
    EXPECT_EQ(combo->currentText(), "old1");
    // The caption the dialog writes in Japanese shows in the interface language.
    EXPECT_EQ(widget.windowTitle(), "Comment 1");
}

} // namespace comment_dlg_test
