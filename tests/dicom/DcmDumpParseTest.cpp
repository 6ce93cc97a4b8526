// The reader of dcmdump's output that the agreement tests rest on.
#include "support/DcmDump.h"

#include <gtest/gtest.h>

namespace {

// Feeds dcmdump::parse a small made-up dump and checks which lines survive and how each splits
// into tag, VR, value, length and depth.
TEST(DcmDumpParseTest, ReadsTagVrValueAndLength) {
    // With its brackets the value has 70002 characters, while the dump states 70000, so the length
    // must come from the line's tail.
    const std::string longValue = "[" + std::string(70000, 'x') + "]";
    const std::string output =
        "# Dicom-File-Format\n"
        "(0002,0010) UI =LittleEndianExplicit                  #  20, 1 TransferSyntaxUID\n"
        "# Dicom-Data-Set\n"
        "(0010,0010) PN [Yamada^Taro # not the tail]            #  28, 1 PatientName\n"
        "(0008,1140) SQ (Sequence with undefined length #=1)     # u/l, 1 ReferencedImageSequence\n"
        "  (fffe,e000) na (Item with undefined length #=1)        # u/l, 1 Item\n"
        "  (fffe,e00d) na (ItemDelimitationItem)                  #   0, 0 ItemDelimitationItem\n"
        "(0040,a160) UT " +
        longValue +
        " # 70000, 1 TextValue\n"
        "not a line at all\n";
    const auto lines = dcmdump::parse(output);
    ASSERT_EQ(lines.size(), 4u); // the meta group and the delimitation item are left out
    EXPECT_EQ(lines[0].group, 0x0010);
    EXPECT_EQ(lines[0].vr, "PN");
    // The value itself contains " # ", so the first such mark cannot be taken as the start of the
    // tail.
    EXPECT_EQ(lines[0].value, "[Yamada^Taro # not the tail]");
    EXPECT_EQ(lines[0].length, "28");
    EXPECT_EQ(lines[1].length, "u/l");
    // Two leading spaces make one level of depth.
    EXPECT_EQ(lines[2].depth, 1);
    EXPECT_EQ(lines[2].element, 0xe000);
    EXPECT_EQ(lines[3].value, longValue);
    EXPECT_EQ(lines[3].length, "70000");
}

} // namespace
