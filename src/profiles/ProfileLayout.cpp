/*
 * Copies and compares the layout part by hand, because its items are owned polymorphic objects
 * that only their own clone and equals can handle. clone makes a default layout and lets copyFrom
 * overwrite it.
 */
#include "profiles/ProfileLayout.h"

std::unique_ptr<ProfileLayout> ProfileLayout::clone() const {
    auto copy = std::make_unique<ProfileLayout>();
    copy->copyFrom(*this);
    return copy;
}

// Members are listed one by one since assignment is deleted; a new member must be added here and
// in the comparison.
void ProfileLayout::copyFrom(const ProfileLayout& other) {
    thumbnailPositionMode = other.thumbnailPositionMode;
    thumbnailPosition = other.thumbnailPosition;
    useAltThumbnailPosition = other.useAltThumbnailPosition;
    altThumbnailPositionMode = other.altThumbnailPositionMode;
    altThumbnailPosition = other.altThumbnailPosition;
    text = other.text;
    flags = other.flags;
    numbers = other.numbers;
    values = other.values;
    // The old items are freed before the other's are read, so the other must be a different
    // object, and its list must hold no null pointers.
    items.clear();
    for (const auto& item : other.items)
        items.push_back(item->clone());
}

bool ProfileLayout::operator==(const ProfileLayout& other) const {
    // Equal sizes keep the index valid in both lists; the same items in another order compare as
    // different.
    if (items.size() != other.items.size())
        return false;
    for (std::size_t i = 0; i < items.size(); ++i)
        if (!items[i]->equals(*other.items[i]))
            return false;
    return thumbnailPositionMode == other.thumbnailPositionMode &&
           thumbnailPosition == other.thumbnailPosition &&
           useAltThumbnailPosition == other.useAltThumbnailPosition &&
           altThumbnailPositionMode == other.altThumbnailPositionMode &&
           altThumbnailPosition == other.altThumbnailPosition && text == other.text && flags == other.flags &&
           numbers == other.numbers && values == other.values;
}
