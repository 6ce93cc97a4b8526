/*
 * Checks how a menu is tidied after commands are taken out of it. Menus are written as short
 * texts: build() turns a text into a menu, the cleaner changes it in place, and describe() turns
 * the result back into the same notation for comparison. SetCleaner supplies the decision which
 * ids go.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>

#include "core/desktop/MenuCleaner.h"

using platform::desktop::Menu;

namespace {

struct SetCleaner : MenuCleaner {
    std::set<unsigned> removed;
    bool isRemoved(unsigned id) override { return removed.count(id) != 0; }
};

// A menu from a compact text: a number is a command, "-" a separator, "(...)" a popup.
void build(Menu& menu, const std::string& text, std::size_t& i) {
    while (i < text.size()) {
        const char c = text[i];
        if (c == ' ') {
            ++i;
        } else if (c == '-') {
            menu.appendSeparator();
            ++i;
        } else if (c == '(') {
            ++i;
            // The position is shared by reference, so the nested call moves it past its own ")"
            // and this loop goes on from there. In "1 (2 3) 4" the call starts at index 3 and
            // returns with 7.
            build(menu.appendPopup("popup"), text, i);
        } else if (c == ')') {
            ++i;
            return;
        } else {
            std::size_t end = i;
            while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) {
                ++end;
            }
            // Any other character is taken for a digit; one that is not leaves an empty string, on
            // which std::stoul throws.
            menu.appendCommand(static_cast<unsigned>(std::stoul(text.substr(i, end - i))), "item");
            i = end;
        }
    }
}

std::string describe(const Menu& menu) {
    std::string out;
    for (std::size_t i = 0; i < menu.count(); ++i) {
        const auto& item = menu.at(i);
        if (!out.empty()) {
            out += ' ';
        }
        out += item.submenu         ? "(" + describe(*item.submenu) + ")"
               : item.isSeparator() ? "-"
                                    : std::to_string(item.id);
    }
    return out;
}

// A popup that loses its last item goes too, and then the separators around it are tidied: "1 -
// (2) - 4" without 2 becomes "1 - 4". The result tells whether anything was removed.
TEST(MenuCleanerTest, RemovesCommandsAndTidiesSeparatorsAndPopups) {
    const struct {
        const char* menu;
        std::set<unsigned> removed;
        const char* expected;
        bool result;
    } cases[] = {
        {"1 - 2 - 3", {2}, "1 - 3", true},   {"1 - 2", {1}, "2", true},
        {"1 - 2", {2}, "1", true},           {"1 2 3", {}, "1 2 3", false},
        {"1 (2 3) 4", {2, 3}, "1 4", true},  {"1 (2 3) 4", {2}, "1 (3) 4", true},
        {"(1 - 2) - 3", {1, 2}, "3", true},  {"1 - (2 - 3) - 4", {2}, "1 - (3) - 4", true},
        {"1 - (2) - 4", {2}, "1 - 4", true}, {"5 6 7", {5, 6, 7}, "", true},
        {"- 1 -", {1}, "-", true},
    };
    for (const auto& c : cases) {
        Menu menu;
        std::size_t i = 0;
        build(menu, c.menu, i);
        SetCleaner cleaner;
        cleaner.removed = c.removed;
        EXPECT_EQ(cleaner.clean(&menu), c.result) << c.menu;
        EXPECT_EQ(describe(menu), c.expected) << c.menu;
    }
    SetCleaner cleaner;
    EXPECT_FALSE(cleaner.clean(nullptr));
    Menu empty;
    EXPECT_FALSE(cleaner.clean(&empty));
}

TEST(MenuCleanerTest, FirstItemNeverStartsAColumn) {
    Menu menu;
    menu.appendCommand(1, "a");
    // Removing command 1 moves this item to the front, where both break flags must be cleared.
    menu.appendCommand(2, "b").type |= platform::desktop::MFT_MENUBREAK | platform::desktop::MFT_MENUBARBREAK;
    SetCleaner cleaner;
    cleaner.removed = {1};
    EXPECT_TRUE(cleaner.clean(&menu));
    EXPECT_EQ(menu.at(0).type & (platform::desktop::MFT_MENUBREAK | platform::desktop::MFT_MENUBARBREAK), 0u);
}

} // namespace
