/*
 * Edits the twenty search presets in memory and writes them to the user settings when the dialog
 * is accepted. The constructor builds the controls, fills the extra-key lists, loads the presets
 * and shows the first one. After that showSelected copies a preset into the controls and
 * storeShown copies the controls back. m_selectedIndex names the preset to show, m_currentIndex
 * the one the controls hold. m_loading is set while controls are being filled, so that their
 * change signals do not count as the user's edits.
 */
#include "mainframe/SearchPresetDlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <boost/format.hpp>

#include "controls/CEditEx.h"
#include "controls/StandardButtons.h"
#include "core/messages/MessageIds.h"
#include "core/messages/Messages.h"
#include "core/settings/IniFile.h"
#include "mainframe/ExtraKeyCombo.h"
#include "platform/base/MessageBox.h"
#include "records/conditions/StudyCondition.h"
#include "shell/KyClientApp.h"

namespace {

constexpr int kOfferedToPresets = 2;
constexpr int kOfferedToLocalDatabase = 16;
// Positions in a join list behind the blank item 0; buildDetailRows has to add the texts in this
// order.
constexpr int kJoinAnd = 1;
constexpr int kJoinOr = 2;

constexpr int kSearchPresetDlgMargin = 8;
constexpr int kSearchPresetDlgRow = 24;
constexpr int kRadioWidth = 110;
constexpr int kSearchPresetDlgLabelWidth = 80;
constexpr int kSearchPresetDlgFieldWidth = 150;

// The position carries the meaning: item 0 is stored as daysOnly, item 1 as a range of days.
const char* const kDaysKinds[] = {"日前", "日間"};

QString searchPresetDlgQt(const std::string& text) {
    return QString::fromStdString(text);
}

// Index 0 is shown as 1. With the error bits off, a message text without a placeholder still
// yields a caption instead of an exception.
std::string presetCaption(unsigned message, int index) {
    boost::format text(util::getMessage(message));
    text.exceptions(boost::io::no_error_bits);
    return (text % (index + 1)).str();
}

} // namespace

// Join 0 in the first row means that no list stands there, and the loops test for it. The ids do
// not run on evenly (2310 goes with 2304 to 2306), so take them from this table.
const std::array<SearchPresetDlg::DetailRowIds, SearchPresetDlg::kDetailRows> SearchPresetDlg::kRowIds = {{
    {0, 2247, 2248, 2249},
    {2250, 2267, 2268, 2269},
    {2270, 2271, 2272, 2273},
    {2274, 2275, 2276, 2277},
    {2278, 2279, 2280, 2281},
    {2282, 2283, 2284, 2285},
    {2286, 2287, 2288, 2289},
    {2290, 2291, 2292, 2293},
    {2294, 2295, 2296, 2297},
    {2298, 2299, 2300, 2301},
    {2310, 2304, 2305, 2306},
    {2311, 2307, 2308, 2309},
}};

// One flag runs down the rows and stays true while each join so far chose and/or. With the joins
// 1, 0, 2 for rows 1 to 3, row 1 is enabled, row 2 has only its join list enabled, and row 3 is
// disabled altogether although its join holds 2.
SearchPresetDlg::RowEnabling SearchPresetDlg::enableRows(const std::array<int, kDetailRows>& joins) {
    RowEnabling enabling;
    enabling.row[0] = true;
    bool open = true;
    for (std::size_t row = 1; row < kDetailRows; ++row) {
        // The join list depends on the rows above alone, so it takes the flag before this row's
        // own choice changes it.
        enabling.join[row] = open;
        const bool joined = open && (joins[row] == kJoinAnd || joins[row] == kJoinOr);
        enabling.row[row] = joined;
        open = joined;
    }
    return enabling;
}

// The table ends at the entry with a null key. A field with modes 16 is offered only with the
// local database, one with modes 2 or 18 in both cases. The pointers lead into the table itself,
// which fillFieldList needs.
std::vector<const StudyConditionField*> SearchPresetDlg::offeredFields(bool localDatabase) {
    std::vector<const StudyConditionField*> fields;
    for (const StudyConditionField* field = StudyCondition::getFieldTable(); field->key != nullptr; ++field) {
        const bool searchable = !field->serverExpression.empty() || field->localColumn != nullptr;
        const bool offered = (field->modes & kOfferedToPresets) != 0 ||
                             (localDatabase && (field->modes & kOfferedToLocalDatabase) != 0);
        if (searchable && offered)
            fields.push_back(field);
    }
    return fields;
}

// The extra-key lists have to be filled before a preset is shown, because selectKey looks its key
// up in them.
SearchPresetDlg::SearchPresetDlg(QWidget* parent, KyClientApp* app) : QDialog(parent), m_app(app) {
    setObjectName("190");
    build();
    const IniFile* common = m_app != nullptr ? m_app->getIniFile(0) : nullptr;
    fillExtraKeyCombo(*control<QComboBox>(kExtraKey1), *control(kExtraValue1), common);
    fillExtraKeyCombo(*control<QComboBox>(kExtraKey2), *control(kExtraValue2), common);
    if (const IniFile* user = m_app != nullptr ? m_app->getUserIni() : nullptr) {
        for (int index = 0; index < SearchPreset::kCount; ++index)
            preset(index).load(*user, index, m_app->getLogger());
    }
    for (int index = 0; index < SearchPreset::kCount; ++index)
        m_radios.at(static_cast<std::size_t>(index))->setText(searchPresetDlgQt(radioCaption(index)));
    m_selectedIndex = 0;
    // Checking the button already runs onRadio(0). storeShown returns at once then, as
    // m_currentIndex is still -1; otherwise the unfilled controls would overwrite the preset just
    // loaded.
    m_radios[0]->setChecked(true);
    showSelected();
    // Filling the lists above can fire change signals outside m_loading, so the flag is reset at
    // the end.
    m_modified = false;
}

SearchPresetDlg::~SearchPresetDlg() = default;

QWidget* SearchPresetDlg::control(int id) const {
    const auto found = m_controls.find(id);
    return found != m_controls.end() ? found->second : nullptr;
}

std::string SearchPresetDlg::radioCaption(int index) const {
    const std::string& name = m_presets.at(static_cast<std::size_t>(index)).name;
    return name.empty() ? presetCaption(msg::kPresetCaption, index) : name;
}

// y is the running top edge of the next field row. The dialog is the Qt parent and deletes the
// controls; m_controls and m_radios hold plain pointers.
void SearchPresetDlg::build() {
    for (int index = 0; index < SearchPreset::kCount; ++index) {
        auto* radio = new QRadioButton(this);
        radio->setObjectName(QString::number(kFirstRadio + index));
        radio->setGeometry(kSearchPresetDlgMargin, kSearchPresetDlgMargin + index * kSearchPresetDlgRow,
                           kRadioWidth, kSearchPresetDlgRow - 2);
        m_controls[kFirstRadio + index] = radio;
        m_radios.at(static_cast<std::size_t>(index)) = radio;
        // toggled fires for the button being left as well as for the one chosen; only the one
        // switched on acts.
        connect(radio, &QRadioButton::toggled, this, [this, index](bool on) {
            if (on && !m_loading)
                onRadio(index);
        });
    }
    const int left = kSearchPresetDlgMargin + kRadioWidth + kSearchPresetDlgMargin;
    int y = kSearchPresetDlgMargin;
    const auto place = [this](QWidget* made, int id, int x, int top, int width) {
        made->setObjectName(QString::number(id));
        made->setGeometry(x, top, width, kSearchPresetDlgRow - 2);
        m_controls[id] = made;
        return made;
    };
    const auto markModified = [this] {
        if (!m_loading)
            m_modified = true;
    };
    const auto edit = [&](const char* label, int id, const char* format) {
        auto* caption = new QLabel(QString::fromStdString(util::localText(label)), this);
        caption->setGeometry(left, y, kSearchPresetDlgLabelWidth, kSearchPresetDlgRow - 2);
        auto* made = new CEditEx(this);
        made->setFormat(format, 0);
        place(made, id, left + kSearchPresetDlgLabelWidth, y, kSearchPresetDlgFieldWidth);
        y += kSearchPresetDlgRow;
        return made;
    };
    connect(edit("名前", kName, "T"), &QLineEdit::textChanged, this, [this] { onNameChanged(); });
    for (const auto& [label, id] : {std::pair{"患者ID", kPatientId}, std::pair{"患者名", kPatientName},
                                    std::pair{"受付No", kAccessionNo}})
        connect(edit(label, id, "T"), &QLineEdit::textChanged, this, markModified);
    auto* days = edit("日付", kDays, "D");
    days->setFixedWidth(kSearchPresetDlgFieldWidth / 2);
    connect(days, &QLineEdit::textChanged, this, markModified);
    auto* daysKind = new QComboBox(this);
    for (const char* kind : kDaysKinds)
        daysKind->addItem(QString::fromStdString(util::localText(kind)));
    // edit has already moved y on, so the list goes one row back up to stand beside the halved
    // days field.
    place(daysKind, kDaysKind, left + kSearchPresetDlgLabelWidth + kSearchPresetDlgFieldWidth / 2 + 4,
          y - kSearchPresetDlgRow, kSearchPresetDlgFieldWidth / 2 - 4);
    connect(daysKind, &QComboBox::currentIndexChanged, this, markModified);
    for (const auto& [key, value] :
         {std::pair{kExtraKey1, kExtraValue1}, std::pair{kExtraKey2, kExtraValue2}}) {
        auto* keys = static_cast<QComboBox*>(
            place(new QComboBox(this), key, left, y, kSearchPresetDlgLabelWidth + 40));
        auto* text = new CEditEx(this);
        text->setFormat("T", 0);
        place(text, value, left + kSearchPresetDlgLabelWidth + 44, y, kSearchPresetDlgFieldWidth - 44);
        connect(keys, &QComboBox::currentIndexChanged, this, markModified);
        connect(text, &QLineEdit::textChanged, this, markModified);
        y += kSearchPresetDlgRow;
    }
    connect(edit("モダリティ", kModalities, "T"), &QLineEdit::textChanged, this, markModified);
    buildDetailRows(y + 4);
    // The buttons go below the taller column. The radios end at 8 + 20 * 24 = 488; the field rows
    // end at y = 200 and the detail rows at 200 + 4 + 288 = 492, so bottom is 496.
    const int bottom = std::max(kSearchPresetDlgMargin + SearchPreset::kCount * kSearchPresetDlgRow,
                                y + 4 + kDetailRows * kSearchPresetDlgRow) +
                       4;
    auto* clear = new QPushButton(QString::fromStdString(util::localText("クリア")), this);
    // Push buttons in a QDialog are auto-default, so without this the Enter key could clear the
    // preset.
    clear->setAutoDefault(false);
    place(clear, kClear, left, bottom, 80);
    connect(clear, &QPushButton::clicked, this, [this] { onClear(); });
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    labelStandardButtons(*buttons);
    const int width = left + 4 * kSearchPresetDlgFieldWidth + 40;
    buttons->setGeometry(width - 200 - kSearchPresetDlgMargin, bottom, 200, kSearchPresetDlgRow + 2);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    setFixedSize(width, bottom + kSearchPresetDlgRow + 2 * kSearchPresetDlgMargin);
}

void SearchPresetDlg::buildDetailRows(int top) {
    const int left = kSearchPresetDlgMargin + kRadioWidth + kSearchPresetDlgMargin;
    for (std::size_t row = 0; row < kDetailRows; ++row) {
        const DetailRowIds& ids = kRowIds[row];
        const int y = top + static_cast<int>(row) * kSearchPresetDlgRow;
        const auto place = [this, y](QWidget* made, int id, int x, int width) {
            made->setObjectName(QString::number(id));
            made->setGeometry(x, y, width, kSearchPresetDlgRow - 2);
            m_controls[id] = made;
        };
        if (ids.join != 0) {
            auto* join = new QComboBox(this);
            join->addItem(QString());
            join->addItem(searchPresetDlgQt(util::getMessage(msg::kAnd1353)));
            join->addItem(searchPresetDlgQt(util::getMessage(msg::kOr1354)));
            place(join, ids.join, left, 60);
            connect(join, &QComboBox::currentIndexChanged, this, [this] { applyRowEnabling(); });
        }
        auto* field = new QComboBox(this);
        place(field, ids.field, left + 64, kSearchPresetDlgFieldWidth);
        fillFieldList(*field, -1);
        auto* value = new CEditEx(this);
        value->setFormat("T", 0);
        place(value, ids.value, left + 68 + kSearchPresetDlgFieldWidth, kSearchPresetDlgFieldWidth);
        auto* op = new QComboBox(this);
        op->addItem(QString());
        // The blank item moves operator n to position n + 1. The operator messages have to follow
        // each other from kIs1355 in operator order.
        for (int n = 0; n < StudyCondition::kOperatorCount; ++n)
            op->addItem(searchPresetDlgQt(util::getMessage(msg::kIs1355 + static_cast<unsigned>(n))));
        place(op, ids.op, left + 72 + 2 * kSearchPresetDlgFieldWidth, kSearchPresetDlgFieldWidth);
    }
}

// Selects the field with the given column; -1 stands for no condition. The blank item is added
// first and stays selected when the column is not among the offered fields.
void SearchPresetDlg::fillFieldList(QComboBox& list, int column) {
    list.clear();
    list.addItem(QString());
    const bool localDb = m_app != nullptr && m_app->getLocalDb() != nullptr;
    const StudyConditionField* table = StudyCondition::getFieldTable();
    for (const StudyConditionField* field : offeredFields(localDb)) {
        // The item's data is the row in the whole field table, since the list position differs
        // once fields are left out.
        list.addItem(searchPresetDlgQt(field->label), static_cast<int>(field - table));
        if (field->column == column)
            list.setCurrentIndex(list.count() - 1);
    }
}

// When the key is not in the list, the current item is kept, or the first one taken if none is
// current. The value is emptied then, so no text appears beside a key it does not belong to.
void SearchPresetDlg::selectKey(QComboBox& keys, CEditEx& value, const std::string& name,
                                const std::string& text) {
    const int item = findExtraKeyItem(keys, name);
    if (item >= 0)
        keys.setCurrentIndex(item);
    else if (keys.currentIndex() < 0 && keys.count() > 0)
        keys.setCurrentIndex(0);
    value.setText(item >= 0 ? text : std::string(), false);
}

void SearchPresetDlg::showSelected() {
    m_loading = true;
    const SearchPreset& shown = preset(m_selectedIndex);
    const auto text = [this](int id, const std::string& value) {
        auto* edit = control<CEditEx>(id);
        edit->setEnabled(true);
        edit->setText(value, false);
    };
    text(kName, shown.name);
    text(kPatientId, shown.patientId);
    text(kPatientName, shown.patientName);
    text(kAccessionNo, shown.accessionNumber);
    text(kDays, shown.days < 0 ? std::string() : std::to_string(shown.days));
    control(kDaysKind)->setEnabled(true);
    control<QComboBox>(kDaysKind)->setCurrentIndex(shown.daysOnly ? 0 : 1);
    selectKey(*control<QComboBox>(kExtraKey1), *control<CEditEx>(kExtraValue1), shown.extraKey1,
              shown.extraValue1);
    selectKey(*control<QComboBox>(kExtraKey2), *control<CEditEx>(kExtraValue2), shown.extraKey2,
              shown.extraValue2);
    text(kModalities, shown.modalities);
    const std::size_t conditions = shown.conditions ? shown.conditions->size() : 0;
    for (std::size_t row = 0; row < kDetailRows; ++row) {
        const DetailRowIds& ids = kRowIds[row];
        const StudyCondition* condition = row < conditions ? (*shown.conditions)[row] : nullptr;
        if (ids.join != 0)
            control<QComboBox>(ids.join)->setCurrentIndex(condition == nullptr ? 0
                                                          : condition->isOr()  ? kJoinOr
                                                                               : kJoinAnd);
        fillFieldList(*control<QComboBox>(ids.field), condition ? condition->getColumn() : -1);
        control<CEditEx>(ids.value)->setText(condition ? condition->getValue() : std::string(), false);
        control<QComboBox>(ids.op)->setCurrentIndex(condition ? condition->getOperator() + 1 : 0);
    }
    control(kClear)->setEnabled(true);
    // The join lists signal only when their position changes, so the enabling is worked out once
    // for the finished state.
    applyRowEnabling();
    m_currentIndex = m_selectedIndex;
    m_loading = false;
}

// Reads the controls back into the preset they were filled from. Before the first showSelected the
// index is -1 and nothing is stored.
void SearchPresetDlg::storeShown() {
    if (m_currentIndex < 0 || m_currentIndex >= SearchPreset::kCount)
        return;
    SearchPreset& stored = preset(m_currentIndex);
    const auto text = [this](int id) { return control<CEditEx>(id)->getTextStd(true); };
    stored.name = text(kName);
    stored.patientId = text(kPatientId);
    stored.patientName = text(kPatientName);
    stored.accessionNumber = text(kAccessionNo);
    auto* days = control<CEditEx>(kDays);
    // An empty field is stored as -1, so that it differs from 0, which with the single-day choice
    // means today.
    if (days->hasText(false)) {
        stored.days = days->getInt(0);
        stored.daysOnly = control<QComboBox>(kDaysKind)->currentIndex() == 0;
    } else {
        stored.days = -1;
        stored.daysOnly = false;
    }
    stored.extraKey1 = getSelectedExtraKey(*control<QComboBox>(kExtraKey1));
    stored.extraValue1 = text(kExtraValue1);
    stored.extraKey2 = getSelectedExtraKey(*control<QComboBox>(kExtraKey2));
    stored.extraValue2 = text(kExtraValue2);
    stored.modalities = text(kModalities);
    stored.conditions.reset();
    const StudyConditionField* table = StudyCondition::getFieldTable();
    for (std::size_t row = 0; row < kDetailRows; ++row) {
        const DetailRowIds& ids = kRowIds[row];
        int join = kJoinAnd;
        if (ids.join != 0) {
            join = control<QComboBox>(ids.join)->currentIndex();
            // A blank join ends the conditions: the rows below are disabled, and what they still
            // hold is left out.
            if (join != kJoinAnd && join != kJoinOr)
                break;
        }
        auto* field = control<QComboBox>(ids.field);
        const int op = control<QComboBox>(ids.op)->currentIndex();
        // A row counts only with both a field and an operator; an empty value is allowed. The rows
        // after an incomplete one are still read.
        if (field->currentIndex() <= 0 || op <= 0)
            continue;
        if (!stored.conditions)
            stored.conditions = std::make_unique<StudyConditionList>();
        const StudyConditionField& chosen = table[field->currentData().toInt()];
        stored.conditions->push_back(new StudyCondition(
            chosen.column, op - 1, control<CEditEx>(ids.value)->getTextStd(false), join == kJoinOr));
    }
}

// Changes only what is enabled, not what the rows contain, so choosing a join again brings the old
// entries back.
void SearchPresetDlg::applyRowEnabling() {
    std::array<int, kDetailRows> joins{};
    for (std::size_t row = 1; row < kDetailRows; ++row)
        joins[row] = control<QComboBox>(kRowIds[row].join)->currentIndex();
    const RowEnabling enabling = enableRows(joins);
    for (std::size_t row = 0; row < kDetailRows; ++row) {
        const DetailRowIds& ids = kRowIds[row];
        if (ids.join != 0)
            control(ids.join)->setEnabled(enabling.join[row]);
        for (const int id : {ids.field, ids.value, ids.op})
            control(id)->setEnabled(enabling.row[row]);
    }
}

void SearchPresetDlg::onNameChanged() {
    if (m_loading)
        return;
    if (m_currentIndex >= 0 && m_currentIndex < SearchPreset::kCount) {
        const std::string name = control<CEditEx>(kName)->getTextStd(true);
        m_radios.at(static_cast<std::size_t>(m_currentIndex))
            ->setText(
                searchPresetDlgQt(name.empty() ? presetCaption(msg::kPresetRenamed, m_currentIndex) : name));
    }
    m_modified = true;
}

// The controls still hold the old preset and have to be stored before showSelected fills them with
// the new one.
void SearchPresetDlg::onRadio(int index) {
    storeShown();
    m_selectedIndex = index;
    showSelected();
}

void SearchPresetDlg::onClear() {
    if (m_currentIndex < 0 || m_currentIndex >= SearchPreset::kCount)
        return;
    preset(m_currentIndex).clear();
    showSelected();
    // showSelected emptied the name under m_loading, so its signal was ignored. This call resets
    // the radio caption and marks the change.
    onNameChanged();
}

// Edits to the shown preset exist only in the controls so far, so they are stored before the
// presets are written.
void SearchPresetDlg::accept() {
    storeShown();
    if (IniFile* user = m_app != nullptr ? m_app->getUserIni() : nullptr) {
        for (int index = 0; index < SearchPreset::kCount; ++index)
            preset(index).save(*user, index);
    }
    QDialog::accept();
}

// Escape and closing the window arrive here too. With m_modified set, any answer but yes keeps the
// dialog open with its contents.
void SearchPresetDlg::reject() {
    if (m_modified && platform::messageBox(util::getMessage(msg::kProfileChangedDoYou), {},
                                           platform::kMbYesNo) != platform::kIdYes)
        return;
    QDialog::reject();
}
