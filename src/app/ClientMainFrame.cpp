#include "app/ClientMainFrame.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QFileDialog>
#include <QHideEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QShowEvent>
#include <QStatusBar>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QToolBar>

#include <filesystem>
#include <functional>
#include <system_error>

#include "controls/CCoolMenu.h"
#include "controls/FileDialogUtil.h"
#include "lists/StudyView.h"
#include "mainframe/CommandTable.h"
#include "mainframe/RequestOption.h"
#include "mainframe/SearchBar.h"
#include "mainframe/SearchBarForm.h"
#include "platform/ipc/MessageLoop.h"
#include "platform/ipc/Messaging.h"
#include "platform/ipc/WindowMessages.h"
#include "platform/ui/QtMenu.h"
#include "shell/KyClientApp.h"
#include "shell/ProgressDlgWidget.h"

namespace {

constexpr int kStatusPanes = 3;
/// The wide pane: what the last search has to say (the sources that did not answer).
constexpr int kSearchNoticePane = 0;
/// The tray icon's callback message and the mouse messages it carries.
constexpr std::uint32_t kTrayNotify = platform::ipc::WM_USER + 43;
constexpr std::int64_t kTrayLeftButtonDown = 0x201;
constexpr std::int64_t kTrayRightButtonUp = 0x205;

} // namespace

/// The form of the main window: menu bar, search bar, the panes, the three status panes and
/// the title. It exists hidden too (the search bar's fields take other programs' requests) and
/// shows only when the debug settings ask for it.
class FrameWidget : public QMainWindow {
public:
    explicit FrameWidget(QWidget* panes) {
        for (int pane = 0; pane < kStatusPanes; ++pane) {
            m_status[pane] = new QLabel(QStringLiteral(" "), this);
            if (pane == 0) {
                statusBar()->addWidget(m_status[pane], 1);
            } else {
                m_status[pane]->setMinimumWidth(80);
                statusBar()->addPermanentWidget(m_status[pane]);
            }
        }
        setCentralWidget(panes);
        resize(960, 600);
    }
    void setStatusText(int pane, const std::string& text) {
        if (pane >= 0 && pane < kStatusPanes) {
            m_status[pane]->setText(QString::fromStdString(text));
        }
    }
    /// Hears the form shown or hidden (visible) and minimised or restored (minimized).
    using ShownListener = std::function<void(bool visible, bool minimized)>;
    void setShownListener(ShownListener listener) { m_shownListener = std::move(listener); }

protected:
    void showEvent(QShowEvent* event) override {
        QMainWindow::showEvent(event);
        tellShown(true);
    }
    void hideEvent(QHideEvent* event) override {
        QMainWindow::hideEvent(event);
        // The window system hides a window it minimises: that one is still there, minimised.
        if (!event->spontaneous()) {
            tellShown(false);
        }
    }
    void changeEvent(QEvent* event) override {
        QMainWindow::changeEvent(event);
        if (event->type() == QEvent::WindowStateChange) {
            tellShown(isVisible());
        }
    }

private:
    void tellShown(bool visible) {
        if (m_shownListener) {
            m_shownListener(visible, isMinimized());
        }
    }

    ShownListener m_shownListener;
    QLabel* m_status[kStatusPanes] = {};
};

namespace {

/// The notification-area icon on Qt; absent where the desktop has no notification area (the
/// offscreen platform among them).
class QtTray : public FrameTray {
public:
    explicit QtTray(std::uint32_t window) : m_window(window) {}
    bool add(const std::string& tip) override {
        if (!QSystemTrayIcon::isSystemTrayAvailable()) {
            return false;
        }
        m_icon = std::make_unique<QSystemTrayIcon>();
        // The icon's clicks reach the main window as its callback message, as the shell sends it.
        QObject::connect(
            m_icon.get(), &QSystemTrayIcon::activated, [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::Context) {
                    platform::ipc::postMessage(m_window, kTrayNotify, 0,
                                               reason == QSystemTrayIcon::Trigger ? kTrayLeftButtonDown
                                                                                  : kTrayRightButtonUp);
                }
            });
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
    std::uint32_t m_window;
    std::unique_ptr<QSystemTrayIcon> m_icon;
};

/// Popup menus at the cursor: their items are updated as they open, the chosen command goes to
/// the main window.
class QtFrameMenus : public FrameMenus {
public:
    QtFrameMenus(ClientListHost& host, std::uint32_t window, const KyClientApp& app)
        : m_host(host), m_window(window), m_app(app) {}
    void trackAtCursor(std::shared_ptr<platform::desktop::Menu> menu) override {
        platform::ui::QtMenu popup(std::move(menu));
        if (CCoolMenu* icons = m_app.getIconMenu()) {
            icons->attach(&popup);
        }
        popup.setInitHandler([this](platform::ui::QtMenu& shown) { m_host.updateMenu(shown.model()); });
        popup.setCommandHandler([this](unsigned command) {
            platform::ipc::postMessage(m_window, platform::ipc::WM_COMMAND, command, 0);
        });
        popup.exec(QCursor::pos());
    }

private:
    ClientListHost& m_host;
    std::uint32_t m_window;
    const KyClientApp& m_app;
};

constexpr int kClientMainFrameCommonSettings = 0;
constexpr int kClientMainFrameLocalSettings = 1;
constexpr int kClientMainFramePreviousValues = 2;
/// The folder picker's answer when a folder was chosen.
constexpr int kFolderChosen = 1;

/// The program the file associations start: this one, where it is installed.
std::string installedProgram() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string("kyclient") : self.string();
}

} // namespace

ClientMainFrame::ClientMainFrame(KyClientApp& app, DebugSettings debug)
    : MainFrame(app), m_client(app), m_debug(std::move(debug)), m_search(app),
      m_host(app, m_search.document(), *this), m_panes(m_host, m_search.document()),
      m_tray(std::make_unique<QtTray>(handle())),
      m_menus(std::make_unique<QtFrameMenus>(m_host, handle(), app)) {
    setTray(m_tray.get());
    setMenus(m_menus.get());
    setDocument(&m_search);
    setSearchBar(&m_search);
    setStudyList(&m_panes);
    setPanes(&m_panes);
    m_search.document().setMainWindow(handle());
    m_dialogs = std::make_unique<dialogs::ClientDialogs>(m_dialogContext, installedProgram());
    m_dialogs->app = &app;
    setDialogs(m_dialogs.get());
    m_studyDialogs = std::make_unique<dialogs::ClientStudyDialogs>(m_dialogContext);
    m_studyDialogs->tagDictionary = app.getTagDic();
    m_panes.setStudyDialogs(m_studyDialogs.get());
    // The studies a request found open from the study list, which selects and scrolls to them.
    m_search.setRequestOpener([this](const RequestOption& request, int maxOpen, int mode) {
        return m_panes.studyView()->openRequestedStudies(request, maxOpen, mode);
    });
    setFolderChooser([this](const std::string& start, const std::string& title, std::string& chosen) {
        return chooseFolder(start, title, chosen);
    });
    setProgressParent([this]() -> std::unique_ptr<ProgressView> {
        return std::make_unique<ProgressDlgWidget>(m_widget.get());
    });
    m_host.setStatusSink([this](int pane, const std::string& text) {
        if (m_widget) {
            m_widget->setStatusText(pane, text);
        }
    });
    m_search.document().setSearchNoticeSink(
        [this](const std::string& text) { m_host.setStatusText(kSearchNoticePane, text); });
    m_host.setActivator([this] { m_panes.activateStudyList(); });
    m_host.setDialogParent([this]() -> QWidget* { return m_widget.get(); });
    setOnDestroyed([this] {
        screenshot("close");
        platform::ipc::MessageLoop::quit(0);
    });
}

ClientMainFrame::~ClientMainFrame() {
    // The panes are the frame widget's central widget while it shows them: they go with the
    // panes, not with the widget.
    if (m_widget) {
        m_panes.adoptArea(m_widget->takeCentralWidget());
    }
}

void ClientMainFrame::onInitDocument() {
    MainFrame::onInitDocument();
    fillDialogContext();
    m_documentReady = true;
    if (m_panes.isMade()) {
        // Something needed the panes before: they go into the form now, as they always did.
        form();
        return;
    }
    // The height the unmade series pane reports (the layout saved at close).
    m_panes.createControls(getSeriesListHeight());
    // The form is made at its first need: a request, a hint of the document, a command, a show.
    // A hidden client that nobody asks anything never loads the fonts and styles it draws with.
    m_panes.setFirstUse([this] { form(); });
    m_search.setBarMaker([this] { form(); });
}

QWidget* ClientMainFrame::form() {
    if (m_widget || !m_documentReady) {
        return m_widget.get();
    }
    m_panes.setFirstUse(nullptr);
    m_search.setBarMaker(nullptr);
    // The bar's fields take the requests of other programs: it exists hidden too.
    m_widget = std::make_unique<FrameWidget>(m_panes.releaseArea());
    // Other programs (and kywm) see the window as it shows on screen.
    m_widget->setShownListener([this](bool visible, bool minimized) { setShownState(visible, minimized); });
    m_barHolder = m_widget->addToolBar(QStringLiteral("Search"));
    m_barHolder->setMovable(false);
    createSearchBar();
    m_widget->setWindowTitle(QString::fromStdString(getTitle()));
    m_panes.createControls(getSeriesListHeight());
    m_dialogContext.mainWindow = m_widget.get();
    installStudyCommands();
    createMenus();
    showControlBars();
    updateDestinationText();
    return m_widget.get();
}

void ClientMainFrame::createMenus() {
    // The menu bar and the shortcuts are the command table's; the items' states are asked as
    // each menu opens, a shortcut runs only while its command is enabled.
    for (auto& [title, model] : mainMenus()) {
        auto* menu = new platform::ui::QtMenu(model, m_widget.get());
        menu->setTitle(QString::fromStdString(title));
        menu->setInitHandler([this](platform::ui::QtMenu& shown) { m_host.updateMenu(shown.model()); });
        menu->setCommandHandler([this](unsigned command) { runEnabled(command); });
        if (CCoolMenu* icons = m_client.getIconMenu()) {
            icons->attach(menu);
        }
        m_widget->menuBar()->addMenu(menu);
    }
    for (const commands::Command& command : commands::table()) {
        if (command.shortcut == nullptr) {
            continue;
        }
        auto* action = new QAction(QString::fromStdString(commands::menuText(command)), m_widget.get());
        action->setShortcut(QKeySequence(QString::fromLatin1(command.shortcut)));
        action->setShortcutContext(Qt::WindowShortcut);
        action->setObjectName(QString::fromLatin1(command.name));
        const unsigned id = static_cast<unsigned>(command.id);
        QObject::connect(action, &QAction::triggered, [this, id] { runEnabled(id); });
        m_widget->addAction(action);
    }
}

void ClientMainFrame::runEnabled(unsigned command) {
    if (updateCommand(command).enabled) {
        onCommand(command);
    }
}

void ClientMainFrame::showControlBars() {
    if (!m_widget) {
        return;
    }
    if (m_barHolder != nullptr) {
        m_barHolder->setVisible(isSearchBarVisible());
    }
    m_widget->statusBar()->setVisible(isStatusBarVisible());
}

void ClientMainFrame::createSearchBar() {
    if (m_search.createBar(m_barHolder, [this](int id) { onCommand(static_cast<unsigned>(id)); })) {
        // The form places its controls itself: the tool bar keeps at least the size it has and
        // gives it the window's width, so that its right-aligned buttons follow the window.
        QWidget* form = m_search.bar().form();
        form->setMinimumSize(form->size());
        form->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        m_barHolder->addWidget(form);
    }
}

void ClientMainFrame::reapplyUserSettings() {
    // The bar and the lists read the user settings when they are made.
    if (m_barHolder != nullptr) {
        createSearchBar();
    }
    m_panes.createControls(getSeriesListHeight());
    // Its list took its columns from the user settings when it was made.
    m_panes.dropTargetList();
    showControlBars();
}

void ClientMainFrame::fillDialogContext() {
    dialogs::DialogContext& context = m_dialogContext;
    context.commonIni = m_client.getIniFile(kClientMainFrameCommonSettings);
    context.localIni = m_client.getIniFile(kClientMainFrameLocalSettings);
    context.previousIni = m_client.getIniFile(kClientMainFramePreviousValues);
    context.userIni = m_client.getUserIni();
    // Nobody logged in has no login record to show; asking for one would make one.
    context.login = m_client.isLoggedIn() ? m_client.getLoginInfo() : nullptr;
    context.primaryServer = m_client.getRequester();
    context.furtherServers.clear();
    for (const auto& server : m_client.getSubServers()) {
        context.furtherServers.push_back(server.get());
    }
    context.localDb = m_client.getLocalDb();
    context.dicomPeers = m_client.getDicomServers();
    context.dicomWebServers.clear();
    if (const DicomWebList* servers = m_client.getQidoServers()) {
        for (const auto& server : *servers) {
            context.dicomWebServers.push_back(server.get());
        }
    }
    context.edition = m_client.getEdition();
    context.judgement = m_client.isJudgementFeatureOn();
    context.log = m_client.getLogger();
    context.putActionLog = [this](const TreeItem* study, const std::string& exam, const std::string& action,
                                  const std::string& note, ZubRequester* server) {
        return m_client.putActionLog(study, exam, action, note, server);
    };
    // Until the form is made the dialogs open without an owner.
    context.mainWindow = m_widget.get();
    context.chooseFolder = [](const std::string& start, const std::string& title, std::string& chosen) {
        FolderDialogUtil picker;
        if (picker.doModal(start, title) != kFolderChosen) {
            return false;
        }
        chosen = picker.getPath();
        return true;
    };
}

void ClientMainFrame::installStudyCommands() {
    // The commands' file dialogs and progress dialogs open over the frame, which exists now.
    m_studyCommands =
        std::make_unique<AppStudyCommands>(m_client, document(), m_widget.get(), [this](unsigned message) {
            platform::ipc::sendMessage(handle(), message, 0, 0);
        });
    m_studyCommands->setProgressViews(ProgressDlgWidget::maker(m_widget.get()));
    m_panes.studyView()->setCommandHost(m_studyCommands.get());
}

bool ClientMainFrame::chooseFolder(const std::string& start, const std::string& title, std::string& chosen) {
    if (!m_debug.folderAnswer.empty()) {
        chosen = m_debug.folderAnswer;
        return true;
    }
    const QString folder = QFileDialog::getExistingDirectory(m_widget.get(), QString::fromStdString(title),
                                                             QString::fromStdString(start));
    chosen = folder.toStdString();
    return !folder.isEmpty();
}

void ClientMainFrame::setInitialized(bool initialized) {
    MainFrame::setInitialized(initialized);
    if (initialized && m_debug.showMainWindow && form() != nullptr) {
        m_widget->show();
    }
    if (initialized) {
        screenshot("start");
    }
}

void ClientMainFrame::screenshot(const char* name) {
    if (m_debug.screenshotDir.empty() || form() == nullptr) {
        return;
    }
    std::filesystem::create_directories(m_debug.screenshotDir);
    const std::string path =
        (std::filesystem::path(m_debug.screenshotDir) / (std::string(name) + ".png")).string();
    m_widget->grab().save(QString::fromStdString(path), "PNG");
}
