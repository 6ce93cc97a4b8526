/*
 * Moves the search settings between the page's controls and the settings store and keeps an
 * editable list of modalities. That list lives in parallel sequences: m_modalities, m_filters, and
 * the list control's items with their ticks. One row number indexes them all, so adding, deleting
 * or moving a row must change them together. onInitDialog supplies the columns and the unit items,
 * load fills in the values, the command handlers edit them in memory and save writes them back.
 */
#include "dialogs/ConfigConditionPage.h"

#include <cstdlib>
#include <utility>
#include <vector>

#include "core/messages/MessageIds.h"
#include "core/messages/Messages.h"
#include "core/settings/IniFile.h"
#include "core/text/TextUtil.h"
#include "dialogs/ConfigDlg.h"
#include "dialogs/EditModalityDlg.h"
#include "platform/base/MessageBox.h"
#include "records/study/ModalityInfo.h"

namespace dialogs {

namespace {

constexpr char kConfigConditionPageSearch[] = "SEARCH";
constexpr char kTopImage[] = "TOPIMAGE";
constexpr char kModalityKey[] = "SEARCH_MODALITY";
constexpr char kFilterKey[] = "FILTER_MODALITY";
constexpr unsigned kColumnTitles[] = {1099, 1100, 1101, 1102};
// These are the values of ModalityInfo::imageRuleMode. Note that the end is 1 and the middle 2,
// not in order of position.
constexpr int kStart = 0;
constexpr int kEnd = 1;
constexpr int kMiddle = 2;

/// The check boxes and their keys in [SEARCH], in the order the page writes them.
constexpr struct {
    int id;
    const char* key;
    bool byDefault;
} kSwitches[] = {
    {ConfigConditionPage::kFindAll, "FINDALL", false},
    {ConfigConditionPage::kConditionTools, "ANYPROGRAM_COND", false},
    {ConfigConditionPage::kPatientFind, "PATFIND", true},
    {ConfigConditionPage::kDetailFind, "DETAILFIND", false},
    {ConfigConditionPage::kExitButton, "EXITBTN", false},
    {ConfigConditionPage::kInitialToday, "INITIAL_TODAY", false},
};

/// The two study date buttons: day count edit, unit combo (index 1 "days ago"), their keys.
constexpr struct {
    int days;
    int unit;
    const char* daysKey;
    const char* unitKey;
    int byDefault;
} kDateButtons[] = {
    {ConfigConditionPage::kDay1, ConfigConditionPage::kUnit1, "DAY1", "ONLY1", 2},
    {ConfigConditionPage::kDay2, ConfigConditionPage::kUnit2, "DAY2", "ONLY2", 7},
};

constexpr char kSeriesKey[] = "SERIES_SEARCH";
constexpr char kLimitKey[] = "SEARCH_CHECK_COUNT";
constexpr char kLimitCountKey[] = "SEARCH_CHECK_COUNT_NUM";
constexpr int kLimitCountDefault = 1000;

// The tabs separate the columns, so the four parts must stay in the order of kColumnTitles.
std::string rowText(const ModalityInfo& modality) {
    return modality.code + "\t" + modality.bodyPart + "\t" + modality.displayName + "\t" +
           modality.furtherCodes;
}

/// The name the filter list knows a modality by: its alias, or its code without one.
const std::string& filterName(const ModalityInfo& modality) {
    // The result refers to a string inside the modality, so it must not be kept beyond a change or
    // deletion of that modality.
    return modality.displayName.empty() ? modality.code : modality.displayName;
}

} // namespace

const DialogTemplate& ConfigConditionPage::resource() {
    static const DialogTemplate page{
        kTemplate,
        "",
        263,
        252,
        false,
        {
            {kFindAll, ControlKind::Check, "すべての検索を可能にする", 6, 6, 140, 10},
            {kInitialToday, ControlKind::Check, "検査日付のデフォルトを当日にする", 6, 18, 140, 10},
            {kLimit, ControlKind::Check, "検索時に件数で抑制をする", 6, 30, 104, 10},
            {kLimitCount, ControlKind::Edit, "", 112, 29, 26, 12, "D", 4},
            {-1, ControlKind::Label, "件", 140, 31, 10, 8},
            {-1, ControlKind::Label, "検査日付ボタン", 6, 47, 80, 8},
            {-1, ControlKind::Label, "①", 10, 61, 10, 8},
            {kDay1, ControlKind::Edit, "", 22, 59, 22, 12, "D", 3},
            {kUnit1, ControlKind::DropList, "", 46, 59, 40, 40},
            {-1, ControlKind::Label, "②", 10, 77, 10, 8},
            {kDay2, ControlKind::Edit, "", 22, 75, 22, 12, "D", 3},
            {kUnit2, ControlKind::DropList, "", 46, 75, 40, 40},
            {-1, ControlKind::Label, "* 1日間=当日", 90, 61, 50, 8},
            {kConditionTools, ControlKind::Check, "検索条件のツール", 152, 47, 100, 10},
            {kPatientFind, ControlKind::Check, "患者情報で検索", 162, 59, 90, 10},
            {kDetailFind, ControlKind::Check, "詳細検索", 162, 71, 90, 10},
            {kExitButton, ControlKind::Check, "終了", 162, 83, 90, 10},
            {-1, ControlKind::Group, " モダリティ ", 4, 96, 255, 152},
            {kSeriesSearch, ControlKind::Check, "シリーズレベルで検索する", 10, 108, 140, 10},
            {-1, ControlKind::Label, "↓起動時のチェック", 10, 121, 80, 8},
            {kModalities, ControlKind::ReportList, "", 10, 131, 198, 111},
            {kAdd, ControlKind::Button, "追加", 212, 131, 40, 14},
            {kEdit, ControlKind::Button, "編集", 212, 147, 40, 14},
            {kDelete, ControlKind::Button, "削除", 212, 163, 40, 14},
            {kUp, ControlKind::Button, "▲", 212, 195, 40, 14},
            {kDown, ControlKind::Button, "▼", 212, 211, 40, 14},
        }};
    return page;
}

// The list starts as an empty object, so the handlers can ask for its size before the first load.
ConfigConditionPage::ConfigConditionPage(ConfigDlg& host, int tabId)
    : ConfigPage(resource(), host, tabId), m_modalities(std::make_unique<ModalityInfoList>()) {}

ConfigConditionPage::~ConfigConditionPage() = default;

bool ConfigConditionPage::onInitDialog() {
    ControlState* list = controls.find(kModalities);
    for (unsigned title : kColumnTitles)
        list->columns.push_back(util::getMessage(title));
    for (const auto& button : kDateButtons)
        for (const unsigned unit : {msg::kDays185, msg::kDaysAgo184})
            controls.addItem(button.unit, util::getMessage(unit));
    return true;
}

// The body part lets modalities with the same code have separate entries: code "CT" with body part
// "HEAD" gives "CT|HEAD", without one just "CT". Rows that agree in both share one key, and the
// lower row's value is the one that stays after save.
std::string ConfigConditionPage::thumbnailKey(const ModalityInfo& modality) {
    return modality.bodyPart.empty() ? modality.code : modality.code + "|" + modality.bodyPart;
}

// Writes the form readThumbnail takes apart: the middle with offset 3 becomes "center|3". A mode
// other than end or middle is treated as the start.
std::string ConfigConditionPage::thumbnailValue(const ModalityInfo& modality) {
    const std::string number = std::to_string(modality.imageRuleOffset);
    switch (modality.imageRuleMode) {
    case kEnd:
        return "last|" + number;
    case kMiddle:
        return "center|" + number;
    default:
        // The start with offset 0 is what readThumbnail assumes for a value without a bar, so it
        // is stored as an empty text.
        return modality.imageRuleOffset != 0 ? "top|" + number : std::string();
    }
}

void ConfigConditionPage::readThumbnail(const std::string& value, ModalityInfo& modality) {
    // Set first, so that a missing, malformed or unknown value ends as the start with offset 0 and
    // nothing of an earlier rule remains.
    modality.imageRuleMode = kStart;
    modality.imageRuleOffset = 0;
    const int bar = findBarMultibyte(value);
    if (bar < 0)
        return;
    const std::string from = value.substr(0, static_cast<std::size_t>(bar));
    // atoi yields 0 when no digits follow the bar, so "center|" means the middle with offset 0.
    const int number = std::atoi(value.c_str() + bar + 1);
    if (from == "top")
        modality.imageRuleMode = kStart;
    else if (from == "center")
        modality.imageRuleMode = kMiddle;
    else if (from == "last")
        modality.imageRuleMode = kEnd;
    else
        return;
    // Reached only for a known word. "other|5" has returned above and keeps the offset 0.
    modality.imageRuleOffset = number;
}

bool ConfigConditionPage::load(IniFile* store) {
    if (store == nullptr)
        return ConfigPage::load(store);
    for (const auto& check : kSwitches)
        controls.setChecked(check.id, store->getBool(kConfigConditionPageSearch, check.key, check.byDefault));
    controls.setChecked(kSeriesSearch, store->getBool(kConfigConditionPageSearch, kSeriesKey, false));
    controls.setChecked(kLimit, store->getBool(kConfigConditionPageSearch, kLimitKey, false));
    // As CEditEx::setInt: a number the edit's format refuses leaves the edit as it was.
    controls.typeText(kLimitCount, std::to_string(store->getInt(kConfigConditionPageSearch, kLimitCountKey,
                                                                kLimitCountDefault)));
    for (const auto& button : kDateButtons) {
        controls.typeText(button.days, std::to_string(store->getInt(kConfigConditionPageSearch,
                                                                    button.daysKey, button.byDefault)));
        controls.select(button.unit,
                        store->getBool(kConfigConditionPageSearch, button.unitKey, false) ? 1 : 0);
    }
    m_modalities = std::make_unique<ModalityInfoList>();
    // The modalities have to be parsed before the loop below, which needs their codes and body
    // parts to build the [TOPIMAGE] keys.
    m_modalities->parse(store->getValue(kConfigConditionPageSearch, kModalityKey, ""));
    std::vector<std::string> filters;
    util::split(filters, store->getValue(kConfigConditionPageSearch, kFilterKey, ""), ",");
    controls.clearItems(kModalities);
    m_filters.clear();
    for (ModalityInfo* modality : *m_modalities) {
        // One flag is added per modality, in list order, so m_filters[row] belongs to
        // (*m_modalities)[row].
        m_filters.push_back(util::contains(filters, filterName(*modality)));
        readThumbnail(store->getValue(kTopImage, thumbnailKey(*modality), ""), *modality);
        const int row = controls.addItem(kModalities, rowText(*modality), modality->checkedByDefault);
        showModalityRow(row, *modality);
    }
    // Enables or disables the count edit to match the check box just loaded. The call also marks
    // the page modified; ConfigPage::load comes after it.
    onLimitCheck();
    return ConfigPage::load(store);
}

bool ConfigConditionPage::save(IniFile* store) {
    if (store == nullptr)
        return ConfigPage::save(store);
    for (const auto& check : kSwitches)
        store->setBool(kConfigConditionPageSearch, check.key, controls.isChecked(check.id));
    for (const auto& button : kDateButtons) {
        // The fallback passed here is 0, not the 2 or 7 days that load uses for a missing key.
        store->setInt(kConfigConditionPageSearch, button.daysKey, controls.getInt(button.days, 0));
        store->setBool(kConfigConditionPageSearch, button.unitKey, controls.selection(button.unit) == 1);
    }
    store->setBool(kConfigConditionPageSearch, kSeriesKey, controls.isChecked(kSeriesSearch));
    store->setBool(kConfigConditionPageSearch, kLimitKey, controls.isChecked(kLimit));
    store->setInt(kConfigConditionPageSearch, kLimitCountKey, controls.getInt(kLimitCount, 0));
    std::string filters;
    // m_modalities sets the number of rounds, and the same row number is used for m_filters and
    // for the control's ticks.
    for (std::size_t row = 0; row < m_modalities->size(); ++row) {
        ModalityInfo& modality = *(*m_modalities)[row];
        // The ticks are collected here, before toString() below, so that the stored list is made
        // from the current ticks and not from those of the last load or edit.
        modality.checkedByDefault = controls.isItemChecked(kModalities, static_cast<int>(row));
        // The comma goes before each name but the first: with rows A, B and C of which A and C are
        // filtered, the result is "A,C".
        if (m_filters[row])
            filters += (filters.empty() ? "" : ",") + filterName(modality);
        store->setValue(kTopImage, thumbnailKey(modality), thumbnailValue(modality));
    }
    store->setValue(kConfigConditionPageSearch, kModalityKey, m_modalities->toString());
    store->setValue(kConfigConditionPageSearch, kFilterKey, filters);
    return ConfigPage::save(store);
}

// Overwrites an existing row with the modality's text and check, and ignores a row the control
// doesn't have. Since the tick is taken from checkedByDefault, that member must be current before
// the call.
void ConfigConditionPage::showModalityRow(int row, const ModalityInfo& modality) {
    ControlState* list = controls.find(kModalities);
    if (list == nullptr || row < 0 || static_cast<std::size_t>(row) >= list->items.size())
        return;
    list->items[static_cast<std::size_t>(row)] = rowText(modality);
    list->itemChecks[static_cast<std::size_t>(row)] = modality.checkedByDefault;
}

int ConfigConditionPage::selectedRow() const {
    return controls.selection(kModalities);
}

void ConfigConditionPage::selectRow(int row) {
    controls.select(kModalities, row);
    controls.focus = kModalities;
}

void ConfigConditionPage::onLimitCheck() {
    controls.enable(kLimitCount, controls.isChecked(kLimit));
    setModified(true);
}

void ConfigConditionPage::addModality() {
    // Without a modality to edit, the editor makes a new one, which is fetched with takeCreated
    // after OK.
    EditModalityDlg editor(nullptr, false);
    if (host().runEditor(editor, *this) != platform::kIdOk)
        return;
    ModalityInfo* created = editor.takeCreated();
    if (created == nullptr)
        return;
    // The list holds the plain pointer, and deleteModality later frees it with delete, so the
    // object must have been made with new and have no other owner.
    m_modalities->push_back(created);
    m_filters.push_back(editor.filter());
    const int row = controls.addItem(kModalities, rowText(*created), created->checkedByDefault);
    selectRow(row);
    setModified(true);
    setViewerRestart();
}

void ConfigConditionPage::editModality() {
    const int row = selectedRow();
    // The selection is negative when no row is chosen, which also covers a double click without a
    // selected row.
    if (row < 0 || static_cast<std::size_t>(row) >= m_modalities->size())
        return;
    ModalityInfo& modality = *(*m_modalities)[static_cast<std::size_t>(row)];
    // The row's tick is the modality's start-up check until the page saves.
    const bool ticked = controls.isItemChecked(kModalities, row);
    EditModalityDlg editor(&modality, m_filters[static_cast<std::size_t>(row)]);
    if (host().runEditor(editor, *this) != platform::kIdOk)
        return;
    m_filters[static_cast<std::size_t>(row)] = editor.filter();
    // showModalityRow copies this member into the row's tick. Without this line a tick changed
    // since the last load would jump back to the older value after an edit.
    modality.checkedByDefault = ticked;
    showModalityRow(row, modality);
    setModified(true);
    setViewerRestart();
}

void ConfigConditionPage::deleteModality() {
    const int row = selectedRow();
    ControlState* list = controls.find(kModalities);
    if (row < 0 || static_cast<std::size_t>(row) >= m_modalities->size() || list == nullptr)
        return;
    const auto at = static_cast<std::size_t>(row);
    // The erase below removes only the pointer, so the object is freed here first. Nothing may
    // read this entry between the two steps.
    delete (*m_modalities)[at];
    m_modalities->erase(m_modalities->begin() + row);
    m_filters.erase(m_filters.begin() + row);
    list->items.erase(list->items.begin() + row);
    list->itemChecks.erase(list->itemChecks.begin() + row);
    const int count = static_cast<int>(list->items.size());
    // The row that moved up into the gap becomes selected. Deleting row 2 of three leaves two rows
    // and selects row 1; deleting the only row selects -1, meaning none.
    selectRow(row < count ? row : count - 1);
    setModified(true);
    setViewerRestart();
}

// Exchanges two rows in the control, the modality list and the filter flags, then lets the
// selection follow the moved row to j, so that pressing the button again moves the same modality
// on. Unlike adding, editing and deleting, it doesn't call setViewerRestart.
void ConfigConditionPage::moveModality(int i, int j) {
    ControlState* list = controls.find(kModalities);
    const int count = static_cast<int>(m_modalities->size());
    if (list == nullptr || i < 0 || j < 0 || i >= count || j >= count)
        return;
    std::swap(list->items[static_cast<std::size_t>(i)], list->items[static_cast<std::size_t>(j)]);
    const bool tickI = list->itemChecks[static_cast<std::size_t>(i)];
    list->itemChecks[static_cast<std::size_t>(i)] = list->itemChecks[static_cast<std::size_t>(j)];
    list->itemChecks[static_cast<std::size_t>(j)] = tickI;
    // Only the pointers trade places; the ModalityInfo objects stay where they are in memory.
    std::swap((*m_modalities)[static_cast<std::size_t>(i)], (*m_modalities)[static_cast<std::size_t>(j)]);
    // The elements of a vector<bool> are proxy objects and not real bool references, hence the
    // class's own swap for two of them.
    std::vector<bool>::swap(m_filters[static_cast<std::size_t>(i)], m_filters[static_cast<std::size_t>(j)]);
    selectRow(j);
    setModified(true);
}

void ConfigConditionPage::onCommand(int id) {
    const int row = selectedRow();
    const int count = static_cast<int>(m_modalities->size());
    switch (id) {
    // This check box isn't in kSwitches because it also has to enable or disable the count edit.
    case kLimit:
        onLimitCheck();
        return;
    case kAdd:
        addModality();
        return;
    case kEdit:
        editModality();
        return;
    case kDelete:
        deleteModality();
        return;
    case kUp:
        // Row 0 can't move up, and -1 for no selection fails the same test.
        if (row > 0)
            moveModality(row, row - 1);
        return;
    case kDown:
        if (row >= 0 && row + 1 < count)
            moveModality(row, row + 1);
        return;
    default:
        break;
    }
    for (const auto& check : kSwitches)
        if (check.id == id)
            setModified(true);
    if (id == kSeriesSearch)
        setModified(true);
}

void ConfigConditionPage::onSelChange(int id) {
    // Choosing another modality row also arrives as a selection change but alters no setting, so
    // kModalities is left out.
    if (id == kUnit1 || id == kUnit2)
        setModified(true);
}

void ConfigConditionPage::onEditChange(int id) {
    if (id == kDay1 || id == kDay2 || id == kLimitCount)
        setModified(true);
}

// The tick stays in the control for now; save copies it into the modality.
void ConfigConditionPage::onItemCheck(int id, int) {
    if (id == kModalities)
        setModified(true);
}

void ConfigConditionPage::onDoubleClick(int id) {
    if (id == kModalities)
        editModality();
}

} // namespace dialogs
