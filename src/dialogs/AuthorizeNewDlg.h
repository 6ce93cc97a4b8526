#pragma once

#include <string>
#include <vector>

#include "dialogs/Dialog.h"
#include "dialogs/DialogContext.h"

class LoginInfo;

namespace dialogs {

/// The ID and the first password of a new user (dialog 163). OK checks the ID against the
/// listed ones and the characters the server's files cannot hold, turns the password into its
/// stored form and fills the record; nothing else is sent.
class AuthorizeNewDlg : public Dialog {
public:
    static constexpr int kTemplate = 163;
    static constexpr int kUserId = 2042;
    static constexpr int kPassword = 2006;
    static constexpr int kMaxLength = 32;
    /// The characters an ID may not hold.
    static constexpr const char* kRefused = "'\"\\/*:?<>|";

    AuthorizeNewDlg(const DialogContext& context, LoginInfo* user,
                    const std::vector<std::string>* existingIds);
    ~AuthorizeNewDlg() override;

    static const DialogTemplate& resource();

    /// The built-in administrator, in any letter case: never created or taken in, since saving
    /// it would overwrite that account's password.
    static bool isBuiltInAdministrator(const std::string& id);

protected:
    bool onInitDialog() override;
    void onOK() override;
    void onCancel() override;

private:
    bool idRefused(const std::string& id) const;
    void clearPassword();

    const DialogContext& m_context;
    LoginInfo* m_user;
    const std::vector<std::string>* m_existingIds;
};

} // namespace dialogs
