#pragma once

#include <functional>
#include <string>

#include "dialogs/Dialog.h"
#include "dialogs/DialogContext.h"

class LoginInfo;

namespace dialogs {

/// The new password of one user, typed twice into masked edits (dialog 173). OK turns it into
/// the form the image server keeps ([OPTION] CRYPT of the common settings) and stores that in
/// the record, which marks it modified; the caller saves the record.
class PasswordDlg : public Dialog {
public:
    static constexpr int kTemplate = 173;
    static constexpr int kNew = 2006;
    static constexpr int kRepeat = 2007;
    static constexpr int kMaxLength = 20;
    /// Shown when the server cannot encrypt or save a password; a fixed text of its own.
    static constexpr const char* kCannotSave = "パスワードが保存できません";

    PasswordDlg(const DialogContext& context, LoginInfo* user);
    ~PasswordDlg() override;

    static const DialogTemplate& resource();

    /// The stored form of a typed password, as the server expects it: asked of the primary
    /// server for CRYPT "TOLVARN", the text itself otherwise. On failure the fixed message is
    /// shown and false returned.
    static bool storedForm(const DialogContext& context, const std::string& plain, std::string& stored);

protected:
    void onOK() override;
    void onCancel() override;

private:
    /// Empties both edits, so no typed password outlives the dialog.
    void clearEntries();

    const DialogContext& m_context;
    LoginInfo* m_user;
};

/// The main window's change-password command for the logged-in user: runs the dialog (through
/// run) and saves the record on the server at once. When the save fails the user is told with
/// the fixed message and the record keeps its old password. True when the new one was saved.
bool changeOwnPassword(const DialogContext& context, const std::function<int(Dialog&)>& run);

} // namespace dialogs
