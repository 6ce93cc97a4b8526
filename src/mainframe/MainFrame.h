#pragma once

#include <chrono>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "mainframe/CommandTable.h"
#include "mainframe/FrameParts.h"
#include "platform/desktop/ScreenSaver.h"
#include "platform/ipc/Window.h"
#include "shell/ClientFrame.h"
#include "shell/ProgressDlg.h"

class IniFile;
class KyClientApp;
class LogWriter;
class RequestOption;
class SearchBarCommands;

/// The client's main window: registered under the client's window class for other programs,
/// hidden while the client runs for the viewer. It serves the close protocol, the timers and
/// the messages that other programs send (user messages and WM_COPYDATA commands). The
/// document, the search bar and the study list are reached through their interfaces; an absent
/// one makes the commands that need it do nothing (or answer as the protocol says).
class MainFrame : public ClientFrame {
public:
    /// How a menu item or button of a command shows.
    using CommandState = commands::CommandState;
    /// Asks for a folder, starting at start; false when the user cancelled.
    using FolderChooser =
        std::function<bool(const std::string& start, const std::string& title, std::string& chosen)>;

    enum TimerId : std::uintptr_t {
        kAutoCloseTimer = 1,
        kCloseBrowserTimer = 2,
        kReSearchTimer = 3,
        kReconnectTimer = 4
    };

    /// Registers the window (hidden) under the application's client window class.
    explicit MainFrame(KyClientApp& app);
    ~MainFrame() override;

    // ---- ClientFrame ----
    std::uint32_t handle() const override;
    void onInitDocument() override;
    void setInitialized(bool initialized) override { m_initialized = initialized; }
    bool isReclose() const override { return m_reclose; }
    void hide() override;
    void endSession() override;

    /// The pieces the program installs; none is owned.
    void setDocument(FrameDocument* document);
    void setStudyList(FrameStudyList* studyList) { m_studyList = studyList; }
    void setSearchBar(FrameSearchBar* bar);
    /// The panes: the command targets of the study commands, the target list window.
    void setPanes(FramePanes* panes) { m_panes = panes; }
    /// The dialogs the commands open; without them those commands do nothing (the restart
    /// confirmations fall back to the platform's message box).
    void setDialogs(MainDialogs* dialogs);
    /// The notification-area icon; none when the desktop has no notification area.
    void setTray(FrameTray* tray) { m_tray = tray; }
    /// The timers; the message loop's when none is set.
    void setTimers(FrameTimers* timers) { m_timers = timers; }
    /// Called once the window is destroyed (the program then ends its loop).
    void setOnDestroyed(std::function<void()> onDestroyed) { m_onDestroyed = std::move(onDestroyed); }
    /// Whether the screen saver runs; the desktop is asked unless a query is set.
    void setScreenSaverQuery(std::function<bool()> query) { m_screenSaverRunning = std::move(query); }
    /// Called after the window changed in a way a screenshot should show (hints 101, 102).
    void setTitleListener(std::function<void(const std::string&)> listener) {
        m_titleListener = std::move(listener);
    }

    /// The window procedure: every message other programs (or this one) send or post.
    std::int64_t windowProc(const platform::ipc::Message& message);

    // ---- the close protocol ----
    void OnClose();
    void OnDestroy();
    bool isDestroyed() const { return m_destroyed; }

    // ---- timers and the requesting browser ----
    void OnTimer(std::uintptr_t id);
    void postCloseRequestIE();
    void closeRequestIE();
    std::int64_t onNoticeConnectError(std::uint64_t wParam);
    /// The balloon of the offline image servers: a bullet and the name a line, cut to the
    /// balloon's 255 bytes at a whole character.
    std::string offlineBalloonText() const;
    bool hasTrayIcon() const { return m_trayIcon; }

    // ---- inter-process messages ----
    std::int64_t onActivateRequest();
    std::int64_t onClearCondition(std::uint64_t wParam);
    std::int64_t onSearchRequest();
    std::int64_t onCloseReq(std::uint64_t wParam);
    std::int64_t onActivateFromViewer(std::uint64_t wParam);
    std::int64_t onReSearch();
    std::int64_t onRequestClear();
    std::int64_t onRequestClose();
    std::int64_t onCopyData(const platform::ipc::CopyData& data);
    std::int64_t onAcceptRequest(const std::string& text);
    std::int64_t onSearchUID(const platform::ipc::CopyData& data);
    std::int64_t onRefreshStudy(const platform::ipc::CopyData& data);
    std::int64_t onExecuteKyImage(const std::string& arguments);

    // ---- menu commands ----
    /// Runs a command of the menus, the search bar's buttons or the tray menu; false when
    /// neither the window nor a pane handles it.
    bool onCommand(unsigned id);
    /// The update rule of a command.
    CommandState updateCommand(unsigned id) const;
    /// The menus of the menu bar (File, Search, Operation, View, Help) without the commands the
    /// options or rights remove, with their titles.
    std::vector<std::pair<std::string, std::shared_ptr<platform::desktop::Menu>>> mainMenus();
    /// The tray icon's callback (message 0x42B): a left button press or a right button release
    /// shows the tray menu at the cursor.
    std::int64_t onTrayNotify(std::uint64_t lParam);
    /// The tray menu with the external tools as its first submenu when there are any.
    std::shared_ptr<platform::desktop::Menu> trayMenu();
    /// Where popup menus at the cursor show; none shows nothing.
    void setMenus(FrameMenus* menus);
    void setFolderChooser(FolderChooser chooser) { m_folderChooser = std::move(chooser); }
    /// The progress dialogs the take-in shows over the window; unseen without a maker.
    void setProgressParent(ProgressViewMaker parent) { m_progressParent = std::move(parent); }
    /// The filter bar names the document's search destinations.
    void updateDestinationText();
    /// After the destinations changed: the search bar's extra keys follow them
    /// (FrameSearchBar::updateExtraKeyState), then the filter bar's text.
    void updateSearchDestinations();
    /// The automatic re-search switch and interval (command 32777): the timer stops, the
    /// dialog opens with the present values and, after OK or Cancel, the timer runs again
    /// when the search is on with minutes above 0.
    void onAutoReSearch();
    /// The user settings (command 32772); after OK the user store is saved and re-applied:
    /// modality display names, the search bar and lists (reapplyUserSettings), the destination
    /// text, and the search repeated keeping the selection.
    void onUserSettings();
    /// The search destinations (command 32930), chosen under the filter bar's button; a new
    /// choice searches again.
    void onQueryFrom();
    /// Take-in: registers every DICOM file below a chosen folder in the local database.
    void onImport();
    /// The publisher request queue program of the program folder, and the settings program.
    static constexpr const char* kPublisherProgram = "KyPublisherQueue";
    static constexpr const char* kSettingsProgram = "VoZadedi.exe";

    // ---- the window's own commands: the handlers of their rows in the command table ----
    KyClientApp& app() const { return m_app; }
    /// The search bar's commands, on the bar the window was given.
    SearchBarCommands& searchCommands() { return *m_searchCommands; }
    const SearchBarCommands& searchCommands() const { return *m_searchCommands; }
    FrameDocument* document() const { return m_document; }
    FramePanes* panes() const { return m_panes; }
    /// Starts a program of the program folder with the client's own arguments.
    void startProgram(const std::string& name, bool waitForIdle);
    void importStudies();
    void exportStudies();
    void onEditPresets();
    /// The file associations, user management, password and operation log commands.
    void runAdministrationDialog(unsigned id);
    /// Shows or hides the search bar (the filter bar is made anew) or the status bar.
    void toggleSearchPanel();
    void toggleStatusBar();
    /// Asks before the viewer and the client restart with the arguments the message names.
    void restartWith(int viewerWParam, int clientWParam, unsigned messageId);

    const std::string& getTitle() const { return m_title; }
    int getMultiStudyMax() const { return m_multiStudyMax; }
    int getMultiStudyMode() const { return m_multiStudyMode; }
    int getReconnectCycle() const { return m_reconnectCycle; }
    bool isRequestPending() const { return m_requestPending; }
    const RequestOption* getRequestOption() const { return m_requestOption.get(); }
    bool isCloseRequest() const { return m_closeRequest; }
    bool isExitAfterRequest() const { return m_exitAfterRequest; }
    bool isInitialized() const { return m_initialized; }
    int getSeriesListHeight() const { return m_seriesListHeight; }
    void setSeriesListHeight(int height) { m_seriesListHeight = height; }
    bool isSearchBarVisible() const { return m_searchBarVisible; }
    void setSearchBarVisible(bool visible) { m_searchBarVisible = visible; }
    bool isStatusBarVisible() const { return m_statusBarVisible; }
    void setStatusBarVisible(bool visible) { m_statusBarVisible = visible; }
    bool isAutoReSearch() const { return m_autoReSearch; }
    int getAutoReSearchMinutes() const { return m_autoReSearchMinutes; }
    const std::string& getLastOpenFolder() const { return m_lastOpenFolder; }

protected:
    /// Builds again what reads the user settings when it is made: the program's search bar and
    /// the controls of its lists. Nothing without them.
    virtual void reapplyUserSettings() {}
    /// Makes what a command may open over or act on (the program's form) before it runs.
    virtual void prepareForCommand() {}
    /// The program's form was shown, hidden, minimised or restored: the window registry, where
    /// other programs look the window up, says so.
    void setShownState(bool visible, bool minimized);
    /// Shows or hides the search bar and the status bar as isSearchBarVisible and
    /// isStatusBarVisible say.
    virtual void showControlBars() {}

private:
    /// onCommand without the filter bar's update after it.
    bool runCommand(unsigned id);
    bool viewerBusy(bool showNotice);
    void startTimer(std::uintptr_t id, int milliseconds);
    void startTimer(std::uintptr_t id, std::chrono::milliseconds interval);
    /// Starts the automatic search's interval anew; armReSearchPiece arms the timer for the next
    /// piece of what is left of it.
    void startReSearchTimer();
    void armReSearchPiece();
    /// The reconnection timer's interval for the cycle in seconds.
    std::chrono::milliseconds reconnectInterval() const;
    /// The modality display names of the lists from the user settings ([SEARCH] CONVMODALITY).
    void loadModalityNames();
    void stopTimer(std::uintptr_t id);
    bool isTimerRunning(std::uintptr_t id) const;
    void destroyWindow();
    void writeLayout(IniFile& previous);
    void closeApp(const std::string& title);
    std::int64_t startupRefusal();
    LogWriter* logger() const;
    std::string viewerClass() const;
    bool chooseFolder(std::string& folder);
    /// The export after the export choices (the judgement feature): all or the selected
    /// studies, with their images or only their judgement results.
    void exportChosenStudies();
    /// The judgement results of the studies (all for none) into "<folder>judge/" when local
    /// [VELTO] "ROOT" names their folder; false after the message of a failure.
    bool exportJudgements(const std::string& folder, const std::vector<std::string>& uids);
    /// Imports index.xml of the folder and the further index files after it; false after its message.
    bool importStudyIndexes(const std::string& folder);
    /// Imports the judgement results of the folder's judge/ into the judgement folder.
    bool importJudgements(const std::string& folder);
    /// A popup made from the table's items, cleaned of the hidden commands.
    std::shared_ptr<platform::desktop::Menu> cleanedMenu(const std::vector<int>& items);
    /// Searches with the request and opens what it found (steps of 0x404); false when a search failed.
    /// A request that found studies under no study limit opens none: the log says why.
    void logNothingOpened() const;
    bool runRequest(std::int64_t& result);

    KyClientApp& m_app;
    std::unique_ptr<platform::ipc::Window> m_window;
    FrameDocument* m_document = nullptr;
    FrameStudyList* m_studyList = nullptr;
    FrameSearchBar* m_searchBar = nullptr;
    std::unique_ptr<SearchBarCommands> m_searchCommands;
    FramePanes* m_panes = nullptr;
    MainDialogs* m_dialogs = nullptr;
    FrameTray* m_tray = nullptr;
    FrameTimers* m_timers = nullptr;
    FrameMenus* m_menus = nullptr;
    std::unique_ptr<FrameTimers> m_loopTimers;
    std::function<void()> m_onDestroyed;
    std::function<bool()> m_screenSaverRunning = platform::desktop::screenSaverRunning;
    std::function<void(const std::string&)> m_titleListener;
    FolderChooser m_folderChooser;
    ProgressViewMaker m_progressParent;

    bool m_trayIcon = false;
    bool m_closing = false;
    bool m_closeRequest = false;
    bool m_reclose = false;
    /// The session ends the program: the close asks nothing (nobody may be there to answer).
    bool m_endingSession = false;
    bool m_initialized = false;
    bool m_destroyed = false;
    /// The last search request another program sent; kept until the next one or a clear.
    std::unique_ptr<RequestOption> m_requestOption;
    std::string m_lastOpenFolder;
    std::string m_title;
    int m_multiStudyMax = 0;
    int m_multiStudyMode = 0;
    bool m_searchBarVisible = true;
    bool m_statusBarVisible = true;
    int m_seriesListHeight = 220;
    std::uintptr_t m_runningTimers[5] = {};
    bool m_autoReSearch = false;
    int m_autoReSearchMinutes = 5;
    /// What is left of the automatic search's interval beyond the armed piece.
    std::chrono::milliseconds m_reSearchLeft{0};
    bool m_exitAfterRequest = false;
    int m_reconnectCycle = 0;
    bool m_requestPending = false;
};
