/*
 * Lets a CCoolMenu measure and paint chosen items of a Qt popup while the base style handles the
 * rest. markOwnerDrawn flags the actions with a property, and sizeFromContents and drawControl
 * look for that flag before they call the menu. Both describe the item through itemOf, which takes
 * text and state from the style option. The flags must be set before the popup is measured, or its
 * items get the base style's size.
 */
#include "controls/CoolMenuStyle.h"

#include <QMenu>
#include <QPainter>
#include <QStyleOptionMenuItem>

#include "platform/ui/PainterDc.h"
#include "platform/ui/QtMenu.h"

namespace gfx = platform::gfx;

namespace {

constexpr const char* kOwnerDrawnProperty = "kyOwnerDrawn";
// Windows widens an owner-drawn item by the width of its check mark (SM_CXMENUCHECK, 15 at 96
// dpi) less one; the drawing's text rectangle counts on that room at the right.
constexpr int kSystemCheckWidth = 14;

} // namespace

// Only a reference is kept, so the menu must outlive the style.
CoolMenuStyle::CoolMenuStyle(CCoolMenu& menu) : m_menu(menu) {}

// Marks just the actions present at the time of the call; those added later need another call.
void CoolMenuStyle::markOwnerDrawn(QMenu& menu) {
    for (QAction* action : menu.actions()) {
        if (platform::ui::QtMenu::itemType(action) & platform::desktop::MFT_BITMAP) {
            break;
        }
        action->setProperty(kOwnerDrawnProperty, true);
    }
}

bool CoolMenuStyle::isOwnerDrawn(const QAction* action) {
    return action && action->property(kOwnerDrawnProperty).toBool();
}

// A popup measures its items in order without saying which; the item is the first action
// that shows the same text (items of equal text measure alike).
const QAction* CoolMenuStyle::actionMeasured(const QStyleOptionMenuItem& option, const QWidget* widget) {
    const auto* menu = qobject_cast<const QMenu*>(widget);
    if (!menu) {
        return nullptr;
    }
    const bool separator = option.menuItemType == QStyleOptionMenuItem::Separator;
    // startsWith, not equality, because Qt may append a tab and the shortcut to the action's text
    // in the option.
    for (const QAction* action : menu->actions()) {
        if (separator ? action->isSeparator()
                      : !action->isSeparator() && option.text.startsWith(action->text())) {
            return action;
        }
    }
    return nullptr;
}

CCoolMenu::Item CoolMenuStyle::itemOf(const QStyleOptionMenuItem& option, const QAction* action) {
    CCoolMenu::Item item;
    item.separator = option.menuItemType == QStyleOptionMenuItem::Separator;
    item.id = item.separator ? 0 : platform::ui::QtMenu::commandId(action);
    item.text = option.text.toStdString();
    item.selected = (option.state & QStyle::State_Selected) != 0;
    item.grayed = (option.state & QStyle::State_Enabled) == 0;
    item.checked = option.checkType != QStyleOptionMenuItem::NotCheckable && option.checked;
    item.isDefault = option.menuItemType == QStyleOptionMenuItem::DefaultItem;
    return item;
}

QSize CoolMenuStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                      const QWidget* widget) const {
    const auto* menuItem = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (type != CT_MenuItem || !menuItem || !isOwnerDrawn(actionMeasured(*menuItem, widget))) {
        return QProxyStyle::sizeFromContents(type, option, size, widget);
    }
    const gfx::Size measured = m_menu.measureItem(itemOf(*menuItem, nullptr));
    // An item measured 100 wide is reported as 114; a separator has no check mark and stays at
    // 100.
    return {measured.cx + (menuItem->menuItemType == QStyleOptionMenuItem::Separator ? 0 : kSystemCheckWidth),
            measured.cy};
}

void CoolMenuStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                const QWidget* widget) const {
    const auto* menuItem = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    const auto* menu = qobject_cast<const QMenu*>(widget);
    // When drawing, the item's rectangle is known, so the action is found by position instead of
    // by text.
    const QAction* action = menu && menuItem ? menu->actionAt(option->rect.center()) : nullptr;
    if (element != CE_MenuItem || !menuItem || !isOwnerDrawn(action) || option->rect.isEmpty()) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    // The menu draws on a surface of the item's own size with its origin at 0, 0; the image is
    // then placed at the item's corner in the popup.
    gfx::Bitmap surface(option->rect.width(), option->rect.height());
    if (auto dc = gfx::createMemoryDc(surface)) {
        m_menu.drawItem(*dc, itemOf(*menuItem, action), {0, 0, surface.width(), surface.height()});
    }
    painter->drawImage(option->rect.topLeft(), platform::ui::wrapBitmap(surface));
    // The base style is not called for this item, so the submenu arrow has to be added here. For
    // an item 120 x 20 at the origin, side is 10 and the arrow's square starts at 119 - 10 - 2 =
    // 107, 5.
    if (menuItem->menuItemType == QStyleOptionMenuItem::SubMenu) {
        QStyleOption arrow = *option;
        const int side = option->rect.height() / 2;
        arrow.rect = QRect(option->rect.right() - side - 2, option->rect.top() + side / 2, side, side);
        proxy()->drawPrimitive(PE_IndicatorArrowRight, &arrow, painter, widget);
    }
}
