/*
 * Edits one reading request for several studies and sends it to the server of each. onInitDialog
 * merges the studies' values into one priority, destination and comment and marks the fields in
 * which they differ; onCommand keeps the priority and the usable combos in step with the radio
 * buttons. onOK passes the texts to store for one study after another. The first refusal ends that
 * loop: studies before it keep the new request, the refused one gets its old values back, and
 * those after it are not touched.
 */
#include "dialogs/RequestDlg.h"

#include <cstdlib>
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

namespace dialogs {

namespace {

using enum StudyColumn;

constexpr const char* kRequestDlgSection = "READREQUEST";
// Separates the choices within a single settings value.
constexpr const char* kRequestDlgLineBreak = "<BR>";
// Stands for differing priorities. It is not 0, so the combos stay enabled, and it is below 1, so
// store leaves each study's own priority alone.
constexpr int kMixed = -1;
/// The radio group in the order of the priority numbers.
const std::vector<int> kPriorityGroup = {RequestDlg::kNone, RequestDlg::kNormal, RequestDlg::kSemiUrgent,
                                         RequestDlg::kUrgent};

/// The priority of column 70; a text that is not a number reads as 0.
int priorityOf(const StudyInfo& study) {
    return std::atoi(study.getValue(RequestStatusCode).c_str());
}

} // namespace

const DialogTemplate& RequestDlg::resource() {
    static const DialogTemplate dialog{kTemplate,
                                       "読影依頼",
                                       231,
                                       118,
                                       false,
                                       {
                                           {-1, ControlKind::Group, "優先度", 7, 4, 217, 28},
                                           {kNone, ControlKind::Radio, "なし", 15, 15, 40, 10},
                                           {kNormal, ControlKind::Radio, "通常", 58, 15, 40, 10},
                                           {kSemiUrgent, ControlKind::Radio, "準緊急", 100, 15, 64, 10},
                                           {kUrgent, ControlKind::Radio, "緊急", 166, 15, 54, 10},
                                           {-1, ControlKind::Label, "依頼先", 7, 41, 48, 8},
                                           {kDestination, ControlKind::Combo, "", 57, 39, 167, 100},
                                           {-1, ControlKind::Label, "コメント", 7, 60, 48, 8},
                                           {kComment, ControlKind::Combo, "", 57, 58, 167, 100},
                                           {1, ControlKind::DefaultButton, "OK", 120, 97, 50, 14},
                                           {2, ControlKind::Button, "キャンセル", 174, 97, 50, 14},
                                       }};
    return dialog;
}

RequestDlg::RequestDlg(const DialogContext& context, const StudyInfoList& studies)
    : Dialog(resource()), studies(studies), m_context(context) {}

// Moves only the priority between member and buttons; the texts of the combos are read directly in
// onOK.
void RequestDlg::updateData(bool save) {
    // -1 (the studies differ) leaves every button unset.
    if (save)
        priority = controls.radioIndex(kPriorityGroup);
    else
        controls.checkRadio(kPriorityGroup, priority);
}

// Only "none" (0) disables the combos, as store then clears both texts anyway. With differing
// priorities (-1) a destination or comment can still be set for all studies.
void RequestDlg::enableChoices() {
    controls.enable(kDestination, priority != 0);
    controls.enable(kComment, priority != 0);
}

bool RequestDlg::onInitDialog() {
    for (const auto& [id, key] :
         {std::pair{kDestination, "PHYSICIANS"}, std::pair{kComment, "DESCRIPTION"}}) {
        // The blank entry comes first so that a text can be emptied from the list. Empty pieces of
        // the setting are skipped below: "A<BR><BR>B" offers "", "A" and "B".
        controls.addItem(id, "");
        std::vector<std::string> choices;
        if (m_context.userIni)
            util::split(choices, m_context.userIni->getValue(kRequestDlgSection, key, ""),
                        kRequestDlgLineBreak);
        for (const std::string& choice : choices)
            if (!choice.empty())
                controls.addItem(id, choice);
    }
    std::string destination;
    std::string comment;
    for (std::size_t i = 0; i < studies.size(); ++i) {
        const StudyInfo& study = *studies[i];
        // The first study supplies the values the others are compared with. Without studies the
        // priority stays 0 and both texts empty.
        if (i == 0) {
            priority = priorityOf(study);
            destination = study.getValue(RequestPhysician);
            comment = study.getValue(RequestDescription);
            continue;
        }
        // Once mixed, the priority stays mixed: 1, 2, 2 gives -1 at the second study, and the
        // third does not change that.
        if (priorityOf(study) != priority)
            priority = kMixed;
        // The flag is needed beside the cleared text. With the destinations "A", "B" and "", the
        // second study clears the text and the third then equals it, yet the studies still differ.
        if (study.getValue(RequestPhysician) != destination) {
            destination.clear();
            destinationMixed = true;
        }
        if (study.getValue(RequestDescription) != comment) {
            comment.clear();
            commentMixed = true;
        }
    }
    updateData(false);
    controls.setText(kDestination, destination);
    controls.setText(kComment, comment);
    // Reads the priority back from the buttons, so that enableChoices decides by what is shown.
    updateData(true);
    enableChoices();
    return true;
}

void RequestDlg::onCommand(int id) {
    if (id != kNone && id != kNormal && id != kSemiUrgent && id != kUrgent)
        return;
    updateData(true);
    enableChoices();
}

// Changes the study first and sends afterwards, because the command is put together from the
// study's columns.
void RequestDlg::store(StudyInfo& study, const std::string& destination, const std::string& comment) const {
    // A study without a requester is passed over unchanged, and the loop in onOK goes on with the
    // next one.
    ZubRequester* requester = study.getRequester();
    if (!requester)
        return;
    // Must be taken before the first setValue. RequestStatus is included because
    // setRequestStatusText below works on the request's status as well.
    StudyColumnSnapshot before(study,
                               {RequestStatusCode, RequestPhysician, RequestDescription, RequestStatus});
    // "None" withdraws the whole request, whatever the combos contain and whether or not the
    // studies differed.
    if (priority == 0) {
        study.setValue(RequestStatusCode, "");
        study.setValue(RequestPhysician, "");
        study.setValue(RequestDescription, "");
    } else {
        bool written = false;
        if (priority >= 1) {
            study.setValue(RequestStatusCode, std::to_string(priority));
            written = true;
        }
        // A blank text means "keep" where the studies differed and "clear" where they agreed. For
        // "A" and "B", blank keeps both and "C" replaces both; for "A" and "A", blank empties
        // both.
        if (!destinationMixed || !destination.empty()) {
            study.setValue(RequestPhysician, destination);
            written = true;
        }
        if (!commentMixed || !comment.empty()) {
            study.setValue(RequestDescription, comment);
            written = true;
        }
        // Reached when the priority is still mixed and both texts are mixed and blank: there is
        // nothing to change, so the server is not called.
        if (!written)
            return;
    }
    study.setRequestStatusText();
    const std::string status = study.getValue(RequestStatusCode).str();
    try {
        // Each value is read back from the study, so fields that were kept are sent along with the
        // changed ones. Priority 2 is sent as st=2, an empty code as st=0.
        sendExecSql(*requester, "file=SaveRequest.sql&id=" + templateValue(study.getValue(ExamId).str()) +
                                    "&st=" + templateValue(status.empty() ? "0" : status) +
                                    "&ds=" + templateValue(study.getValue(RequestDescription).str()) +
                                    "&ph=" + templateValue(study.getValue(RequestPhysician).str()));
    } catch (...) {
        // The old columns return before the exception goes on to onOK, so the study does not show
        // a request its server refused.
        before.restore();
        throw;
    }
}

void RequestDlg::onOK() {
    updateData(true);
    const std::string destination = controls.text(kDestination);
    const std::string comment = controls.text(kComment);
    try {
        for (StudyInfo* study : studies)
            store(*study, destination, comment);
    } catch (const std::exception& e) {
        if (m_context.log)
            m_context.log->writeFormat(LOG_ERROR, "Failed to save the request\n%s", e.what());
        platform::messageBox(serverMessage(msg::kFailedSaveRequest, e.what()), {},
                             platform::kMbOk | platform::kMbIconWarning);
        // The dialog stays open with the entries intact. Another OK starts again at the first
        // study and sends the ones already stored once more.
        return;
    }
    endDialog(platform::kIdOk);
}

} // namespace dialogs
