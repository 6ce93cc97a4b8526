/*
 * Checks the lookup of message texts by number in the table chosen by a language code. The loaded
 * table and the language index are state shared by the whole process, so the fixture loads English
 * again after each test.
 */
#include "core/messages/Messages.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

struct TableCase {
    const char* code;
    unsigned id;
    const char* expected;
};

class MessagesTest : public ::testing::Test {
protected:
    void TearDown() override { util::loadMessageTable("en"); }
};

TEST_F(MessagesTest, ChoosesTableByExactCode) {
    // "th" reads the English texts. A number without a text, or far past the end such as 100000,
    // gives an empty string.
    const TableCase cases[] = {
        {"en", 0, "Failed to save annotation EN"},
        {"th", 0, "Failed to save annotation EN"},
        {"mm", 370, "No meta header"},
        {"id", 0, "Failed to save annotation ID"},
        {"id", 3721, "MS UI Gothic"},
        {"en", 3721, "Tahoma"},
        {"id", 15, "Accession number"},
        {"en", 15, "Accession No."},
        {"id", 2939, "Body Part:%s"},
        {"ja", 1, "○"},
        {"ja", 370, "メタヘッダがありません"},
        {"ja", 3721, "Tahoma"},
        {"EN", 1, "○"}, // codes are case-sensitive: anything unknown is Japanese
        {"xx", 2313, "さん"},
        {"en", 2313, ""},
        {"id", 2313, ""},
        {"id", 3850, ""},
        {"id", 3972, ""},
        {"en", 3973, ""},
        {"en", 100000, ""},
    };
    for (const auto& c : cases) {
        util::loadMessageTable(c.code);
        EXPECT_EQ(util::getMessage(c.id), c.expected) << c.code << " " << c.id;
    }
}

TEST_F(MessagesTest, KeepsEscapesAndPlaceholders) {
    util::loadMessageTable("en");
    // Line breaks come back as real control characters, and %s stays unfilled for the caller to
    // format.
    EXPECT_EQ(util::getMessage(2978),
              "The destination folder contains files.\r\nDelete the files and proceed?");
    EXPECT_EQ(util::getMessage(526), "Failed to delete the file [%s] at the FTP server\n%s");
    // The highest number with an English text; 3973 is empty in the table test above.
    EXPECT_FALSE(util::getMessage(3972).empty());
}

TEST_F(MessagesTest, LoadingLeavesLanguageIndexAlone) {
    util::detail::currentLanguageIndex() = 0;
    util::loadMessageTable("en");
    EXPECT_EQ(util::detail::currentLanguageIndex(), 0);
    EXPECT_EQ(util::getMessage(183), "Today");
}

// Runs in a fresh process, where no table has been loaded yet.
TEST_F(MessagesTest, EveryIdIsEmptyBeforeAnyTableIsLoaded) {
    // The threadsafe style starts the test program again for the child, where a plain fork would
    // inherit tables loaded by earlier tests. No table may be loaded before EXPECT_EXIT, as the
    // child runs these lines too.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            bool allEmpty = true;
            for (unsigned id = 0; id < 3973; ++id) {
                allEmpty = allEmpty && util::getMessage(id).empty();
            }
            std::exit(allEmpty ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(MessagesTest, IndexOutOfRangeGivesEmptyText) {
    util::loadMessageTable("en");
    util::detail::currentLanguageIndex() = 5;
    EXPECT_EQ(util::getMessage(183), "");
    // Put back by hand: TearDown only reloads the table, and loading does not touch the index.
    util::detail::currentLanguageIndex() = 0;
}

} // namespace
