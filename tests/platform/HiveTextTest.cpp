// The file-type hive's text: values of every type written by another program keep their type
// and bytes when this program rewrites the hive, and the fuzz target's kept inputs hold up.
#include <gtest/gtest.h>

#include <filesystem>

#include "harness/HiveHarness.h"
#include "platform/desktop/Registry.h"
#include "platform/desktop/internal/HiveText.h"
#include "support/TestSupport.h"

namespace hive_text_test {

namespace reg = platform::registry;

// Each case is written with hiveText, looked for as an exact line and parsed back with
// parseHiveText. The text is checked as well because a writer and a reader that are wrong in the
// same way would still agree.
TEST(HiveTextTest, EveryValueTypeReadsBackAsWritten) {
    // The type of a hex value is hexadecimal in the text: "hex(b)" is REG_QWORD, 11.
    const struct {
        unsigned type;
        const char* bytes;
        // The size is explicit because the bytes contain zeros. It may count the literal's own
        // terminator: "%\0H\0" is four characters and 5 bytes.
        std::size_t size;
        const char* line;
    } cases[] = {
        {reg::REG_SZ, "a\r\nb", 5, "@=hex(1):61,0d,0a,62,00"},
        {reg::REG_EXPAND_SZ, "%\0H\0", 5, "@=hex(2):25,00,48,00,00"},
        {7, "A\0\0", 4, "@=hex(7):41,00,00,00"},
        {9, "\x01", 1, "@=hex(9):01"},
        {11, "\x01\x02\x03\x04\x05\x06\x07\x08", 8, "@=hex(b):01,02,03,04,05,06,07,08"},
        {16, "", 0, "@=hex(10):"},
        {0xffffffffu, "\xff", 1, "@=hex(ffffffff):ff"},
    };
    for (const auto& c : cases) {
        reg::Hive hive;
        hive["key"] = {"Key", reg::Value{c.type, std::string(c.bytes, c.size)}};
        const std::string text = reg::hiveText(hive);
        // The line end is part of the search; without it "@=hex(10):" would also match a value
        // that has bytes after the colon.
        EXPECT_NE(text.find(std::string(c.line) + "\r\n"), std::string::npos) << text;
        const reg::Hive back = reg::parseHiveText(text);
        ASSERT_EQ(back.count("key"), 1u) << c.line;
        ASSERT_TRUE(back.at("key").value) << c.line;
        EXPECT_EQ(back.at("key").value->type, c.type) << c.line;
        EXPECT_EQ(back.at("key").value->bytes, std::string(c.bytes, c.size)) << c.line;
    }
}

TEST(HiveTextTest, ChangingOneKeyLeavesAnotherProgramsValueItsType) {
    kytest::TempDir dir;
    // This must be set before hivePath() is first asked for, so that the test works on a hive in
    // its own folder.
    kytest::ScopedEnv config("XDG_CONFIG_HOME", dir.file("config"));
    std::filesystem::create_directories(std::filesystem::path(reg::ClassesRoot::hivePath()).parent_path());
    kytest::writeFile(reg::ClassesRoot::hivePath(), "Windows Registry Editor Version 5.00\r\n\r\n"
                                                    "[HKEY_CLASSES_ROOT\\Other.count]\r\n"
                                                    "@=hex(b):2a,00,00,00,00,00,00,00\r\n");
    // The first round starts from the other program's text, the second from a hive that setDefault
    // has already been through.
    for (int change = 0; change < 2; ++change) {
        ASSERT_TRUE(reg::ClassesRoot::setDefault(".uidl", "KyClient.uidlist"));
        // The key was written as "Other.count"; the lookup must not depend on case.
        const auto value = reg::ClassesRoot::queryDefault("other.COUNT");
        ASSERT_TRUE(value);
        EXPECT_EQ(value->type, 11u) << kytest::readFile(reg::ClassesRoot::hivePath());
        EXPECT_EQ(value->bytes, std::string("\x2a\0\0\0\0\0\0\0", 8));
    }
}

TEST(HiveFuzzRegressionTest, KeptHiveTextsReadBackAsWritten) {
    EXPECT_EQ(kytest::failedFuzzInputs("platform-fuzz", "hive-", fuzzharness::runHiveInput),
              std::vector<std::string>{});
}

} // namespace hive_text_test
