#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform::desktop {

// Item types and states, with their Windows values.
constexpr unsigned MFT_STRING = 0x0;
constexpr unsigned MFT_BITMAP = 0x4;
constexpr unsigned MFT_MENUBARBREAK = 0x20;
constexpr unsigned MFT_MENUBREAK = 0x40;
constexpr unsigned MFT_OWNERDRAW = 0x100;
constexpr unsigned MFT_RADIOCHECK = 0x200;
constexpr unsigned MFT_SEPARATOR = 0x800;
constexpr unsigned MFS_GRAYED = 0x3;
constexpr unsigned MFS_CHECKED = 0x8;
constexpr unsigned MFS_DEFAULT = 0x1000;

class Menu;

/// One entry of a menu: a command (id above 0), a separator (id 0, no submenu) or a popup
/// (a submenu). The text holds "&" prefixes and a tab before the accelerator.
struct MenuItem {
    unsigned id = 0;
    std::string text;
    unsigned type = MFT_STRING;
    unsigned state = 0;
    std::uintptr_t data = 0;
    std::shared_ptr<Menu> submenu;

    bool isSeparator() const { return id == 0 && !submenu; }
};

/// A menu tree that code without a toolkit builds, cleans and updates; the user interface
/// turns it into its own menus when it shows them.
class Menu {
public:
    std::size_t count() const { return m_items.size(); }
    MenuItem& at(std::size_t position) { return m_items.at(position); }
    const MenuItem& at(std::size_t position) const { return m_items.at(position); }

    MenuItem& appendCommand(unsigned id, const std::string& text, unsigned state = 0);
    MenuItem& appendSeparator();
    /// Appends a popup item and returns its (new, empty) submenu.
    Menu& appendPopup(const std::string& text);
    /// RemoveMenu by position: the item goes, a submenu is not destroyed for other holders.
    bool removeAt(std::size_t position);

    /// The item of a command anywhere in the tree, null when none.
    MenuItem* findCommand(unsigned id);
    /// GetMenuDefaultItem: the id of the default item, searched in popups too when asked;
    /// nothing (-1) when none.
    int defaultItem(bool goIntoPopups) const;

private:
    std::vector<MenuItem> m_items;
};

/// The command-UI update: a handler that knows a command enables, disables or checks its entry
/// by the item's state bits (MFS_GRAYED, MFS_CHECKED).
class CommandUpdater {
public:
    virtual ~CommandUpdater() = default;
    /// Updates the entry of the command; false when no handler knows it (the entry stays).
    virtual bool updateCommand(unsigned commandId, MenuItem& item) = 0;
};

} // namespace platform::desktop
