/*
 * Walks a menu tree depth first and removes the commands isRemoved picks, then any popup that its
 * own cleaning has emptied. After each removal tidySeparators repairs the spot.
 */
#include "core/desktop/MenuCleaner.h"

using platform::desktop::Menu;

bool MenuCleaner::clean(Menu* menu) {
    if (!menu || menu->count() == 0) {
        return false;
    }
    bool removed = false;
    std::size_t p = 0;
    while (p < menu->count()) {
        auto& item = menu->at(p);
        if (item.isSeparator()) {
            ++p;
            continue;
        }
        // Both are noted before the removal, which shifts the positions. Afterwards p stays put,
        // since the next item has moved into it.
        const bool wasFirst = p == 0;
        const bool wasLast = p + 1 == menu->count();
        if (item.submenu) {
            // A popup that was empty from the start answers false here and is kept.
            if (!clean(item.submenu.get())) {
                ++p;
                continue;
            }
            removed = true;
            if (item.submenu->count() != 0) {
                ++p;
                continue;
            }
        } else if (!isRemoved(item.id)) {
            ++p;
            continue;
        }
        menu->removeAt(p);
        removed = true;
        tidySeparators(*menu, p, wasFirst, wasLast);
    }
    if (menu->count() > 0) {
        menu->at(0).type &= ~(platform::desktop::MFT_MENUBREAK | platform::desktop::MFT_MENUBARBREAK);
    }
    return removed;
}

// Separators left at an edge of the menu, or two in a row, by the removal at position p.
void MenuCleaner::tidySeparators(Menu& menu, std::size_t p, bool wasFirst, bool wasLast) {
    if (wasFirst) {
        if (menu.count() > 0 && menu.at(0).isSeparator()) {
            menu.removeAt(0);
        }
    } else if (wasLast) {
        if (p >= 1 && p - 1 < menu.count() && menu.at(p - 1).isSeparator()) {
            menu.removeAt(p - 1);
        }
    } else if (p < menu.count() && menu.at(p - 1).isSeparator() && menu.at(p).isSeparator()) {
        menu.removeAt(p);
    }
}
