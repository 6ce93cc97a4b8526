/*
 * Exercises the filter bar as a real Qt widget inside a plain parent view. A fixture registers a
 * small toolbar resource and supplies a host whose answers decide which commands are hidden or
 * grayed and whether the bar gets a second row. What the bar sends to its parent is collected in a
 * vector, so tests can check both the texts and the silence. Host settings that shape the toolbar
 * must be made before the bar is created; the grayed commands can change later.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <map>
#include <set>

#include "controls/CButtonEx.h"
#include "controls/ToolBarEx.h"
#include "core/desktop/BitmapResources.h"
#include "core/desktop/ToolBarResources.h"
#include "core/messages/Messages.h"
#include "mainframe/FilterBarHost.h"
#include "mainframe/FilterWnd.h"
#include "platform/desktop/Menu.h"
#include "platform/gfx/BmpFile.h"

namespace gfx = platform::gfx;
namespace desktop = platform::desktop;

namespace {

/// The text the filter bar shows in its label of that name.
std::string labelText(const FilterWnd& bar, const char* name) {
    // A missing label gives a text of its own, so it cannot pass for a label that is there but
    // empty.
    const auto* label = bar.findChild<QLabel*>(name);
    return label != nullptr ? label->text().toStdString() : "<no label>";
}

constexpr unsigned kShow = 32791;
constexpr unsigned kPresets = 32821;
constexpr unsigned kConditions = 32822;
constexpr unsigned kTools = 32906;
constexpr unsigned kSave = 32795;
constexpr unsigned kDelete = 32799;

// The main toolbar as the program's resources give it, with the three menus the bar leaves out.
void registerMainToolBar() {
    // The registry keeps a view of the bytes: they live as long as the program.
    static const std::vector<std::uint8_t> bmp =
        gfx::encodeBmp24(gfx::Bitmap(7 * 16, 16, gfx::makeRgb(192, 192, 192)));
    // Initialised once however many fixtures are built, so the resources are registered a single
    // time in the program. The bitmap is seven images of 16 pixels wide, one for each command in
    // the list; the 0 entry takes none.
    static const bool done = [] {
        registerBitmapResource(FilterWnd::kMainToolBar, bmp);
        registerToolBarResource(FilterWnd::kMainToolBar,
                                {16, 16, {kShow, kPresets, 0, kConditions, kSave, kTools, kDelete, 32930}});
        return true;
    }();
    (void)done;
}

// Grays just the commands in the set and claims to handle every command, so a button outside the
// set ends up enabled.
class Updater : public desktop::CommandUpdater {
public:
    std::set<unsigned> grayed;
    bool updateCommand(unsigned id, desktop::MenuItem& item) override {
        item.state = grayed.count(id) ? desktop::MFS_GRAYED : 0;
        return true;
    }
};

class Host : public FilterBarHost {
public:
    platform::ipc::WindowHandle mainWindow() const override { return 0; }
    desktop::CommandUpdater* commandUpdater() override { return &updater; }
    bool isHiddenCommand(unsigned command) const override { return hidden.count(command) != 0; }
    bool hasFurtherSources() const override { return furtherSources; }

    Updater updater;
    std::set<unsigned> hidden;
    bool furtherSources = false;
};

// The bar is declared after the view and so destroyed before it. The other way round, the view
// would delete the bar as its Qt child and the unique_ptr would then delete it again.
struct BarFixture {
    Host host;
    QWidget view;
    std::unique_ptr<FilterWnd> bar;
    std::vector<std::string> sent;

    explicit BarFixture(bool furtherSources = false) {
        registerMainToolBar();
        util::loadMessageTable("en");
        host.furtherSources = furtherSources;
        view.resize(800, 300);
    }
    // Kept apart from the constructor so that a test can change the host first. The sink is set
    // before create(), and the view is shown because a Qt child counts as visible only when its
    // parents are.
    FilterWnd& make() {
        bar = std::make_unique<FilterWnd>(&view, host);
        bar->setTextSink([this](const std::string& text) { sent.push_back(text); });
        EXPECT_TRUE(bar->create());
        view.show();
        return *bar;
    }
    std::vector<int> buttonIds() const {
        std::vector<int> ids;
        // Looks at the first row only and skips whatever is not a plain button, such as separators
        // and embedded windows.
        for (const auto& item : bar->toolBar()->rows().at(0)->items) {
            if (item->kind == ToolBarEx::kButton) {
                ids.push_back(item->id);
            }
        }
        return ids;
    }
};

} // namespace

TEST(FilterWnd, SecondRowOnlyWithFurtherSources) {
    BarFixture single(false);
    FilterWnd& one = single.make();
    BarFixture dual(true);
    FilterWnd& two = dual.make();
    EXPECT_FALSE(one.hasDestinationRow());
    EXPECT_TRUE(two.hasDestinationRow());
    // The added row is exactly as high as the first, so the single-row bar serves as the measure
    // for the checks below.
    EXPECT_EQ(two.height(), 2 * one.height());
    const auto* hiddenLabel = one.findChild<QLabel*>("destination");
    const auto* shownLabel = two.findChild<QLabel*>("destination");
    ASSERT_TRUE(hiddenLabel && shownLabel);
    // The label exists in both bars; without further sources it is merely not visible.
    EXPECT_FALSE(hiddenLabel->isVisible());
    EXPECT_TRUE(shownLabel->isVisible());
    EXPECT_GE(shownLabel->y(), one.height()) << "the label sits in the added lower half";
    EXPECT_EQ(shownLabel->x(), 5);
    two.setDestinationText("Search server: MAIN/ORTHANC");
    EXPECT_EQ(labelText(two, "destination"), "Search server: MAIN/ORTHANC");
    EXPECT_EQ(two.filterEdit()->y() + two.filterEdit()->height() <= one.height(), true)
        << "the tools stay in the first row";
}

TEST(FilterWnd, ToolbarLeavesOutTheMenusAndHiddenCommands) {
    BarFixture f;
    f.host.hidden = {kDelete};
    f.make();
    // Of the seven commands, the three menus and the hidden kDelete drop out, which leaves three.
    // The destination button is not among them: it sits in the row as an embedded window, not as a
    // toolbar button.
    EXPECT_EQ(f.buttonIds(), (std::vector<int>{kShow, static_cast<int>(kSave), 32930}));
    for (unsigned command : {kPresets, kConditions, kTools, kDelete}) {
        EXPECT_FALSE(f.bar->isToolCommandShown(command)) << command;
    }
    EXPECT_TRUE(f.bar->isToolCommandShown(kShow));
    QWidget* destination = f.bar->findToolItem(cmd::kSearchDestinations);
    ASSERT_NE(destination, nullptr);
    EXPECT_NE(dynamic_cast<CButtonEx*>(destination), nullptr);
    EXPECT_EQ(f.bar->findToolItem(kPresets), nullptr);
    // The first item of the row is the destination button, the last two the label and the edit.
    const auto& items = f.bar->toolBar()->rows().at(0)->items;
    EXPECT_EQ(items.front()->window, destination);
    EXPECT_EQ(items.back()->id, FilterWnd::kFilterEditId);
    EXPECT_EQ(items[items.size() - 2]->id, FilterWnd::kDescriptionLabelId);
}

TEST(FilterWnd, DescriptionUpdatesTheButtons) {
    BarFixture f;
    f.make();
    // Set after the bar was made, so the buttons can pick it up only through the update that
    // setFilterDescription() triggers.
    f.host.updater.grayed = {kSave};
    f.bar->setFilterDescription("StudyDate =2024/01/05");
    EXPECT_EQ(labelText(*f.bar, "description"), "StudyDate =2024/01/05");
    for (const auto& item : f.bar->toolBar()->rows().at(0)->items) {
        if (item->kind == ToolBarEx::kButton) {
            EXPECT_EQ(item->window->isEnabled(), item->id != static_cast<int>(kSave)) << item->id;
        }
    }
    f.bar->setFilterDescription("");
    EXPECT_EQ(labelText(*f.bar, "description"), "");
}

TEST(FilterWnd, OnlyAChangedTextReachesTheParent) {
    BarFixture f;
    f.make();
    QLineEdit* edit = f.bar->filterEdit();
    QTest::keyClicks(edit, "ab");
    EXPECT_EQ(f.sent, (std::vector<std::string>{"a", "ab"}));
    // The edit already holds this text after the typing, so nothing more is sent and the count
    // stays at two.
    edit->setText("ab");
    EXPECT_EQ(f.sent.size(), 2u) << "the same text again";
    // Three UTF-8 bytes that form one character; the sink must get the same three bytes back.
    edit->setText("\xE5\xB1\xB1");
    EXPECT_EQ(f.sent.back(), "\xE5\xB1\xB1") << "sent as the bytes typed";

    f.sent.clear();
    f.bar->clearFilter();
    EXPECT_TRUE(f.sent.empty()) << "clearing tells nobody";
    EXPECT_TRUE(edit->text().isEmpty());
    // An emptied field is reported when the user deletes the text: the Backspace sends an empty
    // string, whereas clearFilter() sent nothing. It also shows that typing is reported again
    // after a clear.
    QTest::keyClicks(edit, "x");
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_EQ(f.sent, (std::vector<std::string>{"x", ""}));
}
