/*
 * Checks the conversions between JIS and Shift_JIS codes, the decoders and the encoder for text
 * with ISO-2022 escape sequences, and the table that turns code page 932 into internal text. Wide
 * sweeps take their expected values from Python or from the system's converter, and small tables
 * fix the exact bytes for malformed input. The codecs return whether the input was well-formed and
 * fill the output either way, so both are compared in each case. Bytes are mostly compared as hex,
 * which keeps control bytes readable in a failure message.
 */
#include "core/i18n/JisCodec.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "core/i18n/Conversion.h"
#include "platform/os/CodePage.h"
#include "support/TestSupport.h"

namespace {

using kytest::fromHex;
using kytest::toHex;

// Every JIS X 0208 code: Python's iso2022_jp decoder and cp932 encoder give the Shift_JIS
// bytes our arithmetic must give.
TEST(JisCodecTest, JisToShiftJisAgreesWithPython) {
    // Rows and cells both run over 94 values, which makes 8836 codes. Cells without a character
    // come back from Python as "-" and are skipped below.
    std::vector<std::string> codes;
    for (int row = 0x21; row <= 0x7E; ++row) {
        for (int cell = 0x21; cell <= 0x7E; ++cell) {
            codes.push_back(std::string{static_cast<char>(row), static_cast<char>(cell)});
        }
    }
    // The snippet runs for each code as b and leaves its answer in out; the answers are matched to
    // the codes by index. The escape sequences around b open and close a two-byte run, without
    // which the decoder would take the bytes as ASCII.
    const auto expected = kytest::pythonForEach("try:\n"
                                                "    out = (b'\\x1b$B' + b + b'\\x1b(B').decode('iso2022_jp')"
                                                ".encode('cp932').hex()\n"
                                                "except UnicodeError:\n"
                                                "    out = '-'\n",
                                                codes);
    int compared = 0;
    for (std::size_t i = 0; i < codes.size(); ++i) {
        if (expected[i] == "-") {
            continue;
        }
        unsigned char lead = 0;
        unsigned char trail = 0;
        i18n::jisToSjis(static_cast<unsigned char>(codes[i][0]), static_cast<unsigned char>(codes[i][1]),
                        lead, trail);
        EXPECT_EQ(toHex(std::string{static_cast<char>(lead), static_cast<char>(trail)}), expected[i])
            << toHex(codes[i]);
        ++compared;
    }
    // Skipped codes do not fail, so without this bound the test would pass even if Python had
    // refused them all.
    EXPECT_GT(compared, 6800);
}

// Every character of code page 932, as the encoders meet it (internal text through the
// system conversion to code page 932, then to JIS): where Python's iso2022_jp writes it, our
// JIS code is the same, and the characters that only the extensions of code page 932 hold
// (NEC row 13, the IBM extensions, the user-defined area) are refused. Python's cp932 reads six
// codes of row 1 as full-width variants that its iso2022_jp does not write; they are the JIS
// X 0208 characters of those cells all the same.
TEST(JisCodecTest, CharactersEncodeAsPythonWritesThem) {
    std::vector<std::string> codes;
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        // These values are no lead bytes in Shift_JIS: 0xA1 to 0xDF are single-byte katakana.
        if (lead >= 0xA0 && lead < 0xE0) {
            continue;
        }
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            // 0x7F is left out of the trail bytes by Shift_JIS.
            if (trail != 0x7F) {
                codes.push_back(std::string{static_cast<char>(lead), static_cast<char>(trail)});
            }
        }
    }
    // Each answer is two words, the character in UTF-8 and its JIS code, with "-" for what Python
    // cannot give. The slice [3:5] drops the three-byte escape sequence and keeps the code: 8E52
    // gives "e5b1b1 3b33".
    const auto expected =
        kytest::pythonForEach("try:\n"
                              "    s = b.decode('cp932')\n"
                              "    try:\n"
                              "        out = s.encode().hex() + ' ' + s.encode('iso2022_jp')[3:5].hex()\n"
                              "    except UnicodeError:\n"
                              "        out = s.encode().hex() + ' -'\n"
                              "except UnicodeError:\n"
                              "    out = '- -'\n",
                              codes);
    // Collects characters that our code encodes and Python does not. Being a set, it holds a
    // character once even if several codes lead to it, while refused counts codes.
    std::set<std::string> variants;
    int refused = 0;
    for (std::size_t i = 0; i < codes.size(); ++i) {
        const std::string utf8Hex = expected[i].substr(0, expected[i].find(' '));
        const std::string jisHex = expected[i].substr(expected[i].find(' ') + 1);
        if (utf8Hex == "-") {
            continue;
        }
        std::string sjis;
        // Starts from the character and not from codes[i], because code page 932 has several codes
        // for some characters, and the encoder meets the one that the conversion picks.
        ASSERT_TRUE(i18n::fromInternal(fromHex(utf8Hex), "CP932", sjis)) << utf8Hex;
        unsigned char row = 0;
        unsigned char cell = 0;
        // The length is tested first, since both bytes are read for the conversion.
        const bool ours = sjis.size() == 2 && i18n::sjisToJis(static_cast<unsigned char>(sjis[0]),
                                                              static_cast<unsigned char>(sjis[1]), row, cell);
        if (jisHex != "-") {
            EXPECT_TRUE(ours) << utf8Hex;
            EXPECT_EQ(toHex(std::string{static_cast<char>(row), static_cast<char>(cell)}), jisHex) << utf8Hex;
        } else if (ours) {
            variants.insert(utf8Hex);
        } else {
            ++refused;
        }
    }
    // U+FF5E, U+2225, U+FF0D, U+FFE0, U+FFE1, U+FFE2
    EXPECT_EQ(variants, (std::set<std::string>{"efbd9e", "e288a5", "efbc8d", "efbfa0", "efbfa1", "efbfa2"}));
    EXPECT_GT(refused, 700);
}

struct CodecCase {
    const char* name;
    std::string input;
    std::string output;
    bool wellFormed;
};

TEST(JisCodecTest, BuiltInDecoderCases) {
    // In these cases ;3 is the JIS code 3B33, giving 8E52, and ED is 4544, giving 9363. Half a
    // code at the end becomes one question mark (3f), and a control byte in a run becomes one for
    // each byte. An unknown escape sequence is copied as it stands, and what follows it is plain
    // text.
    const CodecCase cases[] = {
        {"kanji", "\x1b$B;3ED\x1b(B", fromHex("8e529363"), true},
        {"lower-case final", "\x1b$b;3ED\x1b(b^x", fromHex("8e5293635e78"), true},
        {"space stays in the run", "\x1b$B;3 ED\x1b(B", fromHex("8e52209363"), true},
        {"katakana after ESC ) I", "\x1b)I\xd4\xcf\x1b(B", fromHex("d4cf"), true},
        {"ESC ( J ends the run", "\x1b$B;3\x1b(Jab", fromHex("8e526162"), true},
        {"cut-off code", "\x1b$B;3E", fromHex("8e523f"), false},
        {"control byte in a run", std::string("\x1b$B;3\r\n", 7), fromHex("8e523f3f"), false},
        {"unknown escape kept, run ended", "\x1b$B;3\x1b$(D!!", fromHex("8e521b2428442121"), false},
        {"lone ESC at the end", "ab\x1b", "ab\x1b", false},
        {"plain", "Yamada^Taro", "Yamada^Taro", true},
    };
    for (const auto& c : cases) {
        std::string out;
        EXPECT_EQ(i18n::decodeJisBuiltIn(c.input, out), c.wellFormed) << c.name;
        EXPECT_EQ(toHex(out), toHex(c.output)) << c.name;
    }
}

TEST(JisCodecTest, ConverterDecoderCases) {
    // This decoder is stricter about escape sequences and treats blanks differently. A lower-case
    // final letter is not recognised, so the text stays unchanged and counts as malformed. A space
    // closes the run, so the ED after it remains the two letters 45 44, and the text still counts
    // as well-formed.
    const CodecCase cases[] = {
        {"kanji", "\x1b$B;3ED\x1b(B", fromHex("8e529363"), true},
        {"space ends the run", "\x1b$B;3 ED\x1b(B", fromHex("8e52204544"), true},
        {"exact comparison", "\x1b$b;3", "\x1b$b;3", false},
        {"katakana", "\x1b)I\xd4\xcf\x1b(B", fromHex("d4cf"), true},
        {"cut-off code", "\x1b$B;3E", fromHex("8e523f"), false},
        {"unknown escape at the end", "ab\x1b$(D", "ab\x1b$(D", false},
        {"escape cut off", "ab\x1b(", "ab\x1b(", false},
    };
    for (const auto& c : cases) {
        std::string out;
        EXPECT_EQ(i18n::decodeIso2022Jp(c.input, out), c.wellFormed) << c.name;
        EXPECT_EQ(toHex(out), toHex(c.output)) << c.name;
    }
}

TEST(JisCodecTest, EncoderCases) {
    // A run is closed before anything of another kind: the caret stands outside the runs, and
    // going from kanji to katakana writes ESC ( B before ESC ) I. A refused two-byte character
    // becomes a single question mark and both its bytes are consumed, so fbfc41 gives "?A". A lead
    // byte at the end also gives one.
    const CodecCase cases[] = {
        {"ASCII unchanged", "Yamada^Taro", "Yamada^Taro", true},
        {"kanji run", fromHex("8e529363"), "\x1b$B;3ED\x1b(B", true},
        {"kanji, caret, kanji", fromHex("8e5293635e91be9859"), "\x1b$B;3ED\x1b(B^\x1b$BB@O:\x1b(B", true},
        {"katakana run", fromHex("d4cfc0de5ec0dbb3"), "\x1b)I\xd4\xcf\xc0\xde\x1b(B^\x1b)I\xc0\xdb\xb3\x1b(B",
         true},
        {"kanji then katakana", fromHex("8e52b1"), "\x1b$B;3\x1b(B\x1b)I\xb1\x1b(B", true},
        {"NEC row 13 refused", fromHex("8e528740"), "\x1b$B;3\x1b(B?", false},
        {"IBM extension refused", fromHex("fbfc41"), "?A", false},
        {"cut-off lead byte", fromHex("418e"), "A?", false},
    };
    for (const auto& c : cases) {
        std::string out;
        EXPECT_EQ(i18n::encodeIso2022Jp(c.input, out), c.wellFormed) << c.name;
        EXPECT_EQ(toHex(out), toHex(c.output)) << c.name;
    }
}

TEST(JisCodecTest, FilterKeepsTheAskedParts) {
    const std::string kanji = "\x1b$B;3ED\x1b(B";
    const std::string kana = "\x1b)I\xd4\xcf\x1b(B";
    // The last byte is a katakana outside any escape run; it is kept or dropped together with the
    // katakana run.
    const std::string text = "Ya" + kanji + "^" + kana + "=\xb1";
    struct Case {
        bool keepKanji;
        bool keepKatakana;
        std::string expected;
    };
    const Case cases[] = {
        {true, true, text},
        {false, false, "Ya^="},
        {true, false, "Ya" + kanji + "^="},
        {false, true, "Ya^" + kana + "=\xb1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(toHex(filterJisText(text, c.keepKanji, c.keepKatakana)), toHex(c.expected))
            << c.keepKanji << c.keepKatakana;
    }
    // An escape sequence of another set stays unless only plain text is kept.
    EXPECT_EQ(filterJisText("a\x1b$(D!!b", true, false), "a\x1b$(D!!b");
    EXPECT_EQ(filterJisText("a\x1b$(Db", false, false), "ab");
    // One byte after the escape sequence is no complete code, so the sequence is dropped and the
    // semicolon stays as text.
    EXPECT_EQ(filterJisText("\x1b$B;", false, true), ";");
}

} // namespace

namespace {

// The table that turns code page 932 into internal text gives what the system conversion
// gives, for every single byte and every pair, well-formed or not.
TEST(JisCodecTest, ShiftJisTableMatchesTheSystemConversion) {
    std::vector<std::string> codes;
    for (int first = 0; first < 256; ++first) {
        codes.push_back(std::string(1, static_cast<char>(first)));
        // Tries values around the limits of the trail byte range, such as 0x7F, 0xFC and 0xFD,
        // after every first byte, including first bytes that are complete characters by
        // themselves.
        for (int second :
             {0x20, 0x40, 0x5C, 0x7E, 0x7F, 0x80, 0x9E, 0x9F, 0xA1, 0xDF, 0xE0, 0xFC, 0xFD, 0xFF}) {
            codes.push_back(std::string{static_cast<char>(first), static_cast<char>(second)});
        }
    }
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            // The letter after the pair shows how many bytes a malformed pair uses up: if the
            // trail byte or the letter were swallowed wrongly, the output would differ.
            codes.push_back(std::string{static_cast<char>(lead), static_cast<char>(trail), 'a'});
        }
    }
    platform::CodePageConverter system("CP932", "UTF-8", platform::Lookup::SystemOnly);
    for (const std::string& code : codes) {
        std::string ours;
        const bool clean = i18n::toInternal(code, "CP932", ours);
        // The strict conversion has no value when something cannot be converted, which must agree
        // with the result of toInternal. The second conversion puts in substitutes and supplies
        // the bytes to compare, so malformed input is checked too.
        const auto strict = system.convert(code, platform::Unconvertible::Fail);
        const auto substituted = system.convert(code);
        // Stops at the first difference, as one wrong rule could otherwise report thousands of
        // codes.
        ASSERT_EQ(clean, strict.has_value()) << toHex(code);
        ASSERT_EQ(toHex(ours), toHex(*substituted)) << toHex(code);
    }
}

} // namespace
