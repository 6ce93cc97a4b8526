/*
 * Deep copy and comparison of one overlay entry, both walking its positions in step and working on
 * item lists that the entry owns.
 */
#include "profiles/OverlayData.h"

void OverlayData::copyFrom(const OverlayData& other) {
    for (std::size_t position = 0; position < kPositions; ++position) {
        // The old items go before the other's are read, so the other must be a different object.
        items[position].clear();
        // The top item is kept even when unset, so indexes match the source; an unset child
        // without a child of its own is dropped.
        for (const auto& item : other.items[position])
            if (auto copy = item->clone(true, false))
                items[position].push_back(std::move(copy));
        positionFlags[position] = other.positionFlags[position];
        sizes[position] = other.sizes[position];
    }
    options = other.options;
    number = other.number;
}

bool OverlayData::operator==(const OverlayData& other) const {
    for (std::size_t position = 0; position < kPositions; ++position) {
        const ItemList& mine = items[position];
        const ItemList& theirs = other.items[position];
        if (mine.size() != theirs.size())
            return false;
        // The size check keeps theirs[i] in range. Item order counts, and the lists must hold no
        // null pointers.
        for (std::size_t i = 0; i < mine.size(); ++i)
            if (!(*mine[i] == *theirs[i]))
                return false;
    }
    return positionFlags == other.positionFlags && options == other.options && number == other.number &&
           sizes == other.sizes;
}
