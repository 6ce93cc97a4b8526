#pragma once

#include "dialogs/Dialog.h"
#include "dialogs/DialogContext.h"

class StudyInfo;
class StudyInfoList;

namespace dialogs {

/// The reading request of the selected studies (dialog 197): priority, destination and
/// comment, the choices offered from the user's [READREQUEST] settings. Values the studies
/// differ in open unset; left unset, every study keeps its own. OK writes the request into
/// every study of an image server and stores the study's whole request there with
/// "SaveRequest.sql", study by study; a study whose server refuses it keeps its old values.
class RequestDlg : public Dialog {
public:
    static constexpr int kTemplate = 197;
    static constexpr int kNone = 2204;
    static constexpr int kNormal = 2202;
    static constexpr int kSemiUrgent = 2203;
    static constexpr int kUrgent = 2205;
    static constexpr int kDestination = 2261;
    static constexpr int kComment = 2260;

    RequestDlg(const DialogContext& context, const StudyInfoList& studies);

    const StudyInfoList& studies;
    /// 0 none, 1 normal, 2 semi-urgent, 3 urgent; -1 the studies differ and none is set.
    int priority = 0;
    bool destinationMixed = false;
    bool commentMixed = false;

    static const DialogTemplate& resource();

protected:
    bool onInitDialog() override;
    void onOK() override;
    void onCommand(int id) override;

private:
    void updateData(bool save);
    void enableChoices();
    /// Writes the request into the study and sends it; throws when the server refuses it.
    void store(StudyInfo& study, const std::string& destination, const std::string& comment) const;

    const DialogContext& m_context;
};

} // namespace dialogs
