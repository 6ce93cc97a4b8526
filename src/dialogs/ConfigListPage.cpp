/*
 * Edits the look and the columns of the study list and the series list, plus three display
 * options. Both lists run through the same code, with a ListSettings record supplying the control
 * ids, keys and defaults. onInitDialog fills the combos and must run before load, which selects
 * among their items. The column keys live in the public vectors and not in controls; load fills
 * them and save writes them back. The handlers touch no store: they mark the page as modified, and
 * the host's OK later calls save.
 */
#include "dialogs/ConfigListPage.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "controls/FontFaceCombo.h"
#include "core/desktop/FontDescription.h"
#include "core/messages/MessageIds.h"
#include "core/messages/Messages.h"
#include "core/settings/IniFile.h"
#include "core/text/TextUtil.h"
#include "dialogs/ConditionCombos.h"
#include "dialogs/ConfigDlg.h"
#include "dialogs/EditListDataDlg.h"
#include "platform/base/MessageBox.h"
#include "records/study/SeriesInfo.h"
#include "records/study/StudyInfo.h"

namespace dialogs {

namespace {

constexpr char kConfigListPageSearch[] = "SEARCH";
constexpr char kCsvSection[] = "SAVECSV";
constexpr char kCsvKey[] = "USE_EQUAL_AS_DELIM";
constexpr char kExclusionSection[] = "EXCLUSION_SOP_CLASS";
constexpr char kExclusionKey[] = "EXCLUSION_SERIES";
constexpr char kExclusionClasses[] = "SOP_CLASS";
constexpr char kModalityAliasKey[] = "CONVMODALITY";
/// Message 1828, the lists' font when the settings name none.
constexpr int kDefaultMargin = 2;
// Lowest font weight that ticks the bold box on loading; 600 leaves it clear.
constexpr int kBoldFrom = 700;
/// The page always writes this character set and pitch.
constexpr std::uint8_t kWrittenCharSet = 1;
constexpr std::uint8_t kWrittenPitch = 0;
// Point sizes as item texts; chooseSize compares them with the number written in decimal.
const char* const kSizes[] = {"8",  "9",  "10", "11", "12", "14", "16", "18",
                              "20", "22", "24", "26", "28", "36", "48", "72"};

// Compares byte by byte. The casts are needed because std::tolower is undefined for a negative
// char, which bytes of non-ASCII face names can be. An empty prefix matches any text.
bool startsWithNoCase(const std::string& text, const std::string& prefix) {
    if (prefix.size() > text.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) !=
            std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

/// The face combo's choice for a stored face: the face itself, else the first item from the
/// second on, then the first, that begins with it. A face named exactly wins over a longer one
/// it begins ("DejaVu Sans" is not "DejaVu Sans Mono"), and a face not installed here (a Windows
/// client sharing the settings) becomes an item of its own, so that saving writes the stored
/// face back unchanged.
int chooseFace(DialogControls& controls, int id, const std::string& face) {
    const std::vector<std::string>& items = controls.items(id);
    const int count = static_cast<int>(items.size());
    // No stored face selects the first item, or nothing when the combo is empty.
    if (face.empty())
        return count > 0 ? 0 : -1;
    for (int item = 0; item < count; ++item) {
        const std::string& text = items[static_cast<std::size_t>(item)];
        // Equal length together with a matching beginning means the names are equal apart from
        // case.
        if (text.size() == face.size() && startsWithNoCase(text, face))
            return item;
    }
    for (int step = 0; step < count; ++step) {
        // With three items the order is 1, 2, 0: the remainder brings the last step back to the
        // first item.
        const int item = (step + 1) % count;
        if (startsWithNoCase(items[static_cast<std::size_t>(item)], face))
            return item;
    }
    return controls.addItem(id, face);
}

// Gives the item whose text is the size, for example item 4 for 12 points. A size that is not
// offered, such as 13, gives item 0, and an empty combo gives -1.
int chooseSize(const DialogControls& controls, int id, int points) {
    const std::vector<std::string>& items = controls.items(id);
    const std::string text = std::to_string(points);
    for (std::size_t item = 0; item < items.size(); ++item)
        if (items[item] == text)
            return static_cast<int>(item);
    return items.empty() ? -1 : 0;
}

/// The text of a drop-down list's chosen item; empty without a choice.
std::string chosenText(const DialogControls& controls, int id) {
    const std::vector<std::string>& items = controls.items(id);
    const int chosen = controls.selection(id);
    // The range check turns a missing choice into an empty text instead of an access outside the
    // list.
    return chosen >= 0 && chosen < static_cast<int>(items.size()) ? items[static_cast<std::size_t>(chosen)]
                                                                  : std::string();
}

// The temporary combo serves only as the source of the face names.
std::vector<std::string> installedFaces() {
    FontFaceCombo combo;
    combo.fillFaces();
    std::vector<std::string> faces;
    for (int i = 0; i < combo.count(); ++i)
        faces.push_back(combo.itemText(i).toStdString());
    return faces;
}

std::vector<std::string> splitKeys(const std::string& text) {
    std::vector<std::string> keys;
    util::split(keys, text, ",");
    return keys;
}

} // namespace

// The values follow the member order of ListSettings: seven control ids, three keys of the search
// section, the column section, the default columns and sort keys, and the prefix. A member added
// or moved there must be matched in both records.
const ConfigListPage::ListSettings ConfigListPage::kStudy = {
    kStudyFace,
    kStudySize,
    kStudyBold,
    kStudyItalic,
    kStudyMargin,
    kStudyOwnList,
    kStudyEdit,
    "STUDYLISTFONT",
    "STUDYLIST_HEIGHTPLUS",
    "USER_STUDYLIST",
    "STUDYLIST",
    "PATIENT_ID,VIEW_NAME,SEX,BIRTHDAY,AGE,STUDY_DATETIME,IMAGE_COUNT,MODALITY,BUI",
    "PATIENT_ID,STUDY_DATETIME",
    "Study."};
const ConfigListPage::ListSettings ConfigListPage::kSeries = {
    kSeriesFace,       kSeriesSize,      kSeriesBold,
    kSeriesItalic,     kSeriesMargin,    kSeriesOwnList,
    kSeriesEdit,       "SERIESLISTFONT", "SERIESLIST_HEIGHTPLUS",
    "USER_SERIESLIST", "SERIESLIST",     "SERIES_NUMBER,BUI,PROTOCOL_NAME",
    "SERIES_NUMBER",   "Series."};

const DialogTemplate& ConfigListPage::resource() {
    // Built once, on the first call, and shared by all pages of this class.
    static const DialogTemplate page = [] {
        DialogTemplate made{kTemplate, "", 263, 252, false, {}};
        const struct {
            const ListSettings& list;
            const char* group;
            int top;
        } groups[] = {{kStudy, " 検査行 ", 4}, {kSeries, " シリーズ行 ", 80}};
        for (const auto& g : groups) {
            const ListSettings& l = g.list;
            // All rows are offset from the group's top, so both groups have the same layout: the
            // face combo stands at 4 + 12 = 16 for studies and at 80 + 12 = 92 for series.
            const int y = g.top;
            const std::vector<ControlDef> rows = {
                {-1, ControlKind::Group, g.group, 4, y, 255, 70},
                {-1, ControlKind::Label, "フォント", 10, y + 14, 30, 8},
                {l.face, ControlKind::DropList, "", 42, y + 12, 106, 150},
                {l.bold, ControlKind::Check, "B", 150, y + 12, 18, 12},
                {l.italic, ControlKind::Check, "I", 170, y + 12, 18, 12},
                {-1, ControlKind::Label, "サイズ", 190, y + 14, 24, 8},
                {l.size, ControlKind::DropList, "", 216, y + 12, 36, 150},
                {l.ownList, ControlKind::Check, "リスト項目を指定する", 10, y + 31, 100, 10},
                {l.edit, ControlKind::Button, "編集", 112, y + 29, 40, 14},
                {-1, ControlKind::Label, "行の高さマージン", 10, y + 50, 70, 8},
                {l.margin, ControlKind::Edit, "", 82, y + 48, 30, 12, "D", -1},
                {-1, ControlKind::Label, "dot", 116, y + 50, 16, 8},
            };
            made.controls.insert(made.controls.end(), rows.begin(), rows.end());
        }
        made.controls.push_back(
            {kModalityAlias, ControlKind::Check, "モダリティを別名で表記する", 8, 160, 240, 10});
        made.controls.push_back({kNoEqualInCsv, ControlKind::Check,
                                 "検索結果保存時のCSVファイルに ＝ 記号を使用しない", 8, 174, 240, 10});
        made.controls.push_back(
            {kExclusion, ControlKind::Check, "指定した種類の画像を非表示にする", 8, 188, 240, 10});
        return made;
    }();
    return page;
}

ConfigListPage::ConfigListPage(ConfigDlg& host, int tabId) : ConfigPage(resource(), host, tabId) {}

bool ConfigListPage::onInitDialog() {
    // A list of faces set beforehand is kept, so the installed fonts are looked up only when there
    // is none.
    if (faces.empty())
        faces = installedFaces();
    for (const ListSettings* list : {&kStudy, &kSeries}) {
        // The items are cleared first so that a second initialisation does not double them.
        controls.clearItems(list->face);
        for (const std::string& face : faces)
            controls.addItem(list->face, face);
        controls.clearItems(list->size);
        for (const char* size : kSizes)
            controls.addItem(list->size, size);
    }
    // The exclusion is offered only when the common settings list SOP classes to hide.
    const IniFile* common = host().context().commonIni;
    std::vector<std::string> classes;
    if (common != nullptr)
        util::split(classes, common->getValue(kExclusionSection, kExclusionClasses, ""), "/");
    // Empty parts do not count: a missing store, an empty value or a lone "/" hides the check box.
    controls.show(kExclusion, std::any_of(classes.begin(), classes.end(),
                                          [](const std::string& sopClass) { return !sopClass.empty(); }));
    return true;
}

void ConfigListPage::loadList(const IniFile& store, const ListSettings& list,
                              std::vector<std::string>& display, std::vector<std::string>& sort) {
    platform::gfx::LOGFONT font;
    parseFontDescription(
        font, store.getValue(kConfigListPageSearch, list.fontKey, util::getMessage(msg::kDefaultFont)));
    controls.select(list.face, chooseFace(controls, list.face, font.lfFaceName));
    // The description holds the height in tenths of a point: 120 selects 12, and 105 is cut to 10.
    // saveList multiplies by 10 again.
    controls.select(list.size, chooseSize(controls, list.size, font.lfHeight / 10));
    controls.setChecked(list.bold, font.lfWeight >= kBoldFrom);
    controls.setChecked(list.italic, font.lfItalic != 0);
    controls.setText(list.margin, "");
    controls.typeText(list.margin,
                      std::to_string(store.getInt(kConfigListPageSearch, list.marginKey, kDefaultMargin)));
    const bool own = store.getBool(kConfigListPageSearch, list.ownListKey, false);
    controls.setChecked(list.ownList, own);
    // The columns come from the user's store only when the user has an own list, otherwise from
    // the common settings. Without common settings the built-in defaults apply.
    const IniFile* source = own ? &store : host().context().commonIni;
    display = splitKeys(source != nullptr ? source->getValue(list.section, "LIST", list.defaultList)
                                          : list.defaultList);
    sort = splitKeys(source != nullptr ? source->getValue(list.section, "SORT", list.defaultSort)
                                       : list.defaultSort);
    // The common columns cannot be edited here, so the button follows the own-list tick.
    controls.enable(list.edit, own);
}

bool ConfigListPage::load(IniFile* store) {
    if (store == nullptr)
        return ConfigPage::load(store);
    loadList(*store, kStudy, studyDisplayKeys, studySortKeys);
    loadList(*store, kSeries, seriesDisplayKeys, seriesSortKeys);
    controls.setChecked(kModalityAlias, store->getBool(kConfigListPageSearch, kModalityAliasKey, false));
    // The box has the opposite sense of the key: it is ticked when the key is false, so a missing
    // key leaves it clear. save inverts it back.
    controls.setChecked(kNoEqualInCsv, !store->getBool(kCsvSection, kCsvKey, true));
    controls.setChecked(kExclusion, store->getBool(kExclusionSection, kExclusionKey, false));
    // The base call comes last because it resets the modified and restart marks, including any
    // that filling the controls has set.
    return ConfigPage::load(store);
}

void ConfigListPage::saveList(IniFile& store, const ListSettings& list,
                              const std::vector<std::string>& display, const std::vector<std::string>& sort) {
    // Without a chosen size the text is empty, and std::atoi gives 0 for it.
    const int size = std::atoi(chosenText(controls, list.size).c_str());
    store.setValue(kConfigListPageSearch, list.fontKey,
                   makeFontDescription(size * 10, chosenText(controls, list.face),
                                       controls.isChecked(list.bold), controls.isChecked(list.italic) ? 1 : 0,
                                       kWrittenCharSet, kWrittenPitch));
    store.setInt(kConfigListPageSearch, list.marginKey, controls.getInt(list.margin, 0));
    const bool own = controls.isChecked(list.ownList);
    store.setBool(kConfigListPageSearch, list.ownListKey, own);
    // Without an own list the vectors may hold the common columns; writing them would put a copy
    // into the user's store. Own columns saved earlier are left in place there.
    if (own) {
        store.setValue(list.section, "LIST", util::join(display, ","));
        store.setValue(list.section, "SORT", util::join(sort, ","));
    }
}

bool ConfigListPage::save(IniFile* store) {
    // Without a store nothing is written, but the base call still clears the modified mark and
    // reports success.
    if (store == nullptr)
        return ConfigPage::save(store);
    saveList(*store, kStudy, studyDisplayKeys, studySortKeys);
    saveList(*store, kSeries, seriesDisplayKeys, seriesSortKeys);
    store->setBool(kConfigListPageSearch, kModalityAliasKey, controls.isChecked(kModalityAlias));
    store->setBool(kCsvSection, kCsvKey, !controls.isChecked(kNoEqualInCsv));
    store->setBool(kExclusionSection, kExclusionKey, controls.isChecked(kExclusion));
    return ConfigPage::save(store);
}

// Opens the column editor on the keys of one list. Only the study list passes a field mask made
// from the edition and judgement; the series list passes 0.
void ConfigListPage::editColumns(bool study) {
    const ListSettings& list = study ? kStudy : kSeries;
    // Repeats the rule of the disabled button for calls that do not come from it.
    if (!controls.isChecked(list.ownList))
        return;
    const DialogContext& context = host().context();
    EditListDataDlg editor(study ? StudyInfo::getColumnTable() : SeriesInfo::getColumnTable(),
                           study ? conditionFieldMask(context.edition, context.judgement) : 0, list.prefix,
                           study ? studyDisplayKeys : seriesDisplayKeys,
                           study ? studySortKeys : seriesSortKeys);
    // Only OK marks the page as modified. The host's default runEditor gives Cancel when the page
    // has no window, so nothing is marked then.
    if (host().runEditor(editor, *this) == platform::kIdOk)
        setModified(true);
}

void ConfigListPage::onCommand(int id) {
    switch (id) {
    case kStudyEdit:
        editColumns(true);
        // Returns before the common setModified below, since opening the editor is not yet a
        // change; editColumns decides that itself.
        return;
    case kSeriesEdit:
        editColumns(false);
        return;
    case kModalityAlias:
    case kNoEqualInCsv:
        // These two options also need a viewer restart, which the host's onOK picks up after
        // saving. The break then marks the page as modified as well.
        setViewerRestart();
        break;
    case kStudyOwnList:
    case kSeriesOwnList: {
        const ListSettings& list = id == kStudyOwnList ? kStudy : kSeries;
        // The button follows the tick at once. The key vectors stay as they are, so a user who
        // ticks the box for the first time starts editing from the common or default columns.
        controls.enable(list.edit, controls.isChecked(list.ownList));
        break;
    }
    // The remaining check boxes, such as bold, italic and the exclusion, have no effect on other
    // controls and only mark the page.
    default:
        break;
    }
    setModified(true);
}

void ConfigListPage::onSelChange(int) {
    setModified(true);
}

// The two row margins are the only edit fields of this page.
void ConfigListPage::onEditChange(int) {
    setModified(true);
}

} // namespace dialogs
