#pragma once

#include <QAbstractTableModel>
#include <string>
#include <vector>

class CListCtrlEx;
class TreeItem;

/// One row of a record list: the record, the text given for the first column and the image.
struct ListRow {
    TreeItem* item = nullptr;
    std::string text;
    int image = -1;
};

/// The rows of a CListCtrlEx as the view sees them. It keeps no cell texts: the view's cell
/// reads go to the list, which reads the record.
class ListRowModel : public QAbstractTableModel {
public:
    explicit ListRowModel(CListCtrlEx& list);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    const std::vector<ListRow>& rows() const { return m_rows; }
    /// Inserts at the row, or at the end when beyond it; the row index used.
    int insert(int row, ListRow value);
    /// Adds the rows at the end in one insertion.
    void append(std::vector<ListRow> rows);
    bool remove(int row);
    void clear();
    void setImage(int row, int image) { m_rows[row].image = image; }
    /// Puts the rows in the order given as old row indexes; selections follow their rows.
    void reorder(const std::vector<int>& order);
    /// The columns changed: the view reads everything anew.
    void columnsChanged();
    /// The records' values changed: cells and titles are read anew.
    void valuesChanged(int firstRow, int lastRow);

private:
    CListCtrlEx& m_list;
    std::vector<ListRow> m_rows;
};
