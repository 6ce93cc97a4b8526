// The start-up sequence of the client: serialisation against other starts, the command line,
// the settings, the decision between starting and handing over, the loads, the hidden main
// window and the launch of the viewer.

#include <unistd.h>

#include <chrono>
#include <clocale>
#include <cstring>

#include "annot/DrawPrimitives.h"
#include "annotclin/ClientAnnotationKinds.h"
#include "appbase/LoginInfo.h"
#include "appbase/SysLogger.h"
#include "controls/CCoolMenu.h"
#include "controls/ControlBitmaps.h"
#include "controls/StandardButtons.h"
#include "core/files/LogWriter.h"
#include "core/i18n/CharsetSetup.h"
#include "core/messages/Language.h"
#include "core/messages/LanguageResource.h"
#include "core/messages/MessageIds.h"
#include "core/messages/Messages.h"
#include "core/messages/TextRefreshers.h"
#include "core/settings/IniFile.h"
#include "core/startup/StartupOptions.h"
#include "core/system/SystemHelpers.h"
#include "core/text/TextUtil.h"
#include "dicom/UIDCreator.h"
#include "localdb/LocalDB.h"
#include "localdb/LocalDBSettings.h"
#include "net/SCPInfoList.h"
#include "platform/base/MessageBox.h"
#include "platform/desktop/ForegroundLock.h"
#include "platform/ipc/Messaging.h"
#include "platform/ipc/WindowMessages.h"
#include "platform/os/DebugOutput.h"
#include "platform/os/NamedEvent.h"
#include "platform/os/NamedSemaphore.h"
#include "platform/os/Process.h"
#include "platform/os/SharedMemory.h"
#include "platform/os/System.h"
#include "platform/ui/QtTranslations.h"
#include "profiles/MammographySettings.h"
#include "profiles/MonitorPalette.h"
#include "profiles/SiteRules.h"
#include "profiles/SubseriesSettings.h"
#include "profiles/SystemProfile.h"
#include "profiles/ToolIcon.h"
#include "profiles/ToolInfoList.h"
#include "records/image/DisplayTables.h"
#include "server/BodyPartCodeMaster.h"
#include "server/ZubRequester.h"
#include "shell/ClientDisplayTables.h"
#include "shell/ClientFrame.h"
#include "shell/ClientToolBars.h"
#include "shell/CommandIds.h"
#include "shell/KyClientApp.h"
#include "shell/StartupClock.h"
#include "shell/StartupLock.h"
#include "shell/ViewerBusyNotice.h"

namespace {

constexpr const char* kStartupMappingName = "KyClientSemaphorePID";
constexpr const char* kStartupSemaphoreName = "KyClientSemaphore";
constexpr int kTagDictionaryResource = 132;
constexpr int kToolCount = 20;
/// [MONITOR] "RESET_LOCKTIMEOUT" that leaves the system's foreground lock time-out as it is.
constexpr int kKeepLockTimeout = -1;

std::string format(const char* pattern, int a, int b) {
    char text[256];
    std::snprintf(text, sizeof text, pattern, a, b);
    return text;
}

std::string format(const char* pattern, int a, int b, int c) {
    char text[256];
    std::snprintf(text, sizeof text, pattern, a, b, c);
    return text;
}

} // namespace

void KyClientApp::elapsed(const char* what, int step) const {
    std::string text = " <<Duration time>> (%d) ";
    text += what;
    const std::string line = format(text.c_str(), step, static_cast<int>(platform::currentProcessId()),
                                    static_cast<int>(startupClock() - m_startTick));
    if (LogWriter* logger = getLogger()) {
        logger->write(LOG_DEBUG, line);
    }
}

void KyClientApp::earlyTrace(const std::string& text) {
    platform::debugOutput(text);
    m_earlyTraces.push_back(text);
}

void KyClientApp::startupObjectFailed(const std::string& text) {
    // No log is open yet, and the start ends without a window: without this line and the
    // exit status a start whose runtime folder is unusable (another user's, or not a folder)
    // would end as if it had done its work.
    platform::errorOutput("kyclient:" + text);
    m_earlyTraces.push_back(text);
    m_startFailed = true;
}

void KyClientApp::logEarlyTraces() {
    if (LogWriter* logger = getLogger()) {
        for (const std::string& text : m_earlyTraces) {
            logger->write(LOG_DEBUG, text);
        }
    }
    m_earlyTraces.clear();
}

bool KyClientApp::end() {
    giveStartupSignal();
    m_startupLock.reset();
    return false;
}

KyClientApp::Serialisation KyClientApp::serialiseStart() {
    const int pid = static_cast<int>(platform::currentProcessId());
    bool existed = false;
    m_startupMapping = platform::SharedMemory::create(kStartupMappingName, sizeof(std::uint32_t), existed);
    if (!m_startupMapping) {
        startupObjectFailed(" PID[" + std::to_string(pid) + "] >>> can't create file mapping [" +
                            util::getLastErrorText() + "]\n");
        return Serialisation::End;
    }
    auto* slot = reinterpret_cast<volatile std::uint32_t*>(m_startupMapping->data());
    earlyTrace(format(" PID[%d] pre lpvd == %d\n", pid, static_cast<int>(*slot)));
    *slot = static_cast<std::uint32_t>(pid);
    earlyTrace(format(" <<Duration time>> (%d) PID[%d] into time == %d\n", 2, pid,
                      int(startupClock() - m_startTick)));

    m_startupLock = std::make_unique<StartupLock>();
    m_startupLock->semaphore = platform::NamedSemaphore::open(kStartupSemaphoreName);
    if (!m_startupLock->semaphore || !m_startupLock->semaphore->acquire()) {
        startupObjectFailed(" PID[" + std::to_string(pid) + "] >>> can't take the start-up lock\n");
        return Serialisation::End;
    }
    earlyTrace(format(" <<Duration time>> (%d) PID[%d] exit time == %d\n", 2, pid,
                      int(startupClock() - m_startTick)));
    earlyTrace(format(" PID[%d] post lpvd == %d\n", pid, static_cast<int>(*slot)));
    if (*slot != static_cast<std::uint32_t>(pid)) {
        // A later start entered meanwhile: only the most recent one goes on.
        earlyTrace(format(" PID[%d] PID was changed\n", pid, 0));
        return Serialisation::End;
    }
    return Serialisation::Continue;
}

bool KyClientApp::InitInstance() {
    m_startTick = startupClock();
    const int pid = static_cast<int>(platform::currentProcessId());
    earlyTrace("KyClient::InitInstance PID[" + std::to_string(pid) + "] >>> start\n");
    if (serialiseStart() == Serialisation::End) {
        return end();
    }
    m_commandLine = m_rawCommandLine;
    setCommandLine(m_rawCommandLine);
    if (!readCommandLine()) {
        return end();
    }
    if (!KyApp::InitInstance()) {
        m_startFailed = true;
        return end();
    }
    logEarlyTraces();
    if (m_frameFactory) {
        m_frameFactory->settingsRead(*this);
    }
    if (m_command == ClientCommand::FatReport) {
        openFatReport(); // the whole work of this start
        return end();
    }
    // Another client? A second start only passes its command line on: it is decided before
    // anything talks to the image server, which a hand-over does not need and may wait on.
    const bool running = claimProcess(getMutexName("KYCLIENT").c_str(), 0);
    if (claimFailed()) {
        if (LogWriter* logger = getLogger()) {
            logger->write(LOG_ERROR, "The client's mutex could not be made; the start ends.");
        }
        return end();
    }
    if (running) {
        // The language of the local settings and the command line: the viewer's option and
        // the busy notice are in it.
        chooseLanguage();
        m_startFailed = refuseFirstStartOnlyOptions();
        handOver();
        return end();
    }
    // Only the end command, and none, act on a first start.
    if (m_command != ClientCommand::None && m_command != ClientCommand::End) {
        elapsed("over command >= clear PID[%d] exit time == %d\n", 20);
        return end();
    }
    if (!runStartupSettings()) {
        m_startFailed = true;
        return end();
    }
    elapsed("PID[%d] exit time == %d\n", 21);
    publishBootPath(getLogger());
    loadStartupOptions();
    if (!createMainFrame()) {
        m_startFailed = true;
        return end();
    }
    return m_command == ClientCommand::End ? startEndCommand() : startWithViewer();
}

bool KyClientApp::runStartupSettings() {
    const IniFile* local = getIniFile(1);
    if (local != nullptr) {
        IniFile::setLoadRetry(local->getInt("OPTION", "PROFILE_RETRY_COUNT", 3, 0, 2147483647),
                              local->getInt("OPTION", "PROFILE_RETRY_WAITTIME", 300, 0, 2147483647));
    }
    IniFile::setLogger(getLogger());
    elapsed("PID[%d] start time == %d\n", 10);

    if (!setUpServer(false, true)) {
        bool https = false;
        bool ownCert = false;
        getHttpsSettings(&https, &ownCert);
        platform::messageBox(
            !https     ? "Can't connection Web server"
            : !ownCert ? "KyClient may connect to Web Server by 'HTTPS'.\nCheck configuration files."
                       : "KyClient may connect to Web Server by 'HTTPS'.\nCheck Web Server's "
                         "certification.",
            {}, platform::kMbOk);
        return false;
    }
    checkServerColumns();
    loadCommonIni();
    elapsed("loadCommonIni PID[%d] exit time == %d\n", 13);
    setUpSources();
    local = getIniFile(1);
    const IniFile* common = getIniFile(0);
    if (local == nullptr || common == nullptr) {
        return false;
    }
    applyAcceptOwnCert();
    applyXJpegThumbnail();
    applyThumbnailType();
    applyWadoTransferSyntax();
    chooseLanguage();
    return true;
}

void KyClientApp::setUpSources() {
    // Each source beyond the image servers exists when the local settings name it.
    setUpDicomWeb(true);
    const IniFile* local = getIniFile(1);
    if (local == nullptr) {
        return;
    }
    // The local database exists when the settings have its connection string, which may be
    // empty: the SQLite file of the program folder (the sample settings have it so). Other keys
    // of the section (the reserve columns of the common settings) name no database.
    if (local->hasKey("LOCALDB", "CONNECT_STRING")) {
        setLocalDb(createLocalDB(*local, getLogger()));
    }
    // Any of the three peer sections makes the list: a "DIMSE_SCP" peer may search as well.
    bool peerSection = false;
    for (const char* section : {"FINDSCP", "STORESCP", "DIMSE_SCP"}) {
        peerSection = peerSection || local->hasSection(section);
    }
    if (peerSection) {
        auto list = std::make_unique<SCPInfoList>();
        list->load(*local, getLogger());
        setDicomServers(std::move(list));
    }
}

void KyClientApp::chooseLanguage() {
    const IniFile* local = getIniFile(1);
    const IniFile* common = getIniFile(0);
    std::vector<std::string> args;
    util::parseCommandLine(args, m_commandLine.c_str());
    // Internal text is UTF-8: no system code page tells a language, the user's locale does.
    const std::string language =
        util::chooseLanguage(args, local, common, nullptr, platform::userLocaleName());
    util::setLocaleOption(m_commandLine, language);
    m_localeOption = " /VLOCALE|" + language;
    // Qt's own dialogs follow every switch of the language.
    util::registerTextRefresher(util::TextRefresher::QtTranslations,
                                [] { platform::ui::setQtLanguage(util::getLanguageCode()); });
    util::setLanguage(language);
    if (util::getLanguage() != 0 && !util::getResource("KyClientConfig", language, getLogger(), 0, 0)) {
        if (LogWriter* logger = getLogger()) {
            logger->write(LOG_DEBUG, "Resource handle error");
        }
        giveStartupSignal();
        util::setLanguage("ja");
    }
    // The boxes the window layer draws name their buttons in the same language.
    platform::setMessageBoxCaptions(standardButtonCaption);
    platform::setMessageBoxTitle(kApplicationTitle);
    if (LogWriter* logger = getLogger()) {
        logger->writeFormat(LOG_DEBUG, "Language : %s\nLocale Set : %s", util::getLanguageCode().c_str(),
                            "C.UTF-8");
    }
    i18n::setupCharsets(util::getLanguage(), i18n::readCharsetSettings(*common),
                        getAnyFile(i18n::kRulesFileName, ""), getLogger());
}

void KyClientApp::loadStartupOptions() {
    const IniFile& local = *getIniFile(1);
    const IniFile& common = *getIniFile(0);
    loadTagDic(kTagDictionaryResource);
    elapsed("loadTagDic PID[%d] exit time == %d\n", 22);
    if (!m_mediaPath.empty()) {
        openDirFile(m_mediaPath);
    }
    importPatientXmlFiles();
    // The body-part group column of the study lists names the server's groups.
    BodyPartCodeMaster::instance().load(getRequester());
    server::installStudySourceNames();
    loadListLayouts(&common);
    if (getRequester() != nullptr && common.getBool("OPTION", "USE_USAGEINFO", true)) {
        reportUsage(getRequester(), "LOGIN");
    }
    if (local.getBool("MODE", "REGIST_FILETYPE", true)) {
        registerFileTypes();
    }
    loadAuditSettings();
    elapsed("loadSysLogger PID[%d] exit time == %d\n", 28);

    m_viewerCallRetry = local.getInt("MODE", "KYIMAGE_CALLRETRY", 3);
    m_minimizeOnShow =
        local.getBool("MONITOR", "MINIMIZE", false) || local.getBool("MONITOR", "MINIMIZE_KYCLIENT", false);
    applyLockTimeoutSettings(local);
    loadForegroundLockSetting(local);
    // The series split groups and classifies mammograms and tomosynthesis by these rules.
    loadMammographySettings(common, getLogger());
    SiteRules& rules = SiteRules::instance();
    rules.loadAEMap(common);
    rules.loadInstitutionMap(common);
    rules.loadMovieSettings(common);
    rules.putInForce();
    util::loadBlankSortingOption(common);
    util::loadDateSettings(common);
    theUIDCreator().initFromSettings(common, local);
    if (ZubRequester* requester = getRequester()) {
        requester->loadServerCodePage(local);
    }

    const std::string serverAddress = local.getString("SERVER", "OPTION", "");
    m_manualUrl = replaceDomain(common.getString("MANUAL", "URL", ""), serverAddress);
    m_historyUrl = replaceDomain(common.getString("MANUAL", "HISTORY", ""), serverAddress);

    loadSystemProfile();
    m_findTools = std::make_unique<ToolInfoList>();
    m_findTools->load(local, "FINDPROGRAM", true, kToolCount);
    m_trayTools = std::make_unique<ToolInfoList>();
    m_trayTools->load(local, "TRAYPROGRAM", true, kToolCount);
    setUpIconMenu(common, local);
    // The image records of this process draw their annotations smoothed, keep them in the
    // annotation library's sets and colour through the client's tables.
    startGdiplus(true);
    registerClientAnnotationKinds();
    DisplayTables::install(&ClientDisplayTables::instance());
    elapsed("loaded resource PID[%d] exit time == %d\n", 34);
}

void KyClientApp::applyLockTimeoutSettings(const IniFile& local) {
    const int lockTimeout = local.getInt("MONITOR", "RESET_LOCKTIMEOUT", kKeepLockTimeout);
    if (lockTimeout != kKeepLockTimeout && !platform::desktop::setForegroundLockTimeout(lockTimeout) &&
        getLogger() != nullptr) {
        getLogger()->writeFormat(LOG_WARNING, "the foreground lock time-out %d cannot be set", lockTimeout);
    }
    if (local.getBool("MONITOR", "SHOW_LOCKTIMEOUT", false)) {
        // What the session holds now, as the system would read it back.
        platform::messageBox("timeout=" + std::to_string(platform::desktop::foregroundLockTimeout()));
    }
}

void KyClientApp::setUpIconMenu(const IniFile& common, const IniFile& local) {
    const bool checkColumn = common.hasKey("OPTION", "SHOW_CHECKICON")
                                 ? common.getBool("OPTION", "SHOW_CHECKICON", false)
                                 : common.getBool("OPTION", "USE_CHECKICON", false);
    // Not clamped here: the menu takes a size outside its three as the normal one.
    const int size = local.hasKey("OPTION", "CLIENT_MENUSIZE")
                         ? local.getInt("OPTION", "CLIENT_MENUSIZE", 1)
                         : common.getInt("OPTION", "CLIENT_MENUSIZE", 1);
    if (!m_menu) {
        m_menu = std::make_unique<CCoolMenu>();
    }
    m_menu->initialize(size, kCheckMarkBitmap, checkColumn);
    clienttoolbars::registerToolBars();
    // The pictures are decoded at the first popup: the hidden client of a viewer shows none.
    m_menu->deferIcons([this](CCoolMenu& menu) { loadMenuIcons(menu); });
}

void KyClientApp::loadMenuIcons(CCoolMenu& menu) {
    menu.loadToolBar(clienttoolbars::kMainToolBar);
    menu.loadToolBar(clienttoolbars::kMenuToolBar);
    for (int position = 0; position < cmd::kListSize; ++position) {
        const unsigned command = static_cast<unsigned>(cmd::kFirstProgram + position);
        const ToolIcon* icon =
            m_findTools ? m_findTools->getIcon(static_cast<std::size_t>(position)) : nullptr;
        if (icon == nullptr || !menu.setCommandIcons(command, menu.scaleIcon(icon->color))) {
            menu.copyCommandIcons(cmd::kToolsMenu, command);
        }
    }
}

void KyClientApp::loadSystemProfile() {
    m_systemProfile.reset();
    IniFile* common = getIniFile(0);
    if (common == nullptr) {
        return;
    }
    auto rules = std::make_unique<SubseriesSettings>();
    rules->setLogWriter(getLogger());
    rules->load(*common);
    m_systemProfile = std::move(rules);
}

std::string KyClientApp::replaceDomain(const std::string& address, const std::string& serverAddress) {
    const std::size_t slash = serverAddress.rfind('/');
    const std::string domain = slash == std::string::npos ? std::string() : serverAddress.substr(0, slash);
    std::string result = address;
    const std::size_t at = result.find("<DOMAIN>");
    if (at != std::string::npos) {
        result.replace(at, std::strlen("<DOMAIN>"), domain);
    }
    return result;
}

bool KyClientApp::createMainFrame() {
    if (!m_frameFactory) {
        return false;
    }
    m_frame = m_frameFactory->createFrame(*this);
    return m_frame != nullptr;
}

bool KyClientApp::startEndCommand() {
    LoginInfo* login = getLoginInfo();
    login->writeAnonymousClient(getLogger(), 0);
    loadPrevIni("KyClient", false);
    loadUserIni();
    m_runHidden = true;
    m_frame->onInitDocument();
    m_frame->setInitialized(true);
    if (LogWriter* logger = getLogger()) {
        logger->writeFormat(
            LOG_DEBUG, "\t%s(%d)<<<<< KyImageApp exit initinstance. enabled user defined window messages.",
            "KyClientApp::InitInstance", 37);
    }
    m_frame->hide();
    // The grey palette and the palette mode of the rendered images follow the monitor.
    MonitorPalette::instance().load(getIniFile(1));
    // The end command of a first start: the window acts as if a second start had asked it.
    platform::ipc::sendMessage(m_frame->handle(), platform::ipc::WM_USER + 46, 0, 0);
    giveStartupSignal();
    m_startupLock.reset();
    return true;
}

bool KyClientApp::startWithViewer() {
    if (!m_wakeKey.empty() && !checkWakeKey()) {
        return end();
    }
    const IniFile& local = *getIniFile(1);
    std::uint32_t flags = local.getBool("OPTION", "HIDE_MENU", false) ? 0x303 : 0x10303;
    if (!local.getBool("OPTION", "FIXED_TOOLBAR", false)) {
        flags |= 0x20000;
    }
    getLoginInfo()->writeAnonymousLite(getLogger(), flags);
    loadPrevIni("KyClient", false);
    loadUserIni();
    m_runHidden = true;
    m_frame->onInitDocument();
    m_frame->hide();
    // The grey palette and the palette mode of the rendered images follow the monitor.
    MonitorPalette::instance().load(getIniFile(1));

    m_viewerLaunched = true;
    const bool viewerStarted = executeKyImage(true, viewerArguments());
    elapsed("PID[%d] execute KyImage time == %d\n", 38);
    giveStartupSignal();
    m_frame->setInitialized(true);
    if (LogWriter* logger = getLogger()) {
        logger->write(LOG_DEBUG,
                      "\t<<<<< KyClientApp exit initinstance. enabled user defined window messages.");
    }
    if (m_frame->isReclose()) {
        if (LogWriter* logger = getLogger()) {
            logger->write(LOG_DEBUG, "\tMainFrame->m_reclose is true. re-post WM_CLOSE.");
        }
        platform::ipc::postMessage(m_frame->handle(), platform::ipc::WM_CLOSE, 0, 0);
    }
    m_startupLock.reset();
    // Said once the start-up is over, so that the box holds neither the launching program
    // (its signal is given) nor the next start (the lock is free).
    if (!viewerStarted) {
        failureBox(msg::kStartFailed, viewerProgramPath());
    }
    return true;
}

void KyClientApp::setToolLists(std::unique_ptr<ToolInfoList> findTools,
                               std::unique_ptr<ToolInfoList> trayTools) {
    m_findTools = std::move(findTools);
    m_trayTools = std::move(trayTools);
}

void KyClientApp::destroyMainFrame() {
    m_frame.reset();
}

void KyClientApp::setFrameFactory(std::unique_ptr<ClientFrameFactory> factory) {
    m_frameFactory = std::move(factory);
}
