// The own message box: its layout as numbers from measured sizes for every button set and
// default-button choice, the widget it opens (sizes, focus, Escape), the missing owner, and the
// viewer-busy notice (of the shell) against ky-standin playing the viewer with a modal window of its own.

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <tuple>

#include "DialogTestSupport.h"
#include "dialogs/DialogWidget.h"
#include "dialogs/MessageBoxCustom.h"
#include "dialogs/MessageBoxLayout.h"
#include "platform/ipc/Messaging.h"
#include "platform/os/NamedMutex.h"
#include "shell/ViewerBusyNotice.h"
#include "support/TestSupport.h"

namespace message_box_custom_test {

using dialogs::MessageBoxLayout;
using dialogs::MessageBoxMeasures;
using dialogs::StandardIcon;
using platform::gfx::RECT;

/// A 100 x 26 text, a 32 x 32 icon, 66 x 25 buttons, a frame of 8 x 30.
MessageBoxMeasures measures(int textWidth = 100, bool icon = true) {
    MessageBoxMeasures m;
    m.textWidth = textWidth;
    m.textHeight = 26;
    if (icon)
        m.iconSize = std::make_pair(32, 32);
    for (int id = 1; id <= 7; ++id)
        m.buttonSizes[id] = {66, 25};
    m.frameWidth = 8;
    m.frameHeight = 30;
    return m;
}

/// A rectangle as a tuple, which the test macros compare and print.
std::tuple<int, int, int, int> t(const RECT& r) {
    return {r.left, r.top, r.right, r.bottom};
}

TEST(MessageBoxLayout, ButtonSetsDefaultsAndSizes) {
    const RECT screen{0, 0, 1920, 1040};
    struct Case {
        unsigned style;
        std::vector<int> buttons;
        int firstX;
        int clientWidth;
        StandardIcon icon;
        int defaultButton;
        int focus;
    };
    // The content is 172 wide (text right 162 + 10); one button makes a 96-wide row, two a row
    // of exactly 172 (not wider, so it starts at 10), three a row of 248 that widens the box.
    const Case cases[] = {
        {0x000, {1}, 48, 172, StandardIcon::Question, 0, 1},
        {0x010, {1}, 48, 172, StandardIcon::Hand, 0, 1},
        {0x020, {1}, 48, 172, StandardIcon::Question, 0, 1},
        {0x030, {1}, 48, 172, StandardIcon::Exclamation, 0, 1},
        {0x040, {1}, 48, 172, StandardIcon::Asterisk, 0, 1},
        {0x001, {1, 2}, 10, 172, StandardIcon::Question, 0, 1},
        {0x131, {1, 2}, 10, 172, StandardIcon::Exclamation, 2, 2}, // 305
        {0x201, {1, 2}, 10, 172, StandardIcon::Question, 0, 1},
        {0x002, {3, 4, 5}, 10, 248, StandardIcon::Question, 0, 3},
        {0x102, {3, 4, 5}, 10, 248, StandardIcon::Question, 4, 4},
        {0x202, {3, 4, 5}, 10, 248, StandardIcon::Question, 5, 5},
        {0x003, {6, 7, 2}, 10, 248, StandardIcon::Question, 0, 6},
        {0x103, {6, 7, 2}, 10, 248, StandardIcon::Question, 7, 7},
        {0x203, {6, 7, 2}, 10, 248, StandardIcon::Question, 2, 2},
        {0x104, {6, 7}, 10, 172, StandardIcon::Question, 7, 7},
        {0x204, {6, 7}, 10, 172, StandardIcon::Question, 0, 6},
        {0x105, {4, 2}, 10, 172, StandardIcon::Question, 2, 2},
        {0x205, {4, 2}, 10, 172, StandardIcon::Question, 0, 4},
        {0x006, {1}, 48, 172, StandardIcon::Question, 0, 1},
        {0x10F, {1}, 48, 172, StandardIcon::Question, 0, 1},
    };
    for (const Case& c : cases) {
        const MessageBoxLayout layout = dialogs::layoutMessageBox(measures(), c.style, screen, {});
        EXPECT_EQ(layout.buttons, c.buttons) << c.style;
        EXPECT_EQ(layout.icon, c.icon) << c.style;
        EXPECT_EQ(t(layout.iconRect), t(RECT{10, 10, 42, 42})) << c.style;
        // Beside the icon, in the middle of the icon's height.
        EXPECT_EQ(t(layout.textRect), t(RECT{62, 13, 162, 39})) << c.style;
        EXPECT_EQ(layout.clientWidth, c.clientWidth) << c.style;
        EXPECT_EQ(layout.clientHeight, 52 + 10 + 25 + 10) << c.style;
        int x = c.firstX;
        for (int id : c.buttons) {
            EXPECT_EQ(t(layout.buttonRects.at(id)), t(RECT{x, 62, x + 66, 87}))
                << c.style << " button " << id;
            x += 76;
        }
        const int width = c.clientWidth + 8;
        const int height = 97 + 30;
        EXPECT_EQ(t(layout.window), t(RECT{960 - width / 2, 520 - height / 2, 960 - width / 2 + width,
                                           520 - height / 2 + height}))
            << c.style;
        EXPECT_EQ(layout.defaultButton, c.defaultButton) << c.style;
        EXPECT_EQ(layout.focus, c.focus) << c.style;
    }
}

TEST(MessageBoxLayout, NarrowTextTallTextNoIconAndTheParentsCentre) {
    // A short text keeps its place; the box takes the row's width, 10 + 66 + 10 + 10.
    const MessageBoxLayout narrow = dialogs::layoutMessageBox(measures(4), 0, {0, 0, 1000, 1000}, {});
    EXPECT_EQ(narrow.clientWidth, 96);
    EXPECT_EQ(narrow.textRect.left, 62);
    EXPECT_EQ(narrow.buttonRects.at(1).left, 10);

    // A text taller than the icon starts at 10 and sets the content's height.
    MessageBoxMeasures tall = measures();
    tall.textHeight = 80;
    const MessageBoxLayout high = dialogs::layoutMessageBox(tall, 0, {0, 0, 1000, 1000}, {});
    EXPECT_EQ(t(high.textRect), t(RECT{62, 10, 162, 90}));
    EXPECT_EQ(high.clientHeight, 100 + 10 + 25 + 10);

    // Without the icon the text starts at 10.
    const MessageBoxLayout plain = dialogs::layoutMessageBox(measures(100, false), 0, {0, 0, 1000, 1000}, {});
    EXPECT_EQ(plain.icon, StandardIcon::None);
    EXPECT_EQ(t(plain.textRect), t(RECT{10, 10, 110, 36}));
    EXPECT_EQ(plain.clientWidth, 120);

    // An all-zero area centres on the parent's window rectangle, halves toward zero.
    const MessageBoxLayout onParent = dialogs::layoutMessageBox(measures(), 0, {}, {101, 100, 500, 401});
    const int width = 180;
    const int height = 127;
    EXPECT_EQ(onParent.window.left, 300 - width / 2);
    EXPECT_EQ(onParent.window.top, 250 - height / 2);

    // A missing default button leaves the first one focused.
    MessageBoxMeasures noCancel = measures();
    noCancel.buttonSizes.erase(2);
    const MessageBoxLayout missing = dialogs::layoutMessageBox(noCancel, 0x101, {0, 0, 1000, 1000}, {});
    EXPECT_EQ(missing.buttons, std::vector<int>{1});
    EXPECT_EQ(missing.defaultButton, 0);
    EXPECT_EQ(missing.focus, 1);
}

/// Presses a key on the modal dialog once it shows, and notes what it saw.
struct Presser {
    void pressSoon(int key) {
        QTimer::singleShot(0, [this, key] {
            auto* box = dynamic_cast<dialogs::DialogWidget*>(QApplication::activeModalWidget());
            if (box == nullptr) {
                pressSoon(key);
                return;
            }
            shownSize = box->size();
            if (QWidget* focused = box->focusWidget())
                focusName = focused->objectName().toStdString();
            for (int id : {1, 2, 3, 4, 5, 6, 7})
                if (QWidget* button = box->control(id); button != nullptr && button->isVisible())
                    visible.push_back(id);
            QTest::keyClick(box, static_cast<Qt::Key>(key));
        });
    }
    QSize shownSize;
    std::string focusName;
    std::vector<int> visible;
};

TEST(MessageBoxCustom, EscapeAnswersCancelAndTheBoxHasItsLayout) {
    dialogtest::Stores stores;
    QWidget main;
    main.resize(400, 300);
    main.show();
    stores.context.mainWindow = &main;
    struct Case {
        unsigned style;
        std::vector<int> visible;
        std::string focus;
    };
    for (const Case& c : {Case{0x004, {6, 7}, "6"}, Case{0x203, {2, 6, 7}, "2"}, Case{0x131, {1, 2}, "2"}}) {
        Presser presser;
        presser.pressSoon(Qt::Key_Escape);
        EXPECT_EQ(dialogs::MessageBoxCustom::show(stores.context, nullptr, {0, 0, 1200, 900},
                                                  "Reset previous value.\r\n\r\nRestart it.", c.style),
                  2)
            << c.style;
        EXPECT_EQ(presser.visible, c.visible) << c.style;
        EXPECT_EQ(presser.focusName, c.focus) << c.style;
    }
}

TEST(MessageBoxCustom, ButtonsAnswerWithTheirIdsAndTheWidgetTakesTheLayout) {
    dialogtest::Stores stores;
    QWidget main;
    main.show();
    dialogs::MessageBoxCustom box("Show image viewer on the main display.", 0x003, "", {0, 0, 1200, 900},
                                  "kyclient");
    dialogs::DialogWidget widget(box, &main);
    widget.show();
    EXPECT_EQ(widget.windowTitle(), "kyclient") << "an empty caption takes the application title";
    EXPECT_EQ(widget.size(), QSize(box.layout.clientWidth, box.layout.clientHeight));
    for (int id : box.layout.buttons) {
        const RECT& r = box.layout.buttonRects.at(id);
        EXPECT_EQ(widget.control(id)->geometry(), QRect(r.left, r.top, r.right - r.left, r.bottom - r.top))
            << id;
    }
    EXPECT_FALSE(widget.control(1)->isVisible());
    qobject_cast<QPushButton*>(widget.control(7))->click();
    EXPECT_EQ(widget.result(), 7);
}

TEST(MessageBoxCustom, NoWindowToOwnItAnswersCancelAndShowsNothing) {
    dialogtest::Stores stores;
    EXPECT_EQ(dialogs::MessageBoxCustom::show(stores.context, nullptr, {}, 1299, 0x131), 2);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(ViewerBusyNotice, NamesTheViewersWindowOnceAcrossProcesses) {
    util::loadMessageTable("en");
    kytest::RuntimeDir runtime;
    kytest::TempDir dir;
    const std::string head = "Close the window displaying on the Interpretation window. \n";
    for (const auto& [caption, detail] :
         {std::pair<std::string, std::string>{"Print settings", "Print settings"},
          std::pair<std::string, std::string>{"kyclient", ""}}) {
        kytest::StandIn viewer(dir, R"({"windows": [
            {"class": "KyImageL_MainFrame", "title": "KyImage", "enabled": false},
            {"class": "Dialog", "title": ")" +
                                        caption + R"(", "owner": 0},
            {"class": "Hidden", "title": "not this one", "owner": 0, "visible": false}]})");
        const platform::ipc::WindowHandle frame = platform::ipc::findWindow("KyImageL_MainFrame");
        ASSERT_NE(frame, 0u);
        EXPECT_EQ(viewerBusyText(frame, "kyclient"), head + detail);

        dialogtest::ScriptedBoxes boxes;
        showViewerBusyMessage(frame, "kyclient");
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, head + detail);
        EXPECT_EQ(boxes.shown[0].caption, "kyclient");
        EXPECT_EQ(boxes.shown[0].style, 0x50000u) << "OK, on top and in front";
    }

    // While another process shows the notice (holds the mutex), a caller returns at once.
    {
        kytest::StandIn other(dir, R"({"class": "KyImageL_MainFrame", "mutexes": ["KY_MSGERR_DIALOG"]})");
        dialogtest::ScriptedBoxes boxes;
        showViewerBusyMessage(platform::ipc::findWindow("KyImageL_MainFrame"), "kyclient");
        EXPECT_TRUE(boxes.shown.empty());
    }
    // Once it is gone the next call shows the notice again, and releases the name after.
    dialogtest::ScriptedBoxes boxes;
    showViewerBusyMessage(0, "kyclient");
    EXPECT_EQ(boxes.shown.size(), 1u);
    EXPECT_FALSE(platform::NamedMutex::exists("KY_MSGERR_DIALOG"));

    // A notice open in this process counts the same.
    bool existed = false;
    const auto open = platform::NamedMutex::create("KY_MSGERR_DIALOG", existed);
    ASSERT_NE(open, nullptr);
    dialogtest::ScriptedBoxes second;
    showViewerBusyMessage(0, "kyclient");
    EXPECT_TRUE(second.shown.empty());
}

} // namespace message_box_custom_test
