#pragma once

#include <functional>
#include <string>
#include <vector>

class LoginInfo;
class QWidget;
class QTreeWidget;

namespace dialogs {

/// The user list of the user management dialog: one row per user (its record as item data and
/// the texts of the columns), several rows selectable, sorted by up to five columns with the
/// key's mark in the header. The rows live here; a Qt view shows them while the dialog has a
/// window (attach).
class AuthorizeListCtrl {
public:
    /// What a column shows; the report group column exists only while it is switched on.
    enum class Column { Id, Name, Level, Report, Rights };
    struct Row {
        LoginInfo* user = nullptr;
        std::vector<std::string> texts;
        bool selected = false;
    };
    struct SortKey {
        int column = 0;
        bool descending = false;
    };
    static constexpr int kMaxSortKeys = 5;
    static constexpr int kMarkBitmap = 147;
    static constexpr int kMarkWidth = 12;

    AuthorizeListCtrl();
    ~AuthorizeListCtrl();
    AuthorizeListCtrl(const AuthorizeListCtrl&) = delete;
    AuthorizeListCtrl& operator=(const AuthorizeListCtrl&) = delete;

    void setReportColumn(bool shown) { m_reportColumn = shown; }
    bool reportColumn() const { return m_reportColumn; }
    int columnCount() const { return m_reportColumn ? 5 : 4; }
    Column columnAt(int position) const;

    // Rows.
    void deleteAllItems();
    int appendItem(LoginInfo* user, std::vector<std::string> texts);
    void setItemTexts(int row, std::vector<std::string> texts);
    void deleteItem(int row);
    const std::vector<Row>& rows() const { return m_rows; }
    int findUser(const LoginInfo* user) const;
    std::vector<int> selectedRows() const;
    void setSelected(int row, bool selected);
    void clearSelection();
    /// The row the view scrolls to at its next refresh.
    void ensureVisible(int row) { m_visibleRow = row; }

    // Sorting.
    /// A header click on the column: a left click without Shift makes it the only key (or
    /// flips the first key); a right click or a Shift-click flips or adds it. Then sorts.
    void sortByColumn(int column, bool leftClick, bool shift);
    /// The order of two users by the sort keys: negative, 0 or positive.
    int compareUsers(const LoginInfo& a, const LoginInfo& b) const;
    void sort();
    const std::vector<SortKey>& sortKeys() const { return m_sortKeys; }
    /// The header mark of a column: -1 none, the key's position for descending, +5 ascending.
    int sortMarkOf(int column) const;

    // The view.
    /// Shows the list in the place (a child filling it); double clicks call onOpen.
    void attach(QWidget* place, const std::vector<std::string>& titles, const std::vector<int>& widths,
                std::function<void()> onOpen);
    /// The view's column widths, or the given ones without a view.
    std::vector<int> columnWidths(const std::vector<int>& fallback) const;
    /// Shows the rows, their selection and the sort marks anew.
    void refresh();

private:
    class View;

    std::vector<Row> m_rows;
    std::vector<SortKey> m_sortKeys;
    bool m_reportColumn = false;
    int m_visibleRow = -1;
    View* m_view = nullptr;
};

} // namespace dialogs
