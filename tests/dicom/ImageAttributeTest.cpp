// Window, pixel spacing and palette attributes against values worked out by hand.
#include <gtest/gtest.h>

#include <cmath>

#include "core/settings/IniFileMap.h"
#include "dicom/CTagDic.h"
#include "dicom/SFDicomFile.h"
#include "dicom/SFElementOBOW.h"
#include "dicom/SFElementSQ.h"

namespace {

// One file object gathers attributes from step to step, so each check depends on what the earlier
// ones left in it. The steps go from the colour case, through stored top-level values and
// per-frame values, to widths and centres that are refused.
TEST(ImageAttributeTest, WindowFallbacks) {
    SFDicomFile f(nullptr);
    double c = 0, w = 0;
    // With RGB the stored 40 and 80 are passed over, and the fixed window of centre 128 and width
    // 256 comes back.
    f.setString(0x0028, 0x0004, "CS", "RGB");
    f.setString(0x0028, 0x1050, "DS", "40");
    f.setString(0x0028, 0x1051, "DS", "80");
    ASSERT_TRUE(f.getWindowCenterWidth(c, w, 0, 0));
    EXPECT_EQ(std::make_pair(c, w), std::make_pair(128.0, 256.0));

    // Lower case still counts as monochrome, so the stored values are now used. Centre and width
    // are paired by the last argument: index 0 gives 40 and 80, while index 1 has a centre of 400
    // but no width.
    f.setString(0x0028, 0x0004, "CS", "monochrome2");
    f.setString(0x0028, 0x1050, "DS", "40\\400");
    EXPECT_FALSE(f.getWindowCenterWidth(c, w, 0, 1)); // only one width
    ASSERT_TRUE(f.getWindowCenterWidth(c, w, 0, 0));
    EXPECT_EQ(std::make_pair(c, w), std::make_pair(40.0, 80.0));

    // A per-frame VOI item wins over the shared one and the top level.
    SFElementSet* frame1 = f.createSequence(0x5200, 0x9230)->addItem();
    // The addItem above made item 0, which stays empty; this one makes item 1, the item that frame
    // 1 reads.
    f.getSequence(0x5200, 0x9230)
        ->addItem()
        ->createSequence(0x0028, 0x9132)
        ->addItem()
        ->setString(0x0028, 0x1050, "DS", "7");
    f.getSequenceItem(0x5200, 0x9230, 1)
        ->getSequenceItem(0x0028, 0x9132, 0)
        ->setString(0x0028, 0x1051, "DS", "9");
    (void)frame1;
    ASSERT_TRUE(f.getWindowCenterWidth(c, w, 1, 0));
    EXPECT_EQ(std::make_pair(c, w), std::make_pair(7.0, 9.0));
    // The item of frame 0 holds no window, so the top-level centre of 40 is used again.
    ASSERT_TRUE(f.getWindowCenterWidth(c, w, 0, 0));
    EXPECT_EQ(c, 40.0);

    // Without a dictionary a width of 0.5 is refused. The same width passes below, once the
    // MinimumWindowWidth option is lowered to 0.1.
    f.setString(0x0028, 0x1051, "DS", "0.5");
    EXPECT_FALSE(f.getWindowCenterWidth(c, w, 0, 0));
    CTagDic dic;
    IniFileMap ini;
    ini.setString("OPTION", "MinimumWindowWidth", "0.1");
    dic.loadSupportSettings(ini);
    // The file takes the dictionary by pointer, so dic is declared first and outlives it.
    SFDicomFile g(&dic);
    // The trailing space must not hide the monochrome value; otherwise the width would not come
    // back as 0.5.
    g.setString(0x0028, 0x0004, "CS", "MONOCHROME1 ");
    g.setString(0x0028, 0x1050, "DS", "40");
    g.setString(0x0028, 0x1051, "DS", "0.5");
    EXPECT_TRUE(g.getWindowCenterWidth(c, w, 0, 0));
    EXPECT_EQ(w, 0.5);
    // C number parsing accepts "nan" and "inf", so a text that parses is not enough: the value
    // must be finite too.
    for (const char* notANumber : {"abc", "nan", "inf", "-INF"}) {
        g.setString(0x0028, 0x1051, "DS", notANumber);
        EXPECT_FALSE(g.getWindowCenterWidth(c, w, 0, 0)) << notANumber;
    }
    // A good width goes back in first, so that only the centre can cause the refusal.
    g.setString(0x0028, 0x1051, "DS", "80");
    g.setString(0x0028, 0x1050, "DS", "nan");
    EXPECT_FALSE(g.getWindowCenterWidth(c, w, 0, 0));
}

// The smallest value alone gives no window, nor does a range from 0 to 0. From 10 to 10.5 the
// centre is the midpoint, 10.25, and the width is 1.0 although the values lie only 0.5 apart.
TEST(ImageAttributeTest, WindowFromPixelRange) {
    SFElementSet set;
    double c = 0, w = 0;
    set.setString(0x0028, 0x0106, "US", "0");
    EXPECT_FALSE(set.getWindowFromPixelRange(c, w));
    set.setString(0x0028, 0x0108, "DS", "0");
    set.setString(0x0028, 0x0109, "DS", "0");
    EXPECT_FALSE(set.getWindowFromPixelRange(c, w));
    set.setString(0x0028, 0x0108, "DS", "10");
    set.setString(0x0028, 0x0109, "DS", "10.5");
    ASSERT_TRUE(set.getWindowFromPixelRange(c, w));
    EXPECT_EQ(std::make_pair(c, w), std::make_pair(10.25, 1.0));
}

TEST(ImageAttributeTest, PixelSpacingRules) {
    // An empty text or a zero number means the attribute is left out of the file, and rule -1
    // means no rule is set.
    struct Case {
        int rule;
        const char* pixel;
        const char* imager;
        double factor, sid, sod;
        bool ok;
        double row, column;
    };
    // Where a rule divides, the imager spacing is divided by the factor, 0.2 / 1.25 = 0.16, or by
    // the ratio of the source distances, 1000 / 800 = 1.25, so 0.3 becomes 0.24.
    const Case cases[] = {
        {2, "", "0.2\\0.2", 1.25, 0, 0, true, 0.16, 0.16},
        {3, "0.5\\0.4", "0.2\\0.2", 1.25, 0, 0, true, 0.5, 0.4},
        {0, "0.5\\0.4", "0.2\\0.2", 0, 0, 0, true, 0.5, 0.4}, // no magnification: undivided pixel spacing
        {1, "0.5\\0.4", "0.2\\0.3", 2, 0, 0, true, 0.1, 0.15},
        {4, "0.5\\0.4", "0.2\\0.3", 2, 0, 0, true, 0.2, 0.3}, // imager spacing, never divided
        {5, "", "0.3\\0.3", 9, 1000, 800, true, 0.24, 0.24},  // source distances: 1.25
        {7, "", "0.3\\0.3", 0, 1000, 800, true, 0.24, 0.24},
        {8, "0.7\\0.7", "", 2, 0, 0, true, 0.7, 0.7},
        {6, "0.9\\0.9", "0.3\\0.3", 9, 1000, 800, true, 0.24, 0.24}, // source distances, not the factor
        {6, "0.9\\0.9", "0.3\\0.3", 9, 1000, 0, true, 0.3, 0.3},     // no distance: imager undivided
        {7, "", "0.3\\0.3", 2, 1000, 800, true, 0.15, 0.15},         // the factor wins when set
        {-1, "0.5\\0.4", "0.2\\0.2", 2, 0, 0, true, 0.5, 0.4},       // never set: pixel spacing
        {-1, "", "0.2\\0.3", 2, 0, 0, true, 0.2, 0.3},               // undivided imager spacing
        {0, "", "0.2\\0.3", 0, 0, 0, true, 0.2, 0.3},
        {3, "a\\b", "", 0, 0, 0, false, 0, 0},
        {3, "", "", 0, 0, 0, false, 0, 0},
    };
    for (const auto& c : cases) {
        SFDicomFile f(nullptr);
        if (c.rule != -1) {
            f.setSpacingRule(c.rule);
        }
        if (*c.pixel)
            f.setString(0x0028, 0x0030, "DS", c.pixel);
        if (*c.imager)
            f.setString(0x0018, 0x1164, "DS", c.imager);
        if (c.factor)
            f.setDouble(0x0018, 0x1114, "DS", c.factor);
        if (c.sid)
            f.setDouble(0x0018, 0x1110, "DS", c.sid);
        if (c.sod)
            f.setDouble(0x0018, 0x1111, "DS", c.sod);
        // The call hands back the column first, while the attribute text holds the row first:
        // "0.5\\0.4" is row 0.5 and column 0.4.
        double column = -1, row = -1;
        ASSERT_EQ(f.getPixelSpacing(column, row, 0), c.ok) << c.rule << " " << c.pixel << " " << c.imager;
        if (c.ok) {
            EXPECT_NEAR(row, c.row, 1e-12) << c.rule;
            EXPECT_NEAR(column, c.column, 1e-12) << c.rule;
        }
    }
}

// Spacing can also come from nested items. The region's x step becomes the column spacing and its
// y step the row spacing, both ten times larger, as from centimetres to millimetres: 0.01 gives
// 0.1.
TEST(ImageAttributeTest, PixelSpacingFromUltrasoundRegionsAndFunctionalGroups) {
    SFDicomFile us(nullptr);
    SFElementSet* region = us.createSequence(0x0018, 0x6011)->addItem();
    region->setUShort(0x0018, 0x6024, "US", 3);
    region->setUShort(0x0018, 0x6026, "US", 3);
    double dx = 0.01, dy = 0.02;
    region->setValue(0x0018, 0x602C, "FD", &dx, 8);
    region->setValue(0x0018, 0x602E, "FD", &dy, 8);
    double column = 0, row = 0;
    ASSERT_TRUE(us.getPixelSpacing(column, row, 0));
    EXPECT_NEAR(column, 0.1, 1e-12);
    EXPECT_NEAR(row, 0.2, 1e-12);

    SFDicomFile enhanced(nullptr);
    enhanced.createSequence(0x5200, 0x9230)
        ->addItem()
        ->createSequence(0x0028, 0x9110)
        ->addItem()
        ->setString(0x0028, 0x0030, "DS", "0.8\\0.6");
    ASSERT_TRUE(enhanced.getPixelSpacing(column, row, 0));
    EXPECT_EQ(std::make_pair(row, column), std::make_pair(0.8, 0.6));
    // Only frame 0 has an item and there is no top-level spacing to fall back on, so frame 1
    // fails.
    EXPECT_FALSE(enhanced.getPixelSpacing(column, row, 1));

    // Rules 0 to 8 appear in the cases above; 9 is outside them and reads back as 0.
    enhanced.setSpacingRule(9);
    EXPECT_EQ(enhanced.getSpacingRule(), 0);
}

// Spaces around a number are accepted. Slots without a matching part keep their old value, which
// the -1 fill makes visible, and a part that is no number throws.
TEST(ImageAttributeTest, SplitDoubles) {
    double v[2] = {-1, -1};
    splitDoubles("1.5\\ 2.5 ", "\\", v, 2);
    EXPECT_EQ(v[0], 1.5);
    EXPECT_EQ(v[1], 2.5);
    double w[2] = {-1, -1};
    splitDoubles("1.5", "\\", w, 2);
    EXPECT_EQ(w[0], 1.5);
    EXPECT_EQ(w[1], -1);
    EXPECT_THROW(splitDoubles("x\\1", "\\", w, 2), std::invalid_argument);
}

// Returns the table as ints, or a lone -1 when the palette is refused, which no byte value can be
// mistaken for.
std::vector<int> palette(SFDicomFile& f, int exponent, int colour) {
    // getPaletteLUT gets the exponent and no byte count, so the buffer must hold two to that
    // power. The 0xEE fill exposes entries that were never written.
    std::vector<std::uint8_t> table(std::size_t{1} << exponent, 0xEE);
    if (!f.getPaletteLUT(table.data(), exponent, colour)) {
        return {-1};
    }
    return std::vector<int>(table.begin(), table.end());
}

void setWords(SFDicomFile& f, std::uint16_t element, const char* vr, std::vector<std::uint16_t> words) {
    f.setValue(0x0028, element, vr, words.data(), static_cast<std::uint32_t>(words.size() * 2));
}

// The three descriptor words are the entry count, the first mapped value and the bits per entry.
TEST(ImageAttributeTest, PaletteTables) {
    SFDicomFile f(nullptr);
    setWords(f, 0x1101, "US", {4, 0, 8});
    // Three bytes for four entries: the missing last one must read 0, not the 0xEE fill.
    f.setValue(0x0028, 0x1201, "OW", "\x01\x02\x03", 3);
    EXPECT_EQ(palette(f, 2, 0), (std::vector<int>{1, 2, 3, 0}));

    setWords(f, 0x1102, "US", {4, 0, 16});
    setWords(f, 0x1202, "OW", {10, 20, 255, 7});
    EXPECT_EQ(palette(f, 2, 1), (std::vector<int>{10, 20, 255, 7})); // all below 256: low bytes
    setWords(f, 0x1202, "OW", {0x0A00, 0x1400, 0xFF00, 0x0107});
    EXPECT_EQ(palette(f, 2, 1), (std::vector<int>{10, 20, 255, 1})); // high bytes
    EXPECT_EQ(palette(f, 2, 2), (std::vector<int>{-1}));             // no blue table

    // The descriptor's first mapped value and entry count: values below the first take the
    // first entry, values past the last the last.
    setWords(f, 0x1103, "US", {2, 2, 8});
    // With first value 2, indexes 0 to 2 give 5 and indexes 3 to 7 give 9.
    f.setValue(0x0028, 0x1203, "OW", "\x05\x09", 2);
    EXPECT_EQ(palette(f, 3, 2), (std::vector<int>{5, 5, 5, 9, 9, 9, 9, 9}));
    // Only the descriptor changes; the table bytes 5 and 9 stay. Starting at 0, index 0 gives 5
    // and the rest 9.
    setWords(f, 0x1103, "US", {2, 0, 8});
    EXPECT_EQ(palette(f, 2, 2), (std::vector<int>{5, 9, 9, 9}));
}

TEST(ImageAttributeTest, SegmentedPaletteFollowsTheStandard) {
    SFDicomFile f(nullptr);
    // 8-bit: a discrete segment (0) then a linear one of 4 steps to 255. Each linear step adds
    // (255 - 0) / 4 = 63.75: 63.75, 127.5, 191.25 and 255 round to 64, 128, 191 and 255.
    setWords(f, 0x1101, "US", {8, 0, 8});
    // Each segment is a type, a length and its data: 0, 1, 0 and then 1, 4, 255. That fills five
    // of the eight entries, and the rest read 0.
    f.setValue(0x0028, 0x1221, "OW", "\x00\x01\x00\x01\x04\xff", 6);
    EXPECT_EQ(palette(f, 3, 0), (std::vector<int>{0, 64, 128, 191, 255, 0, 0, 0}));

    // 16-bit: discrete 0x1000, linear 2 steps to 0x3000 (0x2000, 0x3000), a zero-length linear
    // segment, discrete 0xFF00; the high bytes are kept.
    setWords(f, 0x1102, "US", {8, 0, 16});
    // The zero-length segment adds no entry, so its 0x9999 leaves no trace and 0xFF follows 0x30
    // directly.
    setWords(f, 0x1222, "OW", {0, 1, 0x1000, 1, 2, 0x3000, 1, 0, 0x9999, 0, 1, 0xFF00});
    EXPECT_EQ(palette(f, 3, 1), (std::vector<int>{0x10, 0x20, 0x30, 0xFF, 0, 0, 0, 0}));

    // An indirect segment is not followed.
    setWords(f, 0x1103, "US", {8, 0, 16});
    // The leading 2 marks the indirect segment, and it makes the whole palette fail rather than
    // come back partly filled.
    setWords(f, 0x1223, "OW", {2, 1, 0, 0});
    EXPECT_EQ(palette(f, 2, 2), (std::vector<int>{-1}));
}

TEST(ImageAttributeTest, OverlayAndPixelFragments) {
    SFDicomFile f(nullptr);
    const std::uint8_t* data = nullptr;
    std::uint32_t length = 0;
    EXPECT_FALSE(f.getOverlayData(data, length, 0x6002));
    f.setValue(0x6002, 0x3000, "OW", "\x0f\xf0", 2);
    ASSERT_TRUE(f.getOverlayData(data, length, 0x6002));
    EXPECT_EQ(length, 2u);
    // The cast is unchecked and relies on createElement making an SFElementOBOW for the VR "OB".
    auto* px = static_cast<SFElementOBOW*>(f.createElement(0x7FE0, 0x0010, "OB"));
    px->addFragment("ab", 2);
    ASSERT_TRUE(f.getPixelFragment(data, length, 0));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), length), "ab");
    EXPECT_FALSE(f.getPixelFragment(data, length, 1));
    // The fragment index is signed, so a negative one must be refused as well as one past the end.
    EXPECT_FALSE(f.getPixelFragment(data, length, -1));
}

} // namespace
