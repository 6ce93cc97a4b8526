/*
 * Edits one colour condition through controls that are built to fit its length. The constructor
 * sizes the template, onInitDialog copies the condition into the controls, and the control events
 * change only the controls and their enabled state. The condition itself is written in onOK, once
 * every row in use has passed its checks. Rows form a chain: a row counts only while it and all
 * rows between it and the first have a join, and updateRowStates and onOK both apply that rule.
 */
#include "dialogs/EditListCondDlg.h"

#include <algorithm>
#include <memory>

#include "core/messages/MessageIds.h"
#include "dialogs/ConditionCombos.h"
#include "platform/base/MessageBox.h"
#include "records/conditions/StudyColorCondition.h"

namespace dialogs {

namespace {

constexpr unsigned kEditListCondDlgMsgAnd = msg::kAnd1125;
constexpr unsigned kEditListCondDlgMsgOr = msg::kOr1126;
constexpr unsigned kEditListCondDlgMsgFirstOperator = msg::kIs1127;
constexpr int kRowTop = 28;
constexpr int kEditListCondDlgRowHeight = 17;

// Three conditions still give 10 rows, while 12 give 12. The constructor uses this for the
// template and again for m_rows, so the row loops match the controls that exist.
int rowsFor(const StudyColorCondition& condition) {
    return std::max<int>(EditListCondDlg::kRows, static_cast<int>(condition.size()));
}

} // namespace

DialogTemplate EditListCondDlg::resource(int rows) {
    DialogTemplate made{kTemplate, "条件の編集", 371, 0, false, {}};
    made.controls = {
        {kDateCheck, ControlKind::Check, "検査日付条件", 8, 9, 64, 10},
        {kDays, ControlKind::Edit, "", 76, 8, 30, 12, "D", -1},
        {kUnit, ControlKind::DropList, "", 110, 8, 40, 40},
        {-1, ControlKind::Label, "* 0日間=当日", 158, 10, 80, 8},
    };
    // With 10 rows the last one stands at y = 28 + 9 * 17 = 181, the buttons at 28 + 170 + 8 =
    // 206, and the dialog is 228 high.
    for (int row = 0; row < rows; ++row) {
        const RowIds ids = rowIds(row);
        const int y = kRowTop + row * kEditListCondDlgRowHeight;
        if (row > 0)
            made.controls.push_back({ids.join, ControlKind::DropList, "", 8, y, 40, 60});
        made.controls.push_back({ids.field, ControlKind::DropList, "", 52, y, 110, 160});
        made.controls.push_back({-1, ControlKind::Label, "が", 166, y + 2, 10, 8});
        made.controls.push_back({ids.value, ControlKind::Edit, "", 178, y, 100, 12});
        made.controls.push_back({ids.op, ControlKind::DropList, "", 282, y, 82, 160});
    }
    const int buttons = kRowTop + rows * kEditListCondDlgRowHeight + 8;
    made.controls.push_back({kClear, ControlKind::Button, "クリア", 8, buttons, 50, 14});
    made.controls.push_back({1, ControlKind::DefaultButton, "ＯＫ", 256, buttons, 50, 14});
    made.controls.push_back({2, ControlKind::Button, "キャンセル", 312, buttons, 50, 14});
    made.height = buttons + 22;
    return made;
}

std::vector<const StudyConditionField*> EditListCondDlg::offeredFields(int edition, bool judgement) {
    return fieldsForMask(conditionFieldMask(edition, judgement));
}

// Both the context and the condition are held by reference and must outlive the dialog. The order
// of m_fields has to stay fixed afterwards, because onOK turns a combo selection into an index of
// it.
EditListCondDlg::EditListCondDlg(const DialogContext& context, StudyColorCondition& condition)
    : Dialog(resource(rowsFor(condition))), m_context(context), m_condition(condition),
      m_rows(rowsFor(condition)), m_fields(offeredFields(context.edition, context.judgement)) {}

bool EditListCondDlg::onInitDialog() {
    controls.addItem(kUnit, util::getMessage(msg::kDaysAgo184));
    controls.addItem(kUnit, util::getMessage(msg::kDays185));
    // A negative term means that there is no date condition; 0 is a real term, the same day.
    if (m_condition.dateTerm < 0) {
        controls.setChecked(kDateCheck, false);
        controls.setText(kDays, "");
        controls.select(kUnit, 0);
    } else {
        controls.setChecked(kDateCheck, true);
        controls.setText(kDays, std::to_string(m_condition.dateTerm));
        controls.select(kUnit, m_condition.oneDay ? 0 : 1);
    }
    for (int row = 0; row < m_rows; ++row) {
        const RowIds ids = rowIds(row);
        // Rows past the end of the stored condition get null and start out blank.
        const StudyCondition* item = static_cast<std::size_t>(row) < m_condition.size()
                                         ? m_condition[static_cast<std::size_t>(row)]
                                         : nullptr;
        if (row > 0)
            fillJoinCombo(controls, ids.join, item != nullptr ? (item->isOr() ? 1 : 0) : -1,
                          kEditListCondDlgMsgAnd, kEditListCondDlgMsgOr);
        fillFieldCombo(controls, ids.field, m_fields, item != nullptr ? item->getColumn() : -1);
        controls.setText(ids.value, item != nullptr ? item->getValue() : std::string());
        fillOperatorCombo(controls, ids.op, item != nullptr ? item->getOperator() : -1,
                          kEditListCondDlgMsgFirstOperator);
    }
    // The enabled states are derived from the check box and the joins, so these calls have to
    // follow the filling above.
    onDateCheck();
    updateRowStates();
    return true;
}

void EditListCondDlg::onDateCheck() {
    const bool on = controls.isChecked(kDateCheck);
    controls.enable(kDays, on);
    controls.enable(kUnit, on);
}

void EditListCondDlg::updateRowStates() {
    // From the first row without a join on, every later row is off.
    bool joined = true;
    for (int row = 1; row < m_rows; ++row) {
        const RowIds ids = rowIds(row);
        // The join is enabled before joined takes in this row's own selection, so the first
        // unjoined row can still be joined on. With joins set in rows 1 and 2 only, row 3 offers
        // just its join and row 4 is wholly off.
        controls.enable(ids.join, joined);
        joined = joined && controls.selection(ids.join) > 0;
        for (int id : {ids.field, ids.value, ids.op})
            controls.enable(id, joined);
    }
}

// Empties the controls only; the stored condition stays as it was unless OK follows.
void EditListCondDlg::onClear() {
    controls.setChecked(kDateCheck, false);
    controls.setText(kDays, "");
    controls.select(kUnit, 0);
    for (int row = 0; row < m_rows; ++row) {
        const RowIds ids = rowIds(row);
        if (row > 0)
            controls.select(ids.join, 0);
        controls.select(ids.field, 0);
        controls.setText(ids.value, "");
        controls.select(ids.op, 0);
    }
    onDateCheck();
    updateRowStates();
}

void EditListCondDlg::onCommand(int id) {
    if (id == kDateCheck)
        onDateCheck();
    else if (id == kClear)
        onClear();
}

void EditListCondDlg::onSelChange(int id) {
    for (int row = 1; row < m_rows; ++row)
        if (rowIds(row).join == id)
            updateRowStates();
}

void EditListCondDlg::onOK() {
    // Rows are collected in a local list, so a return on a faulty row leaves the condition
    // untouched and the dialog open.
    StudyConditionList items(true);
    for (int row = 0; row < m_rows; ++row) {
        const RowIds ids = rowIds(row);
        bool orFlag = false;
        if (row > 0) {
            const int join = controls.selection(ids.join);
            // The first row without a join ends the condition; whatever later rows still contain
            // is ignored.
            if (join <= 0)
                break;
            orFlag = join == 2;
        }
        const int field = controls.selection(ids.field);
        if (field <= 0 || static_cast<std::size_t>(field) > m_fields.size()) {
            // An unset field in row 0 means no field conditions at all, leaving just the date
            // term. In a later row the join promises a condition, so there it is an error.
            if (row == 0)
                break;
            message(msg::kItemNotSelected, platform::kMbOk);
            controls.focus = ids.field;
            return;
        }
        const int op = controls.selection(ids.op);
        if (op <= 0) {
            message(msg::kConditionNotSlected, platform::kMbOk);
            controls.focus = ids.op;
            return;
        }
        // Selection 0 is the empty choice in both combos, hence the - 1: field selection 3 is
        // m_fields[2], and operator selection 1 is operator 0. The value text is taken unchecked,
        // even when empty.
        items.push_back(new StudyCondition(m_fields[static_cast<std::size_t>(field) - 1]->column, op - 1,
                                           controls.text(ids.value), orFlag));
    }
    // These defaults stand for an unchecked date term, which onInitDialog shows as such because -1
    // is negative.
    int term = -1;
    bool oneDay = false;
    if (controls.isChecked(kDateCheck)) {
        term = controls.getInt(kDays, 0);
        oneDay = controls.selection(kUnit) == 0;
    }
    m_condition.set(term, oneDay, items);
    endDialog(platform::kIdOk);
}

} // namespace dialogs
