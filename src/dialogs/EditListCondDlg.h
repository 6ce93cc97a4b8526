#pragma once

#include <vector>

#include "dialogs/DetailSearchDlg.h"
#include "dialogs/Dialog.h"
#include "dialogs/DialogContext.h"

class StudyColorCondition;
struct StudyConditionField;

namespace dialogs {

/// The editor of one list colour condition (dialog 195): a study date term and up to ten field
/// conditions joined by "and" or "or". A stored condition of more rows opens with one row
/// more per condition, so that OK keeps them all. OK replaces the condition's term and items.
class EditListCondDlg : public Dialog {
public:
    static constexpr int kTemplate = 195;
    static constexpr int kDateCheck = 2266;
    static constexpr int kDays = 2261;
    static constexpr int kUnit = 2239;
    static constexpr int kClear = 2023;
    /// The template's rows; a longer condition gets more.
    static constexpr int kRows = 10;

    /// The ids of a row's controls, those of the detailed search's rows; row 0 has no join.
    using RowIds = DetailSearchDlg::RowIds;
    static RowIds rowIds(int row) { return DetailSearchDlg::rowIds(row); }
    static DialogTemplate resource(int rows);

    EditListCondDlg(const DialogContext& context, StudyColorCondition& condition);

    int rows() const { return m_rows; }
    /// The catalogue entries the field combos offer, in catalogue order: those whose
    /// availability shares a bit with the edition's mask (2 in this edition, 1 in the full
    /// one) and, with the judgement feature, 16.
    static std::vector<const StudyConditionField*> offeredFields(int edition, bool judgement);

protected:
    bool onInitDialog() override;
    void onOK() override;
    void onCommand(int id) override;
    void onSelChange(int id) override;

private:
    void onDateCheck();
    void onClear();
    void updateRowStates();

    const DialogContext& m_context;
    StudyColorCondition& m_condition;
    int m_rows;
    std::vector<const StudyConditionField*> m_fields;
};

} // namespace dialogs
