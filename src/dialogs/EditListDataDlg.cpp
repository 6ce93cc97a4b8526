/*
 * Lets the user choose which list columns are shown, in what order, and by which of them the list
 * is sorted. Inside the dialog a column is its row index in m_table; the stored key strings are
 * turned into rows in onInitDialog and back into strings in onOK. Adding, removing and moving
 * change the row vectors and then call showLists, which refills both list boxes from them. List
 * and combo indices therefore have to match the vectors' indices.
 */
#include "dialogs/EditListDataDlg.h"

#include <algorithm>

#include "core/messages/MessageIds.h"
#include "core/messages/Messages.h"
#include "platform/base/MessageBox.h"
#include "records/columns/ListColumn.h"

namespace dialogs {

namespace {

constexpr unsigned kWarning = platform::kMbOk | platform::kMbIconWarning;

/// The key without anything up to its first ".".
std::string withoutPrefix(const std::string& key) {
    // "a.b.c" gives "b.c"; a key without a dot comes back whole.
    const std::size_t dot = key.find('.');
    return dot == std::string::npos ? key : key.substr(dot + 1);
}

} // namespace

const DialogTemplate& EditListDataDlg::resource() {
    // Built on the first call and shared by all later dialogs, which works because the layout
    // depends on no instance data.
    static const DialogTemplate dialog = [] {
        DialogTemplate made{kTemplate,
                            "リスト項目の編集",
                            330,
                            218,
                            false,
                            {
                                {-1, ControlKind::Label, "選択可能な項目", 8, 6, 110, 8},
                                {kAvailable, ControlKind::ListBox, "", 8, 16, 110, 120},
                                {kAdd, ControlKind::Button, "追加 >>", 124, 44, 50, 14},
                                {kRemove, ControlKind::Button, "<< 削除", 124, 64, 50, 14},
                                {-1, ControlKind::Label, "表示項目", 180, 6, 110, 8},
                                {kDisplayed, ControlKind::ListBox, "", 180, 16, 110, 120},
                                {kUp, ControlKind::Button, "▲", 294, 44, 28, 14},
                                {kDown, ControlKind::Button, "▼", 294, 64, 28, 14},
                            }};
        // Both radios of a key share the last value, key + 1, which differs from key to key, as
        // each pair is a separate choice of direction.
        for (int key = 0; key < kSortKeys; ++key) {
            const int y = 146 + key * 16;
            made.controls.push_back(
                {-1, ControlKind::Label, "並び順" + std::to_string(key + 1), 8, y + 2, 40, 8});
            made.controls.push_back({kSortCombos[key], ControlKind::DropList, "", 50, y, 124, 150});
            made.controls.push_back(
                {kAscending[key], ControlKind::Radio, "昇順", 180, y + 1, 36, 10, "", -1, key + 1});
            made.controls.push_back(
                {kDescending[key], ControlKind::Radio, "降順", 220, y + 1, 36, 10, "", -1, key + 1});
        }
        made.controls.push_back({1, ControlKind::DefaultButton, "OK", 216, 198, 50, 14});
        made.controls.push_back({2, ControlKind::Button, "キャンセル", 272, 198, 50, 14});
        return made;
    }();
    return dialog;
}

// The table must end with a row whose key is null, since the loops stop there. The two key vectors
// are held by reference, must outlive the dialog and change only in onOK.
EditListDataDlg::EditListDataDlg(const ListColumn* table, int mask, std::string prefix,
                                 std::vector<std::string>& displayKeys, std::vector<std::string>& sortKeys)
    : Dialog(resource()), m_table(table), m_mask(mask), m_prefix(std::move(prefix)),
      m_displayKeys(displayKeys), m_sortKeys(sortKeys) {}

// Mask 0 lets every row through; otherwise one shared bit is enough, so mask 2 accepts modes 6 but
// not modes 4.
bool EditListDataDlg::passesMask(int row) const {
    return m_mask == 0 || (m_table[row].modes & m_mask) != 0;
}

bool EditListDataDlg::offered(int row) const {
    return m_table[row].column >= 0 && passesMask(row);
}

bool EditListDataDlg::onInitDialog() {
    m_displayed.clear();
    for (const std::string& stored : m_displayKeys) {
        const std::string key = withoutPrefix(stored);
        for (int row = 0; m_table[row].key != nullptr; ++row) {
            // Only the mask is tested here, not offered(): a stored row with a negative column
            // stays displayed although it is no sort choice. A key that matches no row is dropped
            // from the display.
            if (passesMask(row) && key == m_table[row].key) {
                m_displayed.push_back(row);
                break;
            }
        }
    }
    m_available.clear();
    // The leading -1 stands for no sorting and keeps combo index and vector index equal.
    m_sortChoices = {-1};
    for (int row = 0; m_table[row].key != nullptr; ++row) {
        if (!offered(row))
            continue;
        m_sortChoices.push_back(row);
        // This needs m_displayed already filled, as the available rows are the offered ones not
        // displayed.
        if (std::find(m_displayed.begin(), m_displayed.end(), row) == m_displayed.end())
            m_available.push_back(row);
    }
    for (int key = 0; key < kSortKeys; ++key) {
        const int combo = kSortCombos[key];
        controls.clearItems(combo);
        for (int row : m_sortChoices)
            controls.addItem(combo, row < 0 ? util::getMessage(msg::kNone1144) : m_table[row].title);
        std::string stored =
            static_cast<std::size_t>(key) < m_sortKeys.size() ? m_sortKeys[key] : std::string();
        bool descending = false;
        int choice = 0;
        if (!stored.empty()) {
            // The minus stands before the prefix, so it has to go first: "-p.k" becomes "p.k" and
            // then "k".
            descending = stored.front() == '-';
            if (descending)
                stored.erase(0, 1);
            const ListColumn* column = findListColumn(m_table, withoutPrefix(stored));
            const auto found = column == nullptr ? m_sortChoices.end()
                                                 : std::find(m_sortChoices.begin(), m_sortChoices.end(),
                                                             static_cast<int>(column - m_table));
            // A stored key that is not among the choices selects nothing (-1), which sortRow later
            // reads as no sorting, just like choice 0.
            choice = found == m_sortChoices.end() ? -1 : static_cast<int>(found - m_sortChoices.begin());
        }
        controls.select(combo, choice);
        controls.checkRadio({kAscending[key], kDescending[key]}, descending ? 1 : 0);
    }
    showLists(-1, -1);
    return true;
}

// Refills both boxes, which discards their selections, so callers work out the new ones
// beforehand; -1 selects nothing.
void EditListDataDlg::showLists(int availableSelection, int displayedSelection) {
    controls.clearItems(kAvailable);
    for (int row : m_available)
        controls.addItem(kAvailable, m_table[row].title);
    controls.clearItems(kDisplayed);
    for (int row : m_displayed)
        controls.addItem(kDisplayed, m_table[row].title);
    // This extra entry has index m_displayed.size(). Selecting it makes add() append, while
    // remove() and move() reject it.
    controls.addItem(kDisplayed, util::getMessage(msg::kAddToLast));
    controls.select(kAvailable, availableSelection);
    controls.select(kDisplayed, displayedSelection);
}

void EditListDataDlg::add() {
    const int chosen = controls.selection(kAvailable);
    if (chosen < 0 || chosen >= static_cast<int>(m_available.size()))
        return;
    const int row = m_available[static_cast<std::size_t>(chosen)];
    m_available.erase(m_available.begin() + chosen);
    int before = controls.selection(kDisplayed);
    if (before < 0 || before > static_cast<int>(m_displayed.size()))
        before = static_cast<int>(m_displayed.size());
    // The selection moves along with the entry it was on, so repeated adds keep their order. With
    // A, B shown and B selected, adding X and then Y gives A, X, Y, B. Without a selection the row
    // goes last and nothing becomes selected.
    const int displayedSelection = controls.selection(kDisplayed) < 0 ? -1 : before + 1;
    m_displayed.insert(m_displayed.begin() + before, row);
    const int left = static_cast<int>(m_available.size());
    // The next available row slides into the chosen place; after the last one the new last is
    // selected, or -1 when none is left.
    showLists(chosen < left ? chosen : left - 1, displayedSelection);
}

// The row goes to the end of the available list, not back to its table position, and is selected
// there. The displayed selection keeps its index and so falls on the following entry, at the end
// the extra one. Sort combos are not touched; onOK catches a sort key that is no longer displayed.
void EditListDataDlg::remove() {
    const int chosen = controls.selection(kDisplayed);
    if (chosen < 0 || chosen >= static_cast<int>(m_displayed.size()))
        return;
    m_available.push_back(m_displayed[static_cast<std::size_t>(chosen)]);
    m_displayed.erase(m_displayed.begin() + chosen);
    showLists(static_cast<int>(m_available.size()) - 1, chosen);
}

void EditListDataDlg::move(int by) {
    const int chosen = controls.selection(kDisplayed);
    const int target = chosen + by;
    const int count = static_cast<int>(m_displayed.size());
    // Both indices need checking: with no selection, moving down gives target 0, and from the
    // extra entry moving up gives count - 1, each a valid target.
    if (chosen < 0 || chosen >= count || target < 0 || target >= count)
        return;
    std::swap(m_displayed[static_cast<std::size_t>(chosen)], m_displayed[static_cast<std::size_t>(target)]);
    showLists(controls.selection(kAvailable), target);
}

void EditListDataDlg::onCommand(int id) {
    switch (id) {
    case kAdd:
        add();
        break;
    case kRemove:
        remove();
        break;
    case kUp:
        move(-1);
        break;
    case kDown:
        move(1);
        break;
    default:
        break;
    }
}

void EditListDataDlg::onDoubleClick(int id) {
    if (id == kAvailable)
        add();
    else if (id == kDisplayed)
        remove();
}

// Gives the table row of a sort combo, or -1 when it is on the first entry or has no selection.
int EditListDataDlg::sortRow(int key) const {
    const int choice = controls.selection(kSortCombos[key]);
    return choice > 0 && choice < static_cast<int>(m_sortChoices.size())
               ? m_sortChoices[static_cast<std::size_t>(choice)]
               : -1;
}

// All checks come before the first change to the stored keys, so a refused OK leaves them as they
// were and the dialog open.
void EditListDataDlg::onOK() {
    int chosen = 0;
    for (int key = 0; key < kSortKeys; ++key)
        if (sortRow(key) >= 0)
            ++chosen;
    if (chosen == 0) {
        message(msg::kNoSort, kWarning);
        return;
    }
    for (int key = 0; key < kSortKeys; ++key) {
        const int row = sortRow(key);
        if (row >= 0 && std::find(m_displayed.begin(), m_displayed.end(), row) == m_displayed.end()) {
            message(msg::kSortNotShown, kWarning);
            return;
        }
    }
    if (m_displayed.empty()) {
        message(msg::kNothingShown, kWarning);
        return;
    }
    m_displayKeys.clear();
    for (int row : m_displayed)
        m_displayKeys.push_back(m_prefix + m_table[row].key);
    m_sortKeys.clear();
    for (int key = 0; key < kSortKeys; ++key) {
        const int row = sortRow(key);
        // Unset combos leave no gap: if the first is unset, the second becomes the first stored
        // sort key.
        if (row < 0)
            continue;
        const bool descending = controls.radioIndex({kAscending[key], kDescending[key]}) == 1;
        // Prefix "p." and key "k" sorted descending give "-p.k", the form onInitDialog takes
        // apart.
        m_sortKeys.push_back((descending ? "-" : "") + m_prefix + m_table[row].key);
    }
    endDialog(platform::kIdOk);
}

} // namespace dialogs
