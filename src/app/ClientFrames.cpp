#include "app/ClientFrames.h"

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QStatusBar>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QToolBar>

#include <filesystem>

#include "app/ClientSearch.h"
#include "app/DebugSettings.h"
#include "mainframe/KyClientDoc.h"
#include "mainframe/MainFrame.h"
#include "mainframe/SearchBar.h"
#include "mainframe/SearchBarForm.h"
#include "platform/ipc/MessageLoop.h"
#include "shell/KyClientApp.h"

namespace {

/// The menus of the main window, as the frame shows them.
constexpr const char* kMenuTitles[] = {"File", "Search", "Operation", "View", "Help"};

/// The visible form of the main window: menu bar, the three status panes and the title. Shown
/// only when the debug settings ask for it; the client itself runs hidden.
class FrameWidget : public QMainWindow {
public:
    FrameWidget() {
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
    ClientMainFrame(KyClientApp& app, DebugSettings debug)
        : MainFrame(app), m_debug(std::move(debug)), m_search(app) {
        setTray(&m_tray);
        setDocument(&m_search);
        setSearchBar(&m_search);
        m_search.document().setMainWindow(handle());
        setFolderChooser([this](const std::string& start, const std::string& title, std::string& chosen) {
            return chooseFolder(start, title, chosen);
        });
        setOnDestroyed([this] {
            screenshot("close");
            platform::ipc::MessageLoop::quit(0);
        });
    }

    void onInitDocument() override {
        // The bar's fields take the requests of other programs: it exists hidden too.
        m_widget = std::make_unique<FrameWidget>();
        auto* barHolder = m_widget->addToolBar(QStringLiteral("Search"));
        barHolder->setMovable(false);
        if (m_search.createBar(barHolder, [this](int id) { onCommand(static_cast<unsigned>(id)); })) {
            barHolder->addWidget(m_search.bar().form());
        }
        MainFrame::onInitDocument();
        m_widget->setWindowTitle(QString::fromStdString(getTitle()));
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
    bool chooseFolder(const std::string& start, const std::string& title, std::string& chosen) {
        if (!m_debug.folderAnswer.empty()) {
            chosen = m_debug.folderAnswer;
            return true;
        }
        const QString folder = QFileDialog::getExistingDirectory(
            m_widget.get(), QString::fromStdString(title), QString::fromStdString(start));
        chosen = folder.toStdString();
        return !folder.isEmpty();
    }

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
    ClientSearch m_search;
    QtTray m_tray;
    std::unique_ptr<FrameWidget> m_widget;
};

} // namespace

std::unique_ptr<ClientFrame> ClientFrames::createFrame(KyClientApp& app) {
    DebugSettings debug = DebugSettings::load(app.getIniFile(1));
    debug.apply();
    return std::make_unique<ClientMainFrame>(app, std::move(debug));
}
