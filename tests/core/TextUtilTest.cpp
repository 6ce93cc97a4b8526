/*
 * Checks the text helpers: code-page conversion, splitting, trimming, searching, number and
 * version formatting, escaping and bounded copying. Most tests walk a table of inputs and expected
 * results, with the failing row named in the message. Multibyte text runs through many of them,
 * because a helper that works byte by byte can cut a character or match in the middle of one.
 * Several functions are close relatives that differ in how they treat empty, null or oversized
 * input, and the rows pin those differences down.
 */
#include "core/text/TextUtil.h"

#include <gtest/gtest.h>

#include <cstring>

#include "support/TestSupport.h"

namespace {

using Tokens = std::vector<std::string>;

// Shift_JIS text from the iconv program is the reference for the named code-page forms.
TEST(TextUtilTest, ConvertsBetweenUtf8AndNamedCodePages) {
    const std::string utf8 = "\xE6\x82\xA3\xE8\x80\x85 \xEF\xBD\xB1 \\~\xE2\x91\xA0"; // 患者, ｱ, \~, ①
    const auto sjis = kytest::run({"iconv", "-f", "UTF-8", "-t", "CP932"}, utf8);
    ASSERT_EQ(sjis.exitCode, 0) << sjis.err;
    EXPECT_EQ(util::utf8ToAnsi(utf8, "CP932"), sjis.out);
    EXPECT_EQ(util::ansiToUtf8(sjis.out, "CP932"), utf8);
    // With no code page named, valid UTF-8 passes through unchanged in both directions.
    EXPECT_EQ(util::ansiToUtf8(utf8), utf8);
    EXPECT_EQ(util::utf8ToAnsi(utf8), utf8);
}

TEST(TextUtilTest, ConversionsRepairOrSubstituteWhatDoesNotFit) {
    // FF cannot occur in UTF-8, so it becomes U+FFFD (EF BF BD). The literal is split before the b
    // because b is a hex digit and would be read as part of the escape.
    EXPECT_EQ(util::ansiToUtf8("a\xFF"
                               "b"),
              "a\xEF\xBF\xBD"
              "b");
    // é has no form in CP932 and becomes a question mark.
    EXPECT_EQ(util::utf8ToAnsi("a\xC3\xA9"
                               "b",
                               "CP932"),
              "a?b");
    // 81 is the first byte of a two-byte character in CP932; with nothing after it, it is repaired
    // like any invalid byte.
    EXPECT_EQ(util::ansiToUtf8("a\x81", "CP932"), "a\xEF\xBF\xBD");
    EXPECT_EQ(util::ansiToUtf8("abc", "NO-SUCH-CODE"), "");
    // The length is given so that the string holds the zero byte; conversion must not stop there.
    EXPECT_EQ(util::ansiToUtf8(std::string("a\0b", 3)), std::string("a\0b", 3));
}

TEST(TextUtilTest, BufferConversionsReportSizeAndRefuseSmallBuffers) {
    const char* source = "\xE6\x82\xA3"; // 患: two bytes in Shift_JIS
    std::size_t length = 0;
    // A null buffer only asks for the size. The answer, 3, is the two converted bytes plus room
    // for a terminator.
    EXPECT_TRUE(util::utf8ToAnsi(source, nullptr, length, "CP932"));
    EXPECT_EQ(length, 3u);

    char buffer[8];
    std::memset(buffer, 'x', sizeof buffer);
    // On entry length is the buffer's capacity, on success the bytes written. Exactly 2 is enough,
    // although the size query above answered 3.
    length = 2;
    EXPECT_TRUE(util::utf8ToAnsi(source, buffer, length, "CP932"));
    EXPECT_EQ(length, 2u);
    EXPECT_EQ(std::string(buffer, 3), "\x8A\xB3x"); // no terminator written

    length = 2;
    std::memset(buffer, 'x', sizeof buffer);
    // The character needs three bytes in UTF-8 and only two are offered: the call fails, reports 3
    // + 1 = 4 and leaves the buffer untouched.
    EXPECT_FALSE(util::ansiToUtf8("\x8A\xB3", buffer, length, "CP932"));
    EXPECT_EQ(length, 4u);
    EXPECT_EQ(buffer[0], 'x');

    length = 5;
    EXPECT_FALSE(util::ansiToUtf8(nullptr, buffer, length));
}

TEST(TextUtilTest, SplitsAtWholeDelimiterText) {
    struct Case {
        std::string text;
        std::string delimiter;
        Tokens tokens;
    };
    // An empty text gives no tokens, while a lone delimiter gives two empty ones. The delimiter is
    // matched as a whole from the left, so a:::b splits at the first two colons and the third
    // stays with b.
    const Case cases[] = {
        {"", ",", {}},
        {"abc", "", {"abc"}},
        {"a::b", "::", {"a", "b"}},
        {"a,,b,", ",", {"a", "", "b", ""}},
        {",", ",", {"", ""}},
        {"a:::b", "::", {"a", ":b"}},
        {"1\\2\\3", "\\", {"1", "2", "3"}},
        {"\xE6\x82\xA3\xE3\x80\x81x", "\xE3\x80\x81", {"\xE6\x82\xA3", "x"}},
    };
    for (const auto& c : cases) {
        // The old entry shows that split replaces the list and does not add to it.
        Tokens tokens{"stale"};
        util::split(tokens, c.text, c.delimiter);
        EXPECT_EQ(tokens, c.tokens) << c.text << " / " << c.delimiter;
    }
}

TEST(TextUtilTest, TokenizesAtCharacterSets) {
    struct Case {
        std::string text;
        std::string delimiters;
        Tokens withEmpty;
        Tokens withoutEmpty;
    };
    // With empty tokens kept, a non-empty text gives one token more than it has delimiters: the
    // four commas of ",a,,b," make five tokens. Each character of the delimiter text counts on its
    // own, unlike in split.
    const Case cases[] = {
        {"", ",", {}, {}},
        {",", ",", {"", ""}, {}},
        {",,", ",", {"", "", ""}, {}},
        {"a,,b", ",", {"a", "", "b"}, {"a", "b"}},
        {",a", ",", {"", "a"}, {"a"}},
        {"a,", ",", {"a", ""}, {"a"}},
        {",a,,b,", ",", {"", "a", "", "b", ""}, {"a", "b"}},
        {"a b|c", " |", {"a", "b", "c"}, {"a", "b", "c"}},
        {"abc", "", {"abc"}, {"abc"}},
        // A multibyte delimiter matches whole characters only: 、 is E3 80 81, and ぁ (E3 81 81)
        // shares its last byte.
        {"\xE3\x81\x81\xE3\x80\x81x", "\xE3\x80\x81", {"\xE3\x81\x81", "x"}, {"\xE3\x81\x81", "x"}},
        // A stray byte is a character of its own and may be a delimiter.
        {"a\xFF"
         "b",
         "\xFF",
         {"a", "b"},
         {"a", "b"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(util::tokenize(c.text, c.delimiters), c.withEmpty) << c.text;
        EXPECT_EQ(util::tokenizeNoEmpty(c.text, c.delimiters), c.withoutEmpty) << c.text;
        // The C-string form drops empty tokens, so it shares the expected list of tokenizeNoEmpty.
        EXPECT_EQ(util::tokenizeMultibyte(c.text.c_str(), c.delimiters.c_str()), c.withoutEmpty) << c.text;
    }
    EXPECT_EQ(util::tokenizeMultibyte(nullptr, ","), Tokens{});
}

TEST(TextUtilTest, ParsesCommandLines) {
    struct Case {
        const char* line;
        Tokens args;
    };
    // Each blank outside quotes ends an argument, so a double or leading blank gives an empty one,
    // but a trailing blank adds nothing. Quotes around a whole argument are removed, except for an
    // empty pair, which stays as it is. Quotes that start inside an argument, as in /Std:"1.2 3",
    // stay too, but still keep the blank from splitting it.
    const Case cases[] = {
        {nullptr, {}},
        {"", {}},
        {"a  b", {"a", "", "b"}},
        {" a", {"", "a"}},
        {"a ", {"a"}},
        {"\"x y\"", {"x y"}},
        {"\"\"", {"\"\""}},
        {"/Std:\"1.2 3\" /S", {"/Std:\"1.2 3\"", "/S"}},
        {"\"a b\" c", {"a b", "c"}},
        {"\"open a", {"\"open a"}}, // an unclosed quote keeps the rest
        {"\xE6\x82\xA3 \"\xE8\x80\x85 x\"", {"\xE6\x82\xA3", "\xE8\x80\x85 x"}},
    };
    for (const auto& c : cases) {
        Tokens args{"stale"};
        util::parseCommandLine(args, c.line);
        EXPECT_EQ(args, c.args) << (c.line != nullptr ? c.line : "(null)");
    }
}

TEST(TextUtilTest, TrimsBlanksOnly) {
    struct Case {
        std::string text;
        std::string trimmed;
        std::string trimmedRight;
    };
    // Only spaces are trimmed. In the last row the final space goes, while the tab, CR and LF
    // stay, even at the ends.
    const Case cases[] = {
        {"  a b  ", "a b", "  a b"},
        {"    ", "", ""},
        {"", "", ""},
        {"\ta\r\n ", "\ta\r\n", "\ta\r\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(util::trim(c.text), c.trimmed);
        EXPECT_EQ(util::trimRight(c.text), c.trimmedRight);
        // Despite its general name, the copy is trimmed on the right only, so it is checked
        // against trimmedRight.
        EXPECT_STREQ(util::newTrimmedCopy(c.text.c_str()).get(), c.trimmedRight.c_str());
    }
    EXPECT_STREQ(util::newTrimmedCopy(nullptr).get(), "");
}

TEST(TextUtilTest, JoinsAndTestsMembership) {
    // A separator appears only once there is text before it: leading empty items vanish, while
    // those in the middle or at the end still leave their comma.
    EXPECT_EQ(util::join({"", "", "c"}, ","), "c");
    EXPECT_EQ(util::join({"", "b"}, ","), "b");
    EXPECT_EQ(util::join({"a", "", "b"}, ","), "a,,b");
    EXPECT_EQ(util::join({"a", ""}, ","), "a,");
    EXPECT_EQ(util::join({}, ","), "");

    const Tokens list{"CT", "MR", ""};
    EXPECT_TRUE(util::contains(list, std::string("MR")));
    // The list holds an empty entry, so an empty text is found, yet a null pointer below is not
    // taken for it.
    EXPECT_TRUE(util::contains(list, ""));
    EXPECT_FALSE(util::contains(list, "mr"));
    EXPECT_FALSE(util::contains(list, "M"));
    EXPECT_FALSE(util::contains(list, static_cast<const char*>(nullptr)));

    EXPECT_TRUE(util::startsWith("abc", "ab"));
    // An empty prefix does not match, unlike in the standard starts_with.
    EXPECT_FALSE(util::startsWith("abc", ""));
    EXPECT_FALSE(util::startsWith("ab", "abc"));

    EXPECT_TRUE(util::isHttpUrl("http://host/"));
    EXPECT_TRUE(util::isHttpUrl("https://host/"));
    // The scheme must stand at the very start and in lower case.
    EXPECT_FALSE(util::isHttpUrl("HTTP://host/"));
    EXPECT_FALSE(util::isHttpUrl(" http://host/"));
    EXPECT_FALSE(util::isHttpUrl("ftp://host/"));
}

TEST(TextUtilTest, FindsWholeCharactersOnly) {
    const std::string npos = "npos";
    struct Case {
        std::string text;
        std::string character;
        std::size_t start;
        std::size_t found;
    };
    // ぁ (E3 81 81) holds the bytes 81 81; あ is E3 81 82.
    const std::string text = "a\xE3\x81\x81\xE3\x81\x82"
                             "b\xE3\x81\x82";
    // The characters of text start at bytes 0, 1, 4, 7 and 8. Starting at 5, inside the あ at 4,
    // the search goes on to the one at 8; starting at 9, inside the last one, it finds nothing. A
    // start of npos still finds the b at 7, while a start at the text's size finds nothing.
    const Case cases[] = {
        {text, "\xE3\x81\x82", 0, 4},
        {text, "\xE3\x81\x82", 5, 8}, // a start inside a character does not find a false match
        {text, "\xE3\x81\x82", 9, std::string::npos},
        {text, "b", std::string::npos, 7},
        {text, "\x81", 0, std::string::npos}, // a trail byte never matches
        {text, "\xE3", 0, std::string::npos}, // part of a character
        {text, "\xE3\x81\x82xyz", 0, 4},      // only the first character counts
        {text, "", 0, std::string::npos},
        {text, "a", text.size(), std::string::npos},
        {"a\xFF"
         "b",
         "\xFF", 0, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(util::findMultibyteChar(c.text, c.character, c.start), c.found)
            << kytest::toHex(c.character) << " from " << c.start;
    }
}

TEST(TextUtilTest, RoundsAndFormatsNumbers) {
    // The third argument is the largest dropped digit that still rounds down. For 1.25 to one
    // place the dropped digit is 5: above 4 it rounds up to 1.3, but with 9 it goes down to 1.2.
    // With 0 even the 1 of 1.21 rounds up.
    EXPECT_DOUBLE_EQ(util::roundOff(1.25, 1, 4), 1.3);
    EXPECT_DOUBLE_EQ(util::roundOff(1.25, 1, 9), 1.2);
    EXPECT_DOUBLE_EQ(util::roundOff(1.21, 1, 0), 1.3);
    EXPECT_DOUBLE_EQ(util::roundOff(1.24, 1, 4), 1.2);
    // Negative places round left of the point: -1 rounds to tens, and the dropped 5 is above 4, so
    // 125 becomes 130.
    EXPECT_DOUBLE_EQ(util::roundOff(125, -1, 4), 130);

    struct Case {
        double value;
        int digits;
        std::string text;
    };
    // The plain form is used while the whole part fits the digits, and decimals fill the rest. A
    // leading zero counts as a digit, so 0.01234 with 3 gives 0.012, but a minus sign does not, as
    // -12.5 shows. 1000 needs four digits and turns to exponent form. Asking for 0 digits still
    // gives one.
    const Case cases[] = {
        {12345.6, 3, "1.23e+04"}, {1.234, 3, "1.23"},  {0.01234, 3, "0.012"},
        {0, 3, "0.00"},           {-12.5, 3, "-12.5"}, {999.4, 3, "999"},
        {1000, 3, "1.00e+03"},    {5, 0, "5e+00"},     {1.0 / 0.0, 3, "inf"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(util::formatSignificant(c.value, c.digits), c.text) << c.value << " " << c.digits;
    }
}

TEST(TextUtilTest, ComparesVersions) {
    struct Case {
        std::string first;
        std::string second;
        int sign;
    };
    // Missing or empty parts count as 0, so 1..2 is 1.0.2 and comes before 1.0.3. A part that is
    // no number, or too large for an int, makes the result 0, even where the first parts differ,
    // as in 1.a against 2. The row with both int limits needs the right sign although their
    // difference does not fit an int.
    const Case cases[] = {
        {"10.0", "9.9", 1},
        {"1.0.0", "1", 0},
        {"1.10", "1.9", 1},
        {"1.2", "1.2.0", 0},
        {"1.a", "2", 0},
        {"1..2", "1.0.3", -1},
        {"-1", "1", -1},
        {"+2", "2", 0},
        {"", "", 0},
        {"2147483647", "-2147483648", 1},
        {"1.99999999999", "2", 0},
    };
    for (const auto& c : cases) {
        const int result = util::compareVersion(c.first, c.second, ".");
        // Reduces the result to -1, 0 or 1, since its size varies with the parts compared.
        EXPECT_EQ((result > 0) - (result < 0), c.sign) << c.first << " vs " << c.second;
    }
    // The result is the difference of the first unequal parts, here 3 - 1.
    EXPECT_EQ(util::compareVersion("1.3", "1.1", "."), 2);
}

TEST(TextUtilTest, PadsEncodesAndEscapes) {
    EXPECT_EQ(util::zeroPad("12", 5), "00012");
    // The width is a minimum: longer text is never cut.
    EXPECT_EQ(util::zeroPad("123456", 5), "123456");
    EXPECT_EQ(util::zeroPad(nullptr, 2), "00");

    // A blank becomes a plus sign, so a real plus must be encoded, as %2B below.
    EXPECT_EQ(util::urlEncode("a b"), "a+b");
    EXPECT_EQ(util::urlEncode("a/b"), "a%2Fb");
    EXPECT_EQ(util::urlEncode("~&=%+"), "%7E%26%3D%25%2B");
    EXPECT_EQ(util::urlEncode("\xE3\x81\x82"), "%E3%81%82");
    EXPECT_EQ(util::urlEncode("azAZ09@-_*."), "azAZ09@-_*.");
    EXPECT_EQ(util::urlEncode(std::string("a\0b", 3)), "a%00b"); // strchr would match the terminator

    // Control characters are dropped, apart from tab, CR and LF; 7F goes as well. A zero byte is
    // dropped too and does not end the text.
    EXPECT_EQ(util::xmlEscape(std::string("\t\x07<&>")), "\t&lt;&amp;&gt;");
    EXPECT_EQ(util::xmlEscape("\"'\r\n\x7F\x1F\xE3\x81\x82"), "&quot;&apos;\r\n\xE3\x81\x82");
    EXPECT_EQ(util::xmlEscape(std::string("a\0b", 3)), "ab");
    EXPECT_EQ(util::xmlEscape(static_cast<const char*>(nullptr)), "");
    EXPECT_EQ(util::escapeXmlText("A&B\fC'"), "A&amp;BC&apos;");
}

TEST(TextUtilTest, CopiesWithinBounds) {
    struct Case {
        const char* source;
        std::size_t length;
        bool whole;
        std::string copied;
    };
    // The result is true only when the text and its terminator fit within length, so abcde with 5
    // is copied in full but reported as not whole. An empty text with length 0 fails for the same
    // reason, while a null source counts as an empty text that fits.
    const Case cases[] = {
        {"abcd", 5, true, "abcd"},
        {"abcde", 5, false, "abcde"},
        {"abcdef", 5, false, "abcde"},
        {"", 0, false, ""},
        {nullptr, 3, true, ""},
        {"ab\xE3\x81\x82", 4, false, "ab"}, // あ would not fit whole
        {"ab\xE3\x81\x82", 5, false, "ab\xE3\x81\x82"},
    };
    for (const auto& c : cases) {
        char buffer[16];
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(util::safeCopy(buffer, c.source, c.length), c.whole) << c.copied;
        EXPECT_EQ(std::string(buffer), c.copied);
        if (!c.whole) {
            // The terminator can land one past length, so a caller's buffer needs length + 1
            // bytes. For the row cut before あ, the byte at length is zero as well, although the
            // text already ends at 2.
            EXPECT_EQ(buffer[c.length], '\0');
        }
    }
    EXPECT_FALSE(util::safeCopy(nullptr, "a", 1));
}

} // namespace
