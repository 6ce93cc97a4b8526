// The about command and box, and the progress dialog on screen: the plain parts' answers, the
// product plug-in's dialog in place of the box, and offscreen pictures of both (Japanese and
// English about boxes, a progress dialog halfway) that a test reads back.

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <set>
#include <thread>

#include "controls/CButtonEx.h"
#include "controls/CProgressBarEx.h"
#include "controls/SharedPictures.h"
#include "core/messages/Messages.h"
#include "core/system/VersionInfo.h"
#include "platform/ui/Application.h"
#include "shell/AboutDlgWidget.h"
#include "shell/CAboutDlg.h"
#include "shell/KyClientApp.h"
#include "shell/ProgressDlgWidget.h"
#include "support/TestSupport.h"

namespace about_and_progress_test {

/// One offscreen application for the test.
class OnScreen {
public:
    OnScreen() : m_platform("QT_QPA_PLATFORM", "offscreen"), m_app(m_argc, m_argv) {}

private:
    kytest::ScopedEnv m_platform;
    int m_argc = 1;
    char m_name[8] = "kytest";
    char* m_argv[2] = {m_name, nullptr};
    platform::ui::Application m_app;
};

/// Where the pictures go: the build tree's folder for them.
std::string picturePath(const std::string& name) {
    const std::string folder = std::string(KY_BINARY_DIR) + "/screenshots/shell";
    std::filesystem::create_directories(folder);
    return folder + "/" + name;
}

/// The picture loads and is not one colour: more than a handful of colours over a grid.
void expectDrawn(const std::string& path) {
    QImage image;
    ASSERT_TRUE(image.load(QString::fromStdString(path))) << path;
    EXPECT_GT(image.width(), 100);
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3)
            colours.insert(image.pixel(x, y));
    EXPECT_GT(colours.size(), 5u) << path;
}

void pressAndDrag(QWidget& widget, QPoint from, QPoint by) {
    const QPoint global = widget.mapToGlobal(from);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(from), QPointF(global), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&widget, &press);
    QMouseEvent move(QEvent::MouseMove, QPointF(from + by), QPointF(global + by), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&widget, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(from + by), QPointF(global + by), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&widget, &release);
}

} // namespace about_and_progress_test

namespace abouttest = about_and_progress_test;

TEST(AboutBox, ShowsTheProductVersionAndIsDraggedOnlyByItsPicture) {
    const struct {
        const char* productVersion;
        const char* shown;
    } cases[] = {{"4.2.0.17", "Version 4.2.0.17"}, {"", "Version "}};
    for (const auto& c : cases) {
        CAboutDlg dialog(c.productVersion);
        dialog.onInitDialog();
        EXPECT_EQ(dialog.versionText(), c.shown);
    }
    CAboutDlg dialog("1");
    dialog.setDialogBase(6, 16);
    // The picture is 147 x 228 units: 220 x 456 pixels with this base.
    EXPECT_TRUE(dialog.isCaption({0, 0}));
    EXPECT_TRUE(dialog.isCaption({219, 455}));
    EXPECT_FALSE(dialog.isCaption({220, 10}));
    EXPECT_FALSE(dialog.isCaption({10, 456})) << "the line and the button are not the caption";
}

TEST(AboutBox, TheCommandShowsThePluginsDialogWhenItsFolderHoldsIt) {
    kytest::TempDir dir;
    kytest::ScopedEnv home("KY_HOME", dir.path());
    kytest::ScopedEnv data("XDG_DATA_HOME", dir.path());
    kytest::ScopedEnv pluginLog("KY_PRODUCT_PLUGIN_LOG", dir.file("plugin.txt"));
    kytest::RuntimeDir runtime;
    kytest::writeFile(dir.file("KyLocal.ini"), "");
    KyClientApp app;
    ASSERT_TRUE(app.KyApp::InitInstance());
    std::vector<std::string> shown;
    app.setAboutRunner([&](CAboutDlg& box) { shown.push_back(box.versionText()); });

    app.onAppAbout();
    EXPECT_EQ(shown, std::vector<std::string>{"Version " + getModuleVersionInfo("").productVersion});
    EXPECT_FALSE(std::filesystem::exists(dir.file("plugin.txt")));

    std::filesystem::create_directories(std::filesystem::path(KyApp::getProductDialogPath()).parent_path());
    std::filesystem::copy_file(KY_PRODUCT_PLUGIN, KyApp::getProductDialogPath());
    app.onAppAbout();
    EXPECT_EQ(shown.size(), 1u) << "the plug-in's dialog instead of the box";
    EXPECT_TRUE(std::filesystem::exists(dir.file("plugin.txt")));
}

TEST(AboutBox, DrawnInJapaneseAndEnglishAndDraggedByItsPicture) {
    abouttest::OnScreen screen;
    for (const char* language : {"ja", "en"}) {
        SCOPED_TRACE(language);
        util::loadMessageTable(language);
        CAboutDlg dialog("4.2.0.17");
        dialog.onInitDialog();
        AboutDlgWidget box(dialog);
        box.show();
        EXPECT_EQ(box.windowTitle(), QStringLiteral("Ky lite"))
            << "the application's title, as the main window's";
        EXPECT_EQ(box.font().family().toStdString(), CAboutDlg::fontFace());
        const std::string path = abouttest::picturePath(std::string("about-") + language + ".png");
        ASSERT_TRUE(box.grab().save(QString::fromStdString(path), "PNG"));
        abouttest::expectDrawn(path);

        const QPoint start = box.pos();
        abouttest::pressAndDrag(box, QPoint(box.width() - 2, box.height() - 4), QPoint(30, 20));
        EXPECT_EQ(box.pos(), start) << "below the picture nothing moves";
        abouttest::pressAndDrag(box, QPoint(20, 20), QPoint(30, 20));
        EXPECT_EQ(box.pos(), start + QPoint(30, 20));

        auto* close = box.findChild<CButtonEx*>(QStringLiteral("1"));
        ASSERT_NE(close, nullptr);
        // The Close button wears the application's shared face, the one the settings tabs use.
        EXPECT_EQ(close->bitmap(), &tabFaceImage());
        QTest::mouseClick(close, Qt::LeftButton);
        EXPECT_TRUE(dialog.isEnded());
    }
}

TEST(ProgressDialogOnScreen, ShowsTheBarHalfwayAndCancelsThroughTheDialog) {
    abouttest::OnScreen screen;
    ProgressDlg dialog(std::make_unique<ProgressDlgWidget>());
    std::atomic<int> reached{-1};
    std::atomic<bool> release{false};
    std::string shot;
    // Items 0 to 4 run at once; item 5 waits until the picture is taken and the cancel is asked.
    dialog.setTask("Reading images", 10, nullptr, [&](int item, void*) {
        reached = item;
        // Never longer than ten seconds, so that a fault ends the test instead of hanging it.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (item == 5 && !release && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return true;
    });
    // Once the bar shows the five items done: the picture, then Cancel while item 5 runs.
    std::thread releaser;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // The bar's position is the last item reported done: item 4.
        if (reached.load() != 5 || dialog.position() < 4)
            return;
        poll.stop();
        QDialog* widget = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->objectName() == "174" && top->isVisible())
                widget = qobject_cast<QDialog*>(top);
        ASSERT_NE(widget, nullptr);
        ASSERT_NE(widget->findChild<CProgressBarEx*>(QStringLiteral("2004")), nullptr);
        shot = abouttest::picturePath("progress-halfway.png");
        widget->grab().save(QString::fromStdString(shot), "PNG");
        // Item 5 ends only once the cancel is asked: a loaded machine may hold the click past any
        // fixed wait, and item 6 would start.
        releaser = std::thread([&] {
            const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!dialog.isCancelRequested() && std::chrono::steady_clock::now() < limit)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            release = true;
        });
        QTest::mouseClick(widget->findChild<QPushButton*>(QStringLiteral("2")), Qt::LeftButton);
    });
    poll.start(10);
    EXPECT_EQ(dialog.doModal(), ProgressDlg::kIdCancel);
    if (releaser.joinable())
        releaser.join();
    EXPECT_EQ(reached.load(), 5) << "the running item finished; no later item started";
    ASSERT_FALSE(shot.empty());
    abouttest::expectDrawn(shot);
}
