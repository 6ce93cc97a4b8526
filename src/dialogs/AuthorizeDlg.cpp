/*
 * Lists the server's users in a filterable table and changes them in memory until OK writes the
 * result to the primary image server. onInitDialog reads the users into m_users, which owns the
 * records, while the rows of m_list hold plain pointers into it, so a row has to go before its
 * record does. Editing, adding, password changes and take-in work on the records and set
 * m_changed; deletions wait in m_deletedIds. onOK sends the deletions first, then the modified
 * users, and closes only when nothing failed. Take-out reads the users again and writes their IDs
 * and names to a file.
 */
#include "dialogs/AuthorizeDlg.h"

#include <QWidget>
#include <algorithm>
#include <fstream>

#include "appbase/LoginInfo.h"
#include "appbase/UserAdmin.h"
#include "core/db/SqlEscape.h"
#include "core/files/FileUtil.h"
#include "core/files/LogWriter.h"
#include "core/messages/Language.h"
#include "core/messages/MessageIds.h"
#include "core/messages/Messages.h"
#include "core/settings/IniFile.h"
#include "core/system/SystemHelpers.h"
#include "core/text/TextUtil.h"
#include "dialogs/AuthorizeEditDlg.h"
#include "dialogs/AuthorizeNewDlg.h"
#include "dialogs/DialogWidget.h"
#include "dialogs/PasswordDlg.h"
#include "platform/base/MessageBox.h"
#include "platform/os/SafeFile.h"
#include "server/ZubHandler.h"
#include "server/ZubRequester.h"

namespace dialogs {

namespace {

constexpr const char* kSection = "AuthorizeDlg";
constexpr const char* kExportFilter = "CSV file (*.csv)|*.csv||";
// Decides in onOK whether a modified user is sent with addRoundUser.sql or delRoundUser.sql; the
// same bit has an entry in kLaterRightTexts.
constexpr std::uint32_t kRoundRight = 0x400000;
// Inverted right: the bit set means the user may not output lists, so a mask of 0 includes list
// output.
constexpr std::uint32_t kNoListOutput = 0x80000000;
constexpr int kThai = 4;
/// SizingDlgUtil flags.
constexpr int kMoveRight = 1;
constexpr int kMoveDown = 2;
// Both growth flags together, so the list takes up extra width and extra height.
constexpr int kGrow = 4 | 8;

/// One entry of the rights summary: the bit, its text and the option that must be on.
struct RightText {
    // Tested against the rights mask; each entry of the two tables holds a single bit.
    std::uint32_t bit;
    unsigned message; ///< 0: the text below
    const char* text;
    // Key in the OPTION section; nullptr marks a right that depends on no option.
    const char* option;
};
// The order here is the order of the summary text, not that of the bits: 0x800 comes before 0x400.
// A mask of 0x3 gives message 1048 followed by "DICOM".
constexpr RightText kRightTexts[] = {
    {0x1, 1048, "", nullptr},        {0x2, 0, "DICOM", nullptr},      {0x8, 1049, "", nullptr},
    {0x10, 1050, "", nullptr},       {0x20, 1051, "", nullptr},       {0x40, 1052, "", nullptr},
    {0x80, 1053, "", nullptr},       {0x100, 1054, "", nullptr},      {0x200, 1055, "", nullptr},
    {0x800, 1056, "", nullptr},      {0x400, 1057, "", "STAFFSTUDY"}, {0x10000, 1058, "", nullptr},
    {0x20000, 1059, "", nullptr},    {0x1000, 1060, "", "ATTACH"},    {0x2000, 1061, "", "ATTACH"},
    {0x4000, 1062, "", "READJUDGE"}, {0x8000, 1063, "", nullptr},
};
/// After the study-comment flag.
constexpr RightText kLaterRightTexts[] = {
    {0x40000, 1064, "", nullptr},    {0x80000, 1065, "", nullptr},       {0x800000, 1066, "", nullptr},
    {0x1000000, 1067, "", nullptr},  {0x100000, 1068, "", "STUDYSCENE"}, {0x200000, 1069, "", "MAILSEND"},
    {0x8000000, 3711, "", nullptr},  {0x4000000, 3712, "", nullptr},     {0x400000, 3713, "", nullptr},
    {0x10000000, 3714, "", nullptr}, {0x40000000, 3715, "", nullptr},
};

/// The column table: title, width key, default width; the report column only when shown.
struct ColumnSpec {
    unsigned title; ///< 0: "ID"
    const char* key;
    int width;
    bool report;
};
// The order has to match rowTexts, which pushes ID, name, level, the report group when shown, and
// the rights. A column added here needs its text there at the same position.
constexpr ColumnSpec kColumns[] = {
    {0, "List:UserID", 100, false},
    {msg::kName, "List:UserName", 120, false},
    {msg::kClass, "List:Level", 100, false},
    {msg::kGroup, "List:Report", 100, true},
    {msg::kRights, "List:Author", 250, false},
};

// Case-sensitive substring search.
bool containsText(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

} // namespace

// Built on the first call and shared by later ones. The numeric ids are also what onCommand and
// onEditChange receive, and 1 and 2 are the OK and Cancel buttons.
const DialogTemplate& AuthorizeDlg::resource() {
    using K = ControlKind;
    static const DialogTemplate dialog{kTemplate,
                                       "ユーザー管理",
                                       438,
                                       329,
                                       true,
                                       {
                                           {-1, K::Label, "絞込み (&F)", 7, 9, 40, 8},
                                           {kFilter, K::Edit, "", 50, 7, 140, 12, "T", -1},
                                           {kList, K::Place, "", 7, 24, 362, 298},
                                           {kNewUser, K::Button, "新規ユーザー", 375, 24, 56, 14},
                                           {kEdit, K::Button, "編集", 375, 42, 56, 14},
                                           {kPassword, K::Button, "パスワード変更", 375, 60, 56, 14},
                                           {kDelete, K::Button, "削除", 375, 78, 56, 14},
                                           {kTakeIn, K::Button, "取り込み", 375, 236, 56, 14},
                                           {kTakeOut, K::Button, "取り出し", 375, 254, 56, 14},
                                           {1, K::DefaultButton, "OK", 375, 290, 56, 14},
                                           {2, K::Button, "キャンセル", 375, 308, 56, 14},
                                       }};
    return dialog;
}

// Keeps a reference to the context, not a copy, so the context has to outlive the dialog.
AuthorizeDlg::AuthorizeDlg(const DialogContext& context, bool userEdit)
    : Dialog(resource()), m_context(context), m_userEdit(userEdit) {}

// Defined here because the header only forward-declares LoginInfo, and destroying the unique_ptr
// records needs the complete type.
AuthorizeDlg::~AuthorizeDlg() = default;

// A level outside the four named cases shows as guest, the same fallback as levelIndex uses in the
// edit dialog.
std::string AuthorizeDlg::getLevelText(std::int32_t level) {
    switch (level) {
    case kRoleStudent:
        return util::getMessage(msg::kStudent);
    case kRoleGeneral:
        return util::getMessage(msg::kGeneral);
    case kRoleAdmin:
        return util::getMessage(msg::kAdministrator1042);
    case kRoleEngineer:
        return util::getMessage(msg::kEngineer);
    default:
        return util::getMessage(msg::kGuest);
    }
}

// Looks up the group's name by key: group "3" reads GROUP:3 in REPORT_GROUP. An empty group,
// absent common settings and a missing or empty entry all give the "no group" text.
std::string AuthorizeDlg::getReportGroupText(const std::string& group) const {
    const std::string text = group.empty() || m_context.commonIni == nullptr
                                 ? std::string()
                                 : m_context.commonIni->getValue("REPORT_GROUP", "GROUP:" + group, "");
    return text.empty() ? util::getMessage(msg::kNoGroup) : text;
}

// A right tied to an option stays out of the summary when the option is absent or there are no
// common settings, since the fallback is false.
bool AuthorizeDlg::visibleRight(const char* optionKey) const {
    return optionKey == nullptr || (m_context.commonIni != nullptr &&
                                    m_context.commonIni->getBoolBeta(true, "OPTION", optionKey, false));
}

// Builds the summary in a fixed order: first table, study comment, second table, list output,
// annotation save. An option that is off only leaves the text out; the bit in the mask is
// untouched. For rights 0x80000002 and both flags off the result is just "DICOM".
std::string AuthorizeDlg::getRightsText(std::uint32_t rights, const LoginInfo& user) const {
    std::vector<std::string> names;
    const auto add = [&](const RightText& entry) {
        if ((rights & entry.bit) != 0 && visibleRight(entry.option))
            names.push_back(entry.message != 0 ? util::getMessage(entry.message) : entry.text);
    };
    std::for_each(std::begin(kRightTexts), std::end(kRightTexts), add);
    // Comes from a flag of the record rather than from the mask, so it sits between the two table
    // passes to keep its place in the text.
    if (user.useStudyComment)
        names.push_back(util::getMessage(msg::kStudyComment));
    std::for_each(std::begin(kLaterRightTexts), std::end(kLaterRightTexts), add);
    // Inverted test: the text appears when the bit is clear.
    if ((rights & kNoListOutput) == 0)
        names.push_back(util::getMessage(msg::kListOutput));
    if (user.useAnnotationSave)
        names.push_back(util::getMessage(msg::kAnnotationSave));
    return util::join(names, " ");
}

// Cell texts in the order of kColumns. The same texts serve as the row's display and as what the
// filter searches, so a user can be found by level or right as well as by name.
std::vector<std::string> AuthorizeDlg::rowTexts(const LoginInfo& user) const {
    std::vector<std::string> texts = {user.getUserID(false), user.userName, getLevelText(user.role)};
    if (m_reportColumn)
        texts.push_back(getReportGroupText(user.report));
    texts.push_back(getRightsText(user.rights, user));
    return texts;
}

// Width keys and default widths of the columns on show, in screen order; onDestroy pairs them with
// the list's widths by index.
std::vector<std::pair<std::string, int>> AuthorizeDlg::columnTable() const {
    std::vector<std::pair<std::string, int>> columns;
    for (const ColumnSpec& column : kColumns)
        if (!column.report || m_reportColumn)
            columns.emplace_back(column.key, column.width);
    return columns;
}

// Rebuilds the rows from m_users, so filtering hides users without dropping them from the records
// that OK saves. A user stays when one of the row's texts contains the filter.
void AuthorizeDlg::fillList(const std::string& filter) {
    m_list.deleteAllItems();
    for (const auto& user : m_users) {
        std::vector<std::string> texts = rowTexts(*user);
        const bool shown = filter.empty() ||
                           std::any_of(texts.begin(), texts.end(),
                                       [&filter](const std::string& t) { return containsText(t, filter); });
        if (shown)
            m_list.appendItem(user.get(), std::move(texts));
    }
    m_list.sort();
    m_list.refresh();
}

// Takes ownership of the records and lists them under the current filter. IDs are not compared
// with those already present, and m_changed stays as it was.
void AuthorizeDlg::takeUsers(std::vector<std::unique_ptr<LoginInfo>> users) {
    for (auto& user : users)
        m_users.push_back(std::move(user));
    fillList(util::trimRight(controls.text(kFilter)));
}

// Goes through runChild when one is set, so the calling methods see just a result code and need
// not know whether a real window was opened.
int AuthorizeDlg::runDialog(Dialog& dialog) {
    if (runChild)
        return runChild(dialog);
    return runModal(dialog, window);
}

// Order matters here: the report column is decided before anything builds row texts or columns,
// the users are read before the rows are filled, and the list is attached before the first
// fillList.
bool AuthorizeDlg::onInitDialog() {
    if (!m_userEdit)
        for (const int id : {kNewUser, kPassword, kDelete, kTakeIn})
            controls.show(id, false);
    // Shown unless the option says otherwise, also when there are no common settings.
    m_reportColumn = m_context.commonIni == nullptr ||
                     m_context.commonIni->getBoolBeta(true, "OPTION", "PACS_REPORT", true);
    m_list.setReportColumn(m_reportColumn);
    std::vector<LoginInfo*> read;
    getUserInfo(m_context.primaryServer, read, false);
    // The reader hands out plain pointers; m_users takes ownership of them here.
    for (LoginInfo* user : read)
        m_users.emplace_back(user);
    // The list grows while the buttons keep to its right edge, the lower ones also to the bottom.
    // The buttons hidden without m_userEdit get their entries further down.
    sizing = {{kList, kGrow},
              {kEdit, kMoveRight},
              {kTakeOut, kMoveRight | kMoveDown},
              {1, kMoveRight | kMoveDown},
              {2, kMoveRight | kMoveDown}};
    if (m_userEdit) {
        for (const int id : {kNewUser, kPassword, kDelete})
            sizing.emplace_back(id, kMoveRight);
        sizing.emplace_back(kTakeIn, kMoveRight | kMoveDown);
    }
    // The list's place is found by its object name, which is the control id as text ("2038").
    // Without a window the list is not attached, yet the rows are still filled below.
    if (auto* place = window != nullptr ? window->findChild<QWidget*>(QString::number(kList)) : nullptr) {
        controls.show(kList, true);
        std::vector<std::string> titles;
        std::vector<int> widths;
        for (const ColumnSpec& column : kColumns) {
            if (column.report && !m_reportColumn)
                continue;
            titles.push_back(column.title != 0 ? util::getMessage(column.title) : "ID");
            widths.push_back(m_context.previousIni != nullptr
                                 ? m_context.previousIni->getInt(kSection, column.key, column.width)
                                 : column.width);
        }
        auto* shell = dynamic_cast<DialogWidget*>(window);
        // The list's callback runs the same command as the edit button, by way of the shell's
        // perform. If the window is no DialogWidget, the callback does nothing.
        m_list.attach(place, titles, widths, [this, shell] {
            if (shell != nullptr)
                shell->perform([this] { command(kEdit); });
        });
    }
    fillList("");
    return true;
}

// Refilters on each change of the filter text. Trailing blanks are cut, so a text of blanks alone
// lists everyone.
void AuthorizeDlg::onEditChange(int id) {
    if (id == kFilter)
        fillList(util::trimRight(controls.text(kFilter)));
}

// The commands that add users, delete them or set passwords check m_userEdit again besides having
// their buttons hidden. Editing and take-out work without it.
void AuthorizeDlg::onCommand(int id) {
    switch (id) {
    case kEdit:
        editUsers();
        break;
    case kNewUser:
        if (m_userEdit)
            newUser();
        break;
    case kPassword:
        if (m_userEdit)
            changePassword();
        break;
    case kDelete:
        if (m_userEdit)
            deleteUsers();
        break;
    case kTakeIn:
        if (m_userEdit)
            takeIn();
        break;
    case kTakeOut:
        takeOut();
        break;
    default:
        break;
    }
}

// Hands the selected records themselves to the edit dialog, which writes to them on its OK, so
// afterwards only the row texts have to be renewed.
void AuthorizeDlg::editUsers() {
    std::vector<LoginInfo*> chosen;
    for (const int row : m_list.selectedRows())
        chosen.push_back(m_list.rows()[static_cast<std::size_t>(row)].user);
    if (chosen.empty())
        return;
    AuthorizeEditDlg edit(m_context);
    edit.setUsers(chosen);
    if (runDialog(edit) != platform::kIdOk)
        return;
    // Renews the texts in place without filtering again, so an edited user stays in view even if
    // the filter no longer matches.
    for (std::size_t row = 0; row < m_list.rows().size(); ++row)
        m_list.setItemTexts(static_cast<int>(row), rowTexts(*m_list.rows()[row].user));
    m_list.refresh();
    m_changed = true;
}

// Relies on the new row being the last one, so call it before sorting. The row is added whatever
// the filter says.
void AuthorizeDlg::addRowSelected(LoginInfo* user) {
    m_list.appendItem(user, rowTexts(*user));
    m_list.setSelected(static_cast<int>(m_list.rows().size()) - 1, true);
}

// Runs two dialogs in a row: the first fills in the ID and password, the second the rights. The
// record joins m_users only after both end with OK, so cancelling either one discards it without a
// trace in the list.
void AuthorizeDlg::newUser() {
    std::vector<std::string> ids;
    for (const auto& user : m_users)
        ids.push_back(user->userId);
    auto record = std::make_unique<LoginInfo>(nullptr, nullptr);
    AuthorizeNewDlg ask(m_context, record.get(), &ids);
    if (runDialog(ask) != platform::kIdOk)
        return;
    // The password from the first dialog is held aside across loadUserSettings and put back after
    // it; the copy is wiped as soon as it has served.
    std::string password = record->password;
    loadUserSettings(m_context.primaryServer, *record);
    record->password = password; // the settings of the ID, not its row, were read
    wipePassword(password);
    AuthorizeEditDlg edit(m_context);
    edit.setNewUser(record.get());
    if (runDialog(edit) != platform::kIdOk)
        return;
    record->setModified(true);
    // Taken before the move below, which leaves record empty.
    LoginInfo* user = record.get();
    m_users.push_back(std::move(record));
    m_list.clearSelection();
    addRowSelected(user);
    m_list.sort();
    // Sorting may have moved the row, so it is looked up again by its record.
    m_list.ensureVisible(m_list.findUser(user));
    m_list.refresh();
    m_changed = true;
}

// Works on exactly one user: no selection does nothing, and several bring a message.
void AuthorizeDlg::changePassword() {
    const std::vector<int> rows = m_list.selectedRows();
    if (rows.empty())
        return;
    if (rows.size() > 1) {
        message(msg::kOneUser, platform::kMbOk);
        return;
    }
    PasswordDlg change(m_context, m_list.rows()[static_cast<std::size_t>(rows.front())].user);
    if (runDialog(change) == platform::kIdOk)
        m_changed = true;
}

// Removes users from the list and the records only; their IDs wait in m_deletedIds until onOK
// sends them, so Cancel leaves the server as it was.
void AuthorizeDlg::deleteUsers() {
    if (m_list.selectedRows().empty())
        return;
    if (message(msg::kDelete, platform::kMbOkCancel) != platform::kIdOk)
        return;
    // The selection is read again after each deletion because the later rows move up: with rows 2
    // and 5 selected, the second is row 4 once row 2 is gone. The loop ends when no selected row
    // is left.
    for (std::vector<int> rows = m_list.selectedRows(); !rows.empty(); rows = m_list.selectedRows()) {
        LoginInfo* user = m_list.rows()[static_cast<std::size_t>(rows.front())].user;
        m_list.deleteItem(rows.front());
        // The ID is copied before the erase below frees the record, and each ID is queued once.
        if (std::find(m_deletedIds.begin(), m_deletedIds.end(), user->userId) == m_deletedIds.end())
            m_deletedIds.push_back(user->userId);
        m_users.erase(
            std::find_if(m_users.begin(), m_users.end(),
                         [user](const std::unique_ptr<LoginInfo>& owned) { return owned.get() == user; }));
    }
    m_list.refresh();
    m_changed = true;
}

// Reads lines of ID, tab and name. A known ID only gets the new name and keeps its rights and
// password; an unknown one becomes a guest with the initial password. The selection is cleared
// first so that it ends up marking the rows taken in.
void AuthorizeDlg::takeIn() {
    m_list.clearSelection();
    std::string path;
    if (!m_context.chooseFile || !m_context.chooseFile(1, util::getMessage(msg::kReadTitle),
                                                       util::getMessage(msg::kReadFilter), "", path))
        return;
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        message(msg::kReadFailed, platform::kMbOk);
        return;
    }
    // Users taken in start with the site's initial password until it is changed.
    std::string initialPassword = m_context.commonIni != nullptr
                                      ? m_context.commonIni->getValue("OPTION", "IMPORT_USER_PASSWORD", "")
                                      : "";
    std::string line;
    while (std::getline(file, line)) {
        // The file is opened in binary mode, so the carriage return of a CR LF line end has to be
        // removed by hand.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Converted before splitting, because the ID is compared with the UTF-8 IDs of the
        // records.
        line = util::ansiToUtf8(line, kFileCodePage);
        // Lines without a tab, empty ones included, are skipped.
        const std::size_t tab = line.find('\t');
        if (tab == std::string::npos)
            continue;
        const std::string id = line.substr(0, tab);
        // A second tab ends the name and the rest of the line is ignored. For "u01", tab, "Name",
        // tab, "x", tab is 3 and end is 8, so 4 characters from position 4 are taken.
        const std::size_t end = line.find('\t', tab + 1);
        const std::string name =
            line.substr(tab + 1, end == std::string::npos ? std::string::npos : end - tab - 1);
        // A file can neither create nor rename the built-in administrator; the line is logged and
        // skipped.
        if (AuthorizeNewDlg::isBuiltInAdministrator(id)) {
            if (m_context.log != nullptr)
                m_context.log->write(LOG_WARNING, "take-in skips the built-in user ID \"" + id + "\"");
            continue;
        }
        // Also finds users added by earlier lines, so an ID that occurs twice in the file gives
        // one user with the later name.
        const auto existing =
            std::find_if(m_users.begin(), m_users.end(),
                         [&id](const std::unique_ptr<LoginInfo>& user) { return user->userId == id; });
        if (existing != m_users.end()) {
            (*existing)->setUserName(name.c_str());
            // Negative when the filter hides the user; the record is renamed all the same.
            const int row = m_list.findUser(existing->get());
            if (row >= 0) {
                m_list.setItemTexts(row, rowTexts(**existing));
                m_list.setSelected(row, true);
            }
            m_changed = true;
            continue;
        }
        // Made afresh for each new user; if it fails, that line is skipped and reading goes on.
        std::string stored;
        if (!PasswordDlg::storedForm(m_context, initialPassword, stored))
            continue;
        auto record = std::make_unique<LoginInfo>(nullptr, nullptr);
        record->setUserID(id.c_str());
        record->setUserName(name.c_str());
        record->setPassword(stored.c_str());
        wipePassword(stored);
        // Rights 0 still allow list output, as that bit is inverted.
        record->setRights(kRoleGuest, 0);
        record->setModified(true);
        LoginInfo* user = record.get();
        m_users.push_back(std::move(record));
        addRowSelected(user);
        m_changed = true;
    }
    wipePassword(initialPassword);
    // Tells a read error from the normal end of the file. Users taken in before the error stay in
    // the list.
    if (file.bad())
        message(msg::kReadFailed, platform::kMbOk);
    // Sorted once after the loop, because addRowSelected needs the newest row to be the last.
    m_list.sort();
    m_list.refresh();
}

// Lists the users as the server has them now, so changes not yet saved with OK are missing from
// the file.
void AuthorizeDlg::takeOut() {
    std::vector<LoginInfo*> read;
    getUserInfo(m_context.primaryServer, read, true);
    // Takes ownership of the records just read, so they are freed on each way out, also when the
    // file choice is cancelled.
    std::vector<std::unique_ptr<LoginInfo>> owned(read.begin(), read.end());
    IniFile* previous = m_context.previousIni;
    // Proposes the path used last time, or EXPORT_USERLIST in the program's folder when none is
    // remembered.
    std::string initial = previous != nullptr ? previous->getValue("PATH", "USERLISTEXPORTPATH", "") : "";
    if (initial.empty())
        initial = FileUtil::addBackslash(util::getModuleFolder()) + "EXPORT_USERLIST";
    if (util::getLanguage() != kThai)
        initial = FileUtil::toValidPath(initial, '_');
    std::string path;
    if (!m_context.chooseFile ||
        !m_context.chooseFile(2, util::getMessage(msg::kSaveTitle), kExportFilter, initial, path))
        return;
    // ID, a tab and the name per line; never the password.
    std::string text;
    // The same layout and code page as takeIn reads, so a written list can be taken in again.
    for (const auto& user : owned)
        text += util::utf8ToAnsi(user->userId + "\t" + user->userName, kFileCodePage) + "\r\n";
    bool written = true;
    try {
        platform::saveFile(path, text);
    } catch (const platform::FileError&) {
        // Only noted here; the message follows once the chosen path has been remembered, which
        // happens even when writing failed.
        written = false;
    }
    if (previous != nullptr)
        previous->setValue("PATH", "USERLISTEXPORTPATH", path);
    if (written)
        message(msg::kCompleted, platform::kMbOk | platform::kMbIconInformation);
    else
        message(msg::kCsvFailed, platform::kMbOk | platform::kMbIconError);
}

// Names an SQL template on the server and passes the ID as its parameter. An exception becomes a
// false result with a debug log entry, so the caller can go on with the next user. The server
// pointer is not checked here; onOK does that first.
bool AuthorizeDlg::sendRound(const std::string& templateName, const std::string& id, const char* failure) {
    try {
        ExecSQLHandler handler;
        // The SQL escape goes inside the URL encoding: the encoding is undone in transport and the
        // escaping must still be there when the ID reaches the SQL text.
        m_context.primaryServer->request(
            "sqlminus", "file=" + templateName + "&id=" + util::urlEncode(escapeSQLString(id, -1, false)),
            handler);
    } catch (const std::exception& e) {
        if (m_context.log != nullptr)
            m_context.log->writeFormat(LOG_DEBUG, "%s\n%s", failure, e.what());
        return false;
    }
    return true;
}

// Saves in three steps: queued deletions, modified users, and the authorization settings of the
// whole list. Failures are collected rather than stopping the run. Deleting first lets an ID that
// was deleted and then added again end up present on the server.
void AuthorizeDlg::onOK() {
    ZubRequester* server = m_context.primaryServer;
    const std::string operatorId =
        m_context.login != nullptr ? m_context.login->getUserID(false) : std::string();
    std::vector<std::string> failed;
    if (m_userEdit && server != nullptr) {
        const bool round = m_context.commonIni != nullptr &&
                           m_context.commonIni->getBoolBeta(true, "OPTION", "ROUND", false);
        std::vector<std::string> stillDeleted;
        for (const std::string& id : m_deletedIds) {
            bool ok =
                !round || sendRound("delRoundUser.sql", id, "Failed to delete rounds of user information");
            // The call stands left of && so that it runs even if the round request failed;
            // swapped, a failed round would skip the deletion.
            ok = deleteUserInfo(m_context.log, server, id, operatorId) && ok;
            if (!ok) {
                stillDeleted.push_back(id);
                failed.push_back(id);
            }
        }
        m_deletedIds = stillDeleted;
        for (const auto& user : m_users) {
            if (!user->modified)
                continue;
            // A user without the round right is sent for removal, so turning the right off also
            // ends the membership.
            bool ok = !round ||
                      sendRound((user->rights & kRoundRight) != 0 ? "addRoundUser.sql" : "delRoundUser.sql",
                                user->userId, "Failed to regist rounds of user information");
            // Both calls stand left of && so that they run whatever failed before. The modified
            // mark goes only when every step succeeded, so a retry repeats all the steps for that
            // user.
            ok = user->editUserInfo(m_context.log, server, operatorId) && ok;
            ok = user->putDicomSaveSettings(m_context.log, server) && ok;
            if (ok)
                user->setModified(false);
            else
                failed.push_back(user->userId);
        }
    }
    // Covers all users, modified or not, and is saved even if requests above failed or editing
    // users is switched off.
    std::vector<LoginInfo*> all;
    for (const auto& user : m_users)
        all.push_back(user.get());
    if (!saveUserAuthorize(server, all))
        failed.push_back("KyAuthorize.ini");
    if (!failed.empty()) {
        // Only the failed work stays pending, so that OK tries just that again.
        platform::messageBox(util::getMessage(msg::kSaveFailed) + "\r\n" + util::join(failed, ", "), {},
                             platform::kMbOk | platform::kMbIconError);
        return;
    }
    m_deletedIds.clear();
    m_changed = false;
    endDialog(platform::kIdOk);
}

// Asks only when there are unsaved changes; any answer but yes keeps the dialog open.
void AuthorizeDlg::onCancel() {
    if (m_changed && message(msg::kCancelChange, platform::kMbYesNo) != platform::kIdYes)
        return;
    endDialog(platform::kIdCancel);
}

// Remembers the column widths under the keys onInitDialog reads, regardless of whether changes
// were saved.
void AuthorizeDlg::onDestroy() {
    IniFile* previous = m_context.previousIni;
    if (previous == nullptr)
        return;
    const std::vector<std::pair<std::string, int>> columns = columnTable();
    std::vector<int> defaults;
    for (const auto& column : columns)
        defaults.push_back(column.second);
    // The default widths are passed along for the list to use; the loop below stops at the shorter
    // of the two vectors.
    const std::vector<int> widths = m_list.columnWidths(defaults);
    for (std::size_t i = 0; i < columns.size() && i < widths.size(); ++i)
        previous->setInt(kSection, columns[i].first, widths[i]);
}

} // namespace dialogs
