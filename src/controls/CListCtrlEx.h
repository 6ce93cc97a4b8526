#pragma once

#include <QTableView>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/desktop/BmpDC.h"
#include "platform/gfx/Color.h"
#include "platform/gfx/Rect.h"
#include "platform/gfx/WinTypes.h"
#include "platform/ui/LayoutCheck.h"
#include "records/columns/ListColumn.h"

class IniFile;
class TreeItem;
class ListRowModel;
class SortMarkHeader;

/// A row of a column table: which record column a list column shows, its title, order, look.
using ColumnDef = ListColumn;

// Row states a row paint reports, with their Windows values.
constexpr unsigned ODS_SELECTED = 0x1;
constexpr unsigned ODS_FOCUS = 0x10;

/// What a row paint tells the colour and decoration hooks about the row.
struct RowDrawInfo {
    int item = 0;
    unsigned state = 0;
    /// The row on the surface: left is negative when the list is scrolled to the right.
    platform::gfx::Rect rect;
    TreeItem* data = nullptr;
};

/// The base of every record list: a report list whose rows are records (TreeItem), shown in
/// columns chosen by name from a column table and the settings, sorted by up to five keys with
/// numbered marks in the header, filtered per column on insertion, and optionally drawn row by
/// row through an off-screen surface with colours and cells that derived lists override.
/// The list keeps no widget or text per cell: the view asks for a cell's text when it paints it
/// and reads it from the record then.
class CListCtrlEx : public QTableView, public platform::ui::DrawnTexts {
public:
    struct SortKey {
        int column = 0; ///< position in the list's columns
        bool descending = false;
    };
    static constexpr int kMaxSortKeys = 5;

    explicit CListCtrlEx(const ColumnDef* columnTable, QWidget* parent = nullptr);
    ~CListCtrlEx() override;

    /// Places the list in the parent and sets its selection mode and drawing; true.
    bool create(QWidget* parent, const QRect& rect, int controlId, bool ownerDrawn, bool multiSelect);
    void setSingleSelect(bool single);
    /// Owner-drawn rows go without grid lines; rows drawn by the view keep them.
    void setOwnerDraw(bool ownerDrawn);
    bool isOwnerDraw() const { return m_ownerDrawn; }
    /// Pixels added above and below the font height of an owner-drawn row.
    void setHeightPlus(int pixels);
    /// The header's sort marks: the bitmap resource cut into images of that width, the mask
    /// colour transparent. False when the bitmap cannot be loaded.
    bool setHeaderImageList(int bitmapId, int imageWidth, platform::gfx::ColorRef maskColor);
    int controlId() const { return m_controlId; }

    // Columns and settings.
    /// Reads the custom header titles: every key of the section, key to title.
    void loadColumnEx(const IniFile& ini, const std::string& section);
    void loadColumns(const IniFile& ini, const std::string& section, const std::string& listKey,
                     const std::string& listDefault, const std::string& sortKey,
                     const std::string& sortDefault, const char* fixedName);
    void loadColumns(const IniFile& ini, const std::string& section, const std::string& listKey,
                     const std::string& listDefault, const std::string& sortKey,
                     const std::string& sortDefault, const std::vector<std::string>& fixedNames);
    /// Rebuilds the columns from the names ("," separated, "Table.Name" as "Name", unknown ones
    /// skipped) after the fixed names, and the sort keys from the sort text ("-" descending).
    /// The filters go with the old columns.
    void setColumns(const std::string& columnText, const std::string& sortText,
                    const std::vector<std::string>& fixedNames);
    /// Widths stored under "colWidth:<key>"; a missing or negative one keeps the width.
    void loadColumnWidths(const IniFile& ini, const std::string& section);
    void saveColumnWidths(IniFile& ini, const std::string& section) const;
    const std::vector<const ColumnDef*>& columns() const { return m_columns; }
    int fixedColumnCount() const { return m_fixedColumnCount; }
    int columnWidth(int column) const;
    void setColumnWidth(int column, int width);
    /// Widens the column so that the texts of every row show whole; never narrows it.
    void widenToTexts(int column);
    /// The title the header shows for a column.
    std::string headerTitle(int column) const;

    // Rows. The records stay the owner's: empty the list before deleting them.
    /// Inserts the record at the row (the end when beyond it), the text in the first column,
    /// unless isFilteredOut refuses it; true in both cases.
    bool insertItem(int row, const std::string& text, TreeItem* item, int image = -1);
    bool insertItem(int row, TreeItem* item, int image = -1);
    /// Appends the records that isFilteredOut lets through, in order, as one change of the
    /// rows (a view hears of them once, not row by row).
    void appendItems(const std::vector<TreeItem*>& items);
    /// Shows the row's record anew, with a new image when it is 0 or more; false without one.
    bool updateItem(int row, int image);
    bool deleteItem(int row);
    void deleteAllItems();
    int getItemCount() const;
    TreeItem* getItemData(int row) const;
    int getItemImage(int row) const;
    /// The text of a cell: the record's value for a record column, the inserted text for the
    /// first column when it has no record column, else empty.
    std::string getItemText(int row, int column) const;
    /// The text a cell shows: its text cut to kMaxShownTextBytes (at a character's start, with
    /// "..." after it), so that a value of megabytes from a peer is not laid out whole at every
    /// paint. Exports and filters take getItemText.
    std::string getShownText(int row, int column) const;
    static constexpr std::size_t kMaxShownTextBytes = 1024;
    /// The column position at x (viewport coordinates), -1 right of the last column.
    int getColumnAt(int x) const;
    std::vector<int> getSelectedRows() const;

    /// Level handed to the records for the cell texts.
    void setMaskingLevel(int level);
    int maskingLevel() const { return m_maskingLevel; }

    // Sorting.
    /// Switches header sorting on or off; switched on, the rows are sorted unless sortNow is
    /// false (they then keep their order until the next sort).
    void enableSort(bool on, bool sortNow = true);
    void sort();
    /// Drops every sort key.
    void clearSortKeys();
    /// Header clicks sort from now on; the rows keep their order until then.
    void allowSorting();
    /// The order of two records by the sort keys, as the sort applies it.
    int compareItems(const TreeItem* a, const TreeItem* b) const;
    const std::vector<SortKey>& sortKeys() const { return m_sortKeys; }
    bool isSortable() const { return m_sortable; }
    bool isSortOn() const { return m_sortOn; }
    /// The sort mark a header item shows: -1 none, p for a descending key of priority p
    /// (0 first), p + 5 for an ascending one.
    int sortMarkOf(int column) const;

    // Filters.
    void setFilter(int column, const std::string& text);
    const std::vector<std::string>& filters() const { return m_filters; }

    /// Draws one row into the off-screen surface, as a paint of the view does; false when the
    /// row does not exist or the list has no columns.
    bool drawItem(int row);
    /// The surface of the last row drawn.
    const BmpDC& surface() const { return m_surface; }
    /// Height of an owner-drawn row: the font's height plus twice the extra height.
    int itemHeight() const;
    /// For the layout check: the cells of the shown rows in the date and date-time columns.
    /// Their texts have a fixed form, so a column must show them whole; names, notes and other
    /// free texts may end in an ellipsis.
    std::vector<platform::ui::DrawnText> drawnTexts() const override;
    /// The colour of the list's area below and right of the rows (the window colour unless set).
    void setBackgroundColor(platform::gfx::ColorRef color) { m_backgroundColor = color; }

    // Hooks of derived lists.
    /// Header-click sorting: single replaces the keys unless Shift is down.
    virtual void sortByColumn(int column, bool single);
    virtual bool isFilteredOut(const TreeItem* item) const;
    virtual void drawCellText(platform::gfx::Dc* dc, int row, int column, const platform::gfx::Rect& cell);
    virtual platform::gfx::ColorRef getBackColor(const RowDrawInfo& row) const;
    virtual platform::gfx::ColorRef getTextColor(const RowDrawInfo& row) const;
    /// Called after a row's cells are drawn; the base draws nothing.
    virtual void drawRowDecoration(platform::gfx::Dc* dc, const RowDrawInfo& row,
                                   const platform::gfx::Rect& box);
    /// "Title=filter" for every column with a filter, joined by " / ".
    virtual std::string getFilterText() const;
    virtual void clearFilters();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    /// The cell's text where its record or row keeps it; valid until the row changes.
    std::string_view itemTextView(int row, int column) const;
    void headerClicked(int column);
    bool shiftDown() const;
    void updateSortMarks();
    void updateRowHeight();
    int initialWidth(int column) const;
    /// The pixels a cell's text leaves free beside it.
    int cellMargins(int column) const;
    void paintOwnerDrawn(QPaintEvent* event);
    const ColumnDef* findColumn(const std::string& name) const;
    static std::string afterDot(const std::string& name);

    const ColumnDef* m_columnTable;
    std::vector<const ColumnDef*> m_columns;
    std::map<std::string, std::string> m_headerTitles;
    std::vector<SortKey> m_sortKeys;
    bool m_sortable = false;
    bool m_sortOn = false;
    std::vector<std::string> m_filters;
    int m_maskingLevel = 0;
    bool m_ownerDrawn = false;
    BmpDC m_surface;
    /// The control's font as the surface draws with it.
    platform::gfx::LOGFONT m_logFont{};
    int m_extraHeight = 2;
    std::optional<platform::gfx::ColorRef> m_backgroundColor;
    int m_fixedColumnCount = 0;
    int m_controlId = 0;
    ListRowModel* m_model;
    SortMarkHeader* m_header;
};
