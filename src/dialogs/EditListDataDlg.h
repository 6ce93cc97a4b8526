#pragma once

#include <string>
#include <vector>

#include "dialogs/Dialog.h"

struct ListColumn;

namespace dialogs {

/// The column editor of a result list (dialog 187): which columns the list shows and in which
/// order, and up to three default sort keys. It edits the caller's display and sort key lists
/// in place on OK ("Study.PATIENT_ID", "-Study.STUDY_DATETIME"); Cancel leaves them.
class EditListDataDlg : public Dialog {
public:
    static constexpr int kTemplate = 187;
    static constexpr int kAvailable = 1114;
    static constexpr int kDisplayed = 1115;
    static constexpr int kAdd = 1018;
    static constexpr int kRemove = 1059;
    static constexpr int kUp = 2101;
    static constexpr int kDown = 2102;
    static constexpr int kSortKeys = 3;
    static constexpr int kSortCombos[kSortKeys] = {1177, 1178, 1179};
    static constexpr int kAscending[kSortKeys] = {1029, 1030, 1031};
    static constexpr int kDescending[kSortKeys] = {1064, 1065, 1066};

    /// table: the column table (not owned); mask: the kind bits offered, 0 every row; prefix:
    /// "Study." or "Series.".
    EditListDataDlg(const ListColumn* table, int mask, std::string prefix,
                    std::vector<std::string>& displayKeys, std::vector<std::string>& sortKeys);
    static const DialogTemplate& resource();

    /// The table rows of the displayed list (without the end row) and of the available list.
    const std::vector<int>& displayedRows() const { return m_displayed; }
    const std::vector<int>& availableRows() const { return m_available; }

protected:
    bool onInitDialog() override;
    void onOK() override;
    void onCommand(int id) override;
    void onDoubleClick(int id) override;

private:
    bool offered(int row) const;
    bool passesMask(int row) const;
    /// The table row a sort combo shows, -1 for "(none)" or no choice.
    int sortRow(int key) const;
    void showLists(int availableSelection, int displayedSelection);
    void add();
    void remove();
    void move(int by);

    const ListColumn* m_table;
    int m_mask;
    std::string m_prefix;
    std::vector<std::string>& m_displayKeys;
    std::vector<std::string>& m_sortKeys;
    std::vector<int> m_displayed;
    std::vector<int> m_available;
    std::vector<int> m_sortChoices; ///< the table row of each sort combo item; -1 for "(none)"
};

} // namespace dialogs
