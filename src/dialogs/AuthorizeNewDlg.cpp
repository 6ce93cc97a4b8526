/*
 * Collects the ID and password of a new user and writes both into the caller's record on OK. onOK
 * checks in a fixed order: empty ID, refused characters, empty password, ID already taken; a check
 * that stops it leaves the dialog open with what was typed. The password then goes through
 * PasswordDlg::storedForm, and only a successful conversion reaches the record and ends the
 * dialog. Local copies of the password are wiped after use, the edit's text on OK, on Cancel and
 * in the destructor.
 */
#include "dialogs/AuthorizeNewDlg.h"

#include <algorithm>
#include <cctype>

#include "appbase/LoginInfo.h"
#include "appbase/UserAdmin.h"
#include "core/messages/MessageIds.h"
#include "core/messages/Messages.h"
#include "core/text/TextUtil.h"
#include "dialogs/PasswordDlg.h"
#include "platform/base/MessageBox.h"

namespace dialogs {

namespace {

// Must stay in lower case: the comparison lowers only the typed characters, not these.
constexpr const char* kAdministrator = "administrator";

} // namespace

const DialogTemplate& AuthorizeNewDlg::resource() {
    static const DialogTemplate dialog{
        kTemplate,
        "新規ユーザー",
        121,
        101,
        false,
        {
            {-1, ControlKind::Label, "ユーザーID", 7, 7, 100, 8},
            {kUserId, ControlKind::Edit, "", 7, 17, 107, 12, "T", kMaxLength},
            {-1, ControlKind::Label, "パスワード", 7, 37, 100, 8},
            {kPassword, ControlKind::Edit, "", 7, 47, 107, 12, "T", kMaxLength, 0, kEditPassword},
            {1, ControlKind::DefaultButton, "OK", 7, 78, 50, 14},
            {2, ControlKind::Button, "キャンセル", 64, 78, 50, 14},
        }};
    return dialog;
}

AuthorizeNewDlg::AuthorizeNewDlg(const DialogContext& context, LoginInfo* user,
                                 const std::vector<std::string>* existingIds)
    : Dialog(resource()), m_context(context), m_user(user), m_existingIds(existingIds) {}

// Covers an end that passes through neither onOK nor onCancel; wiping a second time after those
// does no harm to the flow.
AuthorizeNewDlg::~AuthorizeNewDlg() {
    clearPassword();
}

bool AuthorizeNewDlg::isBuiltInAdministrator(const std::string& id) {
    // The four-iterator form of std::equal compares the lengths too, so "Administrator" matches
    // while "admin" and "administrator2" do not. The cast to unsigned char is needed because
    // tolower is undefined for negative char values, which bytes of multibyte characters can have.
    return std::equal(id.begin(), id.end(), kAdministrator,
                      kAdministrator + std::char_traits<char>::length(kAdministrator),
                      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

bool AuthorizeNewDlg::idRefused(const std::string& id) const {
    // Character by character, so that a byte inside a multibyte character never counts.
    for (const char* c = kRefused; *c != '\0'; ++c)
        if (util::findMultibyteChar(id, std::string(1, *c)) != std::string::npos)
            return true;
    return false;
}

void AuthorizeNewDlg::clearPassword() {
    // Works on the control's own text through the pointer; controls.text would only serve for
    // reading. Without the control there is nothing to wipe.
    if (ControlState* state = controls.find(kPassword))
        wipePassword(state->text);
}

bool AuthorizeNewDlg::onInitDialog() {
    if (m_user != nullptr) {
        controls.setText(kUserId, m_user->userId);
        controls.setText(kPassword, m_user->password);
    }
    return true;
}

void AuthorizeNewDlg::onOK() {
    // The trimmed form is the one checked, compared with the listed IDs and stored, so an ID of
    // blanks alone counts as empty.
    const std::string id = util::trimRight(controls.text(kUserId));
    if (id.empty()) {
        message(msg::kNoId, platform::kMbOk);
        return;
    }
    if (idRefused(id)) {
        std::string shown = std::string(kRefused);
        platform::messageBox(util::getMessage(msg::kBadCharacters) + "\r\n(" + shown + ")", {},
                             platform::kMbOk);
        return;
    }
    std::string password = util::trimRight(controls.text(kPassword));
    // An empty password is allowed, but only after a Yes; any other answer returns to the dialog.
    if (password.empty() && message(msg::kNoPassword, platform::kMbYesNo) != platform::kIdYes)
        return;
    // Without a list no ID counts as taken, yet the built-in administrator is still refused below.
    const bool taken = m_existingIds != nullptr &&
                       std::find(m_existingIds->begin(), m_existingIds->end(), id) != m_existingIds->end();
    if (taken || isBuiltInAdministrator(id)) {
        wipePassword(password);
        message(msg::kIdTaken, platform::kMbOk);
        return;
    }
    std::string stored;
    // When the conversion fails, the record is untouched and the dialog stays open; the plain text
    // is wiped in both cases, hence before the test.
    const bool encrypted = PasswordDlg::storedForm(m_context, password, stored);
    wipePassword(password);
    if (!encrypted)
        return;
    if (m_user != nullptr) {
        m_user->setUserID(id.c_str());
        m_user->setPassword(stored.c_str());
    }
    wipePassword(stored);
    clearPassword();
    endDialog(platform::kIdOk);
}

void AuthorizeNewDlg::onCancel() {
    clearPassword();
    endDialog(platform::kIdCancel);
}

} // namespace dialogs
