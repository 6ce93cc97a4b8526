/*
 * Keeps child rows in order as plain pointers. Deletion goes by the borrowed flag as it stands at
 * that moment, so it must be right before the list is cleared or the row ends.
 */
#include "records/rows/BranchTreeItem.h"

BranchTreeItem::BranchTreeItem(unsigned columnCount, unsigned hiddenColumns, unsigned keyColumn)
    : TreeItem(columnCount, hiddenColumns, keyColumn) {}

void BranchTreeItem::deleteOwnedChildren() {
    if (!m_borrowedChildren)
        for (TreeItem* child : m_children)
            delete child;
    m_children.clear();
}

void BranchTreeItem::clearChildren(bool keep) {
    if (keep)
        m_children.clear();
    else
        deleteOwnedChildren();
}

// Any index past the end appends: with 2 children, index 5 puts the new one at 2.
void BranchTreeItem::insertChild(unsigned index, TreeItem* child) {
    if (index >= m_children.size())
        m_children.push_back(child);
    else
        m_children.insert(m_children.begin() + index, child);
}

TreeItem* BranchTreeItem::takeChild(unsigned index) {
    if (index >= m_children.size())
        return nullptr;
    TreeItem* child = m_children[index];
    m_children.erase(m_children.begin() + index);
    return child;
}
