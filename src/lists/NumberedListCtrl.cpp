/*
 * Replaces the base list's sorting, cell text and colour hooks so that column 0 shows a position
 * and the colours come from the stored look. The number is made from the row index while drawing,
 * so it is not moved along by a sort on another column.
 */
#include "lists/NumberedListCtrl.h"

#include <string>

#include "platform/gfx/Dc.h"

namespace gfx = platform::gfx;

namespace {

constexpr int kNumberRightMargin = 4;

} // namespace

void NumberedListCtrl::sortByColumn(int column, bool single) {
    if (column == 0) {
        return;
    }
    CListCtrlEx::sortByColumn(column, single);
}

void NumberedListCtrl::drawCellText(gfx::Dc* dc, int row, int column, const gfx::Rect& cell) {
    if (column != 0) {
        CListCtrlEx::drawCellText(dc, row, column, cell);
        return;
    }
    gfx::Rect box = cell;
    // Keeps the right-aligned number off the cell border.
    box.right -= kNumberRightMargin;
    dc->drawText(std::to_string(row + 1), box,
                 gfx::DT_RIGHT | gfx::DT_SINGLELINE | gfx::DT_VCENTER | gfx::DT_NOPREFIX |
                     gfx::DT_END_ELLIPSIS);
}

gfx::ColorRef NumberedListCtrl::getBackColor(const RowDrawInfo& row) const {
    // Row index 1, numbered 2, takes the odd background unless selected.
    return m_look.backOf(row.item, (row.state & ODS_SELECTED) != 0);
}

gfx::ColorRef NumberedListCtrl::getTextColor(const RowDrawInfo& row) const {
    return m_look.textOf((row.state & ODS_SELECTED) != 0);
}
