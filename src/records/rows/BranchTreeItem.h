#pragma once

#include <vector>

#include "records/rows/TreeItem.h"

/// A row with an ordered list of child rows, which it owns unless they are borrowed.
class BranchTreeItem : public TreeItem {
public:
    explicit BranchTreeItem(unsigned columnCount, unsigned hiddenColumns = 0,
                            unsigned keyColumn = kNoKeyColumn);
    /// Inline, as is TreeItem's: a search deletes its records by the thousand, most of them
    /// without children.
    ~BranchTreeItem() override {
        if (!m_children.empty())
            deleteOwnedChildren();
    }

    /// Deletes the children unless keep is set or they are borrowed; the list is emptied
    /// either way.
    virtual void clearChildren(bool keep);

    void addChild(TreeItem* child) { m_children.push_back(child); }
    /// Inserts before the index; the child count as index appends.
    void insertChild(unsigned index, TreeItem* child);
    /// Takes the child out of the list without deleting it; null past the end.
    TreeItem* takeChild(unsigned index);
    /// The child at the index, or null past the end.
    TreeItem* getChild(unsigned index) const {
        return index < m_children.size() ? m_children[index] : nullptr;
    }
    unsigned getChildCount() const { return static_cast<unsigned>(m_children.size()); }

    bool isBorrowingChildren() const { return m_borrowedChildren; }
    void setBorrowingChildren(bool borrowed) { m_borrowedChildren = borrowed; }

protected:
    std::vector<TreeItem*>& children() { return m_children; }

private:
    void deleteOwnedChildren();

    // The flag first, in the room the base leaves after its members: a study's first cache line
    // then has room for what its merge reads beside the base's.
    bool m_borrowedChildren = false;
    std::vector<TreeItem*> m_children;
};
