/*
 * Edits one SearchPreset in a fixed-size form. The constructor first creates the controls,
 * registering by id those needed again, then fills the lists and copies the record in; later steps
 * reach the controls through that id map. The fields are the working copy: the calendar and the
 * clear button change only them, and the record changes only when accept() has gathered a new
 * SearchPreset and let it pass. Cancel therefore leaves the record as it was.
 */
#include "mainframe/SearchCondDlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <algorithm>

#include "controls/CComboEx.h"
#include "controls/CEditEx.h"
#include "controls/StandardButtons.h"
#include "core/messages/MessageIds.h"
#include "core/messages/Messages.h"
#include "core/settings/IniFile.h"
#include "core/text/DateUtil.h"
#include "mainframe/CalenderDlg.h"
#include "mainframe/CivilDay.h"
#include "mainframe/ExtraKeyCombo.h"
#include "mainframe/ModalityCheckBoxList.h"
#include "mainframe/SearchPreset.h"
#include "platform/base/MessageBox.h"
#include "shell/KyClientApp.h"

namespace {

constexpr int kSearchCondDlgDateListDays = 31;
constexpr int kSearchCondDlgMargin = 8;
constexpr int kRow = 26;
constexpr int kLabelWidth = 90;
constexpr int kFieldWidth = 160;
constexpr int kDateWidth = 104;
constexpr int kDialogWidth = 460;
constexpr int kModalityHeight = 44;

// The position is the stored dateKind: fill() selects by it and accept() saves it, so reordering
// these texts would change the meaning of existing records.
const char* const kSearchCondDlgDateKinds[] = {"検査日付", "更新日付"};

std::string withoutSlashes(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), '/'), text.end());
    return text;
}

// Only the length decides: "20240305" becomes "2024/03/05", while a partly typed or longer text
// passes through unchanged.
std::string slashed(const std::string& date) {
    return date.size() == 8 ? date.substr(0, 4) + "/" + date.substr(4, 2) + "/" + date.substr(6, 2) : date;
}

} // namespace

SearchCondDlg::SearchCondDlg(QWidget* parent, SearchPreset* record, KyClientApp* app,
                             std::function<std::time_t()> clock)
    : QDialog(parent), m_record(record), m_app(app), m_clock(std::move(clock)) {
    setObjectName("191");
    // An empty std::function throws when called, and fill() calls the clock before the constructor
    // ends, so the fallback has to be in place first.
    if (!m_clock)
        m_clock = [] { return std::time(nullptr); };
    // The calendar gets pointers to the caller's two dates, so a chosen range comes back through
    // from and to once exec() returns.
    openCalendar = [this](ConditionDate& from, ConditionDate& to, QPoint anchor) {
        CalenderDlg calendar(this, &from, &to, anchor, m_clock);
        calendar.exec();
    };
    build();
    fill();
}

// Defaulted here because the header only forward-declares ModalityCheckBoxList, and unique_ptr
// needs the whole type to delete it.
SearchCondDlg::~SearchCondDlg() = default;

QWidget* SearchCondDlg::control(int id) const {
    const auto found = m_controls.find(id);
    return found != m_controls.end() ? found->second : nullptr;
}

void SearchCondDlg::build() {
    int y = kSearchCondDlgMargin;
    // Control heights are 4 less than the row step, which leaves the gap between rows. The map
    // only points to the widgets; as children of the dialog they are deleted by Qt.
    const auto place = [this](QWidget* made, int id, int x, int top, int width) {
        made->setObjectName(QString::number(id));
        made->setGeometry(x, top, width, kRow - 4);
        m_controls[id] = made;
    };
    // Takes y by reference and moves it down one row, so the order of the calls is the order on
    // screen.
    const auto labelled = [&](const char* label, QWidget* made, int id) {
        auto* caption = new QLabel(QString::fromStdString(util::localText(label)), this);
        caption->setGeometry(kSearchCondDlgMargin, y, kLabelWidth, kRow - 4);
        place(made, id, kSearchCondDlgMargin + kLabelWidth, y, kFieldWidth);
        y += kRow;
    };
    const auto textEdit = [this] {
        auto* edit = new CEditEx(this);
        edit->setFormat("T", 0);
        return edit;
    };
    labelled("患者ID", textEdit(), kPatientId);
    labelled("患者名", textEdit(), kPatientName);
    labelled("受付No", textEdit(), kAccessionNo);
    auto* dateKind = new QComboBox(this);
    for (const char* kind : kSearchCondDlgDateKinds)
        dateKind->addItem(QString::fromStdString(util::localText(kind)));
    labelled("日付", dateKind, kDateKind);
    for (const int id : {kDateFrom, kDateTo}) {
        auto* box = new CComboEx(this);
        box->setEditable(true);
        box->applyFormat();
        // The from box starts at 8 + 90 = 98 and the to box at 98 + 104 + 4 = 206; the calendar
        // button follows at 314.
        place(box, id, kSearchCondDlgMargin + kLabelWidth + (id == kDateTo ? kDateWidth + 4 : 0), y,
              kDateWidth);
    }
    auto* calendar = new QPushButton(QString::fromStdString(util::localText("カレンダー")), this);
    calendar->setAutoDefault(false);
    place(calendar, kCalendar, kSearchCondDlgMargin + kLabelWidth + 2 * kDateWidth + 8, y, 80);
    connect(calendar, &QPushButton::clicked, this, [this] { onCalendar(); });
    y += kRow;
    for (const auto& [key, value] :
         {std::pair{kExtraKey1, kExtraValue1}, std::pair{kExtraKey2, kExtraValue2}}) {
        place(new QComboBox(this), key, kSearchCondDlgMargin, y, kLabelWidth + 40);
        place(textEdit(), value, kSearchCondDlgMargin + kLabelWidth + 44, y, kFieldWidth);
        y += kRow;
    }
    // A hidden placeholder: it only holds the rectangle that fill() reads back to lay out the
    // modality boxes.
    auto* area = new QLabel(this);
    area->setGeometry(kSearchCondDlgMargin, y, kDialogWidth - 2 * kSearchCondDlgMargin, kModalityHeight);
    area->setObjectName(QString::number(kModalityPlace));
    area->hide();
    m_controls[kModalityPlace] = area;
    y += kModalityHeight + 4;
    auto* clear = new QPushButton(QString::fromStdString(util::localText("クリア")), this);
    clear->setAutoDefault(false);
    place(clear, kClear, kSearchCondDlgMargin, y, 80);
    connect(clear, &QPushButton::clicked, this, [this] { onClear(); });
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    labelStandardButtons(*buttons);
    buttons->setGeometry(kDialogWidth - kSearchCondDlgMargin - 200, y, 200, kRow);
    // QDialog::accept is virtual, so this connection runs the override below, with its check and
    // write-back.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    setFixedSize(kDialogWidth, y + kRow + kSearchCondDlgMargin);
}

void SearchCondDlg::fill() {
    const IniFile* common = m_app != nullptr ? m_app->getIniFile(0) : nullptr;
    const IniFile* user = m_app != nullptr ? m_app->getUserIni() : nullptr;
    auto* key1 = control<QComboBox>(kExtraKey1);
    auto* key2 = control<QComboBox>(kExtraKey2);
    auto* value1 = control<CEditEx>(kExtraValue1);
    auto* value2 = control<CEditEx>(kExtraValue2);
    fillExtraKeyCombo(*key1, *value1, common);
    fillExtraKeyCombo(*key2, *value2, common);
    const std::time_t now = m_clock();
    std::tm local{};
    localtime_r(&now, &local);
    // Local calendar date, with tm_year counted from 1900 and tm_mon from 0. Held as a day count,
    // so subtracting days crosses month ends: 1 March 2024 less one day is 29 February.
    const std::chrono::sys_days today{std::chrono::year{local.tm_year + 1900} /
                                      std::chrono::month{static_cast<unsigned>(local.tm_mon + 1)} /
                                      std::chrono::day{static_cast<unsigned>(local.tm_mday)}};
    for (const int id : {kDateFrom, kDateTo}) {
        auto* box = control<QComboBox>(id);
        box->addItem(QString());
        for (int day = 0; day < kSearchCondDlgDateListDays; ++day)
            box->addItem(QString::fromStdString(util::convertDate(
                civil::format(std::chrono::year_month_day{today - std::chrono::days{day}}, "/"), true)));
    }
    const QRect area = control(kModalityPlace)->geometry();
    m_modalityBoxes = std::make_unique<ModalityCheckBoxList>();
    // QRect::right() and bottom() are the last pixel inside, hence + 1: left 8 and width 444 give
    // right() 451 and an edge of 452.
    m_modalityBoxes->createCheckBoxes(this, {area.left(), area.top(), area.right() + 1, area.bottom() + 1},
                                      user);
    if (m_record == nullptr)
        return;
    control<CEditEx>(kPatientId)->setText(m_record->patientId, false);
    control<CEditEx>(kPatientName)->setText(m_record->patientName, false);
    control<CEditEx>(kAccessionNo)->setText(m_record->accessionNumber, false);
    // setEditText needs no matching list item, so a date older than the list still shows.
    control<QComboBox>(kDateFrom)->setEditText(
        QString::fromStdString(util::convertDate(m_record->dateFrom, true)));
    control<QComboBox>(kDateTo)->setEditText(
        QString::fromStdString(util::convertDate(m_record->dateTo, true)));
    selectExtraKeyWithValue(*key1, *value1, m_record->extraKey1, m_record->extraValue1);
    selectExtraKeyWithValue(*key2, *value2, m_record->extraKey2, m_record->extraValue2);
    m_modalityBoxes->setCheckedModalities(m_record->modalities);
    control<QComboBox>(kDateKind)->setCurrentIndex(m_record->dateKind);
}

bool SearchCondDlg::selectExtraKeyWithValue(QComboBox& keys, QLineEdit& value, const std::string& name,
                                            const std::string& text) {
    if (keys.count() == 0)
        return false;
    const int item = findExtraKeyItem(keys, name);
    // An unknown name falls back to item 0, and the value is dropped so that it is never paired
    // with a key it was not stored for.
    keys.setCurrentIndex(std::max(item, 0));
    value.setText(item >= 0 ? QString::fromStdString(text) : QString());
    return item >= 0;
}

std::string SearchCondDlg::dateBoxText(int id, bool withSlashes) const {
    const std::string date = withoutSlashes(control<QComboBox>(id)->currentText().toStdString());
    return withSlashes ? slashed(date) : date;
}

std::string SearchCondDlg::getFromDateText(bool withSlashes) const {
    return dateBoxText(kDateFrom, withSlashes);
}

std::string SearchCondDlg::getToDateText(bool withSlashes) const {
    return dateBoxText(kDateTo, withSlashes);
}

// Gives a default ConditionDate when the parsed text is not eight characters, and otherwise Valid
// or Invalid by whether it is a real calendar day.
ConditionDate SearchCondDlg::dateOfBox(int id) const {
    const std::string date =
        withoutSlashes(util::parseDisplayDateTime(control<QComboBox>(id)->currentText().toStdString()));
    if (date.size() != 8)
        return {};
    const std::chrono::year_month_day day = civil::fromNumber(civil::numberOfText(date));
    return {day.ok() ? ConditionDate::Valid : ConditionDate::Invalid, day};
}

void SearchCondDlg::setDateBox(int id, const ConditionDate& date) {
    control<QComboBox>(id)->setEditText(
        date.isValid() ? QString::fromStdString(util::convertDate(civil::format(date.date, "/"), true))
                       : QString());
}

// from and to are locals lent by reference, so openCalendar must finish with them before it
// returns. Both boxes are rewritten even if the calendar changed nothing, and a date that is not
// Valid leaves its box empty.
void SearchCondDlg::onCalendar() {
    ConditionDate from = dateOfBox(kDateFrom);
    ConditionDate to = dateOfBox(kDateTo);
    openCalendar(from, to, control(kCalendar)->mapToGlobal(QPoint(0, 0)));
    setDateBox(kDateFrom, from);
    setDateBox(kDateTo, to);
}

void SearchCondDlg::onClear() {
    for (const int id : {kPatientId, kPatientName, kAccessionNo, kExtraValue1, kExtraValue2})
        control<CEditEx>(id)->clear();
    for (const int id : {kDateFrom, kDateTo})
        control<QComboBox>(id)->setEditText(QString());
    m_modalityBoxes->clearChecks();
}

// Everything is gathered into a separate preset first, so a refused OK leaves the record untouched
// and the dialog open.
void SearchCondDlg::accept() {
    SearchPreset entered;
    const auto text = [this](int id) { return control<CEditEx>(id)->getTextStd(true); };
    entered.patientId = text(kPatientId);
    entered.patientName = text(kPatientName);
    entered.accessionNumber = text(kAccessionNo);
    entered.dateFrom = getFromDateText(true);
    entered.dateTo = getToDateText(true);
    entered.extraKey1 = getSelectedExtraKey(*control<QComboBox>(kExtraKey1));
    entered.extraValue1 = text(kExtraValue1);
    entered.extraKey2 = getSelectedExtraKey(*control<QComboBox>(kExtraKey2));
    entered.extraValue2 = text(kExtraValue2);
    entered.modalities = m_modalityBoxes->getCheckedModalities();
    entered.dateKind = control<QComboBox>(kDateKind)->currentIndex();
    const IniFile* user = m_app != nullptr ? m_app->getUserIni() : nullptr;
    const bool findAll = user != nullptr && user->getBool("SEARCH", "FINDALL", false);
    // isEmpty(true) ignores extra keys and modalities, so a modality alone is refused unless
    // FINDALL is on. The record's stored days do not count either, as they are copied only further
    // down.
    if (!findAll && entered.isEmpty(true)) {
        platform::messageBox(util::getMessage(msg::kNoSearchConditionSpecified), {}, platform::kMbOk);
        return;
    }
    if (m_record != nullptr) {
        // The record keeps what this dialog does not show: name, days and detail conditions.
        entered.name = m_record->name;
        entered.days = m_record->days;
        entered.daysOnly = m_record->daysOnly;
        // assign() replaces the record's own list, so the entered preset needs a clone, not the
        // same pointer.
        if (m_record->conditions)
            entered.conditions.reset(m_record->conditions->clone());
        m_record->assign(entered);
    }
    QDialog::accept();
}
