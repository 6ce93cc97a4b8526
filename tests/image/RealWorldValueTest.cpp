// Real World Value Mapping items read from data sets, and the values an image answers with them.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "dicom/SFElementSQ.h"
#include "dicom/SFElementSet.h"
#include "image/OpacityData.h"
#include "image/RealWorldValueMapping.h"
#include "image/ZubImage.h"

namespace {

// One mapping item to be written into a data set. The defaults describe an item without a range
// that maps each value to itself.
struct Item {
    int first = -1; // -1: absent
    int last = -1;
    double slope = 1;
    double intercept = 0;
    bool withTable = false;
};

// Builds a data set with the Pixel Representation and a Real World Value Mapping Sequence of the
// given items. The representation decides how the range limits are read, so it belongs in the same
// set.
std::unique_ptr<SFElementSet> dataSet(const std::vector<Item>& items, bool isSigned) {
    auto holder = std::make_unique<SFElementSet>();
    SFElementSet& set = *holder;
    set.setUShort(0x0028, 0x0103, "US", isSigned ? 1 : 0);
    SFElementSQ* sequence = set.createSequence(0x0040, 0x9096);
    for (const Item& i : items) {
        SFElementSet* item = sequence->addItem();
        // The limit is stored as a bare 16-bit pattern with VR US even for signed data: 0xFFF6 is
        // 65526, or -10 when the pixels are signed.
        if (i.first >= 0)
            item->setUShort(0x0040, 0x9216, "US", static_cast<std::uint16_t>(i.first));
        if (i.last >= 0)
            item->setUShort(0x0040, 0x9211, "US", static_cast<std::uint16_t>(i.last));
        item->setValue(0x0040, 0x9225, "FD", &i.slope, 8);
        item->setValue(0x0040, 0x9224, "FD", &i.intercept, 8);
        // The trailing space pads the text to an even length, as DICOM requires; the reader must
        // drop it.
        item->setString(0x0040, 0x9210, "SH", "LABEL ");
        if (i.withTable)
            item->setValue(0x0040, 0x9212, "FD", &i.slope, 8);
        SFElementSet* units = item->createSequence(0x0040, 0x08EA)->addItem();
        units->setString(0x0008, 0x0100, "SH", "Hz");
        units->setString(0x0008, 0x0104, "LO", "Hertz");
    }
    return holder;
}

/// A one-row 16-bit image holding the values.
std::unique_ptr<ZubImage> row16(const std::vector<std::int16_t>& values, bool isSigned) {
    // One sample a pixel with 16 bits stored and allocated; the byte length is therefore twice the
    // number of values.
    return ZubImage::create(2, {static_cast<int>(values.size()), 1}, 1, 16, 16, isSigned, false, 0, 0, 1,
                            reinterpret_cast<const std::uint8_t*>(values.data()), 2 * values.size(), nullptr,
                            8, nullptr, 0, false);
}

} // namespace

TEST(RealWorldValueTest, ReadsItemsByTheirRules) {
    struct Case {
        const char* name;
        std::vector<Item> items;
        bool isSigned;
        // With slope 2 and intercept -10, 7 maps to 4. In the second case a kept open item would
        // turn 20 into 105, but none is expected. Where ranges overlap, 75 must give 75 from the
        // first item, not 750 from the second, while 150 lies only in the second and gives 1500.
        std::vector<std::pair<int, double>> mapped; // stored value, expected (NAN: none)
    } cases[] = {
        {"one open item maps every value", {{-1, -1, 2, -10}}, false, {{0, -10}, {7, 4}, {-3, -16}}},
        {"second item without range dropped", {{0, 10, 1, 0}, {-1, -1, 5, 5}}, false, {{5, 5}, {20, NAN}}},
        {"signed range -10..10", {{0xFFF6, 0x000A, 1, 0}}, true, {{-10, -10}, {10, 10}, {11, NAN}}},
        {"unsigned 65526..10 holds nothing", {{0xFFF6, 0x000A, 1, 0}}, false, {{0, NAN}, {65530, NAN}}},
        {"first matching item wins", {{0, 100, 1, 0}, {50, 200, 10, 0}}, false, {{75, 75}, {150, 1500}}},
        {"item with a value table skipped", {{0, 100, 1, 0, true}}, false, {{5, NAN}}},
    };
    for (const Case& c : cases) {
        // The data set is a temporary destroyed at the end of this statement, so the mappings must
        // not point into it.
        const auto mappings = readRealWorldValueMappings(*dataSet(c.items, c.isSigned));
        for (const auto& [stored, expected] : c.mapped) {
            double out = NAN;
            const bool found = mapRealWorldValue(mappings, stored, out);
            // NAN stands for "no mapping", and since NAN equals nothing it has to be tested with
            // isnan.
            EXPECT_EQ(found, !std::isnan(expected)) << c.name << " " << stored;
            if (found) {
                EXPECT_DOUBLE_EQ(out, expected) << c.name << " " << stored;
            }
        }
    }
    const auto mappings = readRealWorldValueMappings(*dataSet({{0, 10, 1, 0}}, false));
    ASSERT_EQ(mappings.size(), 1u);
    EXPECT_EQ(mappings[0].label, "LABEL");
    EXPECT_EQ(mappings[0].unitsCodeValue, "Hz");
    EXPECT_EQ(mappings[0].unitsCodeMeaning, "Hertz");
    EXPECT_TRUE(readRealWorldValueMappings(SFElementSet()).empty());
}

TEST(RealWorldValueTest, ImageAnswersUntilALutIsWrittenIntoItsValues) {
    auto image = row16({-10, 0, 10}, true);
    ASSERT_NE(image, nullptr);
    image->setRealWorldMappings(readRealWorldValueMappings(*dataSet({{-1, -1, 2, -10}}, true)));
    double out = 0;
    std::string label, unit;
    // Stored -10 gives -10 * 2 - 10 = -30. The unit returned is the code value Hz, not its meaning
    // Hertz.
    ASSERT_TRUE(image->realWorldValue(out, 0, 0, 0, &label, nullptr, &unit));
    EXPECT_DOUBLE_EQ(out, -30);
    EXPECT_EQ(label, "LABEL");
    EXPECT_EQ(unit, "Hz");
    // Outside a signed image the stored value reads as -32766.
    ASSERT_TRUE(image->realWorldValue(out, 5, 0, 0));
    // That is -65542: a position beside the image still succeeds and has its substitute value
    // mapped, so true does not mean the pixel exists.
    EXPECT_DOUBLE_EQ(out, -32766.0 * 2 - 10);
    // A clone keeps the mappings.
    const auto copy = image->clone(false);
    ASSERT_TRUE(copy->realWorldValue(out, 2, 0, 0));
    EXPECT_DOUBLE_EQ(out, 10);

    // The table takes each j from 0 to 4095 to itself. What ends the answers is that a table was
    // applied, not what it holds.
    std::vector<std::uint16_t> data(4096);
    for (std::size_t j = 0; j < data.size(); ++j)
        data[j] = static_cast<std::uint16_t>(j);
    OpacityData lut;
    ASSERT_TRUE(lut.build(4096, 0, 12, reinterpret_cast<const std::uint8_t*>(data.data()), 8192, ""));
    image->applyLUT(&lut);
    EXPECT_TRUE(image->isLutApplied());
    EXPECT_FALSE(image->realWorldValue(out, 0, 0, 0));
}
