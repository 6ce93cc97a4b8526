/*
 * Checks the conversion between a font and its settings text, the comma-separated height, weight,
 * italic, character set, pitch and face. Texts are made from values, parsed back and compared
 * field by field, and a round trip ties the two directions together. createFont then takes the
 * same text and has to turn its height into pixels.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "core/desktop/FontDescription.h"
#include "platform/desktop/Desktop.h"

namespace {

TEST(FontDescriptionTest, MakesTheSettingsText) {
    // The bold flag becomes weight 700 or 400, and the face moves from second argument to last
    // part.
    EXPECT_EQ(makeFontDescription(90, "MS UI Gothic", true, 0, 128, 0), "90,700,0,128,0,MS UI Gothic");
    EXPECT_EQ(makeFontDescription(100, "Noto Sans CJK JP", false, 1, 1, 50),
              "100,400,1,1,50,Noto Sans CJK JP");
}

TEST(FontDescriptionTest, ParsesOrRefuses) {
    struct Case {
        const char* text;
        bool ok;
        int height, weight, italic, charSet, pitch;
        const char* face;
    };
    // Reading stops at the first part that does not convert: "90,bold,..." keeps height 90 and
    // leaves the later fields zero. Parts after the sixth are ignored.
    const Case cases[] = {
        {"100,400,0,128,50,MS UI Gothic", true, 100, 400, 0, 128, 50, "MS UI Gothic"},
        {"90,700,1,0,0,Arial,extra,parts", true, 90, 700, 1, 0, 0, "Arial"},
        {"90,700,0,128,0,", true, 90, 700, 0, 128, 0, ""},
        {"90,700,0,128,0", false, 90, 700, 0, 128, 0, ""}, // five parts: fields set, answer false
        {"90,bold,0,128,0,Arial", false, 90, 0, 0, 0, 0, ""},
        {"90, 700,0,128,0,Arial", false, 90, 0, 0, 0, 0, ""},                 // blanks do not convert
        {"-12,400,0,300,0,Arial", true, -12, 400, 0, 300 & 0xFF, 0, "Arial"}, // bytes keep the low byte
        {"", false, 0, 0, 0, 0, 0, ""},
    };
    for (const Case& c : cases) {
        platform::gfx::LOGFONT font;
        // No case expects 555, so even the empty text proves that the parser resets the field.
        font.lfHeight = 555;
        EXPECT_EQ(parseFontDescription(font, c.text), c.ok) << c.text;
        EXPECT_EQ(font.lfHeight, c.height) << c.text;
        EXPECT_EQ(font.lfWeight, c.weight) << c.text;
        EXPECT_EQ(font.lfItalic, c.italic) << c.text;
        EXPECT_EQ(font.lfCharSet, c.charSet) << c.text;
        EXPECT_EQ(font.lfPitchAndFamily, c.pitch) << c.text;
        EXPECT_STREQ(font.lfFaceName, c.face) << c.text;
    }
}

TEST(FontDescriptionTest, RoundTripsThroughTheText) {
    platform::gfx::LOGFONT font;
    ASSERT_TRUE(parseFontDescription(font, makeFontDescription(110, "IPAGothic", true, 1, 128, 49)));
    EXPECT_EQ(font.lfHeight, 110);
    EXPECT_EQ(font.lfWeight, 700);
    EXPECT_EQ(font.lfItalic, 1);
    EXPECT_EQ(font.lfCharSet, 128);
    EXPECT_EQ(font.lfPitchAndFamily, 49);
    EXPECT_STREQ(font.lfFaceName, "IPAGothic");
}

TEST(FontDescriptionTest, CutsLongFaceNamesAtAWholeCharacter) {
    platform::gfx::LOGFONT font;
    const std::string face =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123ゴシック"; // 30 ASCII bytes, then 3-byte characters
    ASSERT_TRUE(parseFontDescription(font, "90,400,0,128,0," + face));
    // The name holds 31 bytes; the next character would end at byte 33, so it is dropped whole.
    EXPECT_EQ(std::strlen(font.lfFaceName), 30u);
    ASSERT_TRUE(parseFontDescription(font, "90,400,0,128,0," + std::string(40, 'F')));
    EXPECT_EQ(std::strlen(font.lfFaceName), 31u);
}

TEST(FontDescriptionTest, CreatesFontsInPixelsOfTheScreen) {
    Font font;
    ASSERT_TRUE(createFont(font, "90,700,0,128,0,MS UI Gothic"));
    // The text counts tenths of a point: 90 is 9 points, and 9 * 96 / 72 = 12.
    EXPECT_EQ(font.logFont.lfHeight, -12); // 9 points at 96 dpi
    EXPECT_EQ(font.logFont.lfWeight, 700);
    EXPECT_FALSE(createFont(font, "90,700"));
}

} // namespace
