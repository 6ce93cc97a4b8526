/*
 * Exercises the Qt side of the platform layer: the message loop, registered windows, clipboard,
 * screens, cursors and message boxes. Widgets live on the test's own thread, while a helper
 * program, started from a second thread, sends messages to them by class name. Since exec()
 * blocks, zero-delay timers are set beforehand and act once the modal loop is running. Captions,
 * titles and override cursors are shared by the whole process, so the tests that change them put
 * them back at the end.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <thread>

#include "core/desktop/WindowUtil.h"
#include "platform/base/MessageBox.h"
#include "platform/desktop/Desktop.h"
#include "platform/ipc/MessageLoop.h"
#include "platform/ipc/Messaging.h"
#include "platform/ipc/WindowMessages.h"
#include "platform/ui/Application.h"
#include "platform/ui/WidgetWindow.h"
#include "support/TestSupport.h"

namespace ipc = platform::ipc;
using platform::ui::Application;
using platform::ui::WidgetWindow;

namespace {

// Runs the helper program and returns its result. A send to a window of this process must be made
// off the window's thread, which has to stay free to answer.
kytest::RunResult kywm(std::vector<std::string> args) {
    args.insert(args.begin(), kytest::toolPath("kywm"));
    return kytest::run(args);
}

// Looks the window up afresh at each call, so it reports the present state. An unknown handle
// gives a default WindowInfo.
ipc::WindowInfo infoOf(ipc::WindowHandle handle) {
    for (const auto& info : ipc::listWindows()) {
        if (info.handle == handle) {
            return info;
        }
    }
    return {};
}

constexpr std::uint32_t kAsk = ipc::WM_USER + 1;
constexpr std::uint32_t kStartTimer = ipc::WM_USER + 2;

// The peer's send is answered with 4242, its post starts a timer, and the timer ends the loop with
// code 7. That one chain covers the four kinds of event.
TEST(ApplicationTest, QtLoopServesSendsPostsTimersAndQuit) {
    QWidget frame;
    frame.setWindowTitle("Gallery Frame");
    std::vector<std::uint32_t> seen;
    WidgetWindow ww(&frame, "KyQtTest_Frame", [&](const ipc::Message& m) -> std::int64_t {
        seen.push_back(m.message);
        if (m.message == kAsk) {
            return 4242;
        }
        if (m.message == kStartTimer) {
            ipc::MessageLoop::setTimer(m.window, 5, std::chrono::milliseconds(30));
        }
        if (m.message == ipc::WM_TIMER && m.wParam == 5) {
            // Stopped before quitting, so a second tick cannot add another WM_TIMER to the list
            // compared at the end.
            ipc::MessageLoop::killTimer(m.window, 5);
            ipc::MessageLoop::quit(7);
        }
        return 0;
    });
    frame.show();
    std::string sendOut;
    std::thread peer([&] {
        sendOut = kywm({"send", "KyQtTest_Frame", std::to_string(kAsk)}).out;
        // Runs after the send has returned, which fixes the order in which the two messages are
        // seen.
        kywm({"post", "KyQtTest_Frame", std::to_string(kStartTimer)});
    });
    const int code = Application::instance()->exec();
    // The thread writes sendOut, so it must have ended before the text is compared.
    peer.join();
    EXPECT_EQ(code, 7);
    EXPECT_EQ(sendOut, "4242\n");
    const std::vector<std::uint32_t> expected = {kAsk, kStartTimer, ipc::WM_TIMER};
    EXPECT_EQ(seen, expected);
}

// A window that closes the program while the start-up still runs (a close request answered
// before the loop starts) ends exec() at once instead of leaving the program running.
TEST(ApplicationTest, QuitBeforeTheLoopStartsEndsExec) {
    QWidget frame;
    WidgetWindow ww(&frame, "KyQtTest_EarlyQuit", [](const ipc::Message& m) -> std::int64_t {
        if (m.message == ipc::WM_CLOSE) {
            ipc::MessageLoop::quit(9);
        }
        return 0;
    });
    ipc::postMessage(ww.handle(), ipc::WM_CLOSE, 0, 0);
    // Delivers the posted close request now, so quit(9) is called while no loop is running yet.
    Application::instance()->servePending();
    // Ends a loop that missed the quit, so that the test fails instead of hanging.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(-1); });
    guard.start(3000);
    EXPECT_EQ(Application::instance()->exec(), 9);
    // The quit is spent: the next loop runs until its own end.
    guard.start(50);
    // The guard's -1 is the expected result this time; another 9 would mean that the old quit was
    // kept.
    EXPECT_EQ(Application::instance()->exec(), -1);
}

// Changes go both ways: first the widget is altered and the window list must follow, then the
// registered window is asked to show or hide and the widget must follow.
TEST(ApplicationTest, RegisteredWindowFollowsTheWidget) {
    QWidget frame;
    frame.setWindowTitle("First");
    WidgetWindow ww(&frame, "KyQtTest_State", [](const ipc::Message&) -> std::int64_t { return 0; });
    const ipc::WindowHandle handle = ww.handle();
    EXPECT_FALSE(infoOf(handle).visible);
    frame.show();
    frame.setWindowTitle("\xE8\xA1\xA8\xE7\xA4\xBA");
    EXPECT_TRUE(infoOf(handle).visible);
    EXPECT_EQ(infoOf(handle).title, "\xE8\xA1\xA8\xE7\xA4\xBA");
    frame.setEnabled(false);
    EXPECT_FALSE(infoOf(handle).enabled);
    frame.setEnabled(true);
    frame.showMinimized();
    EXPECT_TRUE(infoOf(handle).minimized);

    ipc::ShowRequest restore;
    restore.restoreIfMinimized = true;
    ww.window().show(restore);
    EXPECT_FALSE(frame.isMinimized());
    EXPECT_FALSE(infoOf(handle).minimized);
    ipc::ShowRequest hide;
    // Show command 0 hides the window.
    hide.showCommand = 0;
    ww.window().show(hide);
    EXPECT_FALSE(frame.isVisible());
    EXPECT_FALSE(infoOf(handle).visible);
}

// While dialog.exec() runs its own loop, another process must still get the owner's answer, and
// the owner must be listed as disabled with the dialog as its owned window.
TEST(ApplicationTest, ModalDialogShowsAsOwnedWindowWhileSendsAreAnswered) {
    QWidget frame;
    frame.setWindowTitle("Owner");
    WidgetWindow ww(&frame, "KyQtTest_Owner",
                    [](const ipc::Message& m) -> std::int64_t { return m.message == kAsk ? 112 : 0; });
    frame.show();
    QDialog dialog(&frame);
    dialog.setWindowTitle("Confirm deletion");
    std::string ownedTitle;
    bool frameEnabled = true;
    std::atomic<bool> answered{false};
    std::string sendOut;
    std::thread peer;
    QTimer::singleShot(0, [&] {
        ownedTitle = getOwnedWindowTitle(ww.handle(), "Confirm");
        frameEnabled = infoOf(ww.handle()).enabled;
        // Started from inside the dialog's loop, so the send arrives while the dialog is open.
        peer = std::thread([&] {
            sendOut = kywm({"send", "KyQtTest_Owner", std::to_string(kAsk)}).out;
            answered = true;
        });
        // The dialog may be closed on its own thread only, so the peer just sets a flag after
        // storing its output, and this timer looks at the flag every 10 ms. The dialog owns the
        // timer.
        auto* poll = new QTimer(&dialog);
        QObject::connect(poll, &QTimer::timeout, [&] {
            if (answered) {
                dialog.accept();
            }
        });
        poll->start(10);
    });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    peer.join();
    EXPECT_EQ(ownedTitle, "Confirm deletion");
    EXPECT_FALSE(frameEnabled);
    EXPECT_EQ(sendOut, "112\n");
    EXPECT_TRUE(infoOf(ww.handle()).enabled);
    // Once the dialog has closed, no owned window matches and the title is empty.
    EXPECT_EQ(getOwnedWindowTitle(ww.handle(), "Confirm"), "");
}

// Checks both directions, set through one interface and read through the other, with text that
// includes half-width katakana.
TEST(ApplicationTest, ClipboardKeepsJapaneseText) {
    const std::string text = "\xE6\x82\xA3\xE8\x80\x85 \xEF\xBD\xB1\xEF\xBD\xB2 \xE9\xAB\x99";
    ASSERT_TRUE(setClipboardText(text));
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), text);
    QApplication::clipboard()->setText(QString::fromUtf8("\xE8\xA1\xA8"));
    EXPECT_EQ(platform::desktop::clipboard().text(), "\xE8\xA1\xA8");
}

TEST(ApplicationTest, ScreensComeFromQt) {
    const auto monitors = platform::desktop::display().monitors();
    ASSERT_FALSE(monitors.empty());
    const auto& m = monitors.front();
    EXPECT_TRUE(isRectOnScreen({m.left + 10, m.top + 10, m.left + 50, m.top + 50}));
    // Starts 5000 pixels beyond the first monitor's lower right corner.
    EXPECT_FALSE(isRectOnScreen({m.right + 5000, m.bottom + 5000, m.right + 5100, m.bottom + 5100}));
}

TEST(ApplicationTest, CursorsMapOntoQtShapes) {
    auto* cursors = platform::desktop::cursors();
    ASSERT_NE(cursors, nullptr);
    // An unknown cursor number gives an empty result.
    EXPECT_FALSE(cursors->load(1));
    const auto wait = cursors->load(32514);
    ASSERT_TRUE(wait);
    cursors->show(*wait);
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    // show returns the number of the cursor it replaces, here the wait cursor shown before.
    EXPECT_EQ(cursors->show(*cursors->load(32512)), 32514);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::ArrowCursor);
    // Qt keeps override cursors on a stack, so they are removed until none is left for the tests
    // that follow.
    while (QApplication::overrideCursor()) {
        QApplication::restoreOverrideCursor();
    }
}

// Answers each box from a timer that fires within its modal loop. Escape gives Cancel where there
// is such a button, and OK on a box with OK alone.
TEST(ApplicationTest, MessageBoxAnswersWithThePressedButton) {
    struct Case {
        unsigned style;
        const char* press; // a button's answer number, or "escape"
        int expected;
    };
    const Case cases[] = {
        {platform::kMbYesNo | platform::kMbIconQuestion, "7", platform::kIdNo},
        {platform::kMbYesNo, "6", platform::kIdYes},
        {platform::kMbOkCancel, "2", platform::kIdCancel},
        {platform::kMbYesNoCancel, "escape", platform::kIdCancel},
        {platform::kMbOk | platform::kMbIconError, "escape", platform::kIdOk},
        {platform::kMbAbortRetryIgnore, "5", platform::kIdIgnore},
    };
    for (const Case& c : cases) {
        std::string shownText;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            shownText = box->text().toStdString();
            if (std::string(c.press) == "escape") {
                box->reject();
            } else {
                // The buttons carry their answer number as object name, so the lookup does not
                // depend on the caption's language.
                box->findChild<QPushButton*>(c.press)->click();
            }
        });
        EXPECT_EQ(platform::messageBox("\xE5\x89\x8A\xE9\x99\xA4?", "Caption", c.style), c.expected)
            << c.style;
        EXPECT_EQ(shownText, "\xE5\x89\x8A\xE9\x99\xA4?");
    }
}

TEST(ApplicationTest, MessageBoxNamesButtonsInTheInstalledLanguageAndEnterGivesTheDefault) {
    // From here on the captions come from this function instead of the built-in ones.
    platform::setMessageBoxCaptions(
        [](int answer) { return answer == platform::kIdYes ? "\xE3\x81\xAF\xE3\x81\x84" : "No!"; });
    for (const unsigned style : {platform::kMbYesNo, platform::kMbYesNo | platform::kMbDefButton2}) {
        QStringList captions;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            for (const char* answer : {"6", "7"})
                captions << box->findChild<QPushButton*>(answer)->text();
            // Clicks whichever button the box has marked as default: Yes normally, No when
            // kMbDefButton2 is set.
            box->defaultButton()->click();
        });
        const int expected = (style & platform::kMbDefButton2) != 0 ? platform::kIdNo : platform::kIdYes;
        EXPECT_EQ(platform::messageBox("?", "Caption", style), expected) << style;
        EXPECT_EQ(captions,
                  (QStringList{QString::fromUtf8("\xE3\x81\xAF\xE3\x81\x84"), QStringLiteral("No!")}));
    }
    // An empty function brings back the built-in captions, which the next line confirms and later
    // tests rely on.
    platform::setMessageBoxCaptions({});
    EXPECT_EQ(platform::messageBoxCaption(platform::kIdNo), "&No");
}

// The set title stands in for an empty caption only; a caption given by the caller wins.
TEST(ApplicationTest, MessageBoxWithoutCaptionIsTitledWithTheApplicationsTitle) {
    platform::setMessageBoxTitle("Ky lite");
    for (const char* caption : {"", "Caption"}) {
        QString title;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            title = box->windowTitle();
            box->accept();
        });
        platform::messageBox("?", caption, platform::kMbOk);
        EXPECT_EQ(title, QString::fromLatin1(*caption != '\0' ? caption : "Ky lite"));
    }
    platform::setMessageBoxTitle({});
}

} // namespace
