#pragma once

#include <QMenu>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Dc.h"
#include "platform/gfx/WinTypes.h"

class CoolMenuStyle;

/// The icon menus of the main window: every popup gets an icon column with the icon of each
/// command (from the toolbar images or set per command), a check mark for checked commands,
/// the default item in bold, and one of three sizes that scales icons, items, margins and
/// fonts. A Qt style measures and draws the items; each popup attached to it is prepared when
/// it is about to show.
class CCoolMenu {
public:
    /// One item as the menu shows it.
    struct Item {
        unsigned id = 0; ///< 0 for a separator
        std::string text;
        bool separator = false;
        bool selected = false;
        bool grayed = false;
        bool checked = false;
        bool isDefault = false;
        /// An icon the item carries itself (the item data as an icon in the menus it came from).
        const platform::gfx::Bitmap* ownIcon = nullptr;
    };

    CCoolMenu();
    virtual ~CCoolMenu();
    CCoolMenu(const CCoolMenu&) = delete;
    CCoolMenu& operator=(const CCoolMenu&) = delete;

    /// Sets the size (outside 1 to 3: 1), the check icon from a bitmap resource (0: none) and
    /// whether items have a separate check cell; clears all icons. True.
    bool initialize(int sizeIndex, int checkIconId, bool checkColumn);
    /// Takes the images of a toolbar resource as the normal icons of its commands; false when
    /// the toolbar or its bitmap is missing.
    bool loadToolBar(int resourceId);
    /// The icon at the menu icon size (the same icon at size 1 or when null).
    platform::gfx::Bitmap scaleIcon(const platform::gfx::Bitmap& icon) const;
    /// False (nothing stored) without a normal icon.
    bool setCommandIcons(unsigned id, platform::gfx::Bitmap normal, platform::gfx::Bitmap highlighted = {},
                         platform::gfx::Bitmap disabled = {});
    void copyCommandIcons(unsigned source, unsigned target);
    /// Drops every icon, and icons still deferred.
    void clearIcons();
    /// Runs load once, when an icon is first needed (a popup prepared, an icon looked up or
    /// changed), so that a client that never shows a menu never decodes its pictures.
    void deferIcons(std::function<void(CCoolMenu&)> load);
    /// An icon a subclass supplies before the toolbar image is used; none here.
    virtual platform::gfx::Bitmap getCommandIcon(unsigned id, bool normal);

    /// Lets the style draw the popup and its submenus and prepares it whenever it shows.
    void attach(QMenu* menu);
    /// WM_INITMENUPOPUP: the popup becomes the current one and its items up to the first
    /// bitmap item are drawn by this class.
    void initMenuPopup(QMenu* menu);
    /// The popup whose item texts are measured.
    QMenu* currentPopup() const { return m_currentPopup; }

    /// Width and height of an item (MEASUREITEM).
    platform::gfx::Size measureItem(const Item& item);
    /// Draws an item into a Dc in the box (DRAWITEM).
    void drawItem(platform::gfx::Dc& dc, const Item& item, const platform::gfx::Rect& rc);

    int sizeIndex() const { return m_sizeIndex; }
    int iconWidth() const { return m_iconWidth; }
    int iconHeight() const { return m_iconHeight; }
    int boxWidth() const { return m_boxWidth; }
    int boxHeight() const { return m_boxHeight; }
    bool hasCheckColumn() const { return m_checkColumn; }
    /// The font of the items (bold for the default item).
    platform::gfx::LOGFONT itemFont(bool bold) const;
    const platform::gfx::Bitmap* normalIcon(unsigned id) const;

private:
    CoolMenuStyle& style();
    const platform::gfx::Bitmap*
    findIcon(const std::map<unsigned, std::shared_ptr<platform::gfx::Bitmap>>& icons, unsigned id) const;
    const platform::gfx::Bitmap* iconFor(const Item& item) const;
    void drawSeparator(platform::gfx::Dc& dc, const platform::gfx::Rect& rc);
    void drawCaption(platform::gfx::Dc& dc, const Item& item, const platform::gfx::Rect& rc);
    void drawItemText(platform::gfx::Dc& dc, const std::string& text, platform::gfx::Rect box);
    platform::gfx::Rect textRect(const platform::gfx::Rect& rc) const;
    int leftMargin() const;
    int rightMargin() const;

    int m_sizeIndex = 0;
    int m_iconWidth = 0;
    int m_iconHeight = 0;
    int m_boxWidth = 0;
    int m_boxHeight = 0;
    platform::gfx::Bitmap m_checkIcon;
    std::optional<platform::gfx::LOGFONT> m_menuFont;
    bool m_checkColumn = true;
    // Icons are shared so that copied commands draw the same picture.
    std::map<unsigned, std::shared_ptr<platform::gfx::Bitmap>> m_normalIcons;
    std::map<unsigned, std::shared_ptr<platform::gfx::Bitmap>> m_highlightedIcons;
    std::map<unsigned, std::shared_ptr<platform::gfx::Bitmap>> m_disabledIcons;
    std::unique_ptr<CoolMenuStyle> m_style;
    QMenu* m_currentPopup = nullptr;
    // Taken (and so run at most once) by the first look-up, which may be a const one.
    mutable std::function<void(CCoolMenu&)> m_deferredIcons;
    void loadDeferredIcons() const;
};
