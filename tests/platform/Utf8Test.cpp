#include "platform/os/Utf8.h"

#include <gtest/gtest.h>

#include "support/TestSupport.h"

namespace {

using kytest::toHex;

TEST(Utf8Test, MeasuresWholeCharactersOnly) {
    struct Case {
        std::string text;
        std::size_t pos;
        std::size_t length;
    };
    const Case cases[] = {
        {"a", 0, 1},
        {"\xC3\xA9", 0, 2},         // é
        {"\xE3\x81\x82", 0, 3},     // あ
        {"\xF0\x9F\x98\x80", 0, 4}, // U+1F600
        {"\xE3\x81\x82", 1, 1},     // a trail byte is no start
        {"\xE3\x81", 0, 1},         // cut off at the end
        {"\xC0\x80", 0, 1},         // overlong NUL
        {"\xE0\x80\x80", 0, 1},     // overlong
        {"\xED\xA0\x80", 0, 1},     // surrogate
        {"\xF4\x90\x80\x80", 0, 1}, // above U+10FFFF
        {"\xF5\x80\x80\x80", 0, 1},
        {"\xFF", 0, 1},
        {"\xE3\x41\x82", 0, 1}, // trail byte missing
        {"ab", 2, 0},
        {"ab", 7, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::utf8CharLength(c.text, c.pos), c.length) << toHex(c.text) << " @" << c.pos;
        EXPECT_EQ(platform::isUtf8Multibyte(c.text, c.pos), c.length > 1) << toHex(c.text);
    }
}

TEST(Utf8Test, CutsBeforeASplitCharacter) {
    const std::string text = "a\xE3\x81\x82"
                             "b"; // a, あ, b
    const std::size_t expected[] = {0, 1, 1, 1, 4, 5, 5};
    for (std::size_t limit = 0; limit < std::size(expected); ++limit) {
        EXPECT_EQ(platform::utf8CutPosition(text, limit), expected[limit]) << limit;
    }
}

// Python's strict and replacing UTF-8 decoders are the reference for validity and for the
// U+FFFD that stands for each malformed run.
TEST(Utf8Test, ValidatesAndRepairsAsPythonDoes) {
    const auto samples = kytest::randomByteStrings(
        1234, "a\x80\x8F\x9F\xA0\xBF\xC0\xC2\xDF\xE0\xE3\xED\xEF\xF0\xF4\xF5\xFF\x81\x82", 3000, 6);
    const auto expected =
        kytest::pythonForEach("try:\n"
                              "    b.decode('utf-8'); ok = '1'\n"
                              "except UnicodeDecodeError:\n"
                              "    ok = '0'\n"
                              "out = ok + ' ' + b.decode('utf-8', 'replace').encode().hex()\n",
                              samples);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const std::string ours = std::string(platform::isValidUtf8(samples[i]) ? "1 " : "0 ") +
                                 toHex(platform::sanitizeUtf8(samples[i]));
        EXPECT_EQ(ours, expected[i]) << toHex(samples[i]);
    }
}

} // namespace
