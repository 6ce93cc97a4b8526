/*
 * Edits one numbered comment for one or several studies and saves it study by study. onInitDialog
 * takes the number and title from the common settings, offers the user's prepared texts and shows
 * the present comment if there is exactly one study. onOK hands the text to store for each study;
 * store changes the record, sends the request and puts the record back if that throws. The number
 * therefore decides which column is shown, changed and sent.
 */
#include "dialogs/CommentDlg.h"

#include <exception>

#include "core/files/LogWriter.h"
#include "core/messages/MessageIds.h"
#include "core/settings/IniFile.h"
#include "core/text/TextUtil.h"
#include "dialogs/StudyServerWrite.h"
#include "platform/base/MessageBox.h"
#include "records/study/StudyInfo.h"
#include "records/study/StudyInfoList.h"
#include "server/ServerMessages.h"
#include "server/ZubRequester.h"

namespace dialogs {

namespace {

using enum StudyColumn;

// Separates the prepared texts inside one settings value: "A<BR>B" offers the two entries A and B.
constexpr const char* kLineBreak = "<BR>";
/// String resource 32992, the caption when the comment has no title.
constexpr const char* kCaptionPattern = "コメント%d";
constexpr const char* kOptionSection = "OPTION";
constexpr const char* kNumberKey = "STUDY_COMMENT_NO";
constexpr int kFirstComment = 1;
constexpr int kLastComment = 10;

/// The study column of comment N (1 to 10); the first comment's server column otherwise.
StudyColumn commentColumnOf(int number) {
    // The position is the comment number less one, so number 3 reads index 2, Comment3. The order
    // must be kept, and the range test below protects the index.
    static constexpr StudyColumn kColumns[] = {CommentText, Comment2, Comment3, Comment4, Comment5,
                                               Comment6,    Comment7, Comment8, Comment9, Comment10};
    if (number < kFirstComment || number > kLastComment)
        return CommentText;
    return kColumns[number - kFirstComment];
}

bool inRange(int number) {
    return number >= kFirstComment && number <= kLastComment;
}

std::string captionOf(int number) {
    std::string caption = kCaptionPattern;
    // The pattern must contain "%d": without it find gives npos and replace throws. Number 3 gives
    // "コメント3".
    caption.replace(caption.find("%d"), 2, std::to_string(number));
    return caption;
}

} // namespace

const DialogTemplate& CommentDlg::resource() {
    static const DialogTemplate dialog{kTemplate,
                                       "コメント",
                                       259,
                                       46,
                                       false,
                                       {
                                           {kComment, ControlKind::Combo, "", 7, 7, 245, 120},
                                           {1, ControlKind::DefaultButton, "OK", 148, 25, 50, 14},
                                           {2, ControlKind::Button, "キャンセル", 202, 25, 50, 14},
                                       }};
    return dialog;
}

CommentDlg::CommentDlg(const DialogContext& context, const StudyInfoList& studies)
    : Dialog(resource()), studies(studies), commentColumn(columnIndex(CommentText)), m_context(context) {}

bool CommentDlg::onInitDialog() {
    if (m_context.userIni) {
        std::vector<std::string> prepared;
        util::split(prepared, m_context.userIni->getValue("COMMENT", "MEMO", ""), kLineBreak);
        // Skips the empty pieces that an empty setting or a break at either end can leave.
        for (const std::string& text : prepared)
            if (!text.empty())
                controls.addItem(kComment, text);
    }
    if (m_context.commonIni)
        commentNo = m_context.commonIni->getInt(kOptionSection, kNumberKey, 1);
    commentColumn = columnIndex(commentColumnOf(commentNo));
    // For a number such as 12 the title and column are those of comment 1, but commentNo itself
    // keeps the 12, so that onOK can still log it.
    const int titleNumber = inRange(commentNo) ? commentNo : kFirstComment;
    const std::string title =
        m_context.commonIni
            ? m_context.commonIni->getValue("STUDYLIST_EX", "COMMENT" + std::to_string(titleNumber), "")
            : std::string();
    std::string current;
    // With several studies the edit starts empty, since they may hold different comments; OK then
    // gives the same text to each study that has a requester.
    if (studies.size() == 1) {
        const StudyInfo& study = *studies.front();
        // The first comment as the list shows it: the extended comment when there is one.
        current = commentColumn == columnIndex(CommentText) ? study.getValue(Comment1)
                                                            : study.getValue(commentColumn);
    }
    controls.setText(kComment, current);
    caption = title.empty() ? captionOf(commentNo) : title;
    return true;
}

void CommentDlg::store(StudyInfo& study, const std::string& comment) const {
    ZubRequester* requester = study.getRequester();
    // A study without a requester is passed over unchanged and without an error, so the loop in
    // onOK goes on to the next one.
    if (!requester)
        return;
    const StudyColumn column = commentColumnOf(commentNo);
    // Must be taken before the first setValue and name each column changed below, or a failed
    // request would leave part of the new text in the record.
    StudyColumnSnapshot before(study, {column, ExtendedComment, Comment1});
    bool extended = false;
    if (column == CommentText) {
        // Decided before anything is written. If the study has an extended comment, that column
        // takes the text and useex is sent as 1; if not, CommentText takes it and useex is 0.
        // Comment1 follows in both cases because it is the column the dialog reads for the first
        // comment. Comments 2 to 10 send 0.
        extended = !study.getValue(ExtendedComment).empty();
        study.setValue(extended ? ExtendedComment : CommentText, comment);
        study.setValue(Comment1, comment);
    } else {
        study.setValue(column, comment);
    }
    // The dialog edits the first comment for a number outside 1 to 10, so that is the one sent.
    const int sentNo = inRange(commentNo) ? commentNo : kFirstComment;
    try {
        sendExecSql(*requester, "file=SaveComment.sql&id=" + templateValue(study.getValue(ExamId).str()) +
                                    "&no=" + templateValue(std::to_string(sentNo)) + "&comment=" +
                                    templateValue(comment) + "&useex=" + templateValue(extended ? "1" : "0"));
    } catch (...) {
        // Restores only this study, then passes the same exception on so that onOK can report it.
        before.restore();
        throw;
    }
}

void CommentDlg::onOK() {
    const std::string comment = controls.text(kComment);
    if (!inRange(commentNo) && m_context.log)
        m_context.log->writeFormat(LOG_WARNING,
                                   "[%s] %s is %d, outside 1 to 10: the first comment is edited and sent",
                                   kOptionSection, kNumberKey, commentNo);
    // The first failure ends the loop: studies already stored keep the new comment and later ones
    // are not tried. The dialog stays open, and another OK starts again from the first study.
    try {
        for (StudyInfo* study : studies)
            store(*study, comment);
    } catch (const std::exception& e) {
        if (m_context.log)
            m_context.log->writeFormat(LOG_ERROR, "Failed to save comments\n%s", e.what());
        platform::messageBox(serverMessage(msg::kFailedSaveComments, e.what()), {},
                             platform::kMbOk | platform::kMbIconWarning);
        return;
    }
    endDialog(platform::kIdOk);
}

} // namespace dialogs
