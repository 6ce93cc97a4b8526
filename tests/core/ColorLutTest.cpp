/*
 * Checks that a colour table hands out its entries in stored or mirrored order, and that the
 * mirrored order is a copy made at the first request for it. Each test fills a table with 256
 * differing entries and inspects what getEntry returns.
 */
#include "core/desktop/ColorLut.h"

#include <gtest/gtest.h>

namespace {

// Blue equals the index, so no two entries match and a misplaced one shows up. Red wraps at 256:
// index 40 gives 280, stored as 24.
ColorLut::Entries distinctEntries() {
    ColorLut::Entries entries{};
    for (int j = 0; j < ColorLut::kEntryCount; ++j) {
        entries[static_cast<std::size_t>(j)] = {
            static_cast<std::uint8_t>(j), static_cast<std::uint8_t>(255 - j),
            static_cast<std::uint8_t>(j * 7), static_cast<std::uint8_t>(j / 3)};
    }
    return entries;
}

bool sameEntry(const ColorLutEntry& a, const ColorLutEntry& b) {
    return a.blue == b.blue && a.green == b.green && a.red == b.red && a.reserved == b.reserved;
}

TEST(ColorLutTest, ReversedViewMirrorsStoredEntries) {
    const ColorLut::Entries entries = distinctEntries();
    ColorLut lut(entries);
    for (int j = 0; j < ColorLut::kEntryCount; ++j) {
        EXPECT_TRUE(sameEntry(*lut.getEntry(j, true), entries[static_cast<std::size_t>(255 - j)])) << j;
        EXPECT_TRUE(sameEntry(*lut.getEntry(j, false), entries[static_cast<std::size_t>(j)])) << j;
    }
    // Entry 0 starts all 256 colours of either view.
    EXPECT_EQ(lut.getEntry(255, true), lut.getEntry(0, true) + 255);
    EXPECT_EQ(lut.getEntry(255, false), lut.getEntry(0, false) + 255);
}

TEST(ColorLutTest, ReversedViewIsMadeOnceAndOnlyWhenAsked) {
    ColorLut lut(distinctEntries());
    lut.getEntry(10, false);
    EXPECT_FALSE(lut.hasReversedView());
    ColorLutEntry* first = lut.getEntry(0, true);
    EXPECT_TRUE(lut.hasReversedView());
    // Changing a stored entry afterwards leaves the copy as it was made.
    lut.getEntry(255, false)->red = 1;
    lut.getEntry(255, false)->blue = 2;
    EXPECT_EQ(lut.getEntry(0, true), first);
    // Stored entry 255 now has blue 2; the mirrored copy still holds the 255 it was made with.
    EXPECT_EQ(first->blue, 255);
    EXPECT_NE(lut.getEntry(0, true), lut.getEntry(0, false));
}

} // namespace
