#pragma once

#include <functional>
#include <string>
#include <vector>

#include "controls/CListCtrlEx.h"
#include "shell/CommandIds.h"

namespace dialogs {

class LogData;

/// The list of operation log rows: a record list whose rows can also be filtered by a free text
/// that some column must contain (bytes compared exactly), with the list keys of the study list.
class LogListCtrl : public CListCtrlEx {
public:
    static constexpr int kSortMarkBitmap = 147;
    static constexpr int kSortMarkWidth = 12;

    explicit LogListCtrl(const ColumnDef* columnTable, QWidget* parent = nullptr);

    void setSearchText(const std::string& text) { m_searchText = text; }
    const std::string& searchText() const { return m_searchText; }
    /// Rebuilds the list from the rows (those the filters let through), sorted.
    void refill(const std::vector<LogData*>& rows);
    /// The sort marks of the header.
    void setHeaderImages();

    void sortByColumn(int column, bool single) override;
    bool isFilteredOut(const TreeItem* item) const override;
    void drawCellText(platform::gfx::Dc* dc, int row, int column, const platform::gfx::Rect& cell) override;
    void clearFilters() override;

    /// Where the keys' commands go: the parent window and the application's main window.
    std::function<void(int)> parentCommands;
    std::function<void(int)> mainCommands;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::string m_searchText;
};

} // namespace dialogs
