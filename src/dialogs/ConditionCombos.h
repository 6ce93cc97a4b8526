#pragma once

#include <vector>

#include "dialogs/DialogControls.h"

struct StudyConditionField;

namespace dialogs {

// The combos of the condition editors (the detailed search, the list colour conditions): each
// begins with an empty item, so that index 0 means "none".

/// The join of a row: "", the "and" text, the "or" text; orFlag -1 selects the empty item.
void fillJoinCombo(DialogControls& controls, int id, int orFlag, unsigned andMessage, unsigned orMessage);
/// "", then the fourteen operator texts from the first message on; op -1 selects the empty item.
void fillOperatorCombo(DialogControls& controls, int id, int op, unsigned firstMessage);
/// "", then the fields' labels; selects the first field of the column, else the empty item.
void fillFieldCombo(DialogControls& controls, int id, const std::vector<const StudyConditionField*>& fields,
                    int column);

/// The availability bits the editors offer: 1 in the full edition (0), else 2; plus 16 with
/// the judgement feature.
int conditionFieldMask(int edition, bool judgement);
/// The catalogue entries whose availability shares a bit with the mask, in catalogue order.
std::vector<const StudyConditionField*> fieldsForMask(int mask);

} // namespace dialogs
