#pragma once

#include "controls/CListCtrlEx.h"
#include "lists/ListLook.h"

/// A record list whose first column numbers the rows in display order and is never a sort
/// key, drawn in the five list colours by selected, odd and even rows (the series list and the
/// target list).
class NumberedListCtrl : public CListCtrlEx {
public:
    using CListCtrlEx::CListCtrlEx;

    void setLook(const ListLook& look) { m_look = look; }
    const ListLook& look() const { return m_look; }

    void sortByColumn(int column, bool single) override;
    void drawCellText(platform::gfx::Dc* dc, int row, int column, const platform::gfx::Rect& cell) override;
    platform::gfx::ColorRef getBackColor(const RowDrawInfo& row) const override;
    platform::gfx::ColorRef getTextColor(const RowDrawInfo& row) const override;

private:
    ListLook m_look;
};
