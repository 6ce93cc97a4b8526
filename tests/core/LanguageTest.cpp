/*
 * Checks the language switch and what hangs on it: the index, the code, the message table, number
 * and display item labels, and the refreshers that run on a switch. The current language and the
 * registered refreshers are state shared by the whole process, so tests that change them have to
 * put them back. The LanguageCodesTest cases leave that state alone and check how codes, code
 * pages and locale names are mapped to a language.
 */
#include "core/messages/Language.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/messages/DisplayItemLabels.h"
#include "core/messages/Messages.h"
#include "core/messages/TextRefreshers.h"

namespace {

class LanguageTest : public ::testing::Test {
protected:
    // Puts "en" back after each test, so that none depends on the language the one before it left
    // behind.
    void TearDown() override { util::setLanguage("en"); }
};

TEST_F(LanguageTest, SwitchSetsIndexAndTableByExactCode) {
    struct Case {
        const char* code;
        int index;
        const char* languageCode;
        const char* message0;
    };
    // "mm" and "th" have their own index but show the English text for message 0. A code that
    // matches no language exactly, such as "TH", the empty one or "default", ends at index 0,
    // Japanese.
    const Case cases[] = {
        {"ja", 0, "ja", "アノテーションの保存に失敗しました"},
        {"en", 1, "en", "Failed to save annotation EN"},
        {"id", 2, "id", "Failed to save annotation ID"},
        {"mm", 3, "mm", "Failed to save annotation EN"},
        {"th", 4, "th", "Failed to save annotation EN"},
        {"default", 0, "ja", "アノテーションの保存に失敗しました"},
        {"TH", 0, "ja", "アノテーションの保存に失敗しました"},
        {"", 0, "ja", "アノテーションの保存に失敗しました"},
    };
    for (const auto& c : cases) {
        util::setLanguage(c.code);
        EXPECT_EQ(util::getLanguage(), c.index) << c.code;
        EXPECT_EQ(util::getLanguageCode(), c.languageCode) << c.code;
        EXPECT_EQ(util::getMessage(0), c.message0) << c.code;
    }
}

TEST_F(LanguageTest, LanguageCodeOfIndexOutOfRangeIsEmpty) {
    // The index is written directly because the codes tried above lead to 0 to 4 and cannot
    // produce 5. The value 1 set afterwards is that of "en".
    util::detail::currentLanguageIndex() = 5;
    EXPECT_EQ(util::getLanguageCode(), "");
    util::detail::currentLanguageIndex() = 1;
}

TEST_F(LanguageTest, NumberLabelsFollowTheLanguage) {
    struct Case {
        const char* code;
        int n;
        const char* label;
    };
    // Japanese has full-width digits for 1 to 9 and plain ones from 10 on. Zero, negative numbers
    // and 100 give a mark instead, ※ in Japanese and * in the others.
    const Case cases[] = {
        {"ja", 3, "３"},  {"ja", 1, "１"},  {"ja", 9, "９"},  {"ja", 42, "42"}, {"ja", 10, "10"},
        {"ja", 0, "※"},   {"ja", 100, "※"}, {"ja", -5, "※"},  {"en", 3, "3"},   {"en", 42, "42"},
        {"en", 99, "99"}, {"en", 0, "*"},   {"th", 100, "*"}, {"id", 9, "9"},
    };
    for (const auto& c : cases) {
        util::setLanguage(c.code);
        EXPECT_EQ(util::getNumberLabel(c.n), c.label) << c.code << " " << c.n;
    }
}

TEST(LanguageCodesTest, AcceptsWholeListedCodesOnly) {
    for (const char* code : {"ja", "en", "id", "mm", "th", "auto", "default"}) {
        EXPECT_TRUE(getAvailableLang(code)) << code;
    }
    // "j", "ja,en" and "auto," would pass a plain search in a comma-separated list, so the code
    // has to equal a whole entry.
    for (const char* code : {"", "JA", "j", "jp", "ja,en", "en ", "auto,", "defaults"}) {
        EXPECT_FALSE(getAvailableLang(code)) << code;
    }
}

TEST(LanguageCodesTest, SystemLanguageByCodePage) {
    const unsigned japanese = 932;
    const unsigned western = 1252;
    const unsigned utf8 = 65001;
    const unsigned thai = 874;
    EXPECT_EQ(util::getSystemLanguage(&japanese), "ja");
    EXPECT_EQ(util::getSystemLanguage(&western), "en");
    EXPECT_EQ(util::getSystemLanguage(&utf8), "");
    EXPECT_EQ(util::getSystemLanguage(&thai), "");
    EXPECT_EQ(util::getSystemLanguage(nullptr), "");
}

TEST(LanguageCodesTest, SystemLanguageByLocaleName) {
    // The whole part before the underscore decides, with case respected: "jav_ID" is neither "ja"
    // nor "id" and falls back to "en", as does "JA_JP". Burmese is "my" in locale names but "mm"
    // here.
    const struct {
        const char* locale;
        const char* code;
    } cases[] = {
        {"ja_JP.UTF-8", "ja"}, {"ja", "ja"},          {"th_TH.UTF-8", "th"}, {"id_ID", "id"},
        {"my_MM.UTF-8", "mm"}, {"en_US.UTF-8", "en"}, {"en_GB@euro", "en"},  {"de_DE.UTF-8", "en"},
        {"C", "en"},           {"POSIX", "en"},       {"C.UTF-8", "en"},     {"", "en"},
        {"jav_ID", "en"},      {"JA_JP", "en"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(util::getLocaleLanguage(c.locale), c.code) << c.locale;
    }
}

// The switch has the modules that keep texts read them again, in a fixed order, after the new
// table is current.
std::vector<std::string> g_calls;

TEST_F(LanguageTest, SwitchRunsRefreshersInModuleOrderWithNewTable) {
    using util::TextRefresher;
    // The slots are registered in the reverse of the order expected below, so the result cannot
    // come from the order of registration.
    const TextRefresher slots[] = {TextRefresher::FolderClearTexts, TextRefresher::AdministratorRoleName,
                                   TextRefresher::DecoderTexts};
    std::vector<util::TextRefreshFunction> saved;
    for (TextRefresher slot : slots) {
        saved.push_back(util::textRefresher(slot));
    }
    util::registerTextRefresher(TextRefresher::FolderClearTexts,
                                [] { g_calls.push_back("folder " + util::getMessage(2980)); });
    util::registerTextRefresher(TextRefresher::AdministratorRoleName,
                                [] { g_calls.push_back("admin " + util::getMessage(944)); });
    util::registerTextRefresher(TextRefresher::DecoderTexts, [] { g_calls.push_back("decoder"); });
    g_calls.clear();
    util::setLanguage("en");
    const std::vector<std::string> expected = {"decoder", "admin Administrator",
                                               "folder Failed to delete the file."};
    EXPECT_EQ(g_calls, expected);

    // A null function empties the slot and the switch passes over it. The other two still run,
    // although "en" is already the current language.
    util::registerTextRefresher(TextRefresher::DecoderTexts, nullptr);
    g_calls.clear();
    util::setLanguage("en");
    EXPECT_EQ(g_calls.size(), 2u);
    // saved[i] belongs to slots[i]. The checks above are EXPECT, not ASSERT, because an early
    // return would leave the test's functions registered.
    for (std::size_t i = 0; i < std::size(slots); ++i) {
        util::registerTextRefresher(slots[i], saved[i]);
    }
}

TEST_F(LanguageTest, DisplayItemLabelsFollowTheSwitch) {
    struct Case {
        int row;
        const char* label;
        const char* second;
    };
    const Case cases[] = {
        {0, "EXAM ID", ""},
        {22, "Study comment 1", ""},
        {24, "Study comment 3", ""},
        {59, "Series number", ""},
        {67, nullptr, "Magnification X"},
        {69, nullptr, "Actual size X"},
        {78, "Image Angle", ""},
        {101, nullptr, ""},
    };
    util::setLanguage("en");
    for (const auto& c : cases) {
        if (c.label != nullptr) {
            EXPECT_EQ(displayItemLabel(c.row), c.label) << c.row;
        }
        EXPECT_EQ(displayItemSecondLabel(c.row), c.second) << c.row;
    }
    EXPECT_EQ(displayItemLabel(-1), "");
    EXPECT_EQ(displayItemLabel(kDisplayItemCount), "");
}

// Row i takes message 734 + k, where k counts the rows before it that take from the running
// counter, plus the eight unused messages at row 59.
TEST_F(LanguageTest, DisplayItemLabelsTakeTheRunningMessageIds) {
    util::setLanguage("en");
    unsigned k = 0;
    for (int row = 0; row < kDisplayItemCount; ++row) {
        // The eight are added before the id is formed: row 58 has k = 50 and message 784, row 59
        // has k = 59 and message 793, so 785 to 792 are skipped.
        if (row == 59) {
            k += 8;
        }
        unsigned id = 734 + k;
        // These rows and row 78 leave k alone: row 23 takes 757, rows 24 to 31 take 3665 to 3672,
        // and row 32 goes on with 758.
        if (row >= 24 && row <= 31) {
            id = 3665 + static_cast<unsigned>(row - 24);
        } else if (row == 78) {
            id = 3787;
        } else {
            ++k;
        }
        EXPECT_EQ(displayItemLabel(row), util::getMessage(id)) << row;
    }
}

} // namespace
