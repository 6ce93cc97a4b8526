#include "core/i18n/SingleByteTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/i18n/Conversion.h"
#include "platform/os/CodePage.h"
#include "support/TestSupport.h"

namespace single_byte_table_test {
namespace {

using kytest::toHex;

const std::vector<std::string> kPages = {"ISO-8859-1", "ISO-8859-2", "ISO-8859-5", "ISO-8859-7",
                                         "ISO-8859-8", "ISO-8859-9", "TIS-620",    "CP1252"};

// What the system conversion gives for the text, as the program converted before the tables:
// the clean result, or the substituted one and false.
struct Converted {
    std::string text;
    bool clean = false;
};

Converted throughTheSystem(const std::string& text, const std::string& from, const std::string& to) {
    Converted out;
    out.clean = platform::convertCodePage(text, from, to, out.text, platform::Unconvertible::Fail);
    if (!out.clean) {
        platform::convertCodePage(text, from, to, out.text, platform::Unconvertible::Substitute);
    }
    return out;
}

// Every byte of each page, alone between ASCII and all in one value: the same characters, the
// same substitutes for unassigned bytes and the same verdict as the system conversion.
TEST(SingleByteTableTest, DecodesEveryByteAsTheSystemDoes) {
    for (const std::string& page : kPages) {
        ASSERT_NE(i18n::SingleByteTable::find(page), nullptr) << page;
        std::string all;
        for (int byte = 0x80; byte <= 0xFF; ++byte) {
            const std::string value = std::string("a") + static_cast<char>(byte) + "z";
            all += static_cast<char>(byte);
            const Converted expected = throughTheSystem(value, page, "UTF-8");
            std::string out;
            EXPECT_EQ(i18n::toInternal(value, page, out), expected.clean) << page << " " << byte;
            EXPECT_EQ(toHex(out), toHex(expected.text)) << page << " " << byte;
        }
        const Converted expected = throughTheSystem(all, page, "UTF-8");
        std::string out;
        EXPECT_EQ(i18n::toInternal(all, page, out), expected.clean) << page;
        EXPECT_EQ(toHex(out), toHex(expected.text)) << page;
    }
}

// Every character a page holds goes back to its byte; characters it cannot hold and malformed
// UTF-8 give what the system conversion gives, and false.
TEST(SingleByteTableTest, EncodesAsTheSystemDoes) {
    const std::vector<std::string> foreign = {
        "山田",
        "€ 10",
        "😀 smile",
        "cut \xC3",
        "stray \x80 byte",
        "over\xC0\xAF",
        "\xED\xA0\x80",
        "Straße ŁÓDŹ",
        "ok \xEF\xBF\xBD",
        "Ωμέγα ПРИВЕТ",
        "สมชาย^ใจดี",
        "\xE0\xB8",
        "",
        // Malformed runs among characters the page holds, cannot hold, and ASCII: each run is
        // one substitute, and a character the page cannot hold still decides the verdict.
        "M\xFCller \xFF\xFE",
        "\xC3\xFF\xBC \xC3\xA9",
        "cut three \xE4\xB8"
        "A",
        "cut four \xF0\x9F\x98",
        "above \xF4\x90\x80\x80",
        "\xFF\xC2\xA0\xFF",
        "\xFF山",
        "Ж\x80",
    };
    for (const std::string& page : kPages) {
        std::vector<std::string> texts = foreign;
        for (int byte = 0x80; byte <= 0xFF; ++byte) {
            const Converted character =
                throughTheSystem(std::string(1, static_cast<char>(byte)), page, "UTF-8");
            if (character.clean) {
                texts.push_back("x" + character.text + "y");
            }
        }
        for (const std::string& text : texts) {
            const Converted expected = throughTheSystem(text, "UTF-8", page);
            std::string out;
            EXPECT_EQ(i18n::fromInternal(text, page, out), expected.clean) << page << " " << toHex(text);
            EXPECT_EQ(toHex(out), toHex(expected.text)) << page << " " << toHex(text);
        }
    }
}

// Only single-byte pages get a table: multi-byte and stateful pages, where a byte alone can
// mean something other than the same byte in a run, go the general way.
TEST(SingleByteTableTest, OnlySingleBytePagesHaveATable) {
    struct Case {
        const char* encoding;
        bool table;
    };
    const Case cases[] = {
        {"ISO-8859-1", true},   {"iso-8859-15", true},   {"tis-620", true},      {"CP1251", true},
        {"UTF-8", false},       {"CP932", false},        {"EUC-KR", false},      {"GB2312", false},
        {"ISO-2022-JP", false}, {"NO-SUCH-PAGE", false}, {"ISO-8859-99", false}, {"", false},
    };
    for (int round = 0; round < 2; ++round) { // the second round answers from what the first built
        for (const Case& c : cases) {
            EXPECT_EQ(i18n::SingleByteTable::find(c.encoding) != nullptr, c.table) << c.encoding;
        }
    }
}

} // namespace
} // namespace single_byte_table_test
