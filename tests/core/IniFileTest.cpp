// The typed readers and writers of the settings interface, on the map store.

#include "core/settings/IniFileMap.h"

#include <gtest/gtest.h>

#include <optional>

#include "core/geometry/dPoint.h"

namespace {

// A store whose key S/K holds the text, or no key at all.
IniFileMap storeWith(const std::optional<std::string>& text) {
    IniFileMap store;
    // Without a text the store has not even the section S, while an empty text makes a key with an
    // empty value. The readers can tell these apart: getBoolBeta with a default of true gives true
    // for the absent key and false for the empty one.
    if (text) {
        store.setString("S", "K", *text);
    }
    return store;
}

} // namespace

TEST(IniFileTest, ReadsBooleans) {
    // Just the exact lower-case words count, and other texts give the default. The defaults are
    // picked so that a looser reader would show: "FALSE" is tried with true, "TRUE" and "1" with
    // false.
    struct Case {
        std::optional<std::string> text;
        bool def;
        bool expected;
    } const cases[] = {
        {std::nullopt, true, true},   {"false", true, false}, {"FALSE", true, true},  {"", true, true},
        {std::nullopt, false, false}, {"true", false, true},  {"TRUE", false, false}, {"1", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(storeWith(c.text).getBool("S", "K", c.def), c.expected)
            << c.text.value_or("(absent)") << c.def;
    }
}

TEST(IniFileTest, ReadsBetaBooleans) {
    // The word "beta" gives the value of forBeta whatever the default is: forBeta false with
    // default true reads as false. The default serves an absent key, but a key that is present and
    // empty reads as false.
    struct Case {
        std::optional<std::string> text;
        bool forBeta;
        bool def;
        bool expected;
    } const cases[] = {
        {"beta", true, false, true},        {"beta", false, true, false},      {"true", true, false, true},
        {std::nullopt, true, false, false}, {std::nullopt, false, true, true}, {"", true, true, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(storeWith(c.text).getBoolBeta(c.forBeta, "S", "K", c.def), c.expected)
            << c.text.value_or("(absent)");
    }
}

TEST(IniFileTest, ReadsWholeIntegersWithOptionalClamping) {
    // The whole text has to be a number. A plus sign is accepted, but a blank at either end, "+-1"
    // or a value too large for an int such as 99999999999 gives the default.
    struct Case {
        std::optional<std::string> text;
        // The range applies when min is below max, so 0,0 leaves -3 alone and 10,1 leaves 3 alone.
        // The default is clamped as well: an empty text with default 50 and range 1 to 10 gives
        // 10.
        int def, min, max, expected;
    } const cases[] = {
        {std::nullopt, 5, 1, 10, 5}, {"0", 5, 1, 10, 1},  {"99", 5, 1, 10, 10}, {"abc", 5, 1, 10, 5},
        {" 7", 5, 1, 10, 5},         {"+7", 5, 1, 10, 7}, {"7 ", 5, 1, 10, 5},  {"-3", 5, 0, 0, -3},
        {"99999999999", 5, 0, 0, 5}, {"", 50, 1, 10, 10}, {"+-1", 5, 0, 0, 5},  {"3", 5, 10, 1, 3},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(storeWith(c.text).getInt("S", "K", c.def, c.min, c.max), c.expected)
            << c.text.value_or("(absent)");
    }
}

TEST(IniFileTest, ReadsWholeDecimals) {
    // A sign, an exponent and a missing leading zero are accepted, so "+.25" reads as 0.25; a
    // decimal comma or a leading blank gives the default. As with integers, 0,0 means no range and
    // the default is clamped too: an absent key with default 9 and range 0 to 5 gives 5.
    struct Case {
        std::optional<std::string> text;
        double def, min, max, expected;
    } const cases[] = {
        {"0.5", 1, 0, 0, 0.5}, {"-1.5e2", 1, 0, 0, -150}, {"+.25", 1, 0, 0, 0.25},    {"1,5", 1, 0, 0, 1},
        {" 2", 1, 0, 0, 1},    {"7", 1, 0, 5, 5},         {std::nullopt, 9, 0, 5, 5},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(storeWith(c.text).getDouble("S", "K", c.def, c.min, c.max), c.expected)
            << c.text.value_or("(absent)");
    }
}

TEST(IniFileTest, ReadsColours) {
    // Red sits in the lowest byte, so 1,2,3 is 1 + 512 + 196608 = 197121. Blanks and tabs may
    // stand before a number or a comma but not after the last number. There must be exactly three
    // parts, each from 0 to 255, or the whole default is returned.
    const platform::gfx::ColorRef def = 0x123456;
    struct Case {
        const char* text;
        platform::gfx::ColorRef expected;
    } const cases[] = {
        {"255,0,0", 255},         {" 1 , 2 ,\t3", 1 + 2 * 256 + 3 * 65536},
        {"256,0,0", def},         {"1,2", def},
        {"1,2,3 ", def},          {"1,2,3,4", def},
        {"-1,2,3", def},          {"", def},
        {"99999999999,0,0", def},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(storeWith(c.text).getColor("S", "K", def), c.expected) << c.text;
    }
}

// A settings or annotation file from another program may hold a colour value of any length;
// it is read by its own rules, without running out of stack.
TEST(IniFileTest, ReadsLongColourValues) {
    const platform::gfx::ColorRef def = 0x123456;
    const std::string blanks(200000, ' ');
    // The value of a part decides, not its number of digits: 200000 zeros and a 7 still read as 7,
    // whereas 200000 ones are out of range. Blanks are skipped at any length where they are
    // allowed, and trailing ones are refused at any length.
    struct Case {
        std::string text;
        platform::gfx::ColorRef expected;
    } const cases[] = {
        {blanks + "1,2,3", 1 + 2 * 256 + 3 * 65536},
        {"1," + blanks + "2" + blanks + ",3", 1 + 2 * 256 + 3 * 65536},
        {std::string(200000, '0') + "7,0,0", 7},
        {std::string(200000, '1') + ",0,0", def},
        {"1,2,3" + blanks, def},
        {std::string(200000, ','), def},
    };
    for (const auto& c : cases) {
        // The message shows just the first eight characters, since a failing text can be hundreds
        // of thousands long.
        EXPECT_EQ(storeWith(c.text).getColor("S", "K", def), c.expected) << c.text.substr(0, 8);
    }
}

TEST(IniFileTest, ReadsPointsRectanglesAndSpacePoints) {
    const platform::gfx::Point defPoint{-1, -2};
    EXPECT_EQ(storeWith("10,20").getPoint("S", "K", defPoint), (platform::gfx::Point{10, 20}));
    // Parts after the second are ignored for a point.
    EXPECT_EQ(storeWith("10,20,30").getPoint("S", "K", defPoint), (platform::gfx::Point{10, 20}));
    // One bad or missing part rejects the whole text, so a result never mixes parsed and default
    // coordinates. A blank after the comma counts as bad here, unlike in a colour.
    for (const char* bad : {"10", "10,x", "10, 20", ",10,20", ""}) {
        EXPECT_EQ(storeWith(bad).getPoint("S", "K", defPoint), defPoint) << bad;
    }
    const platform::gfx::Rect defRect{1, 2, 3, 4};
    EXPECT_EQ(storeWith("-5,6,70,80").getRect("S", "K", defRect), (platform::gfx::Rect{-5, 6, 70, 80}));
    // Three of four parts give the default {1, 2, 3, 4}, not {5, 6, 70, 4}.
    EXPECT_EQ(storeWith("5,6,70").getRect("S", "K", defRect), defRect);
    const dPoint defSpace(1, 1, 1);
    EXPECT_EQ(storeWith("0.5,-2,1e3").getDPoint("S", "K", defSpace), dPoint(0.5, -2, 1000));
    EXPECT_EQ(storeWith("0.5,-2").getDPoint("S", "K", defSpace), defSpace);
}

TEST(IniFileTest, WritesTypedValuesThatReadBack) {
    IniFileMap store;
    store.setColor("S", "C", platform::gfx::makeRgb(1, 2, 3));
    store.setDouble("S", "D", 0.5);
    // A third shows the precision of setDouble: the text is 0.333333, so a value that needs more
    // digits does not read back exactly.
    store.setDouble("S", "E", 1.0 / 3.0);
    store.setBool("S", "B", 0);
    store.setInt("S", "I", -42);
    store.setPoint("S", "P", {3, -4});
    store.setRect("S", "R", {1, 2, 3, 4});
    // Coordinates of a space point are written with sixteen decimals instead, and the point
    // compares equal to the original after reading.
    store.setDPoint("S", "X", dPoint(0.1, 2, -3));
    EXPECT_EQ(store.getString("S", "C", ""), "1,2,3");
    EXPECT_EQ(store.getString("S", "D", ""), "0.5");
    EXPECT_EQ(store.getString("S", "E", ""), "0.333333");
    EXPECT_EQ(store.getString("S", "B", ""), "false");
    EXPECT_EQ(store.getString("S", "I", ""), "-42");
    EXPECT_EQ(store.getString("S", "P", ""), "3,-4");
    EXPECT_EQ(store.getString("S", "R", ""), "1,2,3,4");
    EXPECT_EQ(store.getString("S", "X", ""), "0.1000000000000000,2.0000000000000000,-3.0000000000000000");
    EXPECT_EQ(store.getColor("S", "C", 0), platform::gfx::makeRgb(1, 2, 3));
    EXPECT_EQ(store.getDPoint("S", "X", dPoint()), dPoint(0.1, 2, -3));
}

TEST(IniFileTest, ReadsMultiLineTexts) {
    EXPECT_EQ(storeWith("a<br>b<br>").getMultiLineString("S", "K", ""), "a\r\nb\r\n");
    // The default passes through the same replacement of <br> by CR LF as a stored text does.
    EXPECT_EQ(storeWith(std::nullopt).getMultiLineString("S", "K", "x<br>y"), "x\r\ny");
}

TEST(IniFileTest, CopiesValuesAndSections) {
    IniFileMap source;
    source.setString("S", "A", "1");
    // The empty value is what separates the two copies below: copyValue skips it, copySection
    // takes it over.
    source.setString("S", "B", "");
    source.setString("S", "C", "3");
    IniFileMap target;
    target.setString("S", "OLD", "x");
    target.setString("S", "B", "keep");
    target.copyValue(source, "S", "B"); // empty: not copied
    EXPECT_EQ(target.getString("S", "B", ""), "keep");
    target.copyValue(source, "S", "A");
    EXPECT_EQ(target.getString("S", "A", ""), "1");
    // The section is replaced and not merged: OLD disappears, and B changes from "keep" to the
    // empty value of the source.
    target.copySection(source, "S");
    std::vector<std::string> keys;
    target.getKeyNames(keys, "S", "");
    EXPECT_EQ(keys, (std::vector<std::string>{"A", "B", "C"}));
    // The default "?" proves that B exists with an empty value, since an absent key would return
    // the question mark.
    EXPECT_EQ(target.getString("S", "B", "?"), "");
    target.copySection(source, "T"); // absent in the source: the section here ends up empty
    // Z gives the second copy something to clear; after it the section is still there but has no
    // keys.
    target.setString("T", "Z", "1");
    target.copySection(source, "T");
    EXPECT_TRUE(target.hasSection("T"));
    EXPECT_FALSE(target.getKeyNames(keys, "T", ""));
}
