/*
 * Shows log rows that the caller owns as a list that can be sorted and filtered. A refill hands
 * the row pointers to the base list, whose filter test is extended here by a free text looked for
 * in the columns. Row numbers are worked out while drawing, and some keys become commands for the
 * parent or the main window.
 */
#include "dialogs/LogListCtrl.h"

#include <QKeyEvent>
#include <cstring>

#include "dialogs/LogData.h"
#include "lists/StudyListKeys.h"
#include "platform/gfx/Dc.h"

namespace dialogs {

namespace {

constexpr const char* kIndexKey = "Index";
constexpr int kIndexRightMargin = 4;

} // namespace

LogListCtrl::LogListCtrl(const ColumnDef* columnTable, QWidget* parent) : CListCtrlEx(columnTable, parent) {}

void LogListCtrl::setHeaderImages() {
    setHeaderImageList(kSortMarkBitmap, kSortMarkWidth, platform::gfx::makeRgb(192, 192, 192));
}

// The list gets the pointers only, copied into a TreeItem vector, so the caller must empty the
// list before it frees the rows.
void LogListCtrl::refill(const std::vector<LogData*>& rows) {
    setUpdatesEnabled(false);
    deleteAllItems();
    std::vector<TreeItem*> items(rows.begin(), rows.end());
    appendItems(items);
    sort();
    setUpdatesEnabled(true);
}

void LogListCtrl::sortByColumn(int column, bool single) {
    if (column < fixedColumnCount())
        return;
    CListCtrlEx::sortByColumn(column, single);
}

bool LogListCtrl::isFilteredOut(const TreeItem* item) const {
    if (CListCtrlEx::isFilteredOut(item))
        return true;
    if (m_searchText.empty())
        return false;
    // One matching column is enough, whether or not the list displays it: "CT" finds the modality
    // "CT" but not "ct".
    for (unsigned column = 0; column < LogData::kColumns; ++column)
        if (item->getValue(static_cast<int>(column)).find(m_searchText) != std::string::npos)
            return false;
    return true;
}

void LogListCtrl::drawCellText(platform::gfx::Dc* dc, int row, int column, const platform::gfx::Rect& cell) {
    const ColumnDef* def = column < static_cast<int>(columns().size()) ? columns()[column] : nullptr;
    // The number is the row's present position, so row 0 shows 1 whichever record a sort has put
    // there.
    if (column < fixedColumnCount() && def != nullptr && def->key != nullptr &&
        std::strcmp(def->key, kIndexKey) == 0) {
        platform::gfx::Rect box = cell;
        box.right -= kIndexRightMargin;
        dc->drawText(std::to_string(row + 1), box,
                     platform::gfx::DT_RIGHT | platform::gfx::DT_VCENTER | platform::gfx::DT_SINGLELINE |
                         platform::gfx::DT_NOPREFIX | platform::gfx::DT_END_ELLIPSIS);
        return;
    }
    CListCtrlEx::drawCellText(dc, row, column, cell);
}

void LogListCtrl::clearFilters() {
    m_searchText.clear();
    CListCtrlEx::clearFilters();
}

void LogListCtrl::keyPressEvent(QKeyEvent* event) {
    const bool ctrl = event->modifiers().testFlag(Qt::ControlModifier);
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        postListCommand(this, parentCommands, cmd::kShow);
    } else if (key == Qt::Key_A) {
        // Without Ctrl the letter is still accepted below, so it does nothing and the base class
        // does not see it.
        if (ctrl)
            postListCommand(this, parentCommands, cmd::kSelectAll);
    } else if (key == Qt::Key_S) {
        if (ctrl)
            postListCommand(this, parentCommands, cmd::kDicomSave);
    } else if (event->modifiers().testFlag(Qt::KeypadModifier) && key >= Qt::Key_0 && key <= Qt::Key_9) {
        // Keypad 3 posts kFirstPreset + 3; digits without the keypad modifier go to the base
        // class.
        postListCommand(this, mainCommands, cmd::kFirstPreset + (key - Qt::Key_0));
    } else {
        CListCtrlEx::keyPressEvent(event);
        return;
    }
    event->accept();
}

} // namespace dialogs
