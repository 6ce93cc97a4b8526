#pragma once

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "records/rows/TreeItem.h"

/// Orders rows by one column as TreeItem::compare orders them, equal rows keeping their order.
/// A date and time column is converted from its display form once per row instead of at every
/// comparison: the conversion dominates the sort otherwise.
template <typename Row>
void sortRowsByColumn(std::vector<Row*>& rows, int compareType, int column, bool descending) {
    if (compareType != kCompareDateTime) {
        std::stable_sort(rows.begin(), rows.end(), [&](const Row* a, const Row* b) {
            return a->compare(*b, compareType, column, descending) < 0;
        });
        return;
    }
    std::vector<std::pair<std::string, Row*>> keyed;
    keyed.reserve(rows.size());
    for (Row* row : rows)
        keyed.emplace_back(TreeItem::dateTimeSortKey(row->getValue(column)), row);
    std::stable_sort(keyed.begin(), keyed.end(), [descending](const auto& a, const auto& b) {
        return TreeItem::compareDateTimeKeys(a.first, b.first, descending) < 0;
    });
    for (std::size_t i = 0; i < keyed.size(); ++i)
        rows[i] = keyed[i].second;
}
