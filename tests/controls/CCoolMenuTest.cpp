/*
 * Checks a menu that measures and draws its own items, keeps icons by command id and can be
 * attached to a Qt popup. The drawing tests initialize a CCoolMenu, paint one item into a memory
 * bitmap and compare single pixels with the system colours. The icon tests fill the same store in
 * different ways: directly, from a toolbar strip, by copying, through a deferred loader or from a
 * subclass. The last two tests build a QtMenu from a menu model, to check the row heights on a
 * shown popup and the path of a chosen command. initialize() comes before any measuring, drawing
 * or loading, since it sets the icon size and the check mark.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QTimer>
#include <memory>
#include <vector>

#include "controls/CCoolMenu.h"
#include "controls/ControlBitmaps.h"
#include "core/desktop/BitmapResources.h"
#include "core/desktop/ToolBarResources.h"
#include "platform/gfx/BmpFile.h"
#include "platform/gfx/SystemColors.h"
#include "platform/ui/QtMenu.h"

namespace gfx = platform::gfx;
namespace desktop = platform::desktop;

namespace c_cool_menu_test {

constexpr gfx::ColorRef kIconColor = gfx::makeRgb(200, 30, 30);
// The colour expected to the right of the icon column when an item is not selected. It is a fixed
// value here, while the other menu colours are read with sysColor().
constexpr gfx::ColorRef kBackground = gfx::makeRgb(249, 249, 249);
constexpr int kToolBar = 9101;

// A toolbar of 20 × 20 images for commands 100, (separator), 101 and 102: image i is filled
// with red 200, green 30 + 40 i on the light grey of the mask.
void registerTestToolBar() {
    // The strip is encoded on the first call only; later calls register the same bytes again.
    static const std::vector<std::uint8_t> bmp = [] {
        gfx::Bitmap strip(60, 20, gfx::makeRgb(192, 192, 192));
        for (int i = 0; i < 3; ++i) {
            // The squares start 4 pixels inside their images, so the point 10, 10 that the tests
            // read lies in the coloured part and the point 0, 0 in the grey.
            strip.fill({i * 20 + 4, 4, i * 20 + 16, 16}, gfx::makeRgb(200, 30 + 40 * i, 30));
        }
        return gfx::encodeBmp24(strip);
    }();
    registerBitmapResource(kToolBar, bmp);
    registerToolBarResource(kToolBar, {20, 20, {100, 0, 101, 102}});
}

// The default side of 20 is the icon width of size index 1, which most drawing tests use, so the
// icon needs no scaling there.
gfx::Bitmap solidIcon(gfx::ColorRef color, int side = 20) {
    gfx::Bitmap icon(side, side, color);
    return icon;
}

// Paints one item as high as the menu's box and keeps the result for reading. The surface starts
// as 1, 2, 3, a colour that none of the constants above has, so that an area drawItem() leaves
// unpainted is not taken for the background.
struct Drawn {
    gfx::Bitmap surface;
    explicit Drawn(CCoolMenu& menu, const CCoolMenu::Item& item, int width = 200) {
        surface = gfx::Bitmap(width, menu.boxHeight(), gfx::makeRgb(1, 2, 3));
        auto dc = gfx::createMemoryDc(surface);
        menu.drawItem(*dc, item, {0, 0, width, menu.boxHeight()});
    }
    gfx::ColorRef at(int x, int y) const { return surface.pixel(x, y); }
    // Right and bottom are exclusive: {1, 1, 22, 22} reads pixels 1 to 21, which is the inside of
    // a 23-pixel box without its one-pixel frame.
    bool holds(gfx::ColorRef color, const gfx::Rect& box) const {
        for (int y = box.top; y < box.bottom; ++y) {
            for (int x = box.left; x < box.right; ++x) {
                if (surface.pixel(x, y) == color) {
                    return true;
                }
            }
        }
        return false;
    }
};

TEST(CCoolMenuTest, SizeIndexSetsIconsItemsAndFonts) {
    // The box is larger than the icon by 3, 5 and 7 pixels for icons of 20, 40 and 60. Indexes 0
    // and 4 give the same sizes as index 1.
    const struct {
        int index, icon, box;
        bool ownFont;
    } cases[] = {
        {0, 20, 23, false}, {1, 20, 23, false}, {2, 40, 45, true}, {3, 60, 67, true}, {4, 20, 23, false}};
    for (const auto& c : cases) {
        CCoolMenu menu;
        ASSERT_TRUE(menu.initialize(c.index, 0, false));
        EXPECT_EQ(menu.iconWidth(), c.icon) << c.index;
        EXPECT_EQ(menu.boxHeight(), c.box) << c.index;
        CCoolMenu::Item separator;
        separator.separator = true;
        // The division drops the remainder: boxes of 23, 45 and 67 give separators of 11, 22 and
        // 33.
        EXPECT_EQ(menu.measureItem(separator).cy, c.box / 2) << c.index;
        EXPECT_EQ(menu.measureItem(separator).cx, c.box) << c.index;
        const gfx::LOGFONT font = menu.itemFont(false);
        // A negative lfHeight is a character height. The two large sizes must have one of these
        // two heights, and the other sizes must have neither.
        EXPECT_EQ(font.lfHeight == -32 || font.lfHeight == -48, c.ownFont) << c.index;
        EXPECT_EQ(menu.itemFont(true).lfWeight, gfx::FW_BOLD);
    }
}

TEST(CCoolMenuTest, MeasuresTextWithItsAcceleratorAndTheCheckCell) {
    gfx::Bitmap scratch(1, 1);
    auto dc = gfx::createMemoryDc(scratch);
    for (bool checkColumn : {false, true}) {
        CCoolMenu menu;
        menu.initialize(1, 0, checkColumn);
        dc->setFont(menu.itemFont(false));
        CCoolMenu::Item item;
        item.id = 5;
        item.text = "Open\tCtrl+O";
        // The icon takes one box of 23. A check column adds a second box and a gap of 4, which
        // makes 50.
        const int cells = 23 + (checkColumn ? 23 + 4 : 0);
        // A text with a tab is measured with one extra W behind it; the same item without a tab,
        // below, gets no such addition. The 5 + 5 is part of the width in both cases.
        EXPECT_EQ(menu.measureItem(item).cx, 5 + 5 + dc->textExtent("Open\tCtrl+OW").cx + cells);
        EXPECT_EQ(menu.measureItem(item).cy, 23);
        item.text = "Open";
        EXPECT_EQ(menu.measureItem(item).cx, 5 + 5 + dc->textExtent("Open").cx + cells);
        item.isDefault = true;
        // A default item is measured in the bold font, so the context has to be switched before
        // the expected width is taken from it.
        dc->setFont(menu.itemFont(true));
        EXPECT_EQ(menu.measureItem(item).cx, 5 + 5 + dc->textExtent("Open").cx + cells);
    }
}

TEST(CCoolMenuTest, DrawsChecksFramesAndIconsByState) {
    const gfx::ColorRef light = gfx::sysColor(gfx::COLOR_BTNHIGHLIGHT);
    const gfx::ColorRef shadow = gfx::sysColor(gfx::COLOR_BTNSHADOW);
    const gfx::ColorRef menuColor = gfx::sysColor(gfx::COLOR_MENU);
    const gfx::ColorRef highlight = gfx::sysColor(gfx::COLOR_HIGHLIGHT);
    // The two corners tell the frame apart: light at the top left with shadow at the bottom right
    // is raised, the reverse is sunken, and the menu colour in both means no frame.
    const struct {
        const char* name;
        bool withIcon, checked, selected, grayed;
        gfx::ColorRef topLeft, bottomRight; // the icon box's corners
        bool iconShown;
        gfx::ColorRef textArea;
    } cases[] = {
        {"plain", true, false, false, false, menuColor, menuColor, true, kBackground},
        {"selected: raised", true, false, true, false, light, shadow, true, highlight},
        {"checked icon: sunken, the check mark in its place", true, true, false, false, shadow, light, false,
         kBackground},
        {"checked, no icon, selected: raised", false, true, true, false, light, shadow, false, highlight},
        {"checked, no icon: no frame", false, true, false, false, menuColor, menuColor, false, kBackground},
        {"grayed, selected: no frame, embossed icon", true, false, true, true, menuColor, menuColor, false,
         highlight},
    };
    // initialize() gets the check mark by its resource id, so the bitmap has to be registered
    // before the menu uses it.
    registerControlBitmaps();
    for (const auto& c : cases) {
        CCoolMenu menu;
        menu.initialize(1, kCheckMarkBitmap, false);
        if (c.withIcon) {
            menu.setCommandIcons(7, solidIcon(kIconColor));
        }
        // The last three values are selected, grayed and checked, in that order.
        CCoolMenu::Item item{7, "&Print", false, c.selected, c.grayed, c.checked};
        const Drawn d(menu, item);
        // The unchecked box's top-left corner is x + y = 0: the dither leaves it alone.
        EXPECT_EQ(d.at(0, 0), c.topLeft) << c.name;
        // The box is 23 pixels wide and high at this size, so 22 is its last column and row.
        EXPECT_EQ(d.at(22, 22), c.bottomRight) << c.name;
        EXPECT_EQ(d.holds(kIconColor, {1, 1, 22, 22}), c.iconShown) << c.name;
        EXPECT_EQ(d.at(199, 11), c.textArea) << c.name;
        EXPECT_EQ(d.at(23, 11), menuColor) << c.name; // the icon column is one pixel wider
        if (c.checked) {
            EXPECT_EQ(d.at(2, 1), light) << c.name; // x + y odd: dithered
            // The sum 2 + 2 is even, so this pixel must not be light. A box filled evenly with the
            // light colour would pass the line above and fail here.
            EXPECT_NE(d.at(2, 2), light) << c.name;
            // The check mark (dark pixels) takes the icon's place, as it does for a checked
            // entry without an icon.
            EXPECT_TRUE(d.holds(gfx::makeRgb(0, 0, 0), {4, 4, 19, 19})) << c.name;
        }
    }
}

// With a check column, a checked entry keeps its icon and gets no sunken frame. Without the
// column, the same entry loses the icon to the check mark and is framed.
TEST(CCoolMenuTest, CheckColumnHoldsTheCheckMarkBeforeTheIcon) {
    registerControlBitmaps();
    CCoolMenu menu;
    menu.initialize(1, kCheckMarkBitmap, true);
    menu.setCommandIcons(7, solidIcon(kIconColor));
    const Drawn d(menu, {7, "Print", false, false, false, true});
    EXPECT_TRUE(d.holds(gfx::makeRgb(0, 0, 0), {1, 1, 22, 22})); // the check mark
    EXPECT_FALSE(d.holds(kIconColor, {0, 0, 23, 23}));           // not the icon
    EXPECT_TRUE(d.holds(kIconColor, {27, 1, 27 + 22, 22}));      // the icon one box + 4 right
    EXPECT_EQ(d.at(0, 0), gfx::sysColor(gfx::COLOR_MENU));       // no frame
}

TEST(CCoolMenuTest, SeparatorsAndCaptions) {
    CCoolMenu menu;
    menu.initialize(1, 0, false);
    CCoolMenu::Item separator;
    separator.separator = true;
    // The height of 11 is what measureItem() gives a separator at this size: 23 / 2.
    gfx::Bitmap surface(200, 11);
    auto dc = gfx::createMemoryDc(surface);
    menu.drawItem(*dc, separator, {0, 0, 200, 11});
    // The line starts at x1 = 46 + 2 + 5 = 53 and ends before x2 = 200 - 5 = 195. It is two pixels
    // high, shadow in row 5 and highlight in row 6, around the middle of the 11 rows.
    const int x1 = 2 * 23 + 2 + 20 / 4, x2 = 200 - 20 / 4;
    EXPECT_EQ(surface.pixel(0, 0), gfx::sysColor(gfx::COLOR_MENU));
    EXPECT_EQ(surface.pixel(x1 - 1, 5), kBackground);
    EXPECT_EQ(surface.pixel(x1, 5), gfx::sysColor(gfx::COLOR_BTNSHADOW));
    EXPECT_EQ(surface.pixel(x1, 6), gfx::sysColor(gfx::COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(surface.pixel(x2, 5), kBackground);

    // The item is passed as selected, yet both ends must show the menu colour: a caption takes no
    // highlight.
    const Drawn caption(menu, {0, "%sStudies", false, true});
    EXPECT_EQ(caption.at(0, 0), gfx::sysColor(gfx::COLOR_MENU));
    EXPECT_EQ(caption.at(199, 0), gfx::sysColor(gfx::COLOR_MENU)); // no highlight
}

TEST(CCoolMenuTest, ToolBarImagesBecomeCommandIcons) {
    registerTestToolBar();
    CCoolMenu menu;
    menu.initialize(1, 0, false);
    // An id that was never registered gives false, not an empty set of icons.
    EXPECT_FALSE(menu.loadToolBar(424242));
    ASSERT_TRUE(menu.loadToolBar(kToolBar));
    // The separator takes no image: 101 has the second image, 102 the third.
    const struct {
        unsigned id;
        gfx::ColorRef color;
    } cases[] = {{100, gfx::makeRgb(200, 30, 30)},
                 {101, gfx::makeRgb(200, 70, 30)},
                 {102, gfx::makeRgb(200, 110, 30)}};
    for (const auto& c : cases) {
        const gfx::Bitmap* icon = menu.normalIcon(c.id);
        ASSERT_NE(icon, nullptr) << c.id;
        EXPECT_EQ(icon->pixel(10, 10), c.color) << c.id;
        // The top byte of a stored pixel is its alpha. The corner lies in the grey around the
        // square, so it has to be 0 there.
        EXPECT_EQ(icon->row(0)[0] >> 24, 0u) << c.id; // the face colour is transparent
    }
    // Larger menus scale the images.
    menu.initialize(3, 0, false);
    // The strip is loaded again after the size has changed; size index 3 then turns its 20-pixel
    // images into icons of 60.
    ASSERT_TRUE(menu.loadToolBar(kToolBar));
    EXPECT_EQ(menu.normalIcon(100)->width(), 60);

    // Copied commands share the icon; a command without a normal icon stores nothing.
    menu.copyCommandIcons(100, 500);
    // This compares the pointers, so two equal copies of the icon would fail.
    EXPECT_EQ(menu.normalIcon(500), menu.normalIcon(100));
    EXPECT_FALSE(menu.setCommandIcons(600, gfx::Bitmap()));
    EXPECT_EQ(menu.normalIcon(600), nullptr);
}

// Deferred icons load once, at the first popup or look-up, and a reset drops them unloaded.
TEST(CCoolMenuTest, DeferredIconsLoadOnceAtTheirFirstNeed) {
    registerTestToolBar();
    CCoolMenu menu;
    menu.initialize(1, 0, false);
    int loads = 0;
    // The loader fills the menu through the menu's own methods, while that menu is in the middle
    // of a popup or a look-up. Those calls must not start the loader again, or loads would go past
    // 1.
    const auto load = [&loads](CCoolMenu& m) {
        ++loads;
        m.loadToolBar(kToolBar);
        m.copyCommandIcons(100, 500);
    };
    menu.deferIcons(load);
    EXPECT_EQ(loads, 0);
    QMenu popup;
    menu.initMenuPopup(&popup);
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(menu.normalIcon(500), menu.normalIcon(100));
    ASSERT_NE(menu.normalIcon(100), nullptr);
    EXPECT_EQ(loads, 1);

    menu.initialize(1, 0, false);
    // The loader is registered a second time and then dropped by clearIcons(): the look-up finds
    // nothing and the count stays at 1 from the first round.
    menu.deferIcons(load);
    menu.clearIcons();
    EXPECT_EQ(menu.normalIcon(100), nullptr);
    EXPECT_EQ(loads, 1);
}

// A subclass supplies an icon of its own before the toolbar image is used.
class OwnIconMenu : public CCoolMenu {
public:
    // An empty bitmap means that the subclass has no icon for this command. The menu then falls
    // back to the toolbar image, as command 102 shows.
    gfx::Bitmap getCommandIcon(unsigned id, bool) override {
        return id == 101 ? solidIcon(gfx::makeRgb(1, 99, 1)) : gfx::Bitmap();
    }
};

TEST(CCoolMenuTest, SubclassIconComesFirst) {
    registerTestToolBar();
    OwnIconMenu menu;
    menu.initialize(1, 0, false);
    ASSERT_TRUE(menu.loadToolBar(kToolBar));
    EXPECT_EQ(menu.normalIcon(101)->pixel(10, 10), gfx::makeRgb(1, 99, 1));
    EXPECT_EQ(menu.normalIcon(102)->pixel(10, 10), gfx::makeRgb(200, 110, 30));
}

TEST(CCoolMenuTest, PopupItemsTakeTheMenuGeometryUpToTheFirstBitmapItem) {
    for (int size : {1, 3}) {
        auto model = std::make_shared<desktop::Menu>();
        model->appendCommand(100, "&Open\tCtrl+O");
        model->appendSeparator();
        model->appendCommand(101, "&Close", desktop::MFS_CHECKED);
        model->appendCommand(102, "Picture").type = desktop::MFT_BITMAP;
        model->appendCommand(103, "After");
        desktop::Menu& sub = model->appendPopup("More");
        sub.appendCommand(104, "Inner");
        CCoolMenu menu;
        menu.initialize(size, 0, false);
        // The popup is declared after the menu it is attached to, so it is destroyed first.
        platform::ui::QtMenu popup(model);
        int initialised = 0;
        // The handler is set before attach() and must still run exactly once when the popup opens,
        // so attaching may not replace it.
        popup.setInitHandler([&](platform::ui::QtMenu&) { ++initialised; });
        menu.attach(&popup);
        popup.popup(QPoint(10, 10));
        QApplication::processEvents();
        ASSERT_TRUE(popup.isVisible());
        EXPECT_EQ(initialised, 1);
        EXPECT_EQ(menu.currentPopup(), &popup);
        const QList<QAction*> actions = popup.actions();
        // The actions follow the model: 0 Open, 1 the separator, 2 Close, 3 Picture, 4 After, 5
        // More. Index 3 is the bitmap item, so index 4 is the first plain command behind it.
        ASSERT_EQ(actions.size(), 6);
        EXPECT_EQ(popup.actionGeometry(actions[0]).height(), menu.boxHeight()) << size;
        EXPECT_EQ(popup.actionGeometry(actions[1]).height(), menu.boxHeight() / 2) << size;
        EXPECT_EQ(popup.actionGeometry(actions[2]).height(), menu.boxHeight()) << size;
        // From the bitmap item on the application's style measures.
        EXPECT_NE(popup.actionGeometry(actions[4]).height(), menu.boxHeight()) << size;
        EXPECT_TRUE(actions[2]->isChecked());
        // The popup shows the items as drawn: the check of item 2 without an icon.
        const QImage shot = popup.grab().toImage();
        EXPECT_FALSE(shot.isNull());
        popup.close();
    }
}

TEST(CCoolMenuTest, ChosenCommandGoesToTheHandler) {
    auto model = std::make_shared<desktop::Menu>();
    model->appendCommand(100, "Open");
    model->appendPopup("More").appendCommand(104, "Inner");
    platform::ui::QtMenu popup(model);
    std::vector<unsigned> chosen;
    popup.setCommandHandler([&](unsigned id) { chosen.push_back(id); });
    popup.actions()[0]->trigger();
    // The handler is set on the outer popup only; a command of the submenu has to reach it as
    // well, after the first one.
    popup.actions()[1]->menu()->actions()[0]->trigger();
    EXPECT_EQ(chosen, (std::vector<unsigned>{100, 104}));
}

} // namespace c_cool_menu_test
