/*
 * Keeps a sortable table of users as plain rows, each a pointer to a login record plus its cell
 * texts and selected flag, and shows them in a Qt tree once attached. The rows are the master
 * copy: edits, sorting and selection calls change them alone, and refresh() then rebuilds the tree
 * from them. In the other direction, header clicks change the sort keys and user selection is
 * written back to the rows by index. Callers therefore refresh after changing rows, before the
 * user can select again, so that both sides number the rows alike.
 */
#include "dialogs/AuthorizeListCtrl.h"

#include <QGuiApplication>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cctype>

#include "appbase/LoginInfo.h"
#include "controls/SortMarkHeader.h"
#include "platform/gfx/Color.h"
#include "platform/ui/LayoutCheck.h"

namespace dialogs {

namespace {

constexpr int kMarkMargin = 2;
constexpr platform::gfx::ColorRef kMarkMask = platform::gfx::makeRgb(192, 192, 192);

/// Byte strings compared with ASCII letters folded, as a multibyte case-blind compare does.
int compareNoCase(const std::string& a, const std::string& b) {
    // Only the shared length is compared first; if it matches, the shorter string sorts first, so
    // "ab" against "ABC" gives -1.
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        // The cast keeps bytes above 127 from reaching tolower as negative values, for which its
        // behaviour is undefined.
        const int ca = std::tolower(static_cast<unsigned char>(a[i]));
        const int cb = std::tolower(static_cast<unsigned char>(b[i]));
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

} // namespace

/// The Qt face of the list: a tree widget of top-level rows with the sort-mark header.
class AuthorizeListCtrl::View : public QTreeWidget {
public:
    View(AuthorizeListCtrl& list, QWidget* parent) : QTreeWidget(parent), m_list(list) {
        m_header = new SortMarkHeader(this);
        setHeader(m_header);
        m_header->setMarkOf([this](int column) { return m_list.sortMarkOf(column); });
        m_header->loadMarks(kMarkBitmap, kMarkWidth, kMarkMask, kMarkMargin);
        setRootIsDecorated(false);
        setSelectionMode(QAbstractItemView::ExtendedSelection);
        setSelectionBehavior(QAbstractItemView::SelectRows);
        connect(m_header, &QHeaderView::sectionClicked, this, [this](int column) {
            m_list.sortByColumn(column, true, m_header->clickModifiers().testFlag(Qt::ShiftModifier));
            m_list.refresh();
        });
        m_header->setContextMenuPolicy(Qt::CustomContextMenu);
        // A right click does what Shift with a left click does: it adds the column as a further
        // key or flips the one it has.
        connect(m_header, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
            const int column = m_header->logicalIndexAt(at);
            // The position may lie beyond the last column, where logicalIndexAt returns -1.
            if (column < 0)
                return;
            m_list.sortByColumn(column, false, false);
            m_list.refresh();
        });
        connect(this, &QTreeWidget::itemSelectionChanged, this, [this] {
            // Rebuilding the tree changes its selection too; without this guard clear() could wipe
            // the selected flags that showRows() is about to read.
            if (m_filling)
                return;
            for (int row = 0; row < topLevelItemCount(); ++row)
                m_list.setSelected(row, topLevelItem(row)->isSelected());
        });
    }

    void showRows(const std::vector<Row>& rows, int visibleRow) {
        m_filling = true;
        clear();
        for (const Row& row : rows) {
            QStringList texts;
            for (const std::string& text : row.texts)
                texts << QString::fromStdString(text);
            // The item has to join the tree before setSelected, which has no effect on an item
            // outside a tree.
            auto* item = new QTreeWidgetItem(this, texts);
            item->setSelected(row.selected);
        }
        if (visibleRow >= 0 && visibleRow < topLevelItemCount())
            scrollToItem(topLevelItem(visibleRow));
        // The header asks for its marks while painting, so changed sort keys show only after a
        // repaint.
        m_header->viewport()->update();
        m_filling = false;
    }

private:
    AuthorizeListCtrl& m_list;
    SortMarkHeader* m_header;
    bool m_filling = false;
};

AuthorizeListCtrl::AuthorizeListCtrl() = default;

AuthorizeListCtrl::~AuthorizeListCtrl() = default;

AuthorizeListCtrl::Column AuthorizeListCtrl::columnAt(int position) const {
    static const Column withReport[] = {Column::Id, Column::Name, Column::Level, Column::Report,
                                        Column::Rights};
    static const Column withoutReport[] = {Column::Id, Column::Name, Column::Level, Column::Rights};
    // Positions out of range fall back to the rights column, which compareUsers() treats as equal
    // for all users.
    if (position < 0 || position >= columnCount())
        return Column::Rights;
    return m_reportColumn ? withReport[position] : withoutReport[position];
}

void AuthorizeListCtrl::deleteAllItems() {
    // The sort keys stay, so refilled rows can be put in the same order by calling sort().
    m_rows.clear();
}

int AuthorizeListCtrl::appendItem(LoginInfo* user, std::vector<std::string> texts) {
    // The row goes to the end whatever the sort keys are; the returned index holds until rows are
    // sorted or removed.
    m_rows.push_back({user, std::move(texts), false});
    return static_cast<int>(m_rows.size()) - 1;
}

void AuthorizeListCtrl::setItemTexts(int row, std::vector<std::string> texts) {
    if (row >= 0 && static_cast<std::size_t>(row) < m_rows.size())
        m_rows[static_cast<std::size_t>(row)].texts = std::move(texts);
}

void AuthorizeListCtrl::deleteItem(int row) {
    // Later rows move up by one, so several rows are best deleted from the highest index down:
    // with 1 and 3 selected, deleting 1 first turns 3 into 2.
    if (row >= 0 && static_cast<std::size_t>(row) < m_rows.size())
        m_rows.erase(m_rows.begin() + row);
}

int AuthorizeListCtrl::findUser(const LoginInfo* user) const {
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].user == user)
            return static_cast<int>(i);
    return -1;
}

std::vector<int> AuthorizeListCtrl::selectedRows() const {
    std::vector<int> rows;
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].selected)
            rows.push_back(static_cast<int>(i));
    return rows;
}

void AuthorizeListCtrl::setSelected(int row, bool selected) {
    if (row >= 0 && static_cast<std::size_t>(row) < m_rows.size())
        m_rows[static_cast<std::size_t>(row)].selected = selected;
}

void AuthorizeListCtrl::clearSelection() {
    for (Row& row : m_rows)
        row.selected = false;
}

void AuthorizeListCtrl::sortByColumn(int column, bool leftClick, bool shift) {
    if (column < 0 || column >= columnCount())
        return;
    const auto found = std::find_if(m_sortKeys.begin(), m_sortKeys.end(),
                                    [column](const SortKey& key) { return key.column == column; });
    // A plain click on the leading column flips it and keeps the lesser keys; on another column it
    // replaces all keys with that one, ascending. From keys 2, 0, clicking 2 leaves 2 descending,
    // then 0, while clicking 0 leaves 0 alone.
    if (leftClick && !shift) {
        if (!m_sortKeys.empty() && m_sortKeys.front().column == column)
            m_sortKeys.front().descending = !m_sortKeys.front().descending;
        else
            m_sortKeys = {{column, false}};
    } else if (found != m_sortKeys.end()) {
        // The key keeps its rank; only its direction changes. A new column is appended as the
        // least significant key, and ignored once kMaxSortKeys are in use.
        found->descending = !found->descending;
    } else if (static_cast<int>(m_sortKeys.size()) < kMaxSortKeys) {
        m_sortKeys.push_back({column, false});
    }
    sort();
}

int AuthorizeListCtrl::compareUsers(const LoginInfo& a, const LoginInfo& b) const {
    // The first key that tells the users apart decides. Records are compared, not the cell texts,
    // so setItemTexts() has no influence on the order.
    for (const SortKey& key : m_sortKeys) {
        int order = 0;
        switch (columnAt(key.column)) {
        case Column::Id:
            order = compareNoCase(a.userId, b.userId);
            break;
        case Column::Name:
            order = compareNoCase(a.userName, b.userName);
            break;
        case Column::Level:
            order = a.role - b.role;
            break;
        case Column::Report:
            order = compareNoCase(a.report, b.report);
            break;
        case Column::Rights:
            break;
        }
        if (order != 0)
            return key.descending ? -order : order;
    }
    return 0;
}

void AuthorizeListCtrl::sort() {
    // Being stable, the sort leaves users equal under all keys in their previous order, and
    // changes nothing when there are no keys. Every row needs a non-null user here.
    std::stable_sort(m_rows.begin(), m_rows.end(),
                     [this](const Row& a, const Row& b) { return compareUsers(*a.user, *b.user) < 0; });
}

int AuthorizeListCtrl::sortMarkOf(int column) const {
    for (std::size_t i = 0; i < m_sortKeys.size(); ++i)
        if (m_sortKeys[i].column == column)
            return static_cast<int>(i) + (m_sortKeys[i].descending ? 0 : kMaxSortKeys);
    return -1;
}

void AuthorizeListCtrl::attach(QWidget* place, const std::vector<std::string>& titles,
                               const std::vector<int>& widths, std::function<void()> onOpen) {
    auto* layout = new QVBoxLayout(place);
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = new View(*this, place);
    layout->addWidget(m_view);
    QStringList headers;
    for (const std::string& title : titles)
        headers << QString::fromStdString(title);
    // This also creates the columns, so it has to precede the width settings.
    m_view->setHeaderLabels(headers);
    // A user's rights are listed as many as they are: the cell may end in an ellipsis.
    m_view->headerItem()->setData(columnCount() - 1, platform::ui::kFreeTextRole, true);
    for (std::size_t i = 0; i < widths.size(); ++i)
        m_view->setColumnWidth(static_cast<int>(i), widths[i]);
    QObject::connect(m_view, &QTreeWidget::itemDoubleClicked, m_view, [open = std::move(onOpen)] {
        if (open)
            open();
    });
    // Qt deletes the view along with its parent; clearing the pointer lets refresh() and
    // columnWidths() go on working without a view.
    QObject::connect(m_view, &QObject::destroyed, m_view, [this] { m_view = nullptr; });
    refresh();
}

std::vector<int> AuthorizeListCtrl::columnWidths(const std::vector<int>& fallback) const {
    if (m_view == nullptr)
        return fallback;
    std::vector<int> widths;
    for (int i = 0; i < m_view->columnCount(); ++i)
        widths.push_back(m_view->columnWidth(i));
    return widths;
}

void AuthorizeListCtrl::refresh() {
    if (m_view != nullptr) {
        m_view->showRows(m_rows, m_visibleRow);
        // The scroll request is used once, so later refreshes don't jump back to that row. Without
        // a view it is kept until attach() refreshes.
        m_visibleRow = -1;
    }
}

} // namespace dialogs
