/*
 * Checks overlay planes on three levels: the size and placement of a single plane, the reading of
 * overlay groups from a data set, and the copying of a whole list. Data sets are built in memory,
 * one group at a time, and then read by an ImageOverlayList, which holds its overlays through
 * owning pointers.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "dicom/CTagDic.h"
#include "dicom/SFDicomFile.h"
#include "dicom/SFElementOBOW.h"
#include "image/ImageOverlay.h"
#include "image/ImageOverlayList.h"

namespace {

// A dataBytes of 0 leaves element 0x3000 out altogether, which is how a test makes a group without
// data. Otherwise the plane is filled with 0xA5, a pattern that is easy to recognise after
// reading.
void addOverlayGroup(SFDicomFile& file, std::uint16_t group, int rows, int columns, const char* type,
                     std::size_t dataBytes) {
    file.setUShort(group, 0x0010, "US", static_cast<std::uint16_t>(rows));
    file.setUShort(group, 0x0011, "US", static_cast<std::uint16_t>(columns));
    file.setString(group, 0x0040, "CS", type);
    if (dataBytes > 0) {
        auto* data = dynamic_cast<SFElementOBOW*>(file.createElement(group, 0x3000, "OW"));
        std::vector<std::uint8_t> bits(dataBytes, 0xA5);
        data->setValue(bits.data(), static_cast<std::uint32_t>(bits.size()));
    }
}

} // namespace

// One bit per pixel, rounded up to 32-bit words with at least one word: 3 x 3 is 9 bits and takes
// 4 bytes, 33 bits take 8, and an empty plane still gets 4.
TEST(ImageOverlayTest, PlaneSizeIsWholeWords) {
    const struct {
        int rows, columns;
        std::size_t bytes;
    } cases[] = {{512, 512, 32768}, {3, 3, 4}, {1, 32, 4}, {1, 33, 8}, {0, 0, 4}};
    for (const auto& c : cases) {
        EXPECT_EQ(ImageOverlay::planeBytes(c.rows, c.columns), c.bytes) << c.rows << "x" << c.columns;
    }
}

TEST(ImageOverlayTest, SetupPlacesTheRectangleAndCopiesOnlyWhatIsThere) {
    ImageOverlay overlay;
    const std::uint8_t bits[] = {0xFF, 0x0F};
    overlay.setup("R", 1, 1, 50, 100, bits, sizeof bits);
    EXPECT_EQ(overlay.kind(), 1);
    EXPECT_EQ(overlay.left(), 1);
    EXPECT_EQ(overlay.top(), 1);
    // The right and bottom edges are start plus size, 1 + 50 and 1 + 100, so they lie one past the
    // last pixel.
    EXPECT_EQ(overlay.right(), 51);
    EXPECT_EQ(overlay.bottom(), 101);
    ASSERT_NE(overlay.getBits(), nullptr);
    EXPECT_EQ(overlay.getBits()[1], 0x0F);
    EXPECT_EQ(overlay.getBits()[2], 0) << "the plane past short data is zero";
    // A second setup replaces everything: the first byte was 0xFF and is now 0, and a type other
    // than R gives kind 0.
    overlay.setup("X", 0, 0, 1, 1, nullptr, 0);
    EXPECT_EQ(overlay.kind(), 0);
    EXPECT_EQ(overlay.getBits()[0], 0);
}

TEST(ImageOverlayTest, HugePlaneGetsNoBitArray) {
    ImageOverlay overlay;
    // 65535 x 65535 bits would take about 537 MB. The size is still recorded, so code that uses
    // the bits has to test for null first.
    overlay.setup("G", 1, 1, 65535, 65535, nullptr, 0);
    EXPECT_EQ(overlay.getBits(), nullptr);
    EXPECT_EQ(overlay.rows(), 65535);
}

TEST(ImageOverlayTest, ReadsGroupsUntilTheFirstWithoutData) {
    CTagDic dictionary;
    SFDicomFile file(&dictionary);
    addOverlayGroup(file, 0x6000, 4, 4, "G", 4);
    addOverlayGroup(file, 0x6002, 3, 3, "R", 4);
    // Group 0x6004 has a size but no data and ends the reading, so 0x6006 is not reached although
    // it is complete.
    addOverlayGroup(file, 0x6004, 3, 3, "G", 0);
    addOverlayGroup(file, 0x6006, 3, 3, "G", 4);
    file.setString(0x6002, 0x0022, "LO", "region");
    file.setUShort(0x6002, 0x1201, "US", 0xFF00);
    file.setUShort(0x6002, 0x1202, "US", 0x8000);
    file.setUShort(0x6002, 0x1203, "US", 0x0000);
    file.setUShort(0x6002, 0x1200, "US", 77);
    file.setUShort(0x6000, 0x1201, "US", 0x1000); // only one of three: colour stays white
    ImageOverlayList list;
    list.readDataSet(file);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->kind(), 0);
    EXPECT_EQ(list[0]->color(), 0xFFFFFFu);
    EXPECT_EQ(list[0]->grayValue(), -1);
    EXPECT_EQ(list[1]->kind(), 1);
    EXPECT_EQ(list[1]->description(), "region");
    // Each colour value counts by its high byte, and red goes into the lowest byte of the result.
    EXPECT_EQ(list[1]->color(), 0x0080FFu); // RGB(255, 128, 0)
    EXPECT_EQ(list[1]->grayValue(), 77);
    EXPECT_EQ(list[1]->getBits()[0], 0xA5);
}

TEST(ImageOverlayTest, ClonedListIsIndependentOfItsSource) {
    auto source = std::make_unique<ImageOverlayList>();
    auto overlay = std::make_unique<ImageOverlay>();
    const std::uint8_t bits[] = {0x81};
    overlay->setup("G", 2, 3, 8, 1, bits, 1);
    overlay->setLabel("label");
    source->push_back(std::move(overlay));
    auto copy = source->clone();
    // The source is destroyed before the copy is read, so bits or labels shared between the two
    // would not survive.
    source.reset();
    ASSERT_EQ(copy->size(), 1u);
    EXPECT_EQ(copy->at(0)->getBits()[0], 0x81);
    EXPECT_EQ(copy->at(0)->label(), "label");
    EXPECT_EQ(copy->at(0)->left(), 2);
    // Cloning an empty list gives an empty list, not null.
    EXPECT_TRUE(ImageOverlayList().clone()->empty());
}
