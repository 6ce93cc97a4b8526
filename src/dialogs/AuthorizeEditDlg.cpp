/*
 * Edits the rights, level and settings of one or several user records in a single form. The caller
 * passes the records with setUsers or setNewUser before the dialog opens; onInitDialog hides what
 * the options switch off, fills the controls and then applies the rules that enable or hide
 * dependent boxes. Where several users differ, a control is left undecided, and store skips
 * undecided rights, flags, level, save mode and group so that each user keeps their own. m_modes
 * buffers the per-mode save settings while the mode combo changes. The records get the controls'
 * values in onOK, after the name and mail have been checked.
 */
#include "dialogs/AuthorizeEditDlg.h"

#include <algorithm>
#include <functional>

#include "appbase/LoginInfo.h"
#include "core/messages/MessageIds.h"
#include "core/messages/Messages.h"
#include "core/settings/IniFile.h"
#include "core/text/TextUtil.h"
#include "platform/base/MessageBox.h"

namespace dialogs {

namespace {

using Self = AuthorizeEditDlg;

// Also the source for the transfer right when a record has neither of the two transfer bits; see
// applyTransferDefault.
constexpr std::uint32_t kDicomSaveBit = 0x2;
constexpr std::uint32_t kOldSendDicom = 0x2000000;
constexpr std::uint32_t kShortcutBit = 0x4000000;
constexpr std::uint32_t kLocalFirstBit = 0x8000000;
// This bit and the next record an explicit choice; with both clear the user's transfer right is
// still undecided.
constexpr std::uint32_t kOffSendDicom = 0x20000000;
constexpr std::uint32_t kOnSendDicom = 0x40000000;
// Inverted: set means list output is denied, so the list-output box shows the opposite of the bit.
constexpr std::uint32_t kAuthorizeEditDlgNoListOutput = 0x80000000;
// These two boxes are always hidden but still belong to rightsBoxes, so their bits are loaded and
// written back like the others.
constexpr int kNeverShown1 = 2211;
constexpr int kNeverShown2 = 2333;
// Position in the output-kind combo, which onInitDialog fills in a fixed order; reordering the
// items there would change its meaning.
constexpr int kPublisher = 2;
// First item of the mode combo. It has no record in m_modes, which is why the shortcut boxes are
// off for it.
constexpr int kModeChoice = 0;

/// The levels in radio order and their radios.
constexpr std::array<std::pair<int, std::int32_t>, 5> kLevels{{
    {Self::kAdmin, kRoleAdmin},
    {Self::kGeneral, kRoleGeneral},
    {Self::kEngineer, kRoleEngineer},
    {Self::kStudent, kRoleStudent},
    {Self::kGuest, kRoleGuest},
}};

/// The DICOM-save mode each item of combo 2267 shows.
constexpr std::array<int, 5> kSaveModes{0, 1, 2, 3, 17};

/// Boxes shown only while an option of the common settings reads true.
struct OptionBox {
    int id;
    const char* key;
};
// Options that are missing count as off, so their boxes are hidden. Hiding changes neither the
// box's state nor the right behind it.
constexpr OptionBox kOptionBoxes[] = {
    {2204, "STAFFSTUDY"}, {2058, "ATTACH"},   {2059, "ATTACH"}, {2206, "READJUDGE"},
    {2209, "STUDYSCENE"}, {2265, "MAILSEND"}, {2210, "ROUND"},  {2336, "VIEW_INSPECTION"},
};

/// The per-user feature flag boxes with their record fields.
struct FlagBox {
    int id;
    // Pointer to member, so that one loop can show and store each flag without naming it.
    bool LoginInfo::*field;
};
constexpr FlagBox kFlagBoxes[] = {
    {Self::kAnnotationSave, &LoginInfo::useAnnotationSave},
    {Self::kShutterSave, &LoginInfo::useShutterSave},
    {Self::kSearch, &LoginInfo::useSearch},
    {Self::kConfig, &LoginInfo::useConfig},
    {Self::kExclude, &LoginInfo::enableExcludeSpecifiedStudies},
    {Self::kStudyComment, &LoginInfo::useStudyComment},
};

// Radio ids in the order of kLevels, so an index from radioIndex can be used directly on that
// table.
std::vector<int> levelGroup() {
    std::vector<int> group;
    for (const auto& [id, level] : kLevels)
        group.push_back(id);
    return group;
}

// Position of a level among the radios: kRoleStudent gives 3, and a level not in the table gives
// 4.
int levelIndex(std::int32_t level) {
    for (std::size_t i = 0; i < kLevels.size(); ++i)
        if (kLevels[i].second == level)
            return static_cast<int>(i);
    return static_cast<int>(kLevels.size()) - 1; // any other value shows as guest
}

// Turns a stored mode into a combo item: 17 gives 4, 2 gives 2, and a mode not in the table gives
// -1, which selects nothing.
int saveModeItem(int mode) {
    const auto found = std::find(kSaveModes.begin(), kSaveModes.end(), mode);
    return found != kSaveModes.end() ? static_cast<int>(found - kSaveModes.begin()) : -1;
}

/// The report group combo's item of a user's group: 0 ("none") for a group it does not list.
int reportGroupItem(const std::vector<std::string>& groups, const std::string& report) {
    // Item 0 is "none", so the listed groups start at 1: with groups "1" and "3", a user in "3"
    // gets item 2.
    const auto found = std::find(groups.begin(), groups.end(), report);
    return found != groups.end() ? static_cast<int>(found - groups.begin()) + 1 : 0;
}

// Looks for two neighbours that differ; if there are none, the values are equal throughout. Empty
// and single-value lists count as the same.
template <typename Values> bool allSame(const Values& values) {
    return std::adjacent_find(values.begin(), values.end(), std::not_equal_to<>()) == values.end();
}

/// One box's value for each of the users, in their order.
template <typename Value> std::vector<bool> valuesOf(const std::vector<LoginInfo*>& users, Value value) {
    // setFlag reads the first value, so the user list must not be empty.
    std::vector<bool> values;
    for (const LoginInfo* user : users)
        values.push_back(value(*user));
    return values;
}

/// The boxes under the DICOM-save shortcut follow it; the output kind also waits on "local first".
void enableShortcutBoxes(DialogControls& controls, bool shortcut) {
    for (const int id : {Self::kLocalFirst, Self::kOutputButton, Self::kSkipCapacity})
        controls.enable(id, shortcut);
    // "Local first" makes the output kind irrelevant, so the combo needs the shortcut on and that
    // box off.
    controls.enable(Self::kOutputKind, shortcut && !controls.isChecked(Self::kLocalFirst));
}

} // namespace

// Pairs each box with one bit of the rights mask; showing, the all-on and all-off buttons and
// store run over it. Of the 32 bits two are not in it: 0x80000000, which the list-output box
// handles inverted, and 0x4, which store therefore leaves as it was in each record.
const std::array<AuthorizeEditDlg::RightsBox, 30>& AuthorizeEditDlg::rightsBoxes() {
    static const std::array<RightsBox, 30> boxes{{
        {2051, 0x1},       {2050, 0x2},       {2048, 0x8},        {2056, 0x10},       {2054, 0x20},
        {2052, 0x40},      {2055, 0x80},      {2053, 0x100},      {2057, 0x200},      {2204, 0x400},
        {2026, 0x800},     {2205, 0x10000},   {2207, 0x20000},    {2058, 0x1000},     {2059, 0x2000},
        {2206, 0x4000},    {2208, 0x8000},    {2060, 0x40000},    {2061, 0x80000},    {2209, 0x100000},
        {2265, 0x200000},  {2210, 0x400000},  {2211, 0x2000000},  {2062, 0x800000},   {2064, 0x1000000},
        {2319, 0x4000000}, {2321, 0x8000000}, {2333, 0x20000000}, {2334, 0x40000000}, {2336, 0x10000000},
    }};
    return boxes;
}

// Each id in rightsBoxes needs a control here, because tri reads an absent one as off and store
// would then clear its bit. The last number of the radio entries separates the level group from
// the automatic/manual group.
const DialogTemplate& AuthorizeEditDlg::resource() {
    using K = ControlKind;
    static const DialogTemplate dialog{
        kTemplate,
        "ユーザー権限の編集",
        410,
        375,
        false,
        {
            {-1, K::Group, " ユーザータイプ ", 7, 4, 196, 90},
            {kAdmin, K::Radio, "管理者", 14, 16, 50, 10, "", -1, 1},
            {kGeneral, K::Radio, "一般", 14, 30, 50, 10, "", -1, 1},
            {kEngineer, K::Radio, "技師", 14, 44, 50, 10, "", -1, 1},
            {kStudent, K::Radio, "学生", 14, 58, 50, 10, "", -1, 1},
            {kGuest, K::Radio, "ゲスト", 14, 72, 50, 10, "", -1, 1},
            {-1, K::Label, "* ユーザー権限を編集できます", 66, 17, 134, 8},
            {-1, K::Label, "* 読影状態の検索が限定されます", 66, 59, 134, 8},
            {-1, K::Label, "* ユーザー設定の保存が行えません", 66, 73, 134, 8},
            {-1, K::Label, "ユーザー名", 7, 100, 50, 8},
            {kName, K::Edit, "", 60, 98, 143, 12, "T", 64},
            {-1, K::Group, " 画面操作 ", 7, 116, 196, 52},
            {2026, K::Check, "検索プリセットを使用", 14, 128, 180, 10},
            {2205, K::Check, "メニューを表示する", 14, 140, 180, 10},
            {2207, K::Check, "フローティングツールバーを使用する", 14, 152, 180, 10},
            {2278, K::Group, " iPad連携 ", 7, 172, 196, 56},
            {2265, K::Check, "iPadに画像を送信する", 14, 184, 180, 10},
            {kMailTarget, K::Check, "iPadの送信先に表示する", 14, 198, 180, 10},
            {2279, K::Label, "メールアドレス", 14, 212, 50, 8},
            {kMail, K::Edit, "", 66, 210, 130, 12, "T", 256},
            {-1, K::Group, " ユーザーの権限\u3000", 207, 4, 196, 344},
            {-1, K::Label, "データの持ち出し", 214, 16, 100, 8},
            {2051, K::Check, "画像保存", 220, 28, 175, 10},
            {kDicomSave, K::Check, "DICOM保存", 220, 40, 175, 10},
            {kSaveMode, K::DropList, "", 232, 52, 120, 70},
            {kShortcut, K::Check, "DICOM保存の簡素化", 232, 68, 160, 10},
            {kLocalFirst, K::Check, "ローカルの設定を優先", 244, 80, 150, 10},
            {kOutputKind, K::DropList, "", 244, 92, 110, 50},
            {kOutputButton, K::Check, "出力先のボタンを表示", 244, 108, 150, 10},
            {kSkipCapacity, K::Check, "容量計算をスキップ", 244, 120, 150, 10},
            {2048, K::Check, "患者情報の持ち出し", 220, 134, 175, 10},
            {kNeverShown1, K::Check, "DICOM転送/送信(旧）", 300, 146, 95, 10},
            {kNeverShown2, K::Check, "OFF_SENDDICOM", 300, 158, 95, 10},
            {kSendDicom, K::Check, "DICOM転送/送信", 220, 146, 175, 10},
            {kListOutput, K::Check, "リストの出力", 220, 158, 175, 10},
            {-1, K::Label, " 情報変更", 214, 172, 100, 8},
            {2053, K::Check, "検査情報の編集", 220, 184, 175, 10},
            {2056, K::Check, "階調値の保存", 220, 196, 175, 10},
            {2054, K::Check, "シリーズ順の保存", 220, 208, 175, 10},
            {2052, K::Check, "オフセットの保存", 220, 220, 175, 10},
            {2055, K::Check, "画素間隔を指定", 220, 232, 175, 10},
            {2062, K::Check, "HISオーダーとの関連付け(内視鏡)", 220, 244, 175, 10},
            {2064, K::Check, "HISオーダーとの関連付け(超音波)", 220, 256, 175, 10},
            {kReportLabel, K::Label, "レポートグループ", 214, 276, 100, 8},
            {kReportGroup, K::DropList, "", 214, 288, 120, 70},
            {kAllOn, K::Button, "すべての権限をON", 214, 320, 88, 14},
            {kAllOff, K::Button, "すべての権限をOFF", 306, 320, 88, 14},
            {-1, K::Label, " 運用制限", 7, 234, 100, 8},
            {2057, K::Check, "印刷", 14, 246, 92, 10},
            {2204, K::Check, "職員検査閲覧", 110, 246, 92, 10},
            {2058, K::Check, "添付ファイルの追加", 14, 258, 92, 10},
            {2059, K::Check, "添付ファイルの編集", 110, 258, 92, 10},
            {2206, K::Check, "読影判定の更新", 14, 270, 92, 10},
            {2208, K::Check, "読影依頼の登録", 110, 270, 92, 10},
            {2060, K::Check, "脂肪計測の保存", 14, 282, 92, 10},
            {2061, K::Check, "患者IDの関連付け", 110, 282, 92, 10},
            {2209, K::Check, "読影シーンの登録と編集", 14, 294, 92, 10},
            {2210, K::Check, "回診", 110, 294, 92, 10},
            {2336, K::Check, "検査の閲覧", 14, 306, 92, 10},
            {kAnnotationSave, K::Check, "アノテーション保存", 14, 318, 92, 10},
            {kAutoSave, K::Radio, "自動", 110, 318, 40, 10, "", -1, 2},
            {kManualSave, K::Radio, "手動", 152, 318, 40, 10, "", -1, 2},
            {kShutterSave, K::Check, "シャッター保存", 14, 330, 92, 10},
            {kSearch, K::Check, "検索", 110, 330, 92, 10},
            {kConfig, K::Check, "環境設定", 14, 342, 92, 10},
            {kStudyComment, K::Check, "コメントの登録", 110, 342, 92, 10},
            {kExclude, K::Check, "特定の装置を除外する設定の有効化", 14, 356, 190, 10},
            {1, K::DefaultButton, "OK", 290, 354, 50, 14},
            {2, K::Button, "キャンセル", 346, 354, 50, 14},
        }};
    return dialog;
}

// Keeps a reference to the context, which has to outlive the dialog. With no users set,
// onInitDialog leaves the controls alone and onOK just closes.
AuthorizeEditDlg::AuthorizeEditDlg(const DialogContext& context) : Dialog(resource()), m_context(context) {}

// Stores the caller's pointers, not copies: the records must stay alive while the dialog runs and
// are changed in place.
void AuthorizeEditDlg::setUsers(const std::vector<LoginInfo*>& users) {
    m_users = users;
    m_newUser = false;
}

// A new user gets fixed starting values for the feature flags and other message texts than an
// existing one.
void AuthorizeEditDlg::setNewUser(LoginInfo* user) {
    m_users = {user};
    m_newUser = true;
}

bool AuthorizeEditDlg::option(const char* key) const {
    return m_context.commonIni != nullptr && m_context.commonIni->getBoolBeta(true, "OPTION", key, false);
}

// Once a box has been undecided it keeps its third state, so that the user can return to "leave as
// is". An id without a control is ignored.
void AuthorizeEditDlg::setTri(int id, Tri value) {
    if (ControlState* state = controls.find(id)) {
        state->threeState = state->threeState || value == Tri::Mixed;
        state->indeterminate = value == Tri::Mixed;
        state->checked = value == Tri::On;
    }
}

AuthorizeEditDlg::Tri AuthorizeEditDlg::tri(int id) const {
    const ControlState* state = controls.find(id);
    if (state == nullptr)
        return Tri::Off;
    return state->indeterminate ? Tri::Mixed : state->checked ? Tri::On : Tri::Off;
}

// Shows the common value, or undecided where the users differ: true, true gives on and true, false
// gives undecided.
void AuthorizeEditDlg::setFlag(int id, const std::vector<bool>& values) {
    setTri(id, !allSame(values) ? Tri::Mixed : values.front() ? Tri::On : Tri::Off);
}

// Only hides controls. Hidden boxes are still filled and still read by store, so a right whose
// option is off survives an edit.
void AuthorizeEditDlg::hideByOptions() {
    controls.show(kNeverShown1, false);
    controls.show(kNeverShown2, false);
    for (const OptionBox& box : kOptionBoxes)
        if (!option(box.key))
            controls.show(box.id, false);
    // The mail option governs a whole group: besides the box in the table above, the target box,
    // the address, its label and the frame go too.
    if (!option("MAILSEND"))
        for (const int id : {2265, kMailTarget, kMail, 2278, 2279})
            controls.show(id, false);
    const bool hisOrder =
        m_context.localIni != nullptr && m_context.localIni->getBool("OPTION", "USE_HIS_ORDER", false);
    controls.show(2062, hisOrder);
    controls.show(2064, hisOrder);
    const bool antDb = option("USE_ANTDB");
    for (const int id : {kAnnotationSave, kAutoSave, kManualSave})
        controls.show(id, antDb);
    // Excluding studies makes sense only when the site has listed something to exclude.
    controls.show(kExclude, m_context.commonIni != nullptr &&
                                !m_context.commonIni->getValue("OPTION", "EXCLUDED_AETITLES", "").empty());
    controls.show(kStudyComment, m_context.commonIni != nullptr &&
                                     m_context.commonIni->getBool("OPTION", "USE_STUDY_COMMENT", false));
}

// Fills the combo and m_groups side by side: item 0 is "none" and item n belongs to m_groups[n -
// 1]. Without any group both controls are hidden and m_groups stays empty, which onOK takes as
// leaving the users' groups alone.
void AuthorizeEditDlg::fillReportGroups() {
    m_groups.clear();
    controls.clearItems(kReportGroup);
    const IniFile* common = m_context.commonIni;
    const bool reports = common == nullptr || common->getBoolBeta(true, "OPTION", "PACS_REPORT", true);
    std::vector<std::string> keys;
    if (reports && common != nullptr)
        common->getKeyNames(keys, "REPORT_GROUP", "GROUP:");
    if (keys.empty()) {
        controls.show(kReportGroup, false);
        controls.show(kReportLabel, false);
        return;
    }
    controls.addItem(kReportGroup, util::getMessage(msg::kNone));
    for (const std::string& key : keys) {
        controls.addItem(kReportGroup, common->getValue("REPORT_GROUP", key, ""));
        // Keeps the part after the prefix, which is what the user record stores: "GROUP:3" becomes
        // "3".
        m_groups.push_back(key.substr(std::string("GROUP:").size()));
    }
}

// Gives a record with neither transfer bit an explicit one, so the box has a definite state to
// show. The source is the old transfer right when SENDDICOM_AUTHORITY is on, else the DICOM-save
// right: without that option, 0x2 becomes 0x40000002 and 0x0 becomes 0x20000000. A record with
// either bit set is left alone.
void AuthorizeEditDlg::applyTransferDefault(LoginInfo& user) const {
    if ((user.rights & (kOffSendDicom | kOnSendDicom)) != 0)
        return;
    const IniFile* common = m_context.commonIni;
    const bool byOldRight = common != nullptr && common->hasKey("OPTION", "SENDDICOM_AUTHORITY") &&
                            common->getBool("OPTION", "SENDDICOM_AUTHORITY", false);
    const std::uint32_t source = byOldRight ? kOldSendDicom : kDicomSaveBit;
    user.setRights(user.role, user.rights | ((user.rights & source) != 0 ? kOnSendDicom : kOffSendDicom));
}

void AuthorizeEditDlg::showModeRecordsOf(const LoginInfo& user) {
    // Copies the user's per-mode settings into the buffer that the combo handlers work on; a
    // stored 1 counts as on, any other number as off.
    for (std::size_t i = 0; i < m_modes.size(); ++i)
        m_modes[i] = {user.dicomSaveDefaultMode[i], user.dicomSaveUseModeButton[i] == 1,
                      user.dicomSaveSkipCalcCapacity[i] == 1};
    // Boxes the users differ on stay undecided.
    const auto show = [this](int id, bool on) {
        if (tri(id) != Tri::Mixed)
            setTri(id, on ? Tri::On : Tri::Off);
    };
    show(kShortcut, (user.rights & kShortcutBit) != 0);
    show(kLocalFirst, (user.rights & kLocalFirstBit) != 0);
    // Items 1 to 4 have a record at item - 1, so stored mode 17 is item 4 and uses m_modes[3].
    // Item 0 and unknown modes have none, so the dependent boxes are cleared and the output kind
    // falls back to the publisher.
    const int item = saveModeItem(user.dicomSaveMode);
    if (item >= 1) {
        showModeRecord(m_modes[static_cast<std::size_t>(item - 1)]);
    } else {
        for (const int id : {kShortcut, kLocalFirst, kOutputButton, kSkipCapacity})
            show(id, false);
        controls.select(kOutputKind, kPublisher);
    }
}

// Fills the form from the common values of the users. The steps build on each other: the transfer
// default is settled before the rights are read, and the rights boxes are set before the mode
// records, whose display leaves undecided boxes alone.
void AuthorizeEditDlg::showFirstUsers() {
    const LoginInfo& first = *m_users.front();
    std::vector<int> levels;
    std::vector<int> saveModes;
    std::vector<std::string> groups;
    for (LoginInfo* user : m_users) {
        levels.push_back(user->role);
        applyTransferDefault(*user);
        saveModes.push_back(user->dicomSaveMode);
        groups.push_back(user->report);
    }
    // No radio is marked when the levels differ; store then sees a level of -1 and keeps each
    // user's role.
    controls.checkRadio(levelGroup(), allSame(levels) ? levelIndex(first.role) : -1);
    for (const RightsBox& box : rightsBoxes())
        setFlag(box.id,
                valuesOf(m_users, [&box](const LoginInfo& user) { return (user.rights & box.bit) != 0; }));
    // Feature flags: undecided where the users differ, so each keeps its own.
    for (const FlagBox& box : kFlagBoxes)
        setFlag(box.id, valuesOf(m_users, [&box](const LoginInfo& user) { return user.*box.field; }));
    const std::vector<bool> autoSave =
        valuesOf(m_users, [](const LoginInfo& user) { return user.useAntAutoSave; });
    controls.checkRadio({kAutoSave, kManualSave}, allSame(autoSave) ? (first.useAntAutoSave ? 0 : 1) : -1);
    for (const LoginInfo* user : m_users)
        showModeRecordsOf(*user);
    // Differing modes leave the combo without a selection, which store reads as keeping each
    // user's own mode.
    controls.select(kSaveMode, allSame(saveModes) ? saveModeItem(first.dicomSaveMode) : -1);
    // The bit denies list output, so a clear bit shows as on.
    setFlag(kListOutput, valuesOf(m_users, [](const LoginInfo& user) {
                return (user.rights & kAuthorizeEditDlgNoListOutput) == 0;
            }));
    if (!m_groups.empty())
        controls.select(kReportGroup, allSame(groups) ? reportGroupItem(m_groups, first.report) : -1);
}

// Level, rights, save mode and group come from the record, which may hold settings already loaded
// for the ID. List output, search, configuration and automatic saving start on, and the remaining
// flags start off, whatever the record holds.
void AuthorizeEditDlg::showNewUser() {
    const LoginInfo& user = *m_users.front();
    controls.checkRadio(levelGroup(), levelIndex(user.role));
    for (const RightsBox& box : rightsBoxes())
        setTri(box.id, (user.rights & box.bit) != 0 ? Tri::On : Tri::Off);
    showModeRecordsOf(user);
    controls.select(kSaveMode, saveModeItem(user.dicomSaveMode));
    if (!m_groups.empty())
        controls.select(kReportGroup, reportGroupItem(m_groups, user.report));
    setTri(kListOutput, Tri::On);
    for (const int id : {kSearch, kConfig})
        setTri(id, Tri::On);
    for (const int id : {kExclude, kStudyComment, kAnnotationSave, kShutterSave})
        setTri(id, Tri::Off);
    controls.checkRadio({kAutoSave, kManualSave}, 0);
}

// The combos are filled before anything selects an item in them, and the enabling rules run last
// because they read the boxes set just before.
bool AuthorizeEditDlg::onInitDialog() {
    if (m_users.empty())
        return true;
    hideByOptions();
    fillReportGroups();
    // The position of an item is the value kept as a mode's output kind, so the order must not
    // change; the third one is kPublisher.
    for (const char* kind : {"ファイル出力", "直接CD作成", "パブリッシャー"})
        controls.addItem(kOutputKind, util::localText(kind));
    // Same order as kSaveModes: the fifth text belongs to stored mode 17.
    for (const char* mode :
         {"常に選択する", "他施設紹介用のみ", "患者参照用のみ", "研究用のみ", "Advancedモードのみ"})
        controls.addItem(kSaveMode, util::localText(mode));
    // Name and mail belong to one person, so they are disabled for several users and
    // checkNameAndMail skips them.
    if (single()) {
        const LoginInfo& user = *m_users.front();
        controls.setText(kName, user.userName);
        controls.setChecked(kMailTarget, !user.sendTo.empty());
        controls.setText(kMail, user.sendTo);
    } else {
        for (const int id : {kName, kMailTarget, kMail})
            controls.enable(id, false);
        controls.setChecked(kMailTarget, false);
    }
    if (m_newUser)
        showNewUser();
    else
        showFirstUsers();
    dicomSaveRule();
    if (single())
        controls.enable(kMail, controls.isChecked(kMailTarget));
    const bool annotations = controls.isChecked(kAnnotationSave);
    controls.enable(kAutoSave, annotations);
    controls.enable(kManualSave, annotations);
    levelRule();
    return true;
}

// Item of the mode combo, not the stored mode; -1 when nothing is selected, as happens when the
// users differ. kSaveModes translates it for store.
int AuthorizeEditDlg::modeIndex() const {
    return controls.selection(kSaveMode);
}

// Passes the enabling down the chain: DICOM save opens the mode combo, any mode but the first
// opens the shortcut, and the shortcut opens its own boxes. An unselected mode (-1) counts as a
// mode other than the first. Only the enabled state changes, not the values.
void AuthorizeEditDlg::dicomSaveRule() {
    const bool dicomSave = controls.isChecked(kDicomSave);
    controls.enable(kSaveMode, dicomSave);
    const bool modeChosen = dicomSave && modeIndex() != kModeChoice;
    controls.enable(kShortcut, modeChosen);
    enableShortcutBoxes(controls, modeChosen && controls.isChecked(kShortcut));
    controls.enable(kExclude, dicomSave);
}

void AuthorizeEditDlg::shortcutRule() {
    enableShortcutBoxes(controls, controls.isChecked(kShortcut));
}

// Shows what is kept per mode. The shortcut and "local first" boxes are not part of it, as they
// are rights of the user.
void AuthorizeEditDlg::showModeRecord(const ModeRecord& record) {
    controls.select(kOutputKind, record.outputKind);
    controls.setChecked(kOutputButton, record.outputButton);
    controls.setChecked(kSkipCapacity, record.skipCapacity);
}

// Items 1 to 4 use m_modes[index - 1]. The first item and no selection have no record, so the
// boxes are cleared and the publisher is shown.
void AuthorizeEditDlg::loadModeRecord(int index) {
    if (index >= 1 && index <= 4) {
        showModeRecord(m_modes[static_cast<std::size_t>(index - 1)]);
        return;
    }
    for (const int id : {kShortcut, kLocalFirst, kOutputButton, kSkipCapacity})
        setTri(id, Tri::Off);
    controls.select(kOutputKind, kPublisher);
}

// Runs when another mode is picked. The boxes of the mode left behind need no saving here, since
// storeModeRecord kept them at each change.
void AuthorizeEditDlg::saveModeRule() {
    const int index = modeIndex();
    controls.enable(kShortcut, index != kModeChoice);
    enableShortcutBoxes(controls, controls.isChecked(kShortcut) && index != kModeChoice);
    loadModeRecord(index);
}

// Puts the boxes into the buffer of the chosen mode as soon as one of them changes, so switching
// modes back and forth loses nothing. Without a mode that has a record it does nothing.
void AuthorizeEditDlg::storeModeRecord() {
    const int index = modeIndex();
    if (index < 1 || index > 4)
        return;
    ModeRecord& record = m_modes[static_cast<std::size_t>(index - 1)];
    // An empty selection reads as -1 and is kept as 0, the first kind.
    record.outputKind = std::max(controls.selection(kOutputKind), 0);
    record.outputButton = controls.isChecked(kOutputButton);
    record.skipCapacity = controls.isChecked(kSkipCapacity);
}

// Hides the boxes that the level overrules: search for students, configuration for students and
// guests. With no level marked both stay visible. store forces the hidden flags off, so the two
// places have to agree.
void AuthorizeEditDlg::levelRule() {
    const int level = controls.radioIndex(levelGroup());
    const bool student = level >= 0 && kLevels[static_cast<std::size_t>(level)].second == kRoleStudent;
    const bool guest = level >= 0 && kLevels[static_cast<std::size_t>(level)].second == kRoleGuest;
    controls.show(kSearch, !student);
    controls.show(kConfig, !student && !guest);
}

// Sets the boxes whether visible or not, except kNeverShown1, whose old transfer right keeps its
// state. Undecided boxes become definite too, so OK then gives these rights to all the edited
// users alike. Search, configuration and the exclusion flag are not touched.
void AuthorizeEditDlg::allRights(bool on) {
    for (const RightsBox& box : rightsBoxes())
        if (box.id != kNeverShown1)
            setTri(box.id, on ? Tri::On : Tri::Off);
    for (const int id : {kAnnotationSave, kShutterSave, kStudyComment, kListOutput})
        setTri(id, on ? Tri::On : Tri::Off);
    controls.enable(kAutoSave, on);
    controls.enable(kManualSave, on);
    // The DICOM-save box was changed from code, so the boxes depending on it are brought up to
    // date here.
    dicomSaveRule();
}

// Most boxes need no action, as store reads them at OK; only those on which other controls depend,
// or which belong to a mode record, are handled.
void AuthorizeEditDlg::onCommand(int id) {
    switch (id) {
    case kDicomSave:
        dicomSaveRule();
        break;
    case kShortcut:
        shortcutRule();
        break;
    case kLocalFirst:
        controls.enable(kOutputKind, !controls.isChecked(kLocalFirst));
        break;
    case kOutputButton:
    case kSkipCapacity:
        storeModeRecord();
        break;
    case kAnnotationSave:
        controls.enable(kAutoSave, controls.isChecked(kAnnotationSave));
        controls.enable(kManualSave, controls.isChecked(kAnnotationSave));
        break;
    case kMailTarget:
        controls.enable(kMail, controls.isChecked(kMailTarget));
        break;
    case kAllOn:
    case kAllOff:
        allRights(id == kAllOn);
        break;
    // A click on a level radio changes which boxes are visible; other ids fall through without
    // effect.
    default: {
        const std::vector<int> levels = levelGroup();
        if (std::find(levels.begin(), levels.end(), id) != levels.end())
            levelRule();
        break;
    }
    }
}

void AuthorizeEditDlg::onSelChange(int id) {
    if (id == kSaveMode)
        saveModeRule();
    else if (id == kOutputKind)
        storeModeRecord();
}

// Writes name and mail to the record only after both have passed, so a refused input leaves it
// unchanged. Trailing blanks are cut first, and a name of blanks alone counts as missing.
bool AuthorizeEditDlg::checkNameAndMail() {
    if (!single())
        return true;
    const std::string name = util::trimRight(controls.text(kName));
    if (name.empty()) {
        message(m_newUser ? msg::kNoNameNew : msg::kNoName, platform::kMbOk);
        return false;
    }
    const std::string mail = util::trimRight(controls.text(kMail));
    const bool mailTarget = controls.isChecked(kMailTarget);
    if (mailTarget && mail.empty()) {
        message(m_newUser ? msg::kNoMailNew : msg::kNoMail, platform::kMbOk);
        return false;
    }
    LoginInfo& user = *m_users.front();
    user.setUserName(name.c_str());
    // With the target box off an empty address is stored, even if one is typed in; onInitDialog
    // derives the box from whether the address is empty.
    user.setSendTo(mailTarget ? mail.c_str() : "");
    return true;
}

// Writes the form to one record, starting from its own values and replacing just what is decided.
// A level of -1 keeps the role, and a reportItem of -1 keeps the group.
void AuthorizeEditDlg::store(LoginInfo& user, int level, std::int32_t reportItem) const {
    const std::int32_t role = level >= 0 ? kLevels[static_cast<std::size_t>(level)].second : user.role;
    std::uint32_t mask = user.rights;
    // With setWhenOn true the bit follows the box; with false it is the box's opposite, so off
    // sets the bit and on clears it. Undecided leaves the record's bit alone.
    const auto apply = [&mask](Tri state, std::uint32_t bit, bool setWhenOn) {
        if (state != Tri::Mixed)
            mask = (state == Tri::On) == setWhenOn ? mask | bit : mask & ~bit;
    };
    for (const RightsBox& box : rightsBoxes())
        apply(tri(box.id), box.bit, true);
    // Has to follow the loop: the hidden box for this bit was just written, and the visible
    // transfer box now decides it. After "all on" the loop sets 0x20000000 and this line clears it
    // again.
    apply(tri(kSendDicom), kOffSendDicom, false);
    apply(tri(kListOutput), kAuthorizeEditDlgNoListOutput, false);
    user.setRights(role, mask);

    // Neither radio is marked when the users differ (-1), and each then keeps their own setting.
    const int autoSave = controls.radioIndex({kAutoSave, kManualSave});
    if (autoSave >= 0)
        user.setUseAntAutoSave(autoSave == 0);
    for (const FlagBox& box : kFlagBoxes)
        if (tri(box.id) != Tri::Mixed)
            user.*box.field = tri(box.id) == Tri::On;
    // A chosen level decides over the boxes it hides; with none chosen the boxes were shown.
    if (level >= 0 && role == kRoleStudent)
        user.setUseSearch(false);
    if (level >= 0 && (role == kRoleStudent || role == kRoleGuest))
        user.setUseConfig(false);

    // -1 keeps the user's mode; otherwise the item is translated back, item 4 to mode 17.
    const int mode = modeIndex();
    if (mode >= 0)
        user.setDicomSaveMode(kSaveModes[static_cast<std::size_t>(mode)]);
    // Item 0 clears the group and item n stores m_groups[n - 1]; -1 matches neither branch.
    if (reportItem == 0)
        user.setReport("");
    else if (reportItem > 0 && static_cast<std::size_t>(reportItem) <= m_groups.size())
        user.setReport(m_groups[static_cast<std::size_t>(reportItem - 1)].c_str());
    for (std::size_t i = 0; i < m_modes.size(); ++i) {
        user.setDicomSaveDefaultMode(static_cast<int>(i), m_modes[i].outputKind);
        user.setDicomSaveUseModeButton(static_cast<int>(i), m_modes[i].outputButton ? 1 : 0);
        user.setDicomSaveSkipCalcCapacity(static_cast<int>(i), m_modes[i].skipCapacity ? 1 : 0);
    }
}

// Checks first, as a refused name or address must keep the dialog open before any right is
// written. Level and group are read once and applied to each user.
void AuthorizeEditDlg::onOK() {
    if (m_users.empty()) {
        endDialog(platform::kIdOk);
        return;
    }
    if (!checkNameAndMail())
        return;
    const int level = controls.radioIndex(levelGroup());
    // The combo is hidden when there are no groups; -1 then stops store from clearing the groups
    // the users have.
    const int reportItem = m_groups.empty() ? -1 : controls.selection(kReportGroup);
    for (LoginInfo* user : m_users)
        store(*user, level, reportItem);
    endDialog(platform::kIdOk);
}

} // namespace dialogs
