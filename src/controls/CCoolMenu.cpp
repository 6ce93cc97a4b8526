/*
 * Measures and draws menu items with icons in three sizes and attaches a shared style to menus and
 * their submenus. initialize() fixes the size, from which the icon box, margins and font follow,
 * and it empties the icon store, so it belongs before any icon is added. Icons are kept by command
 * id in three maps, for the normal, highlighted and disabled state; a deferred loader may fill
 * them at the first look-up. Measuring and drawing share the box width, the margins and the check
 * column offset of box width + 4, so these must change together.
 */
#include "controls/CCoolMenu.h"

#include <QApplication>
#include <algorithm>
#include <cstdio>
#include <set>

#include "controls/ControlBitmaps.h"
#include "controls/CoolMenuStyle.h"
#include "controls/ToolBarImageList.h"
#include "core/desktop/CBitmapEx.h"
#include "core/messages/Language.h"
#include "core/messages/MessageIds.h"
#include "core/messages/Messages.h"
#include "platform/gfx/SystemColors.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/PainterDc.h"

namespace gfx = platform::gfx;

namespace {

// The layout of each size: icon side, spacing, menu font in tenths of a point (0: the
// system's menu font), left and right text margins.
struct SizeLayout {
    int icon, spacing, fontTenths, leftMargin, rightMargin;
};
constexpr SizeLayout kLayouts[3] = {{20, 3, 0, 5, 5}, {40, 5, 240, 10, 10}, {60, 7, 360, 15, 15}};

constexpr gfx::ColorRef kItemBackground = gfx::makeRgb(249, 249, 249);
constexpr gfx::ColorRef kMaskColor = gfx::makeRgb(192, 192, 192);
// Message ids of the menu font's face: the default, Thai and English.
constexpr unsigned kMenuFaceMessage = msg::kCalibri946;
constexpr unsigned kThaiMenuFaceMessage = msg::kTahoma;
constexpr unsigned kEnglishMenuFaceMessage = msg::kMSUIGothic;

// Clamps to the nearest size, so 0 gives the first layout and 9 the third.
const SizeLayout& layoutOf(int sizeIndex) {
    return kLayouts[std::clamp(sizeIndex, 1, 3) - 1];
}

} // namespace

CCoolMenu::CCoolMenu() = default;

CCoolMenu::~CCoolMenu() = default;

// A check icon that cannot be loaded leaves m_checkIcon null and still gives true; drawing then
// goes on without it.
bool CCoolMenu::initialize(int sizeIndex, int checkIconId, bool checkColumn) {
    m_checkColumn = checkColumn;
    // An index out of range falls back to size 1 here, so 9 gives the small layout and not the
    // nearest one.
    m_sizeIndex = sizeIndex < 1 || sizeIndex > 3 ? 1 : sizeIndex;
    const SizeLayout& layout = layoutOf(m_sizeIndex);
    m_iconWidth = m_iconHeight = layout.icon;
    m_checkIcon = {};
    if (checkIconId != 0) {
        registerControlBitmaps();
        CBitmapEx bitmap;
        if (bitmap.loadBitmap(checkIconId)) {
            m_checkIcon = ToolBarImageList::scaled(ToolBarImageList::masked(bitmap.bitmap(), kMaskColor),
                                                   m_iconWidth, m_iconHeight);
        }
    }
    // The spacing is the total for both sides of the icon: the sizes give boxes of 23, 45 and 67
    // pixels.
    m_boxWidth = m_boxHeight = layout.icon + layout.spacing;
    m_menuFont.reset();
    if (layout.fontTenths > 0) {
        const std::string language = util::getLanguageCode();
        const unsigned faceMessage = language == "th"   ? kThaiMenuFaceMessage
                                     : language == "en" ? kEnglishMenuFaceMessage
                                                        : kMenuFaceMessage;
        gfx::LOGFONT font{};
        // CreatePointFont at 96 pixels per inch.
        font.lfHeight = -(layout.fontTenths * 96 / 720);
        font.lfWeight = gfx::FW_NORMAL;
        std::snprintf(font.lfFaceName, sizeof font.lfFaceName, "%s", util::getMessage(faceMessage).c_str());
        m_menuFont = font;
    }
    // Stored icons were scaled for the former size. This also drops a loader that has not run yet.
    clearIcons();
    return true;
}

// The weight is set either way, so a base font that is bold itself does not make ordinary items
// bold.
gfx::LOGFONT CCoolMenu::itemFont(bool bold) const {
    gfx::LOGFONT font = m_menuFont ? *m_menuFont : platform::ui::toLogFont(QApplication::font("QMenu"));
    font.lfWeight = bold ? gfx::FW_BOLD : gfx::FW_NORMAL;
    return font;
}

int CCoolMenu::leftMargin() const {
    return layoutOf(m_sizeIndex).leftMargin;
}

int CCoolMenu::rightMargin() const {
    return layoutOf(m_sizeIndex).rightMargin;
}

// Icons ----------------------------------------------------------------------------------------

bool CCoolMenu::loadToolBar(int resourceId) {
    ToolBarImageList images;
    if (!images.load(resourceId)) {
        return false;
    }
    int image = 0;
    for (unsigned id : images.commandIds()) {
        // An id of 0 has no image, so the image index does not advance: ids 5, 0, 7 use images 0
        // and 1.
        if (id == 0) {
            continue;
        }
        gfx::Bitmap icon = getCommandIcon(id, true);
        if (icon.isNull()) {
            icon = scaleIcon(images.icon(image));
        }
        if (!icon.isNull()) {
            m_normalIcons[id] = std::make_shared<gfx::Bitmap>(std::move(icon));
        }
        // Advances even when no icon was stored, to keep ids and images in step.
        ++image;
    }
    return true;
}

// At size 1 an icon keeps its own dimensions; the larger sizes scale it to the layout's icon side.
gfx::Bitmap CCoolMenu::scaleIcon(const gfx::Bitmap& icon) const {
    if (icon.isNull() || m_sizeIndex <= 1) {
        return icon;
    }
    return ToolBarImageList::scaled(icon, m_iconWidth, m_iconHeight);
}

bool CCoolMenu::setCommandIcons(unsigned id, gfx::Bitmap normal, gfx::Bitmap highlighted,
                                gfx::Bitmap disabled) {
    // A pending loader runs first, so that it cannot overwrite the icons set here later on.
    loadDeferredIcons();
    if (normal.isNull()) {
        return false;
    }
    auto share = [](gfx::Bitmap b) {
        return b.isNull() ? nullptr : std::make_shared<gfx::Bitmap>(std::move(b));
    };
    m_normalIcons[id] = share(std::move(normal));
    // A null bitmap is stored as an empty pointer. It replaces an earlier icon for that state, and
    // iconFor() then falls back to the normal one.
    m_highlightedIcons[id] = share(std::move(highlighted));
    m_disabledIcons[id] = share(std::move(disabled));
    return true;
}

// Both commands share the same bitmaps afterwards, without a copy of the pixels. Setting new icons
// for the source later replaces only its own pointers, so the target keeps the old ones. A source
// without a normal icon changes nothing.
void CCoolMenu::copyCommandIcons(unsigned source, unsigned target) {
    loadDeferredIcons();
    const auto normal = m_normalIcons.find(source);
    if (normal == m_normalIcons.end() || !normal->second) {
        return;
    }
    auto shared = [source](auto& icons) {
        const auto it = icons.find(source);
        return it == icons.end() ? nullptr : it->second;
    };
    // A state the source lacks is emptied in the target too, so the target never mixes icons of
    // two commands.
    m_highlightedIcons[target] = shared(m_highlightedIcons);
    m_disabledIcons[target] = shared(m_disabledIcons);
    m_normalIcons[target] = normal->second;
}

void CCoolMenu::clearIcons() {
    m_deferredIcons = nullptr;
    m_normalIcons.clear();
    m_highlightedIcons.clear();
    m_disabledIcons.clear();
}

// The null result makes loadToolBar() use the toolbar's own image.
gfx::Bitmap CCoolMenu::getCommandIcon(unsigned, bool) {
    return {};
}

const gfx::Bitmap* CCoolMenu::findIcon(const std::map<unsigned, std::shared_ptr<gfx::Bitmap>>& icons,
                                       unsigned id) const {
    const auto it = icons.find(id);
    return it == icons.end() ? nullptr : it->second.get();
}

void CCoolMenu::deferIcons(std::function<void(CCoolMenu&)> load) {
    loadDeferredIcons(); // an earlier deferral keeps its place before this one
    m_deferredIcons = std::move(load);
}

void CCoolMenu::loadDeferredIcons() const {
    if (!m_deferredIcons) {
        return;
    }
    const auto load = std::move(m_deferredIcons);
    // Cleared before the call because the loader may use setCommandIcons(), which comes back here;
    // the empty function ends that second call at once. A moved-from function is not certain to be
    // empty, hence the explicit null.
    m_deferredIcons = nullptr;
    // The menu itself is never a constant object; only the look-up that came first is.
    load(const_cast<CCoolMenu&>(*this));
}

const gfx::Bitmap* CCoolMenu::normalIcon(unsigned id) const {
    loadDeferredIcons();
    return findIcon(m_normalIcons, id);
}

// Grayed is tested before selected and checked, so a grayed item never gets the highlighted icon.
// normalIcon() must come first, as it runs the deferred loader that may fill the other two maps.
// The result points into the store or to the item's own icon and must not be kept once icons
// change.
const gfx::Bitmap* CCoolMenu::iconFor(const Item& item) const {
    const gfx::Bitmap* normal = normalIcon(item.id);
    if (!normal) {
        normal = item.ownIcon;
    }
    if (item.grayed) {
        const gfx::Bitmap* disabled = findIcon(m_disabledIcons, item.id);
        return disabled ? disabled : normal;
    }
    if (item.selected || item.checked) {
        const gfx::Bitmap* highlighted = findIcon(m_highlightedIcons, item.id);
        return highlighted ? highlighted : normal;
    }
    return normal;
}

// Popups ---------------------------------------------------------------------------------------

CoolMenuStyle& CCoolMenu::style() {
    // Made with the first popup: a client that shows no menu never makes it.
    if (!m_style) {
        m_style = std::make_unique<CoolMenuStyle>(*this);
    }
    return *m_style;
}

// QMenu does not take ownership of the style and the connection captures this object, so it must
// outlive the menus attached to it.
void CCoolMenu::attach(QMenu* menu) {
    menu->setStyle(&style());
    QObject::connect(menu, &QMenu::aboutToShow, menu, [this, menu] {
        initMenuPopup(menu);
        // Submenus the popup made while it prepared itself are drawn the same way.
        for (QAction* action : menu->actions()) {
            // The style comparison keeps a submenu from being connected again each time its parent
            // opens. Deeper levels follow when the submenu itself is about to show.
            if (QMenu* sub = action->menu(); sub && sub->style() != m_style.get()) {
                attach(sub);
            }
        }
    });
}

void CCoolMenu::initMenuPopup(QMenu* menu) {
    loadDeferredIcons();
    m_currentPopup = menu;
    style().markOwnerDrawn(*menu);
}

// Measuring and drawing -------------------------------------------------------------------------

gfx::Size CCoolMenu::measureItem(const Item& item) {
    if (item.separator) {
        return {m_boxWidth, m_boxHeight / 2};
    }
    std::string text = item.text;
    // The extra letter widens the item, leaving a gap between the label and the right-aligned text
    // after the tab.
    if (text.find('\t') != std::string::npos) {
        text += "W";
    }
    // Text can only be measured through a device context; the one-pixel bitmap exists to provide
    // it. Without a context the text counts as 0 wide.
    gfx::Bitmap scratch(1, 1);
    const auto dc = gfx::createMemoryDc(scratch);
    int textWidth = 0;
    if (dc) {
        dc->setFont(itemFont(item.isDefault));
        textWidth = dc->textExtent(text).cx;
    }
    // At size 1 a text of 100 pixels gives 5 + 5 + 100 + 23 = 133, and 160 with the check column.
    int width = leftMargin() + rightMargin() + textWidth + m_boxWidth;
    if (m_checkColumn) {
        width += m_boxWidth + 4;
    }
    return {width, m_boxHeight};
}

gfx::Rect CCoolMenu::textRect(const gfx::Rect& rc) const {
    gfx::Rect box = rc;
    box.left = rc.left + leftMargin() + (m_checkColumn ? m_boxWidth + 4 : 0);
    // With the check column the right edge lies beyond the item, because drawItemText() moves the
    // part after the tab back by box width + 4. At size 1 and rc.right 200 this gives 212, and 212
    // - 27 = 185, the same edge as without the column.
    box.right = m_checkColumn ? rc.right - rightMargin() - 6 + m_boxWidth : rc.right - rightMargin() - 10;
    return box;
}

void CCoolMenu::drawSeparator(gfx::Dc& dc, const gfx::Rect& rc) {
    dc.fillRect({rc.left, rc.top, rc.left + m_boxWidth + 1, rc.bottom}, gfx::sysColor(gfx::COLOR_MENU));
    dc.fillRect({rc.left + m_boxWidth + 1, rc.top, rc.right, rc.bottom}, kItemBackground);
    // At size 1 the line starts 46 + 2 + 5 = 53 pixels from the left and ends 5 before the right
    // edge. Only the top edge of the rectangle is drawn, so its top sets the height of the line.
    const gfx::Rect line{rc.left + 2 * m_boxWidth + 2 + m_iconWidth / 4, (rc.top + rc.bottom) / 2,
                         rc.right - m_iconWidth / 4, rc.bottom};
    dc.drawEdge(line, gfx::BDR_SUNKENOUTER | gfx::BDR_RAISEDINNER, gfx::BF_TOP);
}

void CCoolMenu::drawCaption(gfx::Dc& dc, const Item& item, const gfx::Rect& rc) {
    dc.fillRect(rc, gfx::sysColor(gfx::COLOR_MENU));
    dc.setFont(itemFont(false));
    dc.setTextColor(gfx::sysColor(gfx::COLOR_MENUTEXT));
    // Drops the "%s" by which drawItem() recognises a caption. The text starts one box further
    // left than that of ordinary items, as no icon box is added.
    drawItemText(dc, item.text.substr(2), textRect(rc));
}

void CCoolMenu::drawItem(gfx::Dc& dc, const Item& item, const gfx::Rect& rc) {
    dc.setBkMode(gfx::TRANSPARENT);
    if (item.separator) {
        drawSeparator(dc, rc);
        return;
    }
    if (item.text.rfind("%s", 0) == 0) {
        drawCaption(dc, item, rc);
        return;
    }
    // 1. Colours; the text starts right of the icon box.
    const gfx::ColorRef back = item.selected ? gfx::sysColor(gfx::COLOR_HIGHLIGHT) : kItemBackground;
    // Grayed wins over selected for the text colour, while the background still shows the
    // selection.
    const gfx::ColorRef text = item.grayed     ? gfx::sysColor(gfx::COLOR_GRAYTEXT)
                               : item.selected ? gfx::sysColor(gfx::COLOR_HIGHLIGHTTEXT)
                                               : gfx::makeRgb(0, 0, 0);
    gfx::Rect textBox = textRect(rc);
    textBox.left += m_boxWidth;
    // 2. The icon by state; a grayed item without a disabled icon shows its icon embossed.
    const gfx::Bitmap* icon = iconFor(item);
    bool iconDisabled = item.grayed && icon && icon != findIcon(m_disabledIcons, item.id);
    // 3. Backgrounds.
    const gfx::Rect iconBox{rc.left, rc.top, rc.left + m_boxWidth, rc.top + m_boxHeight};
    dc.fillRect({rc.left, rc.top, rc.left + m_boxWidth + 1, rc.bottom}, gfx::sysColor(gfx::COLOR_MENU));
    dc.fillRect({rc.left + m_boxWidth + 1, rc.top, rc.right, rc.bottom}, back);
    // 4. Check marks and frames.
    enum class Frame { None, Raised, Sunken } frame = Frame::None;
    const bool hot = item.selected && !item.grayed;
    if (item.checked && !m_checkColumn) {
        const gfx::ColorRef light = gfx::sysColor(gfx::COLOR_BTNHIGHLIGHT);
        for (int y = iconBox.top; y < iconBox.bottom; ++y) {
            for (int x = iconBox.left; x < iconBox.right; ++x) {
                // Lightens every second pixel in a checkerboard over the menu colour filled above,
                // so this must follow the backgrounds.
                if ((x + y) % 2 != 0) {
                    dc.setPixel(x, y, light);
                }
            }
        }
        // The check mark takes the icon's place: a frame round an icon alone is too faint to
        // tell a checked entry from the others.
        frame = icon ? Frame::Sunken : hot ? Frame::Raised : Frame::None;
        icon = m_checkIcon.isNull() ? icon : &m_checkIcon;
        iconDisabled = item.grayed;
    } else if (item.checked) {
        // With the check column the mark has its own place on the left, and the command's icon is
        // still drawn, one column to the right.
        if (!m_checkIcon.isNull()) {
            const int x = rc.left + (m_boxWidth - m_iconWidth) / 2;
            const int y = rc.top + (m_boxHeight - m_iconHeight) / 2;
            dc.drawIcon(m_checkIcon, {x, y, x + m_iconWidth, y + m_iconHeight}, item.grayed);
        }
    } else if (hot) {
        frame = Frame::Raised;
    }
    // 5. The icon.
    if (icon) {
        // Centres the icon in its box: at size 1, (23 - 20) / 2 = 1 pixel on the left and 2 on the
        // right. The check column adds 27.
        const int x = rc.left + (m_boxWidth - m_iconWidth) / 2 + (m_checkColumn ? m_boxWidth + 4 : 0);
        const int y = rc.top + (m_boxHeight - m_iconHeight) / 2;
        dc.drawIcon(*icon, {x, y, x + m_iconWidth, y + m_iconHeight}, iconDisabled);
    }
    // 6. The frame (Draw3dRect: top and left in the first colour).
    if (frame != Frame::None) {
        const gfx::ColorRef light = gfx::sysColor(gfx::COLOR_BTNHIGHLIGHT);
        const gfx::ColorRef shadow = gfx::sysColor(gfx::COLOR_BTNSHADOW);
        const gfx::ColorRef topLeft = frame == Frame::Raised ? light : shadow;
        const gfx::ColorRef bottomRight = frame == Frame::Raised ? shadow : light;
        // The top and left strips stop one pixel short, so the corners at the top right and bottom
        // left take the second colour.
        dc.fillRect({iconBox.left, iconBox.top, iconBox.right - 1, iconBox.top + 1}, topLeft);
        dc.fillRect({iconBox.left, iconBox.top, iconBox.left + 1, iconBox.bottom - 1}, topLeft);
        dc.fillRect({iconBox.right - 1, iconBox.top, iconBox.right, iconBox.bottom}, bottomRight);
        dc.fillRect({iconBox.left, iconBox.bottom - 1, iconBox.right, iconBox.bottom}, bottomRight);
    }
    // 7. The text, embossed first when grayed and not selected.
    dc.setFont(itemFont(item.isDefault));
    // The light copy lies one pixel down and to the right and must be drawn first, so that the
    // gray text covers all but its edge.
    if (item.grayed && !item.selected) {
        dc.setTextColor(gfx::sysColor(gfx::COLOR_BTNHIGHLIGHT));
        drawItemText(dc, item.text,
                     {textBox.left + 1, textBox.top + 1, textBox.right + 1, textBox.bottom + 1});
    }
    dc.setTextColor(text);
    drawItemText(dc, item.text, textBox);
}

// Splits at the first tab: "Copy\tCtrl+C" draws "Copy" at the left and "Ctrl+C" at the right edge.
// A text that is empty, has no tab or begins with one is drawn whole. The box is a copy, so
// shifting it does not affect the caller.
void CCoolMenu::drawItemText(gfx::Dc& dc, const std::string& text, gfx::Rect box) {
    const std::size_t tab = text.find('\t');
    if (text.empty() || tab == 0 || tab == std::string::npos) {
        dc.drawText(text, box, gfx::DT_SINGLELINE | gfx::DT_VCENTER);
        return;
    }
    dc.drawText(text.substr(0, tab), box, gfx::DT_SINGLELINE | gfx::DT_VCENTER);
    if (m_checkColumn) {
        // Takes back the extra width that textRect() gave the right edge for the check column.
        box.left -= m_boxWidth + 4;
        box.right -= m_boxWidth + 4;
    }
    dc.drawText(text.substr(tab + 1), box, gfx::DT_SINGLELINE | gfx::DT_VCENTER | gfx::DT_RIGHT);
}
