/*
 * Builds tool bars from a small registered resource and from plain widgets, and checks which items
 * end up in the row, where they sit and what state they show. Items are collected first with
 * loadButtons() or addControl(); create() then lays them out in a dialog and fails if there are
 * none. Command states come from an Updater that the bar asks for each command. reset() deletes
 * the bar's own buttons but leaves added controls to the caller.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <map>
#include <memory>
#include <vector>

#include "controls/CButtonEx.h"
#include "controls/ToolBarEx.h"
#include "core/desktop/BitmapResources.h"
#include "core/desktop/ToolBarResources.h"
#include "platform/gfx/BmpFile.h"

namespace gfx = platform::gfx;
namespace desktop = platform::desktop;

namespace tool_bar_ex_test {

constexpr int kToolBar = 9201;

// Commands 10, 11, (separator), 12, 13 with 20 × 20 images; image i is green 40 i.
void registerTestToolBar() {
    // Built once and kept for the whole run, so the bytes stay valid however often the tests
    // register them.
    static const std::vector<std::uint8_t> bmp = [] {
        gfx::Bitmap strip(80, 20, gfx::makeRgb(192, 192, 192));
        for (int i = 0; i < 4; ++i) {
            // Image i gets green 40 * i + 20, so the four are 20, 60, 100 and 140 and a pixel
            // tells which image a button uses. Two pixels of grey remain on each side.
            strip.fill({i * 20 + 2, 2, i * 20 + 18, 18}, gfx::makeRgb(10, 40 * i + 20, 10));
        }
        return gfx::encodeBmp24(strip);
    }();
    registerBitmapResource(kToolBar, bmp);
    // The 0 stands for a separator and takes no image, which is why five entries go with four
    // images.
    registerToolBarResource(kToolBar, {20, 20, {10, 11, 0, 12, 13}});
}

// Kinds and ids of the first row.
std::vector<std::pair<int, int>> itemsOf(const ToolBarEx& bar) {
    std::vector<std::pair<int, int>> items;
    for (const auto& item : bar.rows().at(0)->items) {
        // Kind 0 is a button and kind 1 a separator, whose id is 0.
        items.emplace_back(item->kind, item->id);
    }
    return items;
}

class Updater : public desktop::CommandUpdater {
public:
    std::map<unsigned, unsigned> states; // command id -> state bits
    bool updateCommand(unsigned id, desktop::MenuItem& item) override {
        const auto it = states.find(id);
        if (it == states.end()) {
            // False means there is no state for this command, and the item is left as it was.
            return false;
        }
        item.state = it->second;
        return true;
    }
};

TEST(ToolBarExTest, SeparatorsNeverLeadDoubleOrTrail) {
    registerTestToolBar();
    const struct {
        const char* name;
        // The wanted commands in order, with 0 for a separator and -1 as the end mark that
        // loadButtons() needs to find the end of the array.
        std::vector<int> ids;
        std::vector<std::pair<int, int>> items;
    } cases[] = {
        {"doubled", {10, 0, 0, 11, -1}, {{0, 10}, {1, 0}, {0, 11}}},
        {"leading and trailing", {0, 10, 11, 0, -1}, {{0, 10}, {0, 11}}},
        {"no image: left out", {10, 99, 11, -1}, {{0, 10}, {0, 11}}},
    };
    for (const auto& c : cases) {
        QWidget dialog;
        // The last argument is the margin; with images 20 high it gives rows of 23.
        ToolBarEx bar(0, nullptr, 3);
        ASSERT_TRUE(bar.loadButtons(kToolBar, nullptr, c.ids.data())) << c.name;
        ASSERT_TRUE(bar.create(&dialog, 1100, QRect(2, 2, 400, 30), false)) << c.name;
        EXPECT_EQ(itemsOf(bar), c.items) << c.name;
        // The row menu has one entry per item.
        EXPECT_EQ(bar.rows()[0]->menu->count(), c.items.size()) << c.name;
    }
    ToolBarEx empty(0, nullptr, 3);
    QWidget dialog;
    EXPECT_FALSE(empty.create(&dialog, 1100, QRect(0, 0, 100, 30), false));
    EXPECT_FALSE(empty.loadButtons(424242, nullptr, nullptr));
}

TEST(ToolBarExTest, RefusedCommandStillUsesItsImage) {
    registerTestToolBar();
    QWidget dialog;
    ToolBarEx bar(0, nullptr, 3);
    ASSERT_TRUE(bar.loadButtons(
        kToolBar, [](unsigned id) { return id != 11; }, nullptr));
    ASSERT_TRUE(bar.create(&dialog, 1100, QRect(2, 2, 400, 30), false));
    EXPECT_EQ(itemsOf(bar), (std::vector<std::pair<int, int>>{{0, 10}, {1, 0}, {0, 12}, {0, 13}}));
    // Command 12 keeps the third image (green 100), not the second.
    auto* button = static_cast<CButtonEx*>(bar.findControl(12));
    ASSERT_NE(button, nullptr);
    const gfx::Bitmap& face = button->surface().bitmap();
    ASSERT_FALSE(face.isNull());
    // The middle of the 26 pixel button lies inside the image. Images are counted over the
    // resource's commands, refused ones included, so command 12 has index 2 and green 40 * 2 + 20
    // = 100.
    EXPECT_EQ(face.pixel(13, 13), gfx::makeRgb(10, 100, 10));
}

TEST(ToolBarExTest, ButtonsSitCentredInRowsOfMarginPlusImageHeight) {
    registerTestToolBar();
    QWidget dialog;
    ToolBarEx bar(0, nullptr, 3);
    const int ids[] = {10, 11, -1};
    ASSERT_TRUE(bar.loadButtons(kToolBar, nullptr, ids));
    ASSERT_TRUE(bar.create(&dialog, 1100, QRect(2, 2, 400, 40), false));
    EXPECT_EQ(bar.rowHeight(), 23);
    const QRect first = bar.findControl(10)->geometry();
    EXPECT_EQ(first, QRect(2, 1, 26, 26)); // one pixel above the row, two below
    // Left edge 2, a button of 26 and a gap of 1 put the second button at 29.
    EXPECT_EQ(bar.findControl(11)->geometry().left(), 2 + 26 + 1);
    EXPECT_EQ(bar.rows()[0]->fixedWidth, 26 + 1 + 26);
}

TEST(ToolBarExTest, StretchingControlsShareTheFreeWidth) {
    const struct {
        int rowWidth;
        int stretching;
        // The row width less the fixed 300, divided among the stretching controls: 500 gives 200
        // for one or 100 each for two. A row of 250 has nothing left, and the share is 0 rather
        // than negative.
        int share;
    } cases[] = {{500, 1, 200}, {500, 2, 100}, {250, 1, 0}};
    for (const auto& c : cases) {
        QWidget dialog;
        ToolBarEx bar(0, nullptr, 3);
        // Declared after the bar and the dialog and so destroyed before them; a Qt child that is
        // destroyed first leaves its parent, so it is not deleted twice.
        QLineEdit fixed;
        fixed.resize(300, 20); // the fixed width: 300
        std::vector<std::unique_ptr<QLineEdit>> edits;
        bar.addControl(&fixed, 1, false);
        for (int i = 0; i < c.stretching; ++i) {
            // The unique_ptr owns the edit although the dialog is its parent, which works because
            // the list is destroyed before the dialog.
            edits.push_back(std::make_unique<QLineEdit>(&dialog));
            bar.addControl(edits.back().get(), 2 + i, true);
        }
        ASSERT_TRUE(bar.create(&dialog, 1100, QRect(0, 0, c.rowWidth, 30), false));
        EXPECT_EQ(bar.rows()[0]->fixedWidth, 300);
        for (const auto& edit : edits) {
            EXPECT_EQ(edit->width(), c.share) << c.rowWidth << " " << c.stretching;
        }
        // Controls stay the caller's after a reset.
        bar.reset();
        EXPECT_EQ(fixed.width(), 300);
    }
}

TEST(ToolBarExTest, CommandStatesReachTheButtons) {
    registerTestToolBar();
    QWidget dialog;
    Updater updater;
    // Command 12 has no entry, so its button shows the plain state. The states have reached the
    // buttons by the time create() returns, without a call to updateButtons().
    updater.states = {{10, desktop::MFS_CHECKED}, {11, desktop::MFS_GRAYED}};
    ToolBarEx bar(0, &updater, 3);
    ASSERT_TRUE(bar.loadButtons(kToolBar, nullptr, nullptr));
    ASSERT_TRUE(bar.create(&dialog, 1100, QRect(0, 0, 400, 30), false));
    auto* checked = static_cast<CButtonEx*>(bar.findControl(10));
    auto* disabled = static_cast<CButtonEx*>(bar.findControl(11));
    auto* plain = static_cast<CButtonEx*>(bar.findControl(12));
    EXPECT_TRUE(checked->isChecked());
    EXPECT_EQ(checked->look(), 4);
    EXPECT_FALSE(disabled->isEnabled());
    EXPECT_EQ(disabled->look(), 2);
    EXPECT_TRUE(plain->isEnabled());
    EXPECT_FALSE(plain->isChecked());
    // Zero clears the check mark and the grey, but the buttons follow only once updateButtons()
    // asks again.
    updater.states = {{10, 0}, {11, 0}};
    bar.updateButtons();
    EXPECT_FALSE(checked->isChecked());
    EXPECT_TRUE(disabled->isEnabled());
    // Buttons and separators go with the bar.
    QPointer<QWidget> button = bar.findControl(10);
    bar.reset();
    EXPECT_TRUE(button.isNull());
    EXPECT_EQ(bar.findControl(10), nullptr);
}

} // namespace tool_bar_ex_test
