/*
 * Fills the combos of a condition row and picks the catalogue fields such a row may offer. A
 * caller can build a mask with conditionFieldMask, turn it into a list with fieldsForMask and pass
 * that list to fillFieldCombo. As item 0 is the empty one, a code c is selected at index c + 1.
 */
#include "dialogs/ConditionCombos.h"

#include "core/messages/Messages.h"
#include "records/conditions/StudyCondition.h"

namespace dialogs {

namespace {

constexpr int kFullEditionMask = 1;
constexpr int kEditionMask = 2;
constexpr int kJudgementMask = 16;

/// Selects the item, or the empty one when the index is out of the combo's range.
void selectOrNone(DialogControls& controls, int id, int index) {
    controls.select(id, index >= 0 && index < static_cast<int>(controls.items(id).size()) ? index : 0);
}

} // namespace

void fillJoinCombo(DialogControls& controls, int id, int orFlag, unsigned andMessage, unsigned orMessage) {
    controls.clearItems(id);
    controls.addItem(id, "");
    controls.addItem(id, util::getMessage(andMessage));
    controls.addItem(id, util::getMessage(orMessage));
    // orFlag 0 selects the "and" text at index 1 and 1 the "or" text at index 2; 2 would be index
    // 3 of three items and falls back to the empty one.
    selectOrNone(controls, id, orFlag + 1);
}

void fillOperatorCombo(DialogControls& controls, int id, int op, unsigned firstMessage) {
    controls.clearItems(id);
    controls.addItem(id, "");
    for (int code = 0; code < StudyCondition::kOperatorCount; ++code)
        controls.addItem(id, util::getMessage(firstMessage + static_cast<unsigned>(code)));
    selectOrNone(controls, id, op + 1);
}

void fillFieldCombo(DialogControls& controls, int id, const std::vector<const StudyConditionField*>& fields,
                    int column) {
    controls.clearItems(id);
    controls.addItem(id, "");
    int chosen = 0;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        controls.addItem(id, fields[i]->label);
        // chosen is also the found flag: a match at i stores i + 1, never 0, so later fields of
        // the same column don't replace it.
        if (fields[i]->column == column && chosen == 0)
            chosen = static_cast<int>(i) + 1;
    }
    controls.select(id, chosen);
}

int conditionFieldMask(int edition, bool judgement) {
    // Edition 0 with judgement gives 1 | 16 = 17; edition 3 without it gives 2.
    return (edition == 0 ? kFullEditionMask : kEditionMask) | (judgement ? kJudgementMask : 0);
}

std::vector<const StudyConditionField*> fieldsForMask(int mask) {
    std::vector<const StudyConditionField*> fields;
    // An entry with a null key ends the table. The result points into the table and holds no
    // copies.
    for (const StudyConditionField* field = StudyCondition::getFieldTable(); field->key != nullptr; ++field)
        if ((field->modes & mask) != 0)
            fields.push_back(field);
    return fields;
}

} // namespace dialogs
