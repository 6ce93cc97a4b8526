#pragma once

#include "dialogs/Dialog.h"
#include "dialogs/DialogContext.h"

class StudyInfo;
class StudyInfoList;

namespace dialogs {

/// One of the ten numbered comments of the selected studies (dialog 238): the site's
/// [OPTION] "STUDY_COMMENT_NO" says which; the prepared comments of the user's settings are
/// offered. OK writes the comment into every study of an image server and stores it there
/// with "SaveComment.sql", study by study; a study whose server refuses it keeps its old
/// values, the studies before it stay stored and those after it untouched.
class CommentDlg : public Dialog {
public:
    static constexpr int kTemplate = 238;
    static constexpr int kComment = 2345;

    CommentDlg(const DialogContext& context, const StudyInfoList& studies);

    const StudyInfoList& studies;
    /// The comment number N sent to the server.
    int commentNo = 1;
    /// The study column that holds comment N.
    int commentColumn;

    static const DialogTemplate& resource();

protected:
    bool onInitDialog() override;
    void onOK() override;

private:
    /// Writes the comment into the study and sends it; throws when the server refuses it.
    void store(StudyInfo& study, const std::string& comment) const;

    const DialogContext& m_context;
};

} // namespace dialogs
