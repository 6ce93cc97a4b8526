/*
 * Builds a study search from rows of field, value and operator, a date restriction and modality
 * boxes. The number of rows is settled at construction from the stored section, and the template,
 * the filling and the reading all go by it. onInitDialog fills the controls from the previous
 * values; onOK reads them back, stores them, makes one text for the local database and one for the
 * servers, and starts the search. dateMode mirrors the date radios, so updateData (true) has to
 * run before code that relies on it after a click.
 */
#include "dialogs/DetailSearchDlg.h"

#include <algorithm>
#include <chrono>
#include <ctime>

#include "core/messages/MessageIds.h"
#include "core/messages/Messages.h"
#include "core/settings/IniFile.h"
#include "dialogs/ConditionCombos.h"
#include "mainframe/CivilDay.h"
#include "mainframe/ModalityCheckBoxList.h"
#include "mainframe/SearchDocument.h"
#include "platform/base/MessageBox.h"
#include "records/conditions/StudyQueryCondition.h"

namespace dialogs {

namespace {

constexpr const char* kDetailSearchDlgSection = "DetailSearch";
/// Rows past the twelfth of the template (for longer stored sections) take ids from here.
constexpr int kFirstExtraRowId = 3100;
constexpr int kRowHeight = 15;
/// The date mode radios, split by the day count's edit.
constexpr int kDateGroup = 1;

// The ids follow no formula (the join of row 1 is 2250, its field 2267), so they are listed row by
// row in the order join, field, value, operator.
const DetailSearchDlg::RowIds kDetailSearchDlgRowTable[DetailSearchDlg::kRows] = {
    {0, 2247, 2248, 2249},    {2250, 2267, 2268, 2269}, {2270, 2271, 2272, 2273}, {2274, 2275, 2276, 2277},
    {2278, 2279, 2280, 2281}, {2282, 2283, 2284, 2285}, {2286, 2287, 2288, 2289}, {2290, 2291, 2292, 2293},
    {2294, 2295, 2296, 2297}, {2298, 2299, 2300, 2301}, {2310, 2304, 2305, 2306}, {2311, 2307, 2308, 2309},
};
// The place of an id in this list is its dateMode, so the order must agree with the tests for 1
// and 2 in enableDateControls and onOK.
const std::vector<int> kDateModes = {DetailSearchDlg::kAllDates, DetailSearchDlg::kFromToday,
                                     DetailSearchDlg::kRange};

std::chrono::year_month_day localDate(std::time_t now) {
    // tm_year counts from 1900 and tm_mon from 0, hence the two additions.
    std::tm local{};
    localtime_r(&now, &local);
    return std::chrono::year{local.tm_year + 1900} /
           std::chrono::month{static_cast<unsigned>(local.tm_mon + 1)} /
           std::chrono::day{static_cast<unsigned>(local.tm_mday)};
}

/// "%Y%m%d" of a picker's day; empty without one.
std::string pickerText(int yyyymmdd) {
    const std::chrono::year_month_day date = civil::fromNumber(yyyymmdd);
    return yyyymmdd != 0 && date.ok() ? civil::format(date, "") : std::string();
}

/// Appends a term with " AND " between terms.
void andTerm(std::string& text, const std::string& term) {
    if (!text.empty())
        text += " AND ";
    text += term;
}

} // namespace

DetailSearchDlg::RowIds DetailSearchDlg::rowIds(int row) {
    if (row < kRows)
        return kDetailSearchDlgRowTable[row];
    // Four ids to a row: row 12 gets 3100 to 3103, row 13 starts at 3104.
    const int base = kFirstExtraRowId + 4 * (row - kRows);
    return {base, base + 1, base + 2, base + 3};
}

std::vector<const StudyConditionField*> DetailSearchDlg::offeredFields(int edition, bool judgement) {
    std::vector<const StudyConditionField*> fields;
    for (const StudyConditionField* field : fieldsForMask(conditionFieldMask(edition, judgement))) {
        // A field known to only one side, the servers or the local database, is still offered.
        const bool searchable = !field->serverExpression.empty() || field->localColumn != nullptr;
        if (searchable)
            fields.push_back(field);
    }
    return fields;
}

DialogTemplate DetailSearchDlg::resource(int rows) {
    DialogTemplate made{kTemplate, "詳細検索", 345, 0, false, {}};
    for (int row = 0; row < rows; ++row) {
        const RowIds ids = rowIds(row);
        const int y = 8 + row * kRowHeight;
        made.controls.push_back({ids.field, ControlKind::DropList, "", 8, y, 96, 160});
        made.controls.push_back({ids.value, ControlKind::Edit, "", 108, y, 100, 12});
        made.controls.push_back({ids.op, ControlKind::DropList, "", 212, y, 76, 160});
        // The join of the next row stands at the end of this one.
        if (row + 1 < rows)
            made.controls.push_back({rowIds(row + 1).join, ControlKind::DropList, "", 292, y, 45, 60});
    }
    // Everything below the rows is placed from this line, so the foot moves down with added rows.
    // Twelve rows give 12 + 12 * 15 = 192 and a dialog height of 284.
    const int dates = 12 + rows * kRowHeight;
    const std::vector<ControlDef> foot = {
        {-1, ControlKind::Group, "検査日", 6, dates - 10, 333, 28},
        {kAllDates, ControlKind::Radio, "全期間", 12, dates, 40, 10, "", -1, kDateGroup},
        {kFromToday, ControlKind::Radio, "今日から", 56, dates, 44, 10, "", -1, kDateGroup},
        {kDayCount, ControlKind::Edit, "", 102, dates - 1, 24, 12, "D"},
        {-1, ControlKind::Label, "日前", 128, dates + 1, 27, 8},
        {kRange, ControlKind::Radio, "期間", 156, dates, 30, 10, "", -1, kDateGroup},
        {kBegin, ControlKind::DatePicker, "", 188, dates - 1, 70, 12},
        {-1, ControlKind::Label, "～", 260, dates + 1, 8, 8},
        {kEnd, ControlKind::DatePicker, "", 268, dates - 1, 70, 12},
        {kModalityPlace, ControlKind::Place, "", 8, dates + 22, 330, 30},
        {-1, ControlKind::Label, "※ DICOM 検索先と DICOMweb 検索先は詳細検索の対象外です", 8, dates + 56, 330,
         8},
        {kClear, ControlKind::Button, "クリア", 8, dates + 70, 50, 14},
        {1, ControlKind::DefaultButton, "OK", 232, dates + 70, 50, 14},
        {2, ControlKind::Button, "キャンセル", 288, dates + 70, 50, 14},
    };
    made.controls.insert(made.controls.end(), foot.begin(), foot.end());
    made.height = dates + 92;
    return made;
}

namespace {

// Gives at least the twelve rows of the template, and more when the store holds more conditions,
// so that a longer stored search is shown whole.
int storedRows(const DialogContext& context) {
    if (context.previousIni == nullptr)
        return DetailSearchDlg::kRows;
    StudyConditionList stored;
    stored.loadIni(*context.previousIni, kDetailSearchDlgSection);
    return std::max<int>(DetailSearchDlg::kRows, static_cast<int>(stored.size()));
}

} // namespace

// The rows are counted twice because the base needs the template before m_rows exists. Both counts
// must agree, since the handlers reach the controls of a row through its number. The context is
// kept by reference and has to outlive the dialog.
DetailSearchDlg::DetailSearchDlg(const DialogContext& context, SearchDocument* view)
    : Dialog(resource(storedRows(context))), m_context(context), m_view(view), m_rows(storedRows(context)),
      m_fields(offeredFields(context.edition, context.judgement)) {}

DetailSearchDlg::~DetailSearchDlg() = default;

void DetailSearchDlg::fillJoinCombo(int id, int orFlag) {
    // The namespace is spelled out because the plain name would find this member, which hides the
    // shared function. The same holds for the next two methods.
    dialogs::fillJoinCombo(controls, id, orFlag, msg::kAnd1104, msg::kOr1105);
}

void DetailSearchDlg::fillOperatorCombo(int id, int op) {
    dialogs::fillOperatorCombo(controls, id, op, msg::kFirstOperator);
}

void DetailSearchDlg::fillFieldCombo(int id, int column) {
    dialogs::fillFieldCombo(controls, id, m_fields, column);
}

void DetailSearchDlg::setPickerDate(int id, const std::string& text) {
    int number = 0;
    // A text that is not eight characters long, or is no calendar date, leaves 0, which the rest
    // of the dialog reads as no day chosen.
    if (text.size() == 8) {
        number = civil::numberOfText(text);
        if (!civil::fromNumber(number).ok())
            number = 0;
    }
    controls.setDate(id, number);
}

// True takes the radios into dateMode; false checks the radio that dateMode names.
void DetailSearchDlg::updateData(bool save) {
    if (save)
        dateMode = controls.radioIndex(kDateModes);
    else
        controls.checkRadio(kDateModes, dateMode);
}

void DetailSearchDlg::enableDateControls() {
    controls.enable(kDayCount, dateMode == 1);
    controls.enable(kBegin, dateMode == 2);
    controls.enable(kEnd, dateMode == 2);
}

void DetailSearchDlg::updateRowStates() {
    // Carries the chain of joins down the rows. A join can be used when the rows above are joined,
    // the other controls only when the row's own join is chosen too. With the joins and, none, or
    // in rows 1 to 3, row 1 is open, row 2 offers only its join and row 3 is disabled. This
    // matches collectRows, which stops at the first row without a join.
    bool joined = true;
    for (int row = 1; row < m_rows; ++row) {
        const RowIds ids = rowIds(row);
        const int join = controls.selection(ids.join);
        controls.enable(ids.join, joined);
        joined = joined && (join == 1 || join == 2);
        for (int id : {ids.field, ids.value, ids.op})
            controls.enable(id, joined);
    }
}

bool DetailSearchDlg::onInitDialog() {
    // Without the place control there are no modality boxes, which is why later uses test the
    // pointer first.
    if (controls.exists(kModalityPlace)) {
        m_modalityBoxes = std::make_unique<ModalityCheckBoxList>();
        m_modalityBoxes->createCheckBoxes(window, controls.rect(kModalityPlace), m_context.userIni);
    }
    // Without a previous-value store the dialog opens as on the first run and stores nothing.
    StudyQueryCondition loaded;
    // Without a store this 0 stands, and as it is not negative the dialog opens in the day count
    // mode with 0 days, which onOK treats as no restriction.
    loaded.dayCount = 0;
    const IniFile* previous = m_context.previousIni;
    if (previous != nullptr) {
        // The rows come through the list's loadIni, the rest through the query condition's own.
        // onOK saves with the same pair of calls.
        loaded.StudyConditionList::loadIni(*previous, kDetailSearchDlgSection);
        loaded.loadIni(*previous, kDetailSearchDlgSection);
    }
    const auto stored = [previous](const char* key) {
        return previous != nullptr ? previous->getValue(kDetailSearchDlgSection, key, "") : std::string();
    };
    // onOK sets -1 when no day count applies. The stored days then decide: one valid day is enough
    // for the range mode, none means all dates.
    if (loaded.dayCount < 0) {
        controls.setText(kDayCount, "0");
        setPickerDate(kBegin, stored("StudyDate:Begin"));
        setPickerDate(kEnd, stored("StudyDate:End"));
        dateMode = controls.date(kBegin) != 0 || controls.date(kEnd) != 0 ? 2 : 0;
    } else {
        // The stored dates are left out here, although onOK writes them in this mode too: the days
        // are counted from the current date again at the next OK.
        dateMode = 1;
        controls.setText(kDayCount, std::to_string(loaded.dayCount));
        setPickerDate(kBegin, "");
        setPickerDate(kEnd, "");
    }
    if (m_modalityBoxes)
        m_modalityBoxes->setCheckedModalities(stored("Modality"));
    for (int row = 0; row < m_rows; ++row) {
        const RowIds ids = rowIds(row);
        // Rows past the stored conditions get null here, and so an empty value and -1 for their
        // combos.
        const StudyCondition* condition =
            static_cast<std::size_t>(row) < loaded.size() ? loaded[static_cast<std::size_t>(row)] : nullptr;
        if (row > 0)
            fillJoinCombo(ids.join, condition != nullptr ? (condition->isOr() ? 1 : 0) : -1);
        fillFieldCombo(ids.field, condition != nullptr ? condition->getColumn() : -1);
        controls.setText(ids.value, condition != nullptr ? condition->getValue() : std::string());
        fillOperatorCombo(ids.op, condition != nullptr ? condition->getOperator() : -1);
    }
    updateData(false);
    updateData(true);
    // The enabling comes after the filling, since it goes by dateMode and by the chosen joins.
    enableDateControls();
    updateRowStates();
    return true;
}

void DetailSearchDlg::onCommand(int id) {
    if (id == kAllDates || id == kFromToday || id == kRange) {
        // Dialog::click has already checked the clicked radio, so this reads the new mode.
        updateData(true);
        enableDateControls();
    } else if (id == kClear) {
        onClear();
    }
}

void DetailSearchDlg::onSelChange(int id) {
    // Starts at 1 because row 0 has no join. Other combos do not affect which rows are open.
    for (int row = 1; row < m_rows; ++row)
        if (rowIds(row).join == id)
            updateRowStates();
}

void DetailSearchDlg::onClear() {
    for (int row = 0; row < m_rows; ++row) {
        const RowIds ids = rowIds(row);
        if (row > 0)
            controls.select(ids.join, 0);
        // Entry 0 is what collectRows reads as nothing chosen, for the join, the field and the
        // operator alike.
        controls.select(ids.field, 0);
        controls.select(ids.op, 0);
        controls.setText(ids.value, "");
    }
    // The day count and the pickers keep their contents; in mode 0 they are disabled and onOK does
    // not read them.
    dateMode = 0;
    updateData(false);
    if (m_modalityBoxes)
        m_modalityBoxes->clearChecks();
    updateData(true);
    enableDateControls();
    updateRowStates();
}

bool DetailSearchDlg::collectRows(StudyQueryCondition& conditions) {
    for (int row = 0; row < m_rows; ++row) {
        const RowIds ids = rowIds(row);
        bool orFlag = false;
        if (row > 0) {
            const int join = controls.selection(ids.join);
            // The first row without a join ends the search conditions, whatever the rows below it
            // still hold.
            if (join != 1 && join != 2)
                return true;
            orFlag = join == 2;
        }
        const int field = controls.selection(ids.field);
        if (field <= 0 || static_cast<std::size_t>(field) > m_fields.size()) {
            // An empty first row means a search without field conditions, and the rows below are
            // then not read. In a later row the chosen join calls for a condition, so a missing
            // field is reported.
            if (row == 0)
                return true;
            message(msg::kNoField, platform::kMbOk);
            // The focus goes to the control to be filled. Rows read before the failure stay in the
            // set, so the caller must drop it.
            controls.focus = ids.field;
            return false;
        }
        const int op = controls.selection(ids.op);
        if (op <= 0) {
            message(msg::kNoOperator, platform::kMbOk);
            controls.focus = ids.op;
            return false;
        }
        // Entry 0 of both combos stands for no choice, so selection 1 is the first offered field
        // and operator 0.
        conditions.push_back(new StudyCondition(m_fields[static_cast<std::size_t>(field) - 1]->column, op - 1,
                                                controls.text(ids.value), orFlag));
    }
    return true;
}

std::string DetailSearchDlg::localText(const StudyQueryCondition& conditions, const std::string& begin,
                                       const std::string& end, bool seriesSearch) const {
    // True asks for the local form of the conditions, with the plain column Study_Date below;
    // serverText passes false and uses StudyInfo.Study_Date.
    std::string text = conditions.buildWhere(true);
    if (!begin.empty())
        andTerm(text, "Study_Date >= '" + begin + "'");
    if (!end.empty())
        andTerm(text, "Study_Date <= '" + end + "'");
    const std::string modality = m_modalityBoxes ? m_modalityBoxes->makeLocalCondition(seriesSearch) : "";
    // The parentheses keep an OR within the modality text from taking in the terms before it;
    // standing alone it needs none.
    if (!modality.empty())
        text = text.empty() ? modality : text + " AND (" + modality + ")";
    return text;
}

std::string DetailSearchDlg::serverText(const StudyQueryCondition& conditions, const std::string& begin,
                                        const std::string& end, bool seriesSearch) const {
    std::string text = conditions.buildWhere(false);
    if (!begin.empty())
        andTerm(text, "StudyInfo.Study_Date >= '" + begin + "'");
    if (!end.empty())
        andTerm(text, "StudyInfo.Study_Date <= '" + end + "'");
    const std::string modality = m_modalityBoxes ? m_modalityBoxes->makeServerCondition(seriesSearch) : "";
    // Here the parentheses stay even when no term precedes, because other conditions come in front
    // of the finished text. With begin 20240101 and a modality text M the result is " AND
    // StudyInfo.Study_Date >= '20240101' AND (M)".
    if (!modality.empty())
        text += (text.empty() ? " (" : " AND (") + modality + ")";
    // The server's study query appends the text to conditions of its own.
    return text.empty() ? text : " AND " + text;
}

void DetailSearchDlg::onOK() {
    updateData(true);
    StudyQueryCondition conditions;
    // An incomplete row leaves the dialog open with nothing stored and no search started.
    if (!collectRows(conditions))
        return;
    std::string begin;
    std::string end;
    conditions.dayCount = -1;
    if (dateMode == 1) {
        const int days = controls.getInt(kDayCount, 0);
        // 0 days leaves the count at -1 and both dates empty, the same as all dates.
        if (days != 0) {
            conditions.dayCount = days;
            // Counting in sys_days carries over month ends: 3 days on 2 March 2024 give 20240228
            // to 20240302, both ends included.
            const std::chrono::sys_days today{localDate(m_context.clock())};
            end = civil::format(std::chrono::year_month_day{today}, "");
            begin = civil::format(std::chrono::year_month_day{today - std::chrono::days{days}}, "");
        }
    } else if (dateMode == 2) {
        begin = pickerText(controls.date(kBegin));
        end = pickerText(controls.date(kEnd));
    }
    // Comparing as text is enough, as the dates are eight digits with the year first. A range
    // entered backwards is turned round.
    if (!begin.empty() && !end.empty() && begin > end)
        std::swap(begin, end);
    const std::string modalities = m_modalityBoxes ? m_modalityBoxes->getCheckedModalities() : "";

    if (IniFile* previous = m_context.previousIni) {
        // The section is emptied first, since rows of a longer earlier search would otherwise
        // remain, as would dates and modalities that are now empty and not written below.
        previous->removeSection(kDetailSearchDlgSection, false);
        conditions.StudyConditionList::saveIni(*previous, kDetailSearchDlgSection);
        conditions.saveIni(*previous, kDetailSearchDlgSection);
        if (!begin.empty())
            previous->setValue(kDetailSearchDlgSection, "StudyDate:Begin", begin);
        if (!end.empty())
            previous->setValue(kDetailSearchDlgSection, "StudyDate:End", end);
        if (!modalities.empty())
            previous->setValue(kDetailSearchDlgSection, "Modality", modalities);
    }
    const bool seriesSearch =
        m_context.userIni != nullptr && m_context.userIni->getBool("SEARCH", "SERIES_SEARCH", false);
    if (m_view != nullptr) {
        // Must come before the setters, or it would remove the texts they install.
        m_view->clearConditions();
        if (m_context.localDb != nullptr)
            m_view->setLocalCondition(localText(conditions, begin, end, seriesSearch));
        // One text serves the primary and the further servers. It is set even when empty, and
        // doSearch follows once the conditions are in place.
        const std::string server = serverText(conditions, begin, end, seriesSearch);
        if (m_context.primaryServer != nullptr)
            m_view->setServerCondition(*m_context.primaryServer, server);
        for (ZubRequester* further : m_context.furtherServers)
            m_view->setServerCondition(*further, server);
        m_view->doSearch();
    }
    endDialog(platform::kIdOk);
}

} // namespace dialogs
