/*
 * Runs the client's main window: a single handler receives window messages, timer ticks and
 * records from other processes, and hands each to a method that works on the search bar, study
 * list, document or viewer. An outside request comes in two steps, first the text, which is
 * checked and stored, then a message that runs the search with it. Closing takes several passes
 * too: flags record who asked, WM_CLOSE is posted, and OnClose may still put the end off. Start-up
 * reads three settings files by index, and the layout goes back to one of them when the window is
 * destroyed.
 */
#include "mainframe/MainFrame.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "appbase/LoginInfo.h"
#include "core/desktop/WindowUtil.h"
#include "core/files/LogWriter.h"
#include "core/messages/MessageIds.h"
#include "core/messages/Messages.h"
#include "core/settings/IniFile.h"
#include "core/system/SystemHelpers.h"
#include "mainframe/CommandTable.h"
#include "mainframe/ConnectionNotice.h"
#include "mainframe/RequestOption.h"
#include "mainframe/SearchBarCommands.h"
#include "mainframe/UidSearchRecord.h"
#include "net/QIDOQueryCondition.h"
#include "net/QueryCondition.h"
#include "platform/base/MessageBox.h"
#include "platform/ipc/MessageLoop.h"
#include "platform/ipc/Messaging.h"
#include "platform/ipc/WindowMessages.h"
#include "platform/os/DebugOutput.h"
#include "platform/os/Process.h"
#include "platform/x11/ForeignWindows.h"
#include "records/study/ModalityInfo.h"
#include "server/ZubRequester.h"
#include "shell/KyClientApp.h"
#include "shell/ViewerBusyNotice.h"

namespace {

using platform::ipc::WM_USER;

// These codes go back to the process that sent a message. The viewer's replies are compared with
// the same numbers: OnClose looks for kViewerBusy and onSearchUID for kDone, so a changed value
// must change on both sides.
constexpr std::int64_t kDone = 100;
constexpr std::int64_t kViewerStartFailed = 103;
constexpr std::int64_t kBadArgument = 107;
constexpr std::int64_t kUnknownCommand = 110;
constexpr std::int64_t kFailed = 111;
constexpr std::int64_t kDialogOpen = 112;
constexpr std::int64_t kViewerBusy = 114;
constexpr int kNothingSelected = 200;

// Several of these also go out from here: kCloseReq to the viewer and the local server,
// kClearViewer and kActivateFromViewer to the viewer. They are offsets agreed between processes,
// so renumbering one breaks whoever sends or receives it.
constexpr std::uint32_t kActivateRequest = WM_USER + 1;
constexpr std::uint32_t kClearCondition = WM_USER + 2;
constexpr std::uint32_t kSearchRequest = WM_USER + 4;
constexpr std::uint32_t kCloseReq = WM_USER + 8;
constexpr std::uint32_t kNextStudy = WM_USER + 10;
constexpr std::uint32_t kPrevStudy = WM_USER + 11;
constexpr std::uint32_t kViewerRestart = WM_USER + 12;
constexpr std::uint32_t kClearViewer = WM_USER + 17;
constexpr std::uint32_t kActivateFromViewer = WM_USER + 18;
constexpr std::uint32_t kNoticeConnectError = WM_USER + 39;
constexpr std::uint32_t kTrayNotify = WM_USER + 43;
constexpr std::uint32_t kReSearch = WM_USER + 44;
constexpr std::uint32_t kRequestClear = WM_USER + 45;
constexpr std::uint32_t kRequestClose = WM_USER + 46;
constexpr std::uint32_t kShowTargetList = WM_USER + 51;

// These select the kind of WM_COPYDATA record through its dwData. kViewerText is the outgoing one:
// onSearchUID sends it to the viewer.
constexpr std::uint64_t kAcceptRequest = 1027;
constexpr std::uint64_t kSearchUid = 1029;
constexpr std::uint64_t kRefreshStudy = 1037;
constexpr std::uint64_t kOpenUidList = 1044;
constexpr std::uint64_t kViewerText = 1051;
constexpr std::uint64_t kExempt = 1062;
constexpr std::uint64_t kCloseBrowser = 1076;
constexpr std::uint64_t kExecuteViewer = 1077;

/// The longest interval one window timer holds (2^31 - 1 ms, about 24.8 days).
constexpr std::chrono::milliseconds kLongestTimer{0x7FFFFFFF};

constexpr unsigned kOfflineBullet = msg::kMessage1297;
// Both limits count bytes, not characters, so the texts go through cutAtCharacter before they
// reach the tray.
constexpr std::size_t kBalloonTitleBytes = 63;
constexpr std::size_t kBalloonTextBytes = 255;
constexpr const char* kTrayTip = "Ky Morvel";

constexpr const char* kLocalServerClass = "KyLocalServer_MainFrame";
constexpr const char* kCloseScript = "closeServiceIE.vbs";
constexpr std::chrono::seconds kNeighbourExitLimit{30};

/// The loop's own timers, on the window's handle.
class LoopTimers : public FrameTimers {
public:
    // Keeps a reference, so timers may be set or killed only while the window object exists. That
    // is why destroyWindow lets OnDestroy stop its timers before it resets the window.
    explicit LoopTimers(const platform::ipc::Window& window) : m_window(window) {}
    bool setTimer(std::uintptr_t id, std::chrono::milliseconds interval) override {
        return platform::ipc::MessageLoop::setTimer(m_window.handle(), id, interval);
    }
    void killTimer(std::uintptr_t id) override {
        platform::ipc::MessageLoop::killTimer(m_window.handle(), id);
    }

private:
    const platform::ipc::Window& m_window;
};

/// The text cut to at most limit bytes without splitting a UTF-8 character.
std::string cutAtCharacter(const std::string& text, std::size_t limit) {
    if (text.size() <= limit) {
        return text;
    }
    std::size_t end = limit;
    // text[end] is the first byte to be dropped. While it is a continuation byte (binary 10xxxxxx)
    // the cut would fall inside a character, so it moves back. With limit 63 and a three-byte
    // character at bytes 62 to 64, byte 63 is a continuation and byte 62 is not, so 62 bytes
    // remain.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    return text.substr(0, end);
}

/// The close script runs only when nobody but its owner could have written it.
bool isTrustedScript(const std::string& path) {
    struct stat info {};
    // A missing path, or one that is not a regular file, gives false; closeApp then turns to the
    // browser window itself.
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return false;
    }
    const bool executable = (info.st_mode & S_IXUSR) != 0;
    // A write bit for the group or for others is enough to refuse. A script of this user with mode
    // 0755 passes, with 0775 it fails on the group's write bit, and with 0644 it fails because the
    // owner cannot execute it.
    const bool othersWrite = (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    // Ownership by root counts as well as ownership by the current user, so a script installed
    // system-wide can be used.
    const bool owner = info.st_uid == ::getuid() || info.st_uid == 0;
    return executable && !othersWrite && owner;
}

} // namespace

MainFrame::MainFrame(KyClientApp& app)
    : m_app(app), m_searchCommands(std::make_unique<SearchBarCommands>(app, m_searchBarVisible)) {
    // The commands' hide and refusal rules are the rows of the command table.
    app.setHiddenCommandRule(&commands::isHidden);
    app.setRefusedCommandRule(&commands::isRefused);
    platform::ipc::Window::Options options;
    // Processes find each other's windows by class name, as this code does with viewerClass(), so
    // this name has to be the one the senders look up.
    options.className = app.getClientWindowName();
    options.visible = false;
    m_window = std::make_unique<platform::ipc::Window>(
        options, [this](const platform::ipc::Message& message) { return windowProc(message); });
    // Must follow the creation of the window, which LoopTimers refers to. The timer methods go
    // through the plain pointer m_timers, while m_loopTimers keeps the ownership.
    m_loopTimers = std::make_unique<LoopTimers>(*m_window);
    m_timers = m_loopTimers.get();
    if (LogWriter* log = logger()) {
        log->writeFormat(LOG_DEBUG, "%s(%d) MainFrame created.THID[%d]", __func__, __LINE__, int(::gettid()));
    }
}

MainFrame::~MainFrame() = default;

std::uint32_t MainFrame::handle() const {
    // Gives 0 once destroyWindow has reset the window, so callers must allow for a handle of 0.
    return m_window ? m_window->handle() : 0;
}

void MainFrame::hide() {
    if (m_window) {
        m_window->setVisible(false);
    }
}

void MainFrame::setShownState(bool visible, bool minimized) {
    if (m_window) {
        m_window->setVisible(visible);
        m_window->setMinimized(minimized);
    }
}

StudyListHold MainFrame::holdStudies() {
    // Without a document the hold is an empty one, so windowProc can take it for each message
    // without a check of its own.
    return m_document != nullptr ? m_document->holdStudies() : StudyListHold();
}

LogWriter* MainFrame::logger() const {
    return m_app.getLogger();
}

std::string MainFrame::viewerClass() const {
    return m_app.getImageWindowName();
}

std::int64_t MainFrame::windowProc(const platform::ipc::Message& message) {
    // What another program or the viewer asks (a search by UID, the next study, a request)
    // works on the studies it found or selected while boxes and the viewer hand-off serve
    // messages; those studies outlive any clear or re-search heard meanwhile.
    const StudyListHold hold = holdStudies();
    switch (message.message) {
    case platform::ipc::WM_CLOSE:
        OnClose();
        return 0;
    case platform::ipc::WM_TIMER:
        OnTimer(static_cast<std::uintptr_t>(message.wParam));
        return 0;
    case platform::ipc::WM_COPYDATA:
        return message.copyData != nullptr ? onCopyData(*message.copyData) : kBadArgument;
    case kActivateRequest:
        return onActivateRequest();
    case kClearCondition:
        return onClearCondition(message.wParam);
    case kSearchRequest:
        return onSearchRequest();
    case kCloseReq:
        return onCloseReq(message.wParam);
    case kNextStudy:
        // With no study list attached the sender gets the same kind of answer as for a missing
        // selection, not an error code.
        return m_studyList ? m_studyList->selectNextStudy() : kNothingSelected;
    case kPrevStudy:
        return m_studyList ? m_studyList->selectPrevStudy() : kNothingSelected;
    case kViewerRestart:
        // Only sets a flag in the application; nothing is restarted while the sender waits.
        m_app.setRebootViewer(true);
        return kDone;
    case kActivateFromViewer:
        return onActivateFromViewer(message.wParam);
    case kNoticeConnectError:
        return onNoticeConnectError(message.wParam);
    case kTrayNotify:
        return onTrayNotify(static_cast<std::uint64_t>(message.lParam));
    case kReSearch:
        return onReSearch();
    case kRequestClear:
        return onRequestClear();
    case kRequestClose:
        return onRequestClose();
    case kShowTargetList:
        if (m_panes != nullptr) {
            m_panes->showTargetList(false);
        }
        return 0;
    case platform::ipc::WM_COMMAND: {
        // The command id is the low 16 bits of wParam; the upper half is dropped. A wParam of
        // 0x00018005 gives id 0x8005.
        const unsigned id = static_cast<unsigned>(message.wParam & 0xffff);
        // As a frame window does: a command from no control (a menu, a key, a button's post,
        // another program) runs only while its rule enables it; a disabled one does nothing.
        if (message.lParam == 0 && commands::find(static_cast<int>(id)) != nullptr &&
            !updateCommand(id).enabled) {
            return 0;
        }
        // Reached by an enabled command, by one that comes from a control (lParam not 0), and by
        // an id the command table does not hold. The last two skip the enabled check.
        onCommand(id);
        return 0;
    }
    default:
        return 0;
    }
}

// ---- start-up --------------------------------------------------------------------------------

void MainFrame::onInitDocument() {
    if (m_document != nullptr) {
        m_document->loadSearchSettings();
    }
    // Index 1 is the local file, 2 the one that keeps the state of the previous run, 0 the common
    // one. Each pointer may be null, so each read below is guarded and has a default.
    const IniFile* local = m_app.getIniFile(1);
    const IniFile* previous = m_app.getIniFile(2);
    const IniFile* common = m_app.getIniFile(0);

    m_title = kApplicationTitle;
    const std::string hospital = common ? common->getString("HOSPITAL_RULE", "HOSPITAL_NAME", "") : "";
    if (!hospital.empty()) {
        m_title += " - " + hospital;
    }
    m_window->setTitle(m_title);
    if (m_titleListener) {
        m_titleListener(m_title);
    }
    loadModalityNames();
    if (previous != nullptr) {
        m_statusBarVisible = previous->getBool("KyClient", "StatusBar", true);
        m_searchBarVisible = previous->getBool("KyClient", "SearchBar", true);
        // The height is held at 2 or more: a stored 0 or a negative number would otherwise leave
        // the series list with no usable height.
        m_seriesListHeight = std::max(previous->getInt("SERIESLIST", "HEIGHT", 220), 2);
    }
    // The folder is taken from the local setting, then from the one remembered by the last run,
    // then from the program's own folder, so it is not left empty while that last step gives a
    // path.
    m_lastOpenFolder = local ? local->getString("PATH", "LOCALFILEPATH", "") : "";
    if (m_lastOpenFolder.empty() && previous != nullptr) {
        m_lastOpenFolder = previous->getString("LocalFileLoad", "LastOpenPath", "");
    }
    if (m_lastOpenFolder.empty()) {
        m_lastOpenFolder = util::getModuleFolder();
    }
    // A client that runs hidden skips these settings and does not start the periodic search here.
    if (!m_app.isRunHidden() && previous != nullptr) {
        m_autoReSearch = previous->getBool("SEARCH", "AUTORESEARCH", false);
        m_autoReSearchMinutes = previous->getInt("SEARCH", "AUTORESEARCH_MINUTE", 5);
        // An interval of 0 or less leaves the timer off even when the option is on; without this
        // test the search would repeat without a pause.
        if (m_autoReSearch && m_autoReSearchMinutes > 0) {
            startReSearchTimer();
        }
    }

    // Read as text so that an absent local value can be told from a zero. A local "0" overrides a
    // common value of 5, while an empty local value lets the 5 through.
    const std::string localMax = local ? local->getString("RECV_REQUEST", "MULTISTUDYMAX", "") : "";
    m_multiStudyMax = !localMax.empty() ? std::atoi(localMax.c_str())
                                        : (common ? common->getInt("RECV_REQUEST", "MULTISTUDYMAX", 0) : 0);
    // A negative maximum keeps mode 0 and the mode setting is not read at all.
    m_multiStudyMode = 0;
    if (m_multiStudyMax >= 0) {
        std::string mode = local ? local->getString("RECV_REQUEST", "MULTISTUDYDONTERROR", "") : "";
        if (mode.empty() && common != nullptr) {
            mode = common->getString("RECV_REQUEST", "MULTISTUDYDONTERROR", "");
        }
        // Text that matches none of the four words, an absent setting included, gives mode 1. The
        // number is handed on to openRequestedStudies in runRequest.
        m_multiStudyMode = mode == "true"    ? 2
                           : mode == "first" ? 3
                           : mode == "last"  ? 4
                           : mode == "new"   ? 5
                                             : 1;
    }
    if (local != nullptr && local->getBool("MODE", "AUTOCLOSE", false)) {
        // This is in milliseconds and sets how often the screen saver is looked at, not how long
        // until the client closes. The default of 10000 checks every ten seconds.
        const int interval = local->getInt("MODE", "AUTOCLOSE:INTERVAL", 10000);
        if (interval != 0) {
            startTimer(kAutoCloseTimer, interval);
        }
    }
    // The cycle is in seconds. When the option is off it becomes 0, which the reconnect code takes
    // as "do not try again".
    if (m_app.getRequester() != nullptr && local != nullptr) {
        m_reconnectCycle = local->getBool("SERVER", "AUTO_RECONNECT", true)
                               ? local->getInt("SERVER", "AUTO_RECONNECT_CYCLE", 60)
                               : 0;
    }
    // A hidden tray icon still shows for an administrator.
    const bool hideTray = common != nullptr && common->getBool("OPTION", "HIDE_TRAYICON", false);
    // True only if a tray object exists and took the icon. Later code tests m_trayIcon alone
    // before it uses m_tray, and relies on that.
    m_trayIcon =
        m_tray != nullptr && (!hideTray || m_app.getUserRole() == kRoleAdmin) && m_tray->add(kTrayTip);
    updateSearchDestinations();
}

void MainFrame::loadModalityNames() {
    // The lists show the user's names of the modalities only while the user asks for them.
    const IniFile* user = m_app.getUserIni();
    const bool aliases = user != nullptr && user->getBool("SEARCH", "CONVMODALITY", false);
    loadModalityNameMap(aliases ? user->getValue("SEARCH", "SEARCH_MODALITY", "") : std::string());
}

// ---- timers ----------------------------------------------------------------------------------

void MainFrame::startTimer(std::uintptr_t id, int milliseconds) {
    startTimer(id, std::chrono::milliseconds(milliseconds));
}

void MainFrame::startTimer(std::uintptr_t id, std::chrono::milliseconds interval) {
    // The timer is marked as running only when the loop accepted it, since OnTimer ignores ticks
    // of an unmarked id.
    if (m_timers->setTimer(id, interval)) {
        // The id is both the index and the stored value, with 0 meaning stopped. A new timer id
        // must therefore be non-zero and lie within the array.
        m_runningTimers[id] = id;
    }
    if (LogWriter* log = logger()) {
        log->writeFormat(LOG_DEBUG, "%s(%d) SetTimer ID=%d", __func__, __LINE__, int(id));
    }
}

// The interval may be longer than a timer holds (999,999 minutes is almost two years, a timer
// at most 2^31 - 1 ms, about 24.8 days): it is counted in 64 bits and armed in pieces.
void MainFrame::startReSearchTimer() {
    // The whole interval goes into m_reSearchLeft, which armReSearchPiece then uses up one timer
    // at a time.
    m_reSearchLeft = std::chrono::minutes(m_autoReSearchMinutes);
    armReSearchPiece();
}

void MainFrame::armReSearchPiece() {
    // 50,000 minutes are 3,000,000,000 ms: the first piece is 2,147,483,647 ms and leaves
    // 852,516,353 ms for a second one. Five minutes fit in a single piece of 300,000 ms and leave
    // 0, which tells OnTimer to search at the next tick.
    const std::chrono::milliseconds piece = std::min(m_reSearchLeft, kLongestTimer);
    m_reSearchLeft -= piece;
    startTimer(kReSearchTimer, piece);
}

// The cycle is a number of seconds from the settings: counted in 64 bits, and a cycle longer
// than a timer holds waits as long as one timer does.
std::chrono::milliseconds MainFrame::reconnectInterval() const {
    // The explicit template type turns the seconds into milliseconds before they are compared. A
    // cycle of 60 gives 60,000 ms; one of 3,000,000 would give 3,000,000,000 ms and is cut to the
    // longest timer.
    return std::min<std::chrono::milliseconds>(std::chrono::seconds(m_reconnectCycle), kLongestTimer);
}

void MainFrame::stopTimer(std::uintptr_t id) {
    // Stopping a timer that is not running does nothing, so callers need not check first. Clearing
    // the mark also makes OnTimer drop a tick that was already on its way.
    if (m_runningTimers[id] != 0) {
        m_timers->killTimer(id);
        m_runningTimers[id] = 0;
    }
}

bool MainFrame::isTimerRunning(std::uintptr_t id) const {
    // OnTimer takes the id from a message, so it can be any number. The bound must be tested
    // before the array is read.
    return id < std::size(m_runningTimers) && m_runningTimers[id] != 0;
}

void MainFrame::OnTimer(std::uintptr_t id) {
    if (LogWriter* log = logger()) {
        log->writeFormat(LOG_DEBUG, "%s(%d) nIDEvent = %d", __func__, __LINE__, int(id));
    }
    // Drops ticks that arrive after the window's end or after their timer was stopped, and
    // WM_TIMER messages with ids that were not started here.
    if (m_destroyed || !isTimerRunning(id)) {
        return;
    }
    switch (id) {
    case kAutoCloseTimer:
        // Without a screen saver callback, or while the saver is not running, the timer simply
        // goes on and asks again at the next tick.
        if (m_screenSaverRunning && m_screenSaverRunning()) {
            stopTimer(kAutoCloseTimer);
            sendMessage(viewerClass(), kCloseReq, 0, 0, true, 100, logger(), kNeighbourExitLimit);
            // Set before WM_CLOSE is posted, so that OnClose neither checks the viewer nor puts a
            // question to a user who is away.
            m_closeRequest = true;
            platform::ipc::postMessage(handle(), platform::ipc::WM_CLOSE, 0, 0);
        }
        break;
    case kCloseBrowserTimer:
        // Stopped first, so one delay leads to one close of the browser.
        stopTimer(kCloseBrowserTimer);
        closeRequestIE();
        break;
    case kReSearchTimer:
        stopTimer(kReSearchTimer);
        // Time is left from an interval longer than one timer, so this tick only arms the next
        // piece and does not search.
        if (m_reSearchLeft.count() > 0) {
            armReSearchPiece();
        } else if (m_autoReSearch && m_autoReSearchMinutes > 0) {
            // The next interval is started after the search returns, so a slow search delays the
            // following one and does not overlap with it. If the option was switched off
            // meanwhile, the timer stays stopped.
            onReSearch();
            startReSearchTimer();
        }
        break;
    case kReconnectTimer:
        stopTimer(kReconnectTimer);
        // When no server is offline any more, the cycle ends here without a notice.
        if (m_app.isAnySubServerOffline()) {
            if (m_app.reconnectSubServers()) {
                // Saved before the notice goes out, because a receiver that gets a wParam other
                // than 1 reads the saved states. The timer is not armed in this branch:
                // onNoticeConnectError arms it if some server is still offline.
                m_app.saveServerStatus();
                // wParam 1 to this window: the states are saved already, not to be read again.
                postConnectionNotice(m_app, handle(), 1);
            } else if (m_reconnectCycle > 0) {
                startTimer(kReconnectTimer, reconnectInterval());
            }
        }
        break;
    default:
        break;
    }
}

void MainFrame::postCloseRequestIE() {
    // A delay already running is replaced, so after several requests in a row the browser is
    // closed once, counted from the last of them.
    stopTimer(kCloseBrowserTimer);
    const IniFile* local = m_app.getIniFile(1);
    // The delay is in milliseconds. Even with the default 0 the close goes through the timer and
    // does not happen inside the caller, which can first answer its sender.
    startTimer(kCloseBrowserTimer, local ? local->getInt("RECV_REQUEST", "IE_DELAY", 0) : 0);
}

void MainFrame::closeRequestIE() {
    if (LogWriter* log = logger()) {
        log->writeFormat(LOG_DEBUG, "into %s(%d)", __func__, __LINE__);
    }
    const IniFile* local = m_app.getIniFile(1);
    const IniFile* common = m_app.getIniFile(0);
    const std::string action = local ? local->getString("RECV_REQUEST", "IE_CLOSE", "none") : "none";
    // Past this test the local file exists: without it the action is "none". That is why local is
    // used below without a check.
    if (action != "none") {
        std::string title = local->getString("RECV_REQUEST", "IE_TITLE", "");
        if (title.empty() && common != nullptr) {
            title = common->getString("RECV_REQUEST", "IE_TITLE", "");
        }
        if (!title.empty()) {
            // Two spellings are accepted for each action: "close" or "true" closes the browser,
            // "hide" or "false" minimizes it. Other words do nothing.
            if (action == "close" || action == "true") {
                closeApp(title);
            } else if (action == "hide" || action == "false") {
                // A window known to the messaging layer is looked for first and asked through it;
                // a title found only on the X11 display is minimized there.
                if (const auto browser = findWindowByTitle(title)) {
                    platform::ipc::ShowRequest request;
                    request.showCommand = platform::ipc::SW_SHOWMINNOACTIVE;
                    platform::ipc::requestShow(browser, request);
                } else if (const auto foreign = platform::x11::findWindowByTitle(title)) {
                    platform::x11::minimizeWindow(*foreign);
                }
            }
        }
    }
    // Set by onRequestClose. This part runs whatever the browser setting says, so a client with
    // the action "none" still exits.
    if (m_exitAfterRequest) {
        m_closeRequest = true;
        platform::ipc::postMessage(handle(), platform::ipc::WM_CLOSE, 0, 0);
        sendMessage(viewerClass(), kCloseReq, 0, 0, true, 100, logger(), kNeighbourExitLimit);
        // OnClose calls this method again on its way out; a flag still set there would post
        // another WM_CLOSE.
        m_exitAfterRequest = false;
    }
    if (LogWriter* log = logger()) {
        log->writeFormat(LOG_DEBUG, "exit %s(%d)", __func__, __LINE__);
    }
}

void MainFrame::closeApp(const std::string& title) {
    const std::string script = util::getModuleFolder(nullptr, kCloseScript);
    // The script takes precedence: once it is started the method returns and does not look for the
    // window. The title is not passed on, as the argument list holds just the script's own path.
    if (isTrustedScript(script)) {
        if (LogWriter* log = logger()) {
            log->writeFormat(LOG_DEBUG, "%s(%d) call %s", __func__, __LINE__, script.c_str());
        }
        platform::Process::Options options;
        options.showCommand = platform::ipc::SW_HIDE;
        platform::Process::start(script, std::vector<std::string>{script}, util::getModuleFolder(), options);
        return;
    }
    const auto browser = findWindowByTitle(title);
    if (LogWriter* log = logger()) {
        log->writeFormat(LOG_DEBUG, "%s(%d) postmessage %s(%u)", __func__, __LINE__, title.c_str(), browser);
    }
    if (browser != 0) {
        platform::ipc::postMessage(browser, platform::ipc::WM_CLOSE, 0, 0);
    } else if (const auto foreign = platform::x11::findWindowByTitle(title)) {
        // A browser of another maker: its window manager is asked to close it.
        platform::x11::closeWindow(*foreign);
    }
}

std::string MainFrame::offlineBalloonText() const {
    std::string text;
    // Each offline server gets one line, the bullet text followed by its name, with a line break
    // only between entries. With many servers the cut at the end can shorten or drop the last
    // names.
    for (const auto& server : m_app.getSubServers()) {
        if (server->isOffline()) {
            text += (text.empty() ? "" : "\n") + util::getMessage(kOfflineBullet) + server->getName();
        }
    }
    return cutAtCharacter(text, kBalloonTextBytes);
}

std::int64_t MainFrame::onNoticeConnectError(std::uint64_t wParam) {
    // A value of 1 says the states in memory are current. With other values they are read again
    // first, since another process may have saved new ones.
    if (wParam != 1) {
        m_app.loadServerStatus();
    }
    const bool offline = m_app.isAnySubServerOffline();
    if (m_trayIcon) {
        if (offline) {
            m_tray->showOffline(kTrayTip,
                                cutAtCharacter(util::getMessage(msg::kConnectionError), kBalloonTitleBytes),
                                offlineBalloonText());
        } else {
            m_tray->showNormal(kTrayTip);
        }
    }
    if (offline) {
        // Each notice of an offline server starts the wait afresh; a cycle of 0 only shows the
        // state in the tray.
        if (m_reconnectCycle > 0) {
            startTimer(kReconnectTimer, reconnectInterval());
        }
        return 0;
    }
    stopTimer(kReconnectTimer);
    return 0;
}

// ---- the close protocol ----------------------------------------------------------------------

void MainFrame::OnClose() {
    if (m_destroyed) {
        return;
    }
    if (LogWriter* log = logger()) {
        log->writeFormat(LOG_DEBUG, "into %s(%d) >>>> close request is %s", __func__, __LINE__,
                         m_closeRequest ? "true" : "false");
    }
    // Start-up is not finished, so nothing is torn down. The request is only noted in m_reclose.
    if (!m_initialized) {
        if (LogWriter* log = logger()) {
            log->write(LOG_DEBUG, "\t... includeing initinstance rightnow... return.");
        }
        m_reclose = true;
        return;
    }
    // Sends and boxes further down can let another WM_CLOSE in while the first is being handled;
    // that one is logged and dropped.
    if (m_closing) {
        if (LogWriter* log = logger()) {
            log->writeFormat(LOG_ERROR, "%s(%d) Illegal closing message. Now the window going to close.",
                             __func__, __LINE__);
        }
        return;
    }
    // Only a close that comes from the user is held up by a busy viewer or the question. A
    // requested close and the end of the session skip both.
    if (!m_closeRequest && !m_endingSession) {
        // Asked before the question box, so the user is not made to confirm a close that cannot go
        // ahead.
        if (viewerBusy(true)) {
            return;
        }
        const IniFile* local = m_app.getIniFile(1);
        if ((local == nullptr || local->getBool("MONITOR", "QUITDIALOG", true)) &&
            platform::messageBox(util::getMessage(msg::kSystemExitingApplicationDo), {},
                                 platform::kMbYesNo | platform::kMbIconQuestion) != platform::kIdYes) {
            return;
        }
    }
    // Must be set before the viewer is asked, because a second close arriving during that send has
    // to find it.
    m_closing = true;
    if (sendMessage(viewerClass(), kCloseReq, kCloseReq, 0, false, 0, logger()) == kViewerBusy) {
        // The viewer put the close off. Keeping m_closeRequest set spares the user the question at
        // the next WM_CLOSE, and m_closing has to be cleared or that next one would be dropped as
        // a repeat.
        m_closeRequest = true;
        m_closing = false;
        return;
    }
    // Cleared so that OnDestroy normally sends the viewer its close request. closeRequestIE below
    // sets it again when m_exitAfterRequest is on.
    m_closeRequest = false;
    if (m_document != nullptr) {
        m_document->saveSearchSettings();
    }
    // The delayed browser close is done directly below, so a pending timer must not do it a second
    // time.
    stopTimer(kCloseBrowserTimer);
    closeRequestIE();
    if (LogWriter* log = logger()) {
        log->writeFormat(LOG_DEBUG, "exit %s(%d)", __func__, __LINE__);
    }
    platform::debugOutput(" PID[" + std::to_string(platform::currentProcessId()) + "]\n");
    destroyWindow();
}

void MainFrame::endSession() {
    // Skips the busy check and the question in OnClose, but not the viewer's own answer: a reply
    // of kViewerBusy still puts the close off.
    m_endingSession = true;
    platform::ipc::postMessage(handle(), platform::ipc::WM_CLOSE, 0, 0);
}

void MainFrame::destroyWindow() {
    // The order matters: OnDestroy stops timers and so needs the live window, m_destroyed then
    // makes late closes and ticks harmless, and only after that does the window go. The callback
    // comes last and finds handle() returning 0.
    OnDestroy();
    m_destroyed = true;
    m_window.reset();
    if (m_onDestroyed) {
        m_onDestroyed();
    }
}

void MainFrame::writeLayout(IniFile& previous) {
    previous.setBool("KyClient", "SearchBar", m_searchBarVisible);
    previous.setBool("KyClient", "StatusBar", m_statusBarVisible);
    previous.setString("LocalFileLoad", "LastOpenPath", m_lastOpenFolder);
    // A negative height means there is nothing to store from the pane, so the value read at
    // start-up or saved last is written back.
    if (m_panes != nullptr && m_panes->seriesPaneHeight() >= 0) {
        m_seriesListHeight = m_panes->seriesPaneHeight();
    }
    previous.setInt("SERIESLIST", "HEIGHT", m_seriesListHeight);
    previous.setBool("SEARCH", "AUTORESEARCH", m_autoReSearch);
    previous.setInt("SEARCH", "AUTORESEARCH_MINUTE", m_autoReSearchMinutes);
}

void MainFrame::OnDestroy() {
    if (LogWriter* log = logger()) {
        log->writeFormat(LOG_DEBUG, "into %s(%d) : >>>> close request is %s", __func__, __LINE__,
                         m_closeRequest ? "true" : "false");
    }
    // A hidden client keeps no window position: RECT and WNDSTATE stay as they were.
    if (IniFile* previous = m_app.getIniFile(2)) {
        writeLayout(*previous);
    }
    // Removed only if the icon was really added, which also ensures that m_tray is not null.
    if (m_trayIcon) {
        m_tray->remove();
    }
    stopTimer(kReSearchTimer);
    stopTimer(kAutoCloseTimer);
    // A close still marked as requested records the exit through LoginInfo and sends the viewer
    // nothing here; otherwise the viewer gets its close request from the branch below.
    if (m_closeRequest) {
        LoginInfo login(&m_app, logger());
        const bool set = login.setLiteExit();
        char text[96];
        std::snprintf(text, sizeof text, "%s(%d) >>> setExit = %s", __func__, __LINE__,
                      set ? "true" : "false");
        if (LogWriter* log = logger()) {
            log->write(LOG_DEBUG, text);
        }
        platform::debugOutput(std::string(text) + "\n");
    } else {
        if (LogWriter* log = logger()) {
            log->writeFormat(LOG_DEBUG, "%s(%d) close KyImage >>>>>>> %s", __func__, __LINE__,
                             viewerClass().c_str());
        }
        m_app.sendCloseRequest(viewerClass(), true, 100, &LoginInfo::isProcessGoingToExit,
                               &LoginInfo::setLiteExit);
    }
    // The local server is told last, after the layout is saved and the viewer's side is settled,
    // and in both cases.
    sendMessage(kLocalServerClass, kCloseReq, 0, 0, true, 100, logger(), kNeighbourExitLimit);
    if (LogWriter* log = logger()) {
        log->writeFormat(LOG_DEBUG, "exit %s(%d)", __func__, __LINE__);
    }
}

// ---- inter-process messages ------------------------------------------------------------------

bool MainFrame::viewerBusy(bool showNotice) {
    // The viewer counts as busy while its window is disabled, as a window is under a modal dialog.
    // No window means not busy.
    const auto viewer = platform::ipc::findWindow(viewerClass());
    if (viewer == 0) {
        return false;
    }
    const auto info = platform::ipc::windowInfo(viewer);
    // The window may vanish between the lookup and this query; missing information is treated as
    // not busy.
    if (!info || info->enabled) {
        return false;
    }
    // Callers that only need the answer for a reply, such as onRequestClose, pass false and leave
    // the user undisturbed.
    if (showNotice) {
        showViewerBusyMessage(viewer);
    }
    return true;
}

std::int64_t MainFrame::startupRefusal() {
    if (LogWriter* log = logger()) {
        log->write(LOG_DEBUG, "\t... includeing initinstance rightnow... return.");
    }
    // The shared answer to requests that come in before start-up has finished. Senders see an
    // ordinary failure and may try again.
    return kFailed;
}

std::int64_t MainFrame::onActivateRequest() {
    // A running viewer is brought forward in place of this window. Without one the client raises
    // itself, unless it runs hidden.
    if (platform::ipc::findWindow(viewerClass()) != 0) {
        sendMessage(viewerClass(), kActivateFromViewer, 0, 0, false, 0, nullptr);
    } else if (!m_app.isRunHidden()) {
        setForegroundWindow(m_window.get());
    }
    return 1;
}

std::int64_t MainFrame::onClearCondition(std::uint64_t wParam) {
    // A request has been accepted but not yet searched. Clearing now would wipe the conditions it
    // just put into the search bar, so the clear is ignored until onSearchRequest is through.
    if (m_requestPending) {
        return 0;
    }
    m_requestOption.reset();
    if (m_searchBar != nullptr) {
        m_searchBar->clearConditions(false);
    }
    if (!m_app.waitKyImageReady()) {
        return 0;
    }
    if (viewerBusy(true)) {
        return kViewerBusy;
    }
    // A non-zero wParam clears the conditions but leaves what the viewer shows.
    if (wParam == 0) {
        sendMessage(viewerClass(), kClearViewer, 0, 0, false, 0, nullptr);
    }
    postCloseRequestIE();
    return kDone;
}

std::int64_t MainFrame::onSearchRequest() {
    std::int64_t result = kDone;
    // Without a stored request there is nothing to search; the browser close is still scheduled
    // and the answer is kDone.
    if (m_requestOption) {
        if (!m_requestOption->m_noSearch && !runRequest(result)) {
            // The browser close is not scheduled and the request stays stored, but it no longer
            // holds off a clear: otherwise every later clear would be ignored.
            m_requestPending = false;
            return kFailed;
        }
        const RequestOption& request = *m_requestOption;
        // Naming both a series and an image counts as a sub-series request whatever the open mode
        // says. A series alone does not, unless the mode is "sub" or "sub_only".
        const bool subSeries = request.m_openMode == "sub" || request.m_openMode == "sub_only" ||
                               (!request.m_series.empty() && !request.m_image.empty());
        if (subSeries) {
            m_app.sendSubSeriesRequest(request.m_series, request.m_image, request.m_option);
        }
    }
    if (LogWriter* log = logger()) {
        log->writeFormat(LOG_DEBUG, "%s(%d) call postCloseRequestIE()", __func__, __LINE__);
    }
    postCloseRequestIE();
    // Released only now, so a clear that arrives during the search is ignored. The request itself
    // stays stored, and another search message would run it again.
    m_requestPending = false;
    return result;
}

bool MainFrame::runRequest(std::int64_t& result) {
    // False is kept for a search that failed. Without a search bar nothing is run and result keeps
    // the caller's kDone.
    if (m_searchBar == nullptr) {
        return true;
    }
    RequestOption& request = *m_requestOption;
    if (!m_searchBar->search()) {
        return false;
    }
    // Studies are opened under a non-zero limit or when the request itself asks for it. With
    // neither, the search only fills the list.
    if (m_multiStudyMax != 0 || request.m_openFound) {
        result = m_searchBar->openRequestedStudies(request, m_multiStudyMax, m_multiStudyMode);
        // A request that found nothing to open may widen itself once and search again.
        if (result == kFailed && request.m_reapply && m_searchBar->applyRequest(request, false)) {
            if (!m_searchBar->search()) {
                return false;
            }
            result = m_searchBar->openRequestedStudies(request, m_multiStudyMax, m_multiStudyMode);
        }
    }
    if (m_multiStudyMax == 0 && !request.m_openFound) {
        logNothingOpened();
    }
    // With a limit of 0 the list is what the user works with, so it is brought to the front,
    // except in a hidden client.
    if (m_multiStudyMax == 0 && !m_app.isRunHidden()) {
        setForegroundWindow(m_window.get());
    }
    return true;
}

void MainFrame::logNothingOpened() const {
    // A request opens studies only under a study limit: without one its studies stay in the
    // list, which a hidden client shows nobody.
    LogWriter* log = logger();
    const std::size_t found = m_document != nullptr ? m_document->studyCount() : 0;
    if (log != nullptr && found > 0) {
        log->writeFormat(LOG_MESSAGE,
                         "The request found %d studies and opens none: [RECV_REQUEST] MULTISTUDYMAX is 0 "
                         "(unset), so a request opens studies only when it asks to; set it to the number a "
                         "request may open.",
                         static_cast<int>(found));
    }
}

std::int64_t MainFrame::onCloseReq(std::uint64_t wParam) {
    char text[96];
    std::snprintf(text, sizeof text, "KyClient:: %s(%d) PID[%d] >>>> goto close.", __func__, __LINE__,
                  int(platform::currentProcessId()));
    if (LogWriter* log = logger()) {
        log->write(LOG_DEBUG, text);
    }
    platform::debugOutput(std::string(text) + "\n");
    // Too early to close: both flags are kept, so the later close counts as requested and asks the
    // user nothing. The sender is told that it failed for now.
    if (!m_initialized) {
        m_closeRequest = true;
        m_reclose = true;
        return startupRefusal();
    }
    // Only the lowest bit is looked at: a wParam of 1 or 3 asks for the state to be saved on exit,
    // 0 or 2 does not.
    if ((wParam & 1) != 0) {
        m_app.setSaveStateOnExit(true);
    }
    m_closeRequest = true;
    // Posted and not called directly, so the sender gets kDone before OnClose starts to take the
    // window down.
    platform::ipc::postMessage(handle(), platform::ipc::WM_CLOSE, 0, 0);
    std::snprintf(text, sizeof text, "KyClient:: %s(%d) PID[%d] >>>> post WM_CLOSE.", __func__, __LINE__,
                  int(platform::currentProcessId()));
    if (LogWriter* log = logger()) {
        log->write(LOG_DEBUG, text);
    }
    platform::debugOutput(std::string(text) + "\n");
    return kDone;
}

std::int64_t MainFrame::onActivateFromViewer(std::uint64_t wParam) {
    // A non-zero wParam marks a call that may be ignored while the viewer is launched or the
    // client is meant to stay minimized. With wParam 0 only a hidden client stays in the
    // background.
    const bool ignorable = wParam != 0 && (m_app.isViewerLaunched() || m_app.isMinimizeOnShow());
    if (!m_app.isRunHidden() && !ignorable) {
        setForegroundWindow(m_window.get());
        if (m_panes != nullptr) {
            m_panes->activateStudyList();
        }
    }
    return kDone;
}

std::int64_t MainFrame::onReSearch() {
    if (m_searchBar == nullptr) {
        return kDone;
    }
    // The studies selected before the search are selected again in the new list.
    std::vector<std::string> selected;
    // Before a first search is done there is no selection worth keeping, so the list of UIDs stays
    // empty and nothing is reselected.
    if (m_panes != nullptr && m_document != nullptr && m_document->isSearchDone()) {
        selected = m_panes->selectedStudyUids();
    }
    m_searchBar->search();
    if (m_panes != nullptr && !selected.empty()) {
        m_panes->reselectStudies(std::move(selected));
    }
    return kDone;
}

std::int64_t MainFrame::onRequestClear() {
    if (LogWriter* log = logger()) {
        log->writeFormat(LOG_DEBUG, "into %s(%d)", __func__, __LINE__);
    }
    if (!m_initialized) {
        return startupRefusal();
    }
    // Unlike onClearCondition, this leaves the search bar and the stored request alone and clears
    // only the viewer, then schedules the browser close.
    if (m_app.waitKyImageReady()) {
        sendMessage(viewerClass(), kClearViewer, 0, 0, false, 0, nullptr);
        postCloseRequestIE();
    }
    return 0;
}

std::int64_t MainFrame::onRequestClose() {
    // Checked without a notice, and before the start-up test, so the sender hears kViewerBusy
    // first.
    if (viewerBusy(false)) {
        return kViewerBusy;
    }
    if (LogWriter* log = logger()) {
        log->writeFormat(LOG_DEBUG, "into %s(%d)", __func__, __LINE__);
    }
    if (!m_initialized) {
        return startupRefusal();
    }
    // The exit happens later, in closeRequestIE, when the delay set by the next call runs out. The
    // 0 below means accepted, not closed.
    m_exitAfterRequest = true;
    postCloseRequestIE();
    return 0;
}

std::int64_t MainFrame::onCopyData(const platform::ipc::CopyData& data) {
    // A disabled viewer refuses each kind of record but one, and the user is shown why. The check
    // comes before the record is read, so nothing is stored or searched.
    if (data.dwData != kExempt && viewerBusy(true)) {
        return kViewerBusy;
    }
    switch (data.dwData) {
    case kAcceptRequest:
        return onAcceptRequest(copyDataText(data));
    case kSearchUid:
        return onSearchUID(data);
    case kRefreshStudy:
        return onRefreshStudy(data);
    case kOpenUidList:
        if (m_document != nullptr) {
            m_document->openTargetList(copyDataText(data));
        }
        return 0;
    case kCloseBrowser:
        postCloseRequestIE();
        return 0;
    case kExecuteViewer:
        return onExecuteKyImage(copyDataText(data));
    default:
        return kUnknownCommand;
    }
}

std::int64_t MainFrame::onAcceptRequest(const std::string& text) {
    // The request is kept even when the bar refuses it.
    m_requestOption = std::make_unique<RequestOption>(nullptr);
    m_requestOption->m_text = text;
    // Applying comes first, so a text the bar refuses does not end the user's dialog.
    if (m_searchBar != nullptr && m_searchBar->applyRequest(*m_requestOption, true)) {
        // A modal dialog in the way is ended; the sender hears that it was there.
        if (m_dialogs != nullptr && m_dialogs->endOpenDialog()) {
            return kDialogOpen;
        }
        // From here on onClearCondition does nothing, until onSearchRequest has run the request or
        // failed.
        m_requestPending = true;
        return kDone;
    }
    return kFailed;
}

std::int64_t MainFrame::onSearchUID(const platform::ipc::CopyData& data) {
    // An empty record is no error: it answers kDone and still schedules the browser close.
    std::int64_t result = kDone;
    if (data.lpData != nullptr && data.cbData > 0) {
        const UidSearchRecord record = UidSearchRecord::read(data);
        const std::string& studyUid = record.studyUid;
        const std::string& accession = record.accession;
        const std::string& viewerText = record.viewerText;
        const bool byUid = record.byUid();
        // From here failure is the default, so a record with nothing to search by, or a client
        // without a document or list, answers kFailed.
        result = kFailed;
        if (record.searchable()) {
            if (m_document != nullptr && m_studyList != nullptr) {
                QueryCondition dicom;
                QIDOQueryCondition qido;
                // The same key goes into the DICOM and the QIDO condition, and the record supplies
                // matching text for the local and server searches, so each kind of source looks
                // for the same study.
                if (byUid) {
                    dicom.studyInstanceUid = studyUid;
                    qido.studyInstanceUid = studyUid;
                } else {
                    dicom.accessionNumber = accession;
                    qido.accessionNumber = accession;
                }
                const std::string localWhere = record.localWhere();
                const std::string serverWhere = record.serverWhere();
                // Must come before the new conditions are set: it would erase them afterwards, and
                // leaving it out would let older conditions narrow the search.
                m_document->clearConditions();
                m_document->setLocalCondition(localWhere);
                m_document->setServerConditionForAll(serverWhere);
                m_document->setDicomCondition(dicom);
                m_document->setQidoCondition(qido);
                // The order counts, as each step needs the one before: search, select the study in
                // the new list (a negative result means not found), then show its series. The
                // first failure skips the rest.
                const bool found = m_document->doSearch() &&
                                   (byUid ? m_studyList->selectStudyByUID(studyUid)
                                          : m_studyList->selectStudyByAccession(accession)) >= 0 &&
                                   m_document->showSeriesByUID(record.seriesUid, record.sopUid);
                result = found ? kDone : kFailed;
                if (found && !viewerText.empty()) {
                    if (!m_app.waitKyImageReady()) {
                        result = kFailed;
                    } else {
                        // The size takes in the closing zero byte, so a text of 3 characters is
                        // sent as 4 bytes. The record only points at viewerText, which has to live
                        // until sendMessage returns.
                        platform::ipc::CopyData text{kViewerText,
                                                     static_cast<std::uint32_t>(viewerText.size() + 1),
                                                     viewerText.c_str()};
                        const int reply = sendMessage(viewerClass(), 0, text, false, 0, logger());
                        // The viewer's own code goes back to the sender unchanged, and this way
                        // out does not schedule the browser close.
                        if (reply != kDone) {
                            return reply;
                        }
                    }
                }
            }
        }
    }
    if (LogWriter* log = logger()) {
        log->writeFormat(LOG_DEBUG, "%s(%d) call postCloseRequestIE()", __func__, __LINE__);
    }
    postCloseRequestIE();
    return result;
}

std::int64_t MainFrame::onRefreshStudy(const platform::ipc::CopyData& data) {
    const std::string studyUid = refreshedStudyUid(data);
    // Only a record that yields no UID is an error. A missing study list still answers kDone,
    // because there is nothing to refresh.
    if (studyUid.empty()) {
        return kBadArgument;
    }
    if (m_studyList != nullptr) {
        m_studyList->refreshStudy(studyUid);
    }
    return kDone;
}

std::int64_t MainFrame::onExecuteKyImage(const std::string& arguments) {
    const IniFile* local = m_app.getIniFile(1);
    const IniFile* common = m_app.getIniFile(0);
    // If the local file has the key, its value decides even when it is false: local false with
    // common true gives false. The common file is asked only when the local key is absent.
    const bool addStudyOnly = local != nullptr && local->hasKey("OPTION", "ADD_STUDY_ONLY")
                                  ? local->getBool("OPTION", "ADD_STUDY_ONLY", false)
                                  : common != nullptr && common->getBool("OPTION", "ADD_STUDY_ONLY", false);
    std::string line = arguments;
    if (addStudyOnly) {
        const std::string suffix = m_document ? m_document->sourceOptions() : std::string();
        // The option needs sources to name. Without them the viewer is not started at all, and the
        // sender gets kBadArgument.
        if (suffix.empty()) {
            if (LogWriter* log = logger()) {
                log->write(LOG_DEBUG, "MainFrame::onExecuteKyImage find NO servers.");
            }
            return kBadArgument;
        }
        // Nothing is put between the two parts, so the suffix has to bring its own separator.
        line += suffix;
    }
    // The line becomes the viewer's argument vector; no shell ever reads it.
    if (!m_app.executeKyImage(true, line)) {
        if (LogWriter* log = logger()) {
            log->write(LOG_DEBUG, "MainFrame::onExecuteKyImage KyImage could not execute.");
        }
        return kViewerStartFailed;
    }
    return kDone;
}
