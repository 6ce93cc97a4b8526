#include "app/ClientFrames.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QStatusBar>
#include <QStyle>
#include <QSystemTrayIcon>

#include <filesystem>

#include "app/DebugSettings.h"
#include "mainframe/MainFrame.h"
#include "platform/ipc/MessageLoop.h"
#include "shell/KyClientApp.h"

namespace {

/// The menus of the main window, as the frame shows them.
constexpr const char* kMenuTitles[] = {"File", "Search", "Operation", "View", "Help"};

/// The visible form of the main window: menu bar, the three status panes and the title. Shown
/// only when the debug settings ask for it; the client itself runs hidden.
class FrameWidget : public QMainWindow {
public:
    explicit FrameWidget(const std::string& title) {
        setWindowTitle(QString::fromStdString(title));
        for (const char* menu : kMenuTitles) {
            menuBar()->addMenu(QString::fromLatin1(menu));
        }
        for (int pane = 0; pane < 3; ++pane) {
            auto* label = new QLabel(QStringLiteral(" "), this);
            if (pane == 0) {
                statusBar()->addWidget(label, 1);
            } else {
                label->setMinimumWidth(80);
                statusBar()->addPermanentWidget(label);
            }
        }
        resize(960, 600);
    }
};

/// The notification-area icon on Qt; absent where the desktop has no notification area (the
/// offscreen platform among them).
class QtTray : public FrameTray {
public:
    bool add(const std::string& tip) override {
        if (!QSystemTrayIcon::isSystemTrayAvailable()) {
            return false;
        }
        m_icon = std::make_unique<QSystemTrayIcon>();
        showNormal(tip);
        m_icon->show();
        return true;
    }
    void remove() override { m_icon.reset(); }
    void showNormal(const std::string& tip) override {
        m_icon->setIcon(QApplication::style()->standardIcon(QStyle::SP_ComputerIcon));
        m_icon->setToolTip(QString::fromStdString(tip));
    }
    void showOffline(const std::string& tip, const std::string& title, const std::string& text) override {
        m_icon->setIcon(QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning));
        m_icon->setToolTip(QString::fromStdString(tip));
        m_icon->showMessage(QString::fromStdString(title), QString::fromStdString(text),
                            QSystemTrayIcon::Information, 500);
    }

private:
    std::unique_ptr<QSystemTrayIcon> m_icon;
};

/// The main window with its visible form and its debug switches.
class ClientMainFrame : public MainFrame {
public:
    ClientMainFrame(KyClientApp& app, DebugSettings debug) : MainFrame(app), m_debug(std::move(debug)) {
        setTray(&m_tray);
        setOnDestroyed([this] {
            screenshot("close");
            platform::ipc::MessageLoop::quit(0);
        });
    }

    void onInitDocument() override {
        MainFrame::onInitDocument();
        if (m_debug.showMainWindow || !m_debug.screenshotDir.empty()) {
            m_widget = std::make_unique<FrameWidget>(getTitle());
        }
    }

    void setInitialized(bool initialized) override {
        MainFrame::setInitialized(initialized);
        if (initialized && m_widget && m_debug.showMainWindow) {
            m_widget->show();
        }
        if (initialized) {
            screenshot("start");
        }
    }

private:
    void screenshot(const char* name) {
        if (!m_widget || m_debug.screenshotDir.empty()) {
            return;
        }
        std::filesystem::create_directories(m_debug.screenshotDir);
        const std::string path =
            (std::filesystem::path(m_debug.screenshotDir) / (std::string(name) + ".png")).string();
        m_widget->grab().save(QString::fromStdString(path), "PNG");
    }

    DebugSettings m_debug;
    QtTray m_tray;
    std::unique_ptr<FrameWidget> m_widget;
};

} // namespace

std::unique_ptr<ClientFrame> ClientFrames::createFrame(KyClientApp& app) {
    DebugSettings debug = DebugSettings::load(app.getIniFile(1));
    debug.apply();
    return std::make_unique<ClientMainFrame>(app, std::move(debug));
}
