/*
 * Checks that platform::splitCommandLine cuts a command line into arguments at unquoted blanks,
 * through a table of texts and expected lists.
 */
#include <gtest/gtest.h>

#include "platform/os/CommandLine.h"

namespace {

struct SplitCase {
    const char* text;
    std::vector<std::string> args;
};

TEST(CommandLineTest, SplitsByTheWindowsRules) {
    // Backslashes are special only before a quote: two become one, and an odd one makes the quote
    // literal. Quotes may open inside a word, and "" alone is an empty argument.
    const SplitCase cases[] = {
        {"", {}},
        {"   \t ", {}},
        {"a b  c", {"a", "b", "c"}},
        {"\"C:/A B/x.exe\" /S", {"C:/A B/x.exe", "/S"}},
        {"\"C:/A B/x.exe\"", {"C:/A B/x.exe"}},
        {"a\"b c\"d e", {"ab cd", "e"}},
        {"\"\"", {""}},
        {"\"a \"\" b\"", {"a \" b"}},
        {"a\\\\b", {"a\\\\b"}},
        {"a\\\"b", {"a\"b"}},
        {"a\\\\\"b c\"", {"a\\b c"}},
        {"a\\\\\\\"b", {"a\\\"b"}},
        {"\"unterminated arg", {"unterminated arg"}},
        {"/Study \"1.2.3\" /Key \"k y\"", {"/Study", "1.2.3", "/Key", "k y"}},
        {"$(touch x) ; `id` | &", {"$(touch", "x)", ";", "`id`", "|", "&"}},
    };
    for (const SplitCase& c : cases) {
        EXPECT_EQ(platform::splitCommandLine(c.text), c.args) << c.text;
    }
}

} // namespace
