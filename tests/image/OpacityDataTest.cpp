// Look-up tables built from LUT sequence items and from the image server's LUT record, and their
// copies.

#include <gtest/gtest.h>

#include "dicom/SFElementSet.h"
#include "image/OpacityData.h"

namespace {

// Entry j is offset + j * step, cut to 16 bits.
std::vector<std::uint16_t> ramp(int count, int step, int offset = 0) {
    std::vector<std::uint16_t> data;
    for (int j = 0; j < count; ++j)
        data.push_back(static_cast<std::uint16_t>(offset + j * step));
    return data;
}

// The descriptor holds the entry count, the first mapped value and the bits per entry. Lengths are
// passed in bytes, so a descriptor of two values arrives as 4 bytes and is refused as too short.
// Without withData the data element is missing altogether.
std::unique_ptr<OpacityData> fromItem(std::vector<std::uint16_t> descriptor,
                                      const std::vector<std::uint16_t>& data, bool withData = true) {
    SFElementSet item;
    item.setValue(0x0028, 0x3002, "US", descriptor.data(), static_cast<std::uint32_t>(2 * descriptor.size()));
    item.setString(0x0028, 0x3003, "LO", "explained");
    if (withData)
        item.setValue(0x0028, 0x3006, "OW", data.data(), static_cast<std::uint32_t>(2 * data.size()));
    return makeLutFromItem(item);
}

// Refusal is a null pointer. A table that is built covers all 2^bits inputs, with one byte per
// entry up to 8 bits and two above: 128 bytes for 7 bits, 256 for 8 and 8192 for 12.
TEST(OpacityDataTest, BuildsFromItemsOrRefuses) {
    struct Case {
        const char* name;
        std::vector<std::uint16_t> descriptor;
        std::vector<std::uint16_t> data;
        bool withData;
        bool built;
    } cases[] = {
        {"8-bit", {256, 0, 8}, ramp(256, 3), true, true},
        {"12-bit", {4096, 0, 12}, ramp(4096, 1), true, true},
        {"entry count 0 (65536)", {0, 0, 16}, ramp(16, 1), true, false},
        {"bits 0", {16, 0, 0}, ramp(16, 1), true, false},
        {"bits above 16", {16, 0, 17}, ramp(16, 1), true, false},
        {"descriptor of 4 bytes", {256, 0}, ramp(256, 1), true, false},
        {"no data", {256, 0, 8}, {}, false, false},
        {"too little 16-bit data", {4096, 0, 12}, ramp(100, 1), true, false},
        {"bits 7", {128, 0, 7}, ramp(128, 1), true, true},
    };
    for (const Case& c : cases) {
        const auto lut = fromItem(c.descriptor, c.data, c.withData);
        EXPECT_EQ(lut != nullptr, c.built) << c.name;
        if (lut) {
            EXPECT_EQ(lut->getKind(), 1);
            EXPECT_EQ(lut->getExplanation(), "explained");
            EXPECT_EQ(lut->getTable().size(),
                      (std::size_t{1} << lut->getBits()) * (lut->getBits() <= 8 ? 1 : 2))
                << c.name;
        }
    }
}

TEST(OpacityDataTest, EntriesAreClampedMappedAndLimited) {
    // 8-bit: entry j = data j limited to 255.
    const auto lut8 = fromItem({256, 0, 8}, ramp(256, 3));
    ASSERT_NE(lut8, nullptr);
    // The data rises by 3 per entry, so entry 85 is the first to reach 255. Later ones would go up
    // to 765 and must be limited, not cut to their low byte.
    const struct {
        int j;
        int value;
    } cases8[] = {{0, 0}, {10, 30}, {85, 255}, {255, 255}};
    for (const auto& c : cases8)
        EXPECT_EQ(lut8->tableEntry(c.j), c.value) << c.j;

    // 12-bit: the 16-bit table holds data j.
    const auto lut12 = fromItem({4096, 0, 12}, ramp(4096, 1));
    ASSERT_NE(lut12, nullptr);
    EXPECT_EQ(lut12->tableEntry(0), 0);
    EXPECT_EQ(lut12->tableEntry(4095), 4095);
    EXPECT_EQ(lut12->tableEntry(1234), 1234);

    // First mapped 100: inputs up to 100 take entry 0, inputs from 100 + count the last.
    const auto shifted = fromItem({16, 100, 8}, ramp(16, 10, 5));
    ASSERT_NE(shifted, nullptr);
    const struct {
        int j;
        int value;
    } casesShifted[] = {{0, 5}, {100, 5}, {101, 15}, {115, 155}, {116, 155}, {255, 155}};
    for (const auto& c : casesShifted)
        EXPECT_EQ(shifted->tableEntry(c.j), c.value) << c.j;
}

TEST(OpacityDataTest, ByteDataOfAnEightBitLutIsNotReadPastItsEnd) {
    // 256 entries packed one byte each: 256 bytes, fewer than two per entry.
    std::vector<std::uint8_t> bytes(256);
    for (int j = 0; j < 256; ++j)
        bytes[static_cast<std::size_t>(j)] = static_cast<std::uint8_t>(255 - j);
    OpacityData lut;
    // With one byte per entry the falling ramp has to come out unchanged, from 255 at entry 0 to 0
    // at entry 255.
    ASSERT_TRUE(lut.build(256, 0, 8, bytes.data(), bytes.size(), ""));
    EXPECT_EQ(lut.tableEntry(0), 255);
    EXPECT_EQ(lut.tableEntry(255), 0);
    // A single byte short of one per entry is already too little, and build reports it by
    // returning false.
    EXPECT_FALSE(lut.build(256, 0, 8, bytes.data(), 255, ""));
}

TEST(OpacityDataTest, ServerRecordAndCopies) {
    // The record is 256 values of 16 bits, 512 bytes in all; 100 bytes are refused with null.
    std::vector<std::uint16_t> record = ramp(256, 1);
    auto lut = makeLutFromRecord(reinterpret_cast<const std::uint8_t*>(record.data()), 2 * record.size());
    ASSERT_NE(lut, nullptr);
    EXPECT_EQ(lut->getEntryCount(), 256);
    EXPECT_EQ(lut->tableEntry(200), 200);
    EXPECT_EQ(makeLutFromRecord(reinterpret_cast<const std::uint8_t*>(record.data()), 100), nullptr);

    // The remembered window is part of the state that a clone has to carry along with the table.
    lut->rememberWindow(40, 400);
    const auto copy = lut->clone();
    EXPECT_EQ(copy->getTable(), lut->getTable());
    EXPECT_TRUE(copy->hasRememberedWindow());
    EXPECT_DOUBLE_EQ(copy->getRememberedWidth(), 400);

    // Created as an owning list, so the raw pointers are handed over with release(). Keeping them
    // in a unique_ptr as well would delete them twice. From here on lut is null.
    OpacityList list(true);
    list.push_back(lut.release());
    list.push_back(fromItem({4096, 0, 12}, ramp(4096, 1)).release());
    const auto listCopy = list.clone();
    ASSERT_EQ(listCopy->size(), 2u);
    EXPECT_TRUE(listCopy->owns());
    // The copy owns its entries too, so they must be new objects with equal tables; shared
    // pointers would be freed by both lists.
    EXPECT_NE((*listCopy)[0], list[0]);
    EXPECT_EQ((*listCopy)[1]->getTable(), list[1]->getTable());

    CVoilutCntrl control;
    control.chosenPlusOne = 2;
    control.values[5] = 1.5;
    const auto controlCopy = control.clone();
    EXPECT_EQ(controlCopy->chosenPlusOne, 2);
    EXPECT_DOUBLE_EQ(controlCopy->values[5], 1.5);

    OpacityData cleared;
    cleared.build(16, 0, 8, reinterpret_cast<const std::uint8_t*>(record.data()), 32, "x");
    // Clearing takes the object back to kind 0 with no table, whatever was built before.
    cleared.clear();
    EXPECT_EQ(cleared.getKind(), 0);
    EXPECT_TRUE(cleared.getTable().empty());
}

} // namespace

TEST(OpacityDataTest, LookupsFollowTheTableAndStayInside) {
    const auto lut8 = fromItem({256, 0, 8}, ramp(256, 1));
    const auto lut12 = fromItem({4096, 0, 12}, ramp(4096, 1));
    const auto lut7 = fromItem({128, 0, 7}, ramp(128, 1));
    // The pointers are checked before the table of cases, because its initialiser already performs
    // the lookups.
    ASSERT_TRUE(lut8 && lut12 && lut7);
    // An 8-bit input to the 12-bit table is spread by 16, so 255 reads entry 4080 and returns its
    // low byte, 240. A 12-bit input to the 8-bit table is scaled down and the result up again, in
    // whole numbers: 2000 gives index 124, and 4095 * 124 / 256 is 1983. The 7-bit table answers 0
    // in both cases shown.
    struct Case {
        const char* name;
        int got;
        int expected;
    } cases[] = {
        {"8-bit lookup8", lut8->lookup8(200), 200},
        {"12-bit lookup8 reads entry 16 v, low byte", lut12->lookup8(3), (16 * 3) & 0xFF},
        {"12-bit lookup8 of 255", lut12->lookup8(255), (16 * 255) & 0xFF},
        {"7-bit lookup8", lut7->lookup8(5), 0},
        {"12-bit lookup16 equal bits", lut12->lookup16(1234, 12), 1234},
        {"12-bit lookup16 above the table takes the last entry", lut12->lookup16(60000, 12), 4095},
        {"8-bit lookup16 at 12 bits", lut8->lookup16(4095, 12), 4095 * 255 / 256},
        {"8-bit lookup16 at 12 bits, middle", lut8->lookup16(2000, 12), 4095 * (255 * 2000 / 4095) / 256},
        {"byte table asked with equal bits reads bytes", lut8->lookup16(77, 8), 77},
        {"7-bit lookup16 with other bits", lut7->lookup16(5, 12), 0},
        {"16-bit input beyond m keeps k inside", lut12->lookup16(65535, 8), 255 * 4095 / 4096},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.expected) << c.name;
}

TEST(OpacityDataTest, ValueLookupCountsTheFirstMappedValueSignedWhenAsked) {
    // First mapped -1024 (0xFC00) over 4096 entries of a ramp.
    const auto lut = fromItem({4096, 0xFC00, 12}, ramp(4096, 1));
    ASSERT_NE(lut, nullptr);
    // Read as signed, 0xFC00 is 64512 - 65536 = -1024, and the index is the input minus that: 0
    // gives entry 1024. Inputs outside the 4096 entries take the first or the last one.
    EXPECT_EQ(lut->lookupValue(-1024, true), 0);
    EXPECT_EQ(lut->lookupValue(0, true), 1024);
    EXPECT_EQ(lut->lookupValue(-5000, true), 0);
    EXPECT_EQ(lut->lookupValue(99999, true), 4095);
    // Unsigned, 0xFC00 lies above every CT value: all inputs take the first entry.
    EXPECT_EQ(lut->lookupValue(0, false), 0);
    // Read as unsigned, the first mapped value is 64512, so this input is 7 entries past it.
    EXPECT_EQ(lut->lookupValue(64512 + 7, false), 7);
}
