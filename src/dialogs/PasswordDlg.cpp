/*
 * Takes a new password typed twice, turns it into the form the server keeps and places that in the
 * user's record. onOK compares the two entries, passes one through storedForm and touches the
 * record only after that succeeded, so a failed conversion leaves the record as it was and the
 * dialog open. changeOwnPassword wraps the dialog for the logged-in user: it holds the old
 * password and flag while the dialog runs, saves the record, and puts both back when the save
 * fails.
 */
#include "dialogs/PasswordDlg.h"

#include "appbase/LoginInfo.h"
#include "appbase/UserAdmin.h"
#include "core/messages/MessageIds.h"
#include "core/settings/IniFile.h"
#include "core/text/TextUtil.h"
#include "platform/base/MessageBox.h"

namespace dialogs {

const DialogTemplate& PasswordDlg::resource() {
    static const DialogTemplate dialog{
        kTemplate,
        "パスワード変更",
        205,
        81,
        false,
        {
            {-1, ControlKind::Label, "新しいパスワードを入力", 7, 10, 80, 8},
            {kNew, ControlKind::Edit, "", 92, 8, 106, 12, "T", kMaxLength, 0, kEditPassword},
            {-1, ControlKind::Label, "パスワードを再入力", 7, 30, 80, 8},
            {kRepeat, ControlKind::Edit, "", 92, 28, 106, 12, "T", kMaxLength, 0, kEditPassword},
            {1, ControlKind::DefaultButton, "OK", 92, 58, 50, 14},
            {2, ControlKind::Button, "キャンセル", 148, 58, 50, 14},
        }};
    return dialog;
}

PasswordDlg::PasswordDlg(const DialogContext& context, LoginInfo* user)
    : Dialog(resource()), m_context(context), m_user(user) {}

// Covers closings that pass through neither onOK nor onCancel.
PasswordDlg::~PasswordDlg() {
    clearEntries();
}

bool PasswordDlg::storedForm(const DialogContext& context, const std::string& plain, std::string& stored) {
    // Absent common settings and an absent CRYPT key both give an empty type, so the two cases
    // lead to the same call.
    const std::string type =
        context.commonIni != nullptr ? context.commonIni->getValue("OPTION", "CRYPT", "") : std::string();
    if (getEncryptedPassword(context.log, context.primaryServer, plain, type, stored))
        return true;
    wipePassword(stored);
    platform::messageBox(kCannotSave, context.appTitle, platform::kMbOk);
    return false;
}

void PasswordDlg::clearEntries() {
    for (const int id : {kNew, kRepeat})
        if (ControlState* state = controls.find(id))
            wipePassword(state->text);
}

void PasswordDlg::onOK() {
    // Trailing blanks are not part of a password: the login cuts them too.
    std::string first = util::trimRight(controls.text(kNew));
    std::string second = util::trimRight(controls.text(kRepeat));
    // The result is kept in a flag so that the second copy can be wiped before either branch; the
    // first is still needed for storedForm.
    const bool match = first == second;
    wipePassword(second);
    if (!match) {
        wipePassword(first);
        message(msg::kNoMatch, platform::kMbOk);
        return;
    }
    // Two entries of blanks only are trimmed to "" and end up here as well. An empty password
    // needs an explicit Yes; another answer leads back to the open dialog.
    if (first.empty() && message(msg::kEmpty, platform::kMbYesNo) != platform::kIdYes)
        return;
    std::string stored;
    const bool encrypted = storedForm(m_context, first, stored);
    wipePassword(first);
    if (!encrypted)
        return;
    if (m_user != nullptr)
        m_user->setPassword(stored.c_str());
    wipePassword(stored);
    clearEntries();
    endDialog(platform::kIdOk);
}

void PasswordDlg::onCancel() {
    clearEntries();
    endDialog(platform::kIdCancel);
}

bool changeOwnPassword(const DialogContext& context, const std::function<int(Dialog&)>& run) {
    LoginInfo* user = context.login;
    if (user == nullptr)
        return false;
    // Must be copied before the dialog runs, because onOK overwrites the record before the server
    // is asked to save it.
    std::string oldPassword = user->password;
    const bool oldModified = user->modified;
    PasswordDlg dlg(context, user);
    if (run(dlg) != platform::kIdOk) {
        wipePassword(oldPassword);
        return false;
    }
    if (user->editUserInfo(context.log, context.primaryServer, user->getUserID(false))) {
        wipePassword(oldPassword);
        return true;
    }
    // The server kept the old password: so does the record, and the user is told.
    user->password = oldPassword;
    // Storing the password marked the record modified. The former flag is put back rather than
    // false, so a record with other unsaved changes stays marked.
    user->modified = oldModified;
    wipePassword(oldPassword);
    platform::messageBox(PasswordDlg::kCannotSave, context.appTitle, platform::kMbOk);
    return false;
}

} // namespace dialogs
