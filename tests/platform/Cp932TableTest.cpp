#include "platform/os/Cp932Table.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/os/CodePage.h"
#include "support/TestSupport.h"

namespace cp932_table_test {
namespace {

using kytest::toHex;

const std::string kPage = "CP932";

// The system conversion alone (iconv), with the policy: what the table is checked against.
std::optional<std::string> throughTheSystem(const std::string& bytes, const std::string& page = kPage,
                                            platform::Unconvertible policy = platform::Unconvertible::Fail) {
    return platform::CodePageConverter(page, "UTF-8", platform::Lookup::SystemOnly).convert(bytes, policy);
}

const platform::Cp932Table& table() {
    const platform::Cp932Table* found = platform::Cp932Table::find(kPage);
    EXPECT_NE(found, nullptr);
    static const platform::Cp932Table empty;
    return found != nullptr ? *found : empty;
}

// The table against the system on one text: the same verdict, and the same characters where
// both accept it.
void expectAsTheSystem(const std::string& bytes) {
    const auto expected = throughTheSystem(bytes);
    std::string out;
    const bool decoded = table().decode(bytes, out);
    ASSERT_EQ(decoded, expected.has_value()) << toHex(bytes);
    if (decoded) {
        ASSERT_EQ(toHex(out), toHex(*expected)) << toHex(bytes);
    }
}

// Every byte alone and every two-byte sequence: the whole lead and trail grid and beyond it.
TEST(Cp932TableTest, DecodesEveryByteAndPairAsTheSystemDoes) {
    for (int first = 0; first <= 0xFF; ++first) {
        expectAsTheSystem(std::string(1, static_cast<char>(first)));
        for (int second = 0; second <= 0xFF; ++second) {
            expectAsTheSystem(std::string{static_cast<char>(first), static_cast<char>(second)});
        }
    }
}

// The characters one by one (as the JIS and single-byte tables take them): a byte alone where decode
// reads it alone, a pair where decode reads the two as one character, nothing elsewhere.
TEST(Cp932TableTest, GivesEachCharacterAsDecodeReadsIt) {
    const auto decoded = [](const std::string& bytes) {
        std::string out;
        return table().decode(bytes, out) ? out : std::string();
    };
    for (int lead = 0; lead <= 0xFF; ++lead) {
        const auto leadByte = static_cast<unsigned char>(lead);
        const std::string single(table().single(leadByte));
        ASSERT_EQ(toHex(single), lead < 0x80 ? "" : toHex(decoded(std::string(1, static_cast<char>(lead)))))
            << lead;
        for (int trail = 0; trail <= 0xFF; ++trail) {
            const std::string pair(table().pair(leadByte, static_cast<unsigned char>(trail)));
            const std::string both{static_cast<char>(lead), static_cast<char>(trail)};
            const bool readAsOne = lead >= 0x80 && single.empty();
            ASSERT_EQ(toHex(pair), readAsOne ? toHex(decoded(both)) : "") << toHex(both);
        }
    }
}

// A text written into room of roomFor bytes stays inside it, whatever character ends it (the
// three-byte ones most of all), and tells its length.
TEST(Cp932TableTest, StaysInsideTheRoomItAsksFor) {
    struct Case {
        std::string bytes;
        std::string utf8;
    };
    const auto times = [](const std::string& text, int count) {
        std::string all;
        for (int i = 0; i < count; ++i)
            all += text;
        return all;
    };
    const Case cases[] = {
        {"", ""},
        {"\xB1", "\xEF\xBD\xB1"},
        {"\x82\xA0", "\xE3\x81\x82"},
        {"a\xDF", "a\xEF\xBE\x9F"},
        {"\x8E\x52\xB1", "\xE5\xB1\xB1\xEF\xBD\xB1"},
        {"Yamada^T\xB1", "Yamada^T\xEF\xBD\xB1"},
        {times("\xB1", 9), times("\xEF\xBD\xB1", 9)},
    };
    constexpr char kGuard = 0x5A;
    constexpr std::size_t kGuardBytes = 8;
    for (const Case& c : cases) {
        const std::size_t room = platform::Cp932Table::roomFor(c.bytes.size());
        std::string buffer(room + kGuardBytes, kGuard);
        const std::size_t written = table().decodeInto(c.bytes, buffer.data());
        ASSERT_EQ(toHex(buffer.substr(0, written)), toHex(c.utf8)) << toHex(c.bytes);
        EXPECT_EQ(buffer.substr(room), std::string(kGuardBytes, kGuard)) << toHex(c.bytes);
    }
}

// Texts mixing ASCII runs, half-width katakana, pairs and bytes the system refuses, so that
// pairs fall across the eight-byte steps: the same verdict and characters as the system.
TEST(Cp932TableTest, DecodesMixedTextsAsTheSystemDoes) {
    const std::vector<std::string> pieces = {
        "a",
        "Yamada^Taro ",
        "0123456789",
        "\xB1",
        "\xDF",
        "\x8E\x52",
        "\x93\x63\x92\x86",
        "\x81\x40",
        "\xEA\xA4",
        "\xFA\x40",
        "\xF0\x40",
        "\x87\x40",
        "\x80",
        "\xA0",
        "\xFD",
        "\x81",
        "\x82\x20",
        "\x85\x40",
        std::string(1, '\0'),
    };
    std::mt19937 random(932);
    std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
    std::uniform_int_distribution<int> count(0, 12);
    for (int i = 0; i < 3000; ++i) {
        std::string text;
        for (int n = count(random); n > 0; --n) {
            text += pieces[pick(random)];
        }
        expectAsTheSystem(text);
    }
}

// What the table lacks makes it say false; the shared conversion, which reads code page 932
// through the table, then gives what the system gives: the same substitutes and the same
// verdict, as before the table.
TEST(Cp932TableTest, FallsBackWhereTheTableLacksTheText) {
    const std::vector<std::string> texts = {
        "\x93\x63",           // alone: no fallback
        "end \x93",           // a lead byte without its trail
        "\x93",               // the same, alone
        "bad \x81\x20 trail", // a trail byte out of range
        "\x81\x7F",           // the gap in the trail range
        "\x85\x40",           // a pair the page leaves unassigned
        "one \x80 byte",      // single bytes the system refuses
        "\xA0\xFD\xFE\xFF",
        "\x8E\x52\x93\x63\x80\x91\xBE",
    };
    using platform::Unconvertible;
    for (const std::string& text : texts) {
        std::string tableOut;
        const std::optional<std::string> clean = throughTheSystem(text);
        EXPECT_EQ(table().decode(text, tableOut), clean.has_value()) << toHex(text);
        const std::string substituted = throughTheSystem(text, kPage, Unconvertible::Substitute).value();

        const auto strict = platform::convertCodePage(text, kPage, "UTF-8", Unconvertible::Fail);
        EXPECT_EQ(strict.has_value(), clean.has_value()) << toHex(text);
        EXPECT_EQ(toHex(strict.value_or("refused")), toHex(clean.value_or("refused"))) << toHex(text);
        std::string shared;
        EXPECT_TRUE(platform::convertCodePage(text, kPage, "UTF-8", shared, Unconvertible::Substitute));
        EXPECT_EQ(toHex(shared), toHex(substituted)) << toHex(text);
        // Into another code page the text goes through internal text, the table's way too.
        platform::CodePageConverter systemToEuc(kPage, "EUC-JP", platform::Lookup::SystemOnly);
        EXPECT_EQ(toHex(platform::convertCodePage(text, kPage, "EUC-JP").value()),
                  toHex(systemToEuc.convert(text).value()))
            << toHex(text);
    }
}

// The system's names for code page 932 share the table, in any case; other Japanese pages,
// which map some pairs otherwise, do not get it.
TEST(Cp932TableTest, ServesTheNamesOfCodePage932Only) {
    struct Case {
        const char* encoding;
        bool table;
    };
    const Case cases[] = {
        {"CP932", true},        {"cp932", true},    {"MS932", true},     {"WINDOWS-31J", true},
        {"csWindows31J", true}, {"SJIS-WIN", true}, {"SJIS-OPEN", true}, {"SHIFT_JIS", false},
        {"SJIS", false},        {"EUC-JP", false},  {"IBM943", false},   {"UTF-8", false},
        {"CP9320", false},      {"CP93", false},    {"", false},
    };
    // Every pair the table holds, in one text, against the system under each name.
    std::string pairs;
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            const std::string pair{static_cast<char>(lead), static_cast<char>(trail)};
            std::string out;
            if (table().decode(pair, out)) {
                pairs += pair;
            }
        }
    }
    for (const Case& c : cases) {
        const platform::Cp932Table* found = platform::Cp932Table::find(c.encoding);
        EXPECT_EQ(found != nullptr, c.table) << c.encoding;
        // The shared conversion takes the table under these names only (compared whole: the
        // text holds every pair).
        EXPECT_TRUE(platform::convertCodePage(pairs, c.encoding, "UTF-8", platform::Unconvertible::Fail) ==
                    throughTheSystem(pairs, c.encoding))
            << c.encoding;
        if (found != nullptr) {
            std::string out;
            EXPECT_TRUE(found->decode(pairs, out)) << c.encoding;
            EXPECT_EQ(out, throughTheSystem(pairs, c.encoding).value_or("refused")) << c.encoding;
        }
    }
}

} // namespace
} // namespace cp932_table_test
