#pragma once

// The stable sort of record lists: insertion sort for short runs, merge sort with a buffer of
// half the list above them. Every access stays within the list whatever the comparison answers,
// so that records whose keys do not order consistently (one series UID under two series
// numbers) still sort safely.

#include <cstddef>
#include <vector>

namespace records_internal {

constexpr std::size_t kInsertionSortLimit = 32;

template <typename T, typename Less> void insertionSort(T* items, std::size_t count, Less& less) {
    for (std::size_t i = 1; i < count; ++i) {
        T item = std::move(items[i]);
        std::size_t j = i;
        while (j > 0 && less(item, items[j - 1])) {
            items[j] = std::move(items[j - 1]);
            --j;
        }
        items[j] = std::move(item);
    }
}

template <typename T, typename Less>
void mergeSort(T* items, std::size_t count, std::vector<T>& buffer, Less& less) {
    if (count <= kInsertionSortLimit) {
        insertionSort(items, count, less);
        return;
    }
    const std::size_t half = count / 2;
    mergeSort(items, half, buffer, less);
    mergeSort(items + half, count - half, buffer, less);
    // The first half moves to the buffer; an equal pair takes the buffer's item first.
    buffer.assign(std::make_move_iterator(items), std::make_move_iterator(items + half));
    std::size_t left = 0, right = half, out = 0;
    while (left < half && right < count) {
        if (less(items[right], buffer[left]))
            items[out++] = std::move(items[right++]);
        else
            items[out++] = std::move(buffer[left++]);
    }
    while (left < half)
        items[out++] = std::move(buffer[left++]);
}

/// Sorts the items stably by less (a strict "comes before").
template <typename T, typename Less> void stableRecordSort(std::vector<T>& items, Less less) {
    std::vector<T> buffer;
    buffer.reserve(items.size() / 2);
    mergeSort(items.data(), items.size(), buffer, less);
}

} // namespace records_internal
