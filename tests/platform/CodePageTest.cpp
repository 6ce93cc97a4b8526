#include "platform/os/CodePage.h"

#include <gtest/gtest.h>

#include "support/TestSupport.h"

namespace {

using kytest::fromHex;
using kytest::toHex;
using platform::Unconvertible;

std::string convertOrMark(const std::string& text, const std::string& from, const std::string& to,
                          Unconvertible policy) {
    const auto out = platform::convertCodePage(text, from, to, policy);
    return out ? *out : "<failed>";
}

// Every lead byte with every trail byte, assigned or not.
std::vector<std::string> shiftJisPairs() {
    std::vector<std::string> pairs;
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            if ((lead <= 0x9F || lead >= 0xE0) && trail != 0x7F) {
                pairs.push_back({static_cast<char>(lead), static_cast<char>(trail)});
            }
        }
    }
    return pairs;
}

// Every single byte and every lead/trail pair of Shift_JIS, decoded by us and by Python's cp932
// codec. Python maps five single bytes that Windows treats as extras (0x80, 0xA0, 0xFD to
// 0xFF) to private code points; they are no characters of the code page and are left out.
TEST(CodePageTest, DecodesEveryShiftJisCodeAsPythonDoes) {
    std::vector<std::string> codes;
    for (int b = 0; b < 256; ++b) {
        if (b != 0x80 && b != 0xA0 && b < 0xFD) {
            codes.push_back(std::string(1, static_cast<char>(b)));
        }
    }
    for (const auto& pair : shiftJisPairs()) {
        codes.push_back(pair);
    }
    const auto expected = kytest::pythonForEach("try:\n"
                                                "    out = b.decode('cp932').encode().hex()\n"
                                                "except UnicodeDecodeError:\n"
                                                "    out = '-'\n",
                                                codes);
    platform::CodePageConverter decoder("CP932", "UTF-8");
    int decoded = 0;
    for (std::size_t i = 0; i < codes.size(); ++i) {
        const auto ours = decoder.convert(codes[i], Unconvertible::Fail);
        EXPECT_EQ(ours ? toHex(*ours) : "-", expected[i]) << toHex(codes[i]);
        decoded += ours ? 1 : 0;
    }
    EXPECT_GT(decoded, 7000);
}

// Windows encodes the NEC-selected IBM extensions as the IBM extensions (0xFA40 for U+2170),
// where Python's cp932 keeps the NEC rows; the iconv program follows Windows and is the
// reference for this direction.
TEST(CodePageTest, EncodesEveryShiftJisCharacterAsIconvDoes) {
    std::string allCodes;
    for (const auto& pair : shiftJisPairs()) {
        if (platform::convertCodePage(pair, "CP932", "UTF-8", Unconvertible::Fail)) {
            allCodes += pair;
        }
    }
    const std::string utf8 = *platform::convertCodePage(allCodes, "CP932", "UTF-8");
    const auto reference = kytest::run({"iconv", "-f", "UTF-8", "-t", "CP932"}, utf8);
    ASSERT_EQ(reference.exitCode, 0) << reference.err;
    const auto ours = platform::convertCodePage(utf8, "UTF-8", "CP932", Unconvertible::Fail);
    ASSERT_TRUE(ours.has_value());
    EXPECT_TRUE(*ours == reference.out);
}

TEST(CodePageTest, ConvertsKnownCharacters) {
    struct Case {
        std::string from;
        std::string to;
        std::string inputHex;
        std::string outputHex;
    };
    const Case cases[] = {
        {"CP932", "UTF-8", "8160", "efbd9e"}, // wave dash as Windows maps it
        {"CP932", "UTF-8", "8740", "e291a0"}, // circled one
        {"CP932", "UTF-8", "835c", "e382bd"}, // its trail byte is a backslash
        {"CP932", "UTF-8", "5c7e", "5c7e"},   // backslash and tilde stay ASCII
        {"CP932", "UTF-8", "b1", "efbdb1"},   // half-width katakana
        {"UTF-8", "CP932", "e5b9b4e69c88e697a5", "944e8c8e93fa"},
        {"UTF-8", "CP1252", "e282ac", "80"}, // euro sign
        {"CP1252", "UTF-8", "e9", "c3a9"},
        {"UTF-8", "UTF-16LE", "41e38182", "41004230"},
        {"CP932", "CP1252", "41", "41"}, // between two code pages
        {"UTF-8", "ISO-2022-JP", "61e38182", "611b244224221b2842"},
        {"utf8", "UTF-8", "61", "61"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(toHex(convertOrMark(fromHex(c.inputHex), c.from, c.to, Unconvertible::Fail)),
                  toHex(fromHex(c.outputHex)))
            << c.from << " -> " << c.to << " " << c.inputHex;
    }
}

TEST(CodePageTest, SubstitutesOrFailsOnWhatCannotBeConverted) {
    struct Case {
        std::string from;
        std::string to;
        std::string inputHex;
        std::string substitutedHex;
    };
    const Case cases[] = {
        {"UTF-8", "CP932", "41c3a942", "413f42"},                     // é has no Shift_JIS code
        {"UTF-8", "CP932", "41f09f988042", "413f42"},                 // nor has an emoji: one '?'
        {"CP932", "UTF-8", "4181", "41efbfbd"},                       // text ends after a lead byte
        {"CP932", "UTF-8", "81204142", "efbfbd204142"},               // lead byte with a blank after it
        {"UTF-8", "UTF-8", "41ff42", "41efbfbd42"},                   // malformed UTF-8
        {"UTF-8", "CP1252", "41ff42", "413f42"},                      // U+FFFD itself has no code
        {"UTF-8", "ISO-2022-JP", "e38182c3a9", "1b244224221b28423f"}, // back to ASCII before '?'
        {"UTF-8", "ISO-2022-JP", "e38182ff", "1b244224221b28423f"},   // and so before a bad byte
        {"UTF-8", "ISO-8859-1", "41fffe42e381", "413f3f423f"},        // one '?' per bad byte or cut end
        {"UTF-8", "UTF-16BE", "41ff42", "0041fffd0042"},              // a target that holds U+FFFD
    };
    for (const auto& c : cases) {
        const std::string input = fromHex(c.inputHex);
        EXPECT_EQ(toHex(convertOrMark(input, c.from, c.to, Unconvertible::Substitute)), c.substitutedHex)
            << c.from << " -> " << c.to << " " << c.inputHex;
        EXPECT_EQ(convertOrMark(input, c.from, c.to, Unconvertible::Fail), "<failed>") << c.inputHex;
    }
}

// Random Shift_JIS-like bytes, decoded with replacement by us and by Python: a lead byte that
// no trail byte completes stands for one U+FFFD, and the byte after it is read again.
TEST(CodePageTest, RepairsMalformedShiftJisAsPythonDoes) {
    const auto samples =
        kytest::randomByteStrings(77, "a\x81\x82\x9F\xE0\xEF\x40\x7F\xB1\xFC\x20\x5C", 2000, 6);
    const auto expected = kytest::pythonForEach("out = b.decode('cp932', 'replace').encode().hex()", samples);
    platform::CodePageConverter decoder("CP932", "UTF-8");
    for (std::size_t i = 0; i < samples.size(); ++i) {
        EXPECT_EQ(toHex(*decoder.convert(samples[i])), expected[i]) << toHex(samples[i]);
    }
}

TEST(CodePageTest, UnknownEncodingMakesNoConverter) {
    platform::CodePageConverter converter("NO-SUCH-CODE", "UTF-8");
    EXPECT_FALSE(converter.isValid());
    EXPECT_FALSE(converter.convert("abc").has_value());
    EXPECT_FALSE(platform::convertCodePage("abc", "UTF-8", "NO-SUCH-CODE").has_value());
    EXPECT_FALSE(platform::isCodePageAvailable("NO-SUCH-CODE"));
    EXPECT_TRUE(platform::isCodePageAvailable("CP932"));
}

TEST(CodePageTest, NamesWindowsCodePagesThatTheSystemKnows) {
    struct Case {
        unsigned codePage;
        std::string name;
    };
    const Case cases[] = {{932, "CP932"},
                          {874, "CP874"},
                          {1252, "CP1252"},
                          {65001, "UTF-8"},
                          {28591, "ISO-8859-1"},
                          {28605, "ISO-8859-15"},
                          {50220, "ISO-2022-JP"},
                          {936, "CP936"},
                          {949, "CP949"},
                          {1200, "UTF-16LE"},
                          {20127, "US-ASCII"},
                          {12345, ""},
                          {0, ""}};
    for (const auto& c : cases) {
        EXPECT_EQ(platform::codePageName(c.codePage), c.name) << c.codePage;
        if (!c.name.empty()) {
            EXPECT_TRUE(platform::isCodePageAvailable(c.name)) << c.name;
        }
    }
}

} // namespace
