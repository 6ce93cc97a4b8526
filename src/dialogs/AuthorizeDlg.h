#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dialogs/AuthorizeListCtrl.h"
#include "dialogs/Dialog.h"
#include "dialogs/DialogContext.h"

class LoginInfo;

namespace dialogs {

/// The administrator's user list (dialog 161): every server user with name, level, report
/// group and rights, filtered and sorted; users are added one by one or from a file, edited,
/// given passwords, deleted and listed into a file. OK writes every change to the primary
/// image server; a request that fails leaves just that work pending and the dialog open.
class AuthorizeDlg : public Dialog {
public:
    static constexpr int kTemplate = 161;
    static constexpr int kList = 2038;
    static constexpr int kFilter = 2275;
    static constexpr int kNewUser = 2040;
    static constexpr int kEdit = 2039;
    static constexpr int kPassword = 2006;
    static constexpr int kDelete = 2100;
    static constexpr int kTakeIn = 2041;
    static constexpr int kTakeOut = 2042;
    /// The code page of the user list files (the system's multibyte code page).
    static constexpr const char* kFileCodePage = "CP932";

    /// userEdit: the server option USEREDIT, read at start-up.
    AuthorizeDlg(const DialogContext& context, bool userEdit);
    ~AuthorizeDlg() override;

    static const DialogTemplate& resource();

    /// Row texts.
    static std::string getLevelText(std::int32_t level);
    std::string getReportGroupText(const std::string& group) const;
    std::string getRightsText(std::uint32_t rights, const LoginInfo& user) const;
    /// Rebuilds the rows with the users the filter lets through.
    void fillList(const std::string& filter);

    /// Adds users as if the server had listed them; the dialog owns them from now on.
    void takeUsers(std::vector<std::unique_ptr<LoginInfo>> users);

    AuthorizeListCtrl& list() { return m_list; }
    const std::vector<std::unique_ptr<LoginInfo>>& users() const { return m_users; }
    const std::vector<std::string>& deletedIds() const { return m_deletedIds; }

    /// Runs the dialogs this one opens (new user, edit, password); modally over the window
    /// unless replaced.
    std::function<int(Dialog&)> runChild;

protected:
    bool onInitDialog() override;
    void onOK() override;
    void onCancel() override;
    void onCommand(int id) override;
    void onEditChange(int id) override;
    void onDestroy() override;

private:
    std::vector<std::string> rowTexts(const LoginInfo& user) const;
    std::vector<std::pair<std::string, int>> columnTable() const;
    bool visibleRight(const char* optionKey) const;
    void editUsers();
    void newUser();
    void changePassword();
    void deleteUsers();
    void takeIn();
    void takeOut();
    /// Appends a row for the record and selects it.
    void addRowSelected(LoginInfo* user);
    int runDialog(Dialog& dialog);
    /// Sends the round membership of a user; false on failure (logged).
    bool sendRound(const std::string& templateName, const std::string& id, const char* failure);

    const DialogContext& m_context;
    bool m_userEdit;
    bool m_reportColumn = false;
    /// Set by every change that OK would save; Cancel asks before dropping them.
    bool m_changed = false;
    std::vector<std::unique_ptr<LoginInfo>> m_users;
    std::vector<std::string> m_deletedIds;
    AuthorizeListCtrl m_list;
};

} // namespace dialogs
