/*
 * Builds and searches a tree of menu items in which a popup item holds its submenu by shared
 * pointer. Items sit in a vector, so a reference or pointer to one may dangle once its menu gains
 * or loses an item; the submenu from appendPopup is a separate object and does not move.
 */
#include "platform/desktop/Menu.h"

namespace platform::desktop {

MenuItem& Menu::appendCommand(unsigned id, const std::string& text, unsigned state) {
    MenuItem item;
    item.id = id;
    item.text = text;
    item.state = state;
    m_items.push_back(std::move(item));
    return m_items.back();
}

MenuItem& Menu::appendSeparator() {
    MenuItem item;
    item.type = MFT_SEPARATOR;
    m_items.push_back(std::move(item));
    return m_items.back();
}

Menu& Menu::appendPopup(const std::string& text) {
    MenuItem item;
    item.text = text;
    item.submenu = std::make_shared<Menu>();
    m_items.push_back(std::move(item));
    return *m_items.back().submenu;
}

bool Menu::removeAt(std::size_t position) {
    if (position >= m_items.size()) {
        return false;
    }
    m_items.erase(m_items.begin() + static_cast<std::ptrdiff_t>(position));
    return true;
}

MenuItem* Menu::findCommand(unsigned id) {
    for (MenuItem& item : m_items) {
        // A popup is searched but its own id is not matched.
        if (item.submenu) {
            if (MenuItem* found = item.submenu->findCommand(id)) {
                return found;
            }
        } else if (item.id == id && id != 0) {
            return &item;
        }
    }
    return nullptr;
}

int Menu::defaultItem(bool goIntoPopups) const {
    for (const MenuItem& item : m_items) {
        // The first default item that is not grayed decides; either bit of MFS_GRAYED counts as
        // grayed.
        if ((item.state & MFS_DEFAULT) && !(item.state & MFS_GRAYED)) {
            if (item.submenu && goIntoPopups) {
                const int inner = item.submenu->defaultItem(true);
                if (inner >= 0) {
                    return inner;
                }
            }
            // A popup without an inner default answers with its own id, 0 unless one was set.
            return static_cast<int>(item.id);
        }
    }
    return -1;
}

} // namespace platform::desktop
