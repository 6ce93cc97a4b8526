/*
 * Serves a view from a vector of rows, while cell texts, titles and alignments are asked of the
 * list at each read. Insertions, removals and reorderings change the vector between the model's
 * paired begin and end signals, which keeps the view's indexes in step with it.
 */
#include "controls/ListRowModel.h"

#include "controls/CListCtrlEx.h"

#include <iterator>

ListRowModel::ListRowModel(CListCtrlEx& list) : m_list(list) {}

int ListRowModel::rowCount(const QModelIndex& parent) const {
    // A table's cells have no children, so a valid parent gets 0.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int ListRowModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_list.columns().size());
}

namespace {

Qt::Alignment alignmentOf(int align) {
    switch (align) {
    case kAlignRight:
        return Qt::AlignRight | Qt::AlignVCenter;
    case kAlignCentre:
        return Qt::AlignHCenter | Qt::AlignVCenter;
    default:
        return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

} // namespace

QVariant ListRowModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) {
        return {};
    }
    if (role == Qt::DisplayRole) {
        return QString::fromStdString(m_list.getShownText(index.row(), index.column()));
    }
    if (role == Qt::TextAlignmentRole) {
        return QVariant::fromValue(alignmentOf(m_list.columns()[index.column()]->align));
    }
    return {};
}

QVariant ListRowModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount()) {
        return {};
    }
    if (role == Qt::DisplayRole) {
        return QString::fromStdString(m_list.headerTitle(section));
    }
    if (role == Qt::TextAlignmentRole) {
        return QVariant::fromValue(alignmentOf(m_list.columns()[section]->align));
    }
    return {};
}

int ListRowModel::insert(int row, ListRow value) {
    // A negative row goes to the end as well: with 3 rows, both -1 and 7 insert at 3, and 3 is
    // returned.
    const int at = row < 0 || row > rowCount() ? rowCount() : row;
    beginInsertRows({}, at, at);
    m_rows.insert(m_rows.begin() + at, std::move(value));
    endInsertRows();
    return at;
}

void ListRowModel::append(std::vector<ListRow> rows) {
    // An empty batch would announce a last row before the first. Two rows added to five announce 5
    // to 6.
    if (rows.empty()) {
        return;
    }
    const int first = rowCount();
    beginInsertRows({}, first, first + static_cast<int>(rows.size()) - 1);
    m_rows.insert(m_rows.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    endInsertRows();
}

bool ListRowModel::remove(int row) {
    if (row < 0 || row >= rowCount()) {
        return false;
    }
    beginRemoveRows({}, row, row);
    m_rows.erase(m_rows.begin() + row);
    endRemoveRows();
    return true;
}

void ListRowModel::clear() {
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

// The order has to name each old row exactly once, since the rows are moved out of the old vector.
// With {2, 0, 1} old row 2 comes first and newRowOf becomes {1, 2, 0}.
void ListRowModel::reorder(const std::vector<int>& order) {
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<int> newRowOf(order.size());
    std::vector<ListRow> sorted;
    sorted.reserve(order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        newRowOf[order[i]] = static_cast<int>(i);
        sorted.push_back(std::move(m_rows[order[i]]));
    }
    m_rows = std::move(sorted);
    // The persistent indexes still carry old row numbers here; newRowOf translates them, and that
    // is how a selection stays on its record.
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& index : before) {
        after.push_back(this->index(newRowOf[index.row()], index.column()));
    }
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// A full reset also makes attached views drop their selection.
void ListRowModel::columnsChanged() {
    beginResetModel();
    endResetModel();
}

void ListRowModel::valuesChanged(int firstRow, int lastRow) {
    // Without columns there is no last cell to name, and a range such as 0 to -1 is empty; neither
    // emits a signal.
    if (columnCount() > 0 && firstRow <= lastRow) {
        emit dataChanged(index(firstRow, 0), index(lastRow, columnCount() - 1));
    }
}
