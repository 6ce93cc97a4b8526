#pragma once

#include <memory>
#include <string>
#include <vector>

#include "dialogs/Dialog.h"
#include "dialogs/DialogContext.h"

class ModalityCheckBoxList;
class SearchDocument;
class StudyQueryCondition;
struct StudyConditionField;

namespace dialogs {

/// The detailed search (dialog 223): up to twelve field conditions joined by and/or, a study
/// date restriction and modalities. OK remembers the entries (previous values, section
/// "DetailSearch"), installs one WHERE text for the local database and one for the image
/// servers on the search controller in place of every other condition, and searches.
class DetailSearchDlg : public Dialog {
public:
    static constexpr int kTemplate = 223;
    static constexpr int kRows = 12;
    static constexpr int kAllDates = 2202;
    static constexpr int kFromToday = 2203;
    static constexpr int kRange = 2204;
    static constexpr int kDayCount = 2261;
    static constexpr int kBegin = 2302;
    static constexpr int kEnd = 2303;
    static constexpr int kModalityPlace = 2022;
    static constexpr int kClear = 2023;

    /// The controls of a row; the join of row 0 is 0 (none).
    struct RowIds {
        int join, field, value, op;
    };
    /// The ids of row index (0 based); rows past twelve, made for longer stored sections, get
    /// ids of their own.
    static RowIds rowIds(int row);
    /// The catalogue rows the field combos offer for the edition and the judgement switch.
    static std::vector<const StudyConditionField*> offeredFields(int edition, bool judgement);

    DetailSearchDlg(const DialogContext& context, SearchDocument* view);
    ~DetailSearchDlg() override;

    int dateMode = 0; ///< 0 all dates, 1 the last N days up to today, 2 a range
    int rowCount() const { return m_rows; }
    ModalityCheckBoxList* modalityBoxes() const { return m_modalityBoxes.get(); }

    /// The template with that many condition rows.
    static DialogTemplate resource(int rows);

protected:
    bool onInitDialog() override;
    void onOK() override;
    void onCommand(int id) override;
    void onSelChange(int id) override;

private:
    void fillJoinCombo(int id, int orFlag);
    void fillOperatorCombo(int id, int op);
    void fillFieldCombo(int id, int column);
    void setPickerDate(int id, const std::string& text);
    void updateData(bool save);
    void enableDateControls();
    void updateRowStates();
    void onClear();
    /// Reads the rows into the set; false (after the message) when a used row lacks its field
    /// or operator.
    bool collectRows(StudyQueryCondition& conditions);
    std::string localText(const StudyQueryCondition& conditions, const std::string& begin,
                          const std::string& end, bool seriesSearch) const;
    std::string serverText(const StudyQueryCondition& conditions, const std::string& begin,
                           const std::string& end, bool seriesSearch) const;

    const DialogContext& m_context;
    SearchDocument* m_view;
    int m_rows;
    std::vector<const StudyConditionField*> m_fields;
    std::unique_ptr<ModalityCheckBoxList> m_modalityBoxes;
};

} // namespace dialogs
