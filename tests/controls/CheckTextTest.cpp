/*
 * Feeds format strings, texts and numbers to CheckText and pins which texts pass, how a format is
 * parsed and how integers are written and read. Length limits count bytes in the interface
 * encoding, so the locale has to be set before a check: the fixture selects code page 932 for each
 * of its tests, and the last test selects UTF-8 by itself. One test takes its expected bytes from
 * Python's codec instead of a fixed table.
 */
#include <gtest/gtest.h>

#include "controls/CheckText.h"
#include "core/i18n/CharsetSetup.h"
#include "support/TestSupport.h"

namespace {

// Runs the test under the Japanese interface (code page 932) and puts the locale back after.
class CheckTextTest : public ::testing::Test {
protected:
    void SetUp() override { i18n::internalLocale.set("Japanese_Japan.932"); }
    void TearDown() override { i18n::internalLocale.set(""); }
};

TEST_F(CheckTextTest, FormatsAcceptAndRefuseTexts) {
    const std::string kanji = "\xE6\xBC\xA2\xE5\xAD\x97";    // two double-byte characters
    const std::string halfKana = "\xEF\xBD\xB1\xEF\xBD\xB2"; // half-width a, i
    // A limit after the colon is a maximum, or a minimum and maximum when there are two, and is
    // read in the format's own base: O:17 means 15, so "20", which is 16, is refused. A colon with
    // nothing after it means a maximum of 0. A minus sign passes only if the format lists it, and
    // alone it is no number. Without a limit, D takes nine digits but not ten, and H seven but not
    // eight. An unknown class such as XYZ adds no characters and does not void the classes beside
    // it.
    const struct Case {
        const char* format;
        int maxLength;
        std::string text;
        bool accepted;
    } cases[] = {
        {"", 5, "abcde", true},
        {"", 5, "abcdef", false},
        {"T", 4, kanji, true},
        {"T", 3, kanji, false},
        {"T", -1, "", true},
        {"D:100", -1, "", true},
        {"D:100", -1, "100", true},
        {"D:100", -1, "101", false},
        {"D:100", -1, "-5", false},
        {"D-:100", -1, "-5", true},
        {"D:10,99", -1, "5", false},
        {"D-:-9,-1", -1, "-", false},
        {"D-:-9,-1", -1, "-3", true},
        {"D", -1, "123456789", true},
        {"D", -1, "1234567890", false},
        {"H", -1, "FFFFFFF", true},
        {"H", -1, "FFFFFFFF", false},
        {"O", -1, "7777777777", true},
        {"H:FF", -1, "FF", true},
        {"H:FF", -1, "100", false},
        {"O:17", -1, "17", true},
        {"O:17", -1, "20", false},
        {"D:", -1, "0", true},
        {"D:", -1, "1", false},
        {"R:0,100", -1, "1.5", true},
        {"R:0,100", -1, "1.2.3", false},
        {"R:0,100", -1, "100.5", false},
        {"A:ALP,NUM", -1, "Ab9", true},
        {"A:ALP,NUM", -1, "A-9", false},
        {"A:ALP,NUM", -1, kanji, false},
        {"A:ALP,XYZ", -1, "Ab", true},
        {"A:ALP,XYZ", -1, "A9", false},
        {"A", -1, "any \xE8\xA1\xA8", true},
        {"A:KNA", -1, halfKana + " " + halfKana, true},
        {"A:KNA", -1, "\xEF\xBD\xA2", false}, // half-width corner bracket
        {"A:KNA", -1, "\xE3\x82\xA2", false}, // full-width katakana
        {"T:abc", -1, "cab", true},
        {"T:abc", -1, "abd", false},
        {"V:PN:KANJI", -1, kanji, true},
        {"V:PN:KANJI", -1, kanji + "=", false},
        {"V:PN:KANJI", -1, "a\\b", false},
        {"V:SH", -1, std::string(16, 'a'), true},
        {"V:SH", -1, std::string(17, 'a'), false},
        {"V:IS", -1, "+12", true},
        {"V:IS", -1, "1+2", false},
        {"V:CS", -1, "ABC_1 2", true},
        {"V:CS", -1, "abc", false},
        {"V:DA", -1, "2024/01/02", true},
        {"V:DA", -1, "2024-01-02", false},
        {"Z", 3, "xyz", true},
        {"Z", 3, "wxyz", false},
        {"T", -1, "\xF0\x9F\x98\x80", false}, // an emoji: code page 932 cannot hold it
        {"T", -1, "\xFF", false},             // not UTF-8
    };
    for (const Case& c : cases) {
        CheckText format(c.format, c.maxLength);
        // The stale start value shows that a refusal empties the output text instead of leaving
        // the old content.
        std::string accepted = "stale";
        EXPECT_EQ(format.check(c.text, &accepted), c.accepted) << c.format << " " << c.text;
        EXPECT_EQ(accepted, c.accepted ? c.text : "") << c.format << " " << c.text;
    }
}

TEST_F(CheckTextTest, ParsesFormatTexts) {
    // The letters before the colon set the kind, the lower-case rule and the allowed sign; the
    // limits behind it are hexadecimal, so 10 is 16 and FF is 255.
    CheckText h("Hl+:10,FF", -1);
    EXPECT_EQ(h.kind(), CheckText::Hexadecimal);
    EXPECT_EQ(h.leadingChars(), "+");
    EXPECT_TRUE(h.hasMinimum());
    EXPECT_EQ(h.minimum(), 16);
    EXPECT_EQ(h.maximum(), 255);
    EXPECT_EQ(h.caseRule(), CheckText::LowerCase);
    // The signs come back as "+-" although the format lists them the other way round, so callers
    // must not rely on the order they wrote.
    CheckText d("Dul-+", -1);
    EXPECT_EQ(d.caseRule(), CheckText::NoCase) << "D keeps no case rule";
    EXPECT_EQ(d.leadingChars(), "+-");
    EXPECT_FALSE(d.hasMaximum());
    // V:CS brings its own limit of 16, which wins over the 200 passed in. V:PN keeps the caller's
    // 200, and an unknown name falls back to plain text with the caller's limit.
    CheckText v("V:CS", 200);
    EXPECT_EQ(v.maxLength(), 16u);
    EXPECT_EQ(v.caseRule(), CheckText::UpperCase);
    CheckText pn("V:PN", 200);
    EXPECT_EQ(pn.maxLength(), 200u);
    CheckText unknown("V:XX", 7);
    EXPECT_EQ(unknown.kind(), CheckText::Text);
    EXPECT_EQ(unknown.maxLength(), 7u);
}

TEST_F(CheckTextTest, FormatsAndReadsValues) {
    // The plus sign is written for positive values only, so 0 stays bare. Formats that hold no
    // integer, R and T, give an empty string.
    EXPECT_EQ(CheckText("D+").formatValue(5), "+5");
    EXPECT_EQ(CheckText("D+").formatValue(0), "0");
    EXPECT_EQ(CheckText("D+").formatValue(-5), "-5");
    EXPECT_EQ(CheckText("Hl").formatValue(255), "ff");
    EXPECT_EQ(CheckText("H").formatValue(255), "FF");
    EXPECT_EQ(CheckText("O").formatValue(8), "10");
    EXPECT_EQ(CheckText("R").formatValue(1), "");
    EXPECT_EQ(CheckText("T").formatValue(1), "");

    int value = -1;
    // Reading stops at the first character that is no digit, so trailing letters do not make the
    // call fail.
    EXPECT_TRUE(CheckText("D").getValue("12ab", &value));
    EXPECT_EQ(value, 12);
    EXPECT_FALSE(CheckText("R").getValue("12", &value));
    EXPECT_FALSE(CheckText("D:100").getValue("101", &value));
    EXPECT_TRUE(CheckText("H").getValue("ff", &value));
    EXPECT_EQ(value, 255);
    EXPECT_TRUE(CheckText("O").getValue("17", &value));
    EXPECT_EQ(value, 15);
    // Eleven digits would overflow atoi; they are refused instead.
    value = -1;
    EXPECT_FALSE(CheckText("D").getValue("99999999999", &value));
    EXPECT_FALSE(CheckText("D").getValue("999999999999999999999999", &value));
    // Both refused reads leave the caller's variable as it was.
    EXPECT_EQ(value, -1);
    // The smallest int has a magnitude one above the largest positive int, so the sign must be
    // taken into account before the range is judged.
    EXPECT_TRUE(CheckText("D-").getValue("-2147483648", &value));
    EXPECT_EQ(value, -2147483648);
}

// Counts the calls of the virtual applyFormat. A virtual call made while the CheckText base is
// still being constructed cannot reach this override, so the count covers only calls made on the
// finished object.
struct Hook : CheckText {
    int calls = 0;
    Hook() : CheckText("", -1) {}
    void applyFormat() override { ++calls; }
};

TEST_F(CheckTextTest, SetFormatEndsWithTheHook) {
    Hook hook;
    hook.setFormat("D", -1);
    hook.setFormat("T", 3);
    EXPECT_EQ(hook.calls, 2);
    EXPECT_EQ(hook.kind(), CheckText::Text);
}

// The byte lengths the limits count are those of Python's cp932 codec. The bytes themselves
// agree too, but for 髙: glibc writes the IBM extension code FBFC, Python the NEC-selected
// code EEE0 of the same character; both are two bytes.
TEST_F(CheckTextTest, LengthsCountCodePage932BytesAsPythonDoes) {
    const std::string taka = "\xE9\xAB\x99";
    const std::vector<std::string> samples = {
        "\xEF\xBD\xB1",     // half-width a
        "\xE3\x82\xA2",     // katakana a
        "\xE8\xA1\xA8",     // the kanji with trail byte 5C
        "\xE3\x82\xBD",     // so
        taka,               // the IBM extension taka
        "\xEF\xBD\x9E",     // full-width tilde
        "\xE3\x80\x9C",     // wave dash
        "\xF0\x9F\x98\x80", // emoji
    };
    // The script runs once per sample with the sample's bytes in b, and hands back hex digits, or
    // "none" where the code page has no such character.
    const auto python =
        kytest::pythonForEach("try:\n    out = b.decode('utf-8').encode('cp932').hex()\nexcept "
                              "UnicodeEncodeError:\n    out = 'none'",
                              samples);
    // The loop pairs the two lists by index, so a short answer must end the test here.
    ASSERT_EQ(python.size(), samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
        std::string bytes;
        const bool held = CheckText::toInterfaceBytes(samples[i], bytes);
        std::string hex;
        // The unsigned type matters: with a signed char, bytes from 80 up would give a negative
        // index after the shift.
        for (unsigned char c : bytes) {
            static const char* digits = "0123456789abcdef";
            hex += digits[c >> 4];
            hex += digits[c & 15];
        }
        ASSERT_EQ(held, python[i] != "none") << samples[i];
        EXPECT_EQ(bytes.size() * 2, held ? python[i].size() : 0u) << samples[i];
        EXPECT_EQ(hex, samples[i] == taka ? "fbfc" : held ? python[i] : "") << samples[i];
        CheckText limit("T", 1);
        // One encoded byte is two hex digits, so only such samples may pass a limit of 1. "none"
        // has four characters and therefore also counts as refused.
        EXPECT_EQ(limit.check(samples[i]), python[i].size() == 2) << samples[i];
    }
    EXPECT_EQ(python[4], "eee0");
}

// There is no fixture here, so the test restores the locale itself. The checks are EXPECT ones,
// which carry on after a failure and let the last line run.
TEST(CheckTextOtherInterfaces, CountUtf8BytesOutsideJapanese) {
    i18n::internalLocale.set(".utf8");
    CheckText limit("T", 3);
    EXPECT_TRUE(limit.check("\xE8\xA1\xA8"));
    // The literal is split because the letter a is a hex digit and would otherwise be read as part
    // of the escape before it. Together they are four bytes, one over the limit.
    EXPECT_FALSE(limit.check("\xE8\xA1\xA8"
                             "a"));
    EXPECT_TRUE(limit.check("\xF0\x9F\x98\x80") == false);
    i18n::internalLocale.set("");
}

} // namespace
