/*
 * Holds what an application shares during its run: settings stores, login data, log and server
 * requesters. InitInstance loads the local settings first, since openLog and openCompanionLogs
 * dereference them. It opens the main log before the companion logs because those are created
 * through the main logger. The login data is built on first use, and the destructor takes the
 * objects down in a fixed order.
 */
#include "appbase/KyApp.h"

#include "appbase/LoginInfo.h"
#include "core/desktop/ProcMonUtil.h"
#include "core/files/LogWriter.h"
#include "core/messages/Messages.h"
#include "core/settings/IniFileManager.h"
#include "core/settings/IniFileMap.h"
#include "core/system/SystemHelpers.h"
#include "core/system/VersionInfo.h"
#include "dicom/CTagDic.h"
#include "net/DicomWeb.h"
#include "platform/base/MessageBox.h"
#include "server/ZubRequester.h"

#include <ctime>

namespace {

constexpr int kLoadTries = 3;

std::string productVersion() {
    return getModuleVersionInfo("").productVersion;
}

/// The companion logs sit in dated folders below the program folder: "<home><kind>/<yyyymmdd>/".
std::string datedFolder(const char* kind) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char day[16];
    std::strftime(day, sizeof day, "%Y%m%d", &local);
    return util::getModuleFolder() + kind + "/" + day + "/";
}

} // namespace

KyApp::KyApp(int kind, int edition) : m_kind(kind), m_edition(edition) {
    util::loadMessageTable("en");
}

// The login info was given a raw pointer to the logger, so it goes first. The closing log line is
// skipped when no log was opened.
KyApp::~KyApp() {
    deleteOwnedObjects();
    m_commonIni.reset();
    m_localIni.reset();
    m_prevIni.reset();
    m_loginInfo.reset();
    if (m_logger) {
        m_logger->writeFormat(LOG_MESSAGE, "--------------- application [%s] finished ---------------",
                              productVersion().c_str());
        m_logger.reset();
    }
    m_tagDic.reset();
    m_processClaim.reset();
}

void KyApp::deleteOwnedObjects() {
    m_subServers.clear();
    m_requester.reset();
}

void KyApp::setRequester(std::unique_ptr<ZubRequester> requester) {
    m_requester = std::move(requester);
}

void KyApp::addSubServer(std::unique_ptr<ZubRequester> requester) {
    m_subServers.push_back(std::move(requester));
}

// Fails only when no settings file could be loaded; the user then gets a message and nothing
// further is set up.
bool KyApp::InitInstance() {
    if (!loadLocalIni()) {
        platform::messageBox("Failed to read INI file.", {}, platform::kMbOk);
        return false;
    }
    m_instanceName = m_localIni->getString("GENERAL", "INSTANCE", "");
    createProfileFolder();
    // Kind 1 marks its instance name by edition: INSTANCE "A" becomes "AL" for edition 1 and "AS"
    // for any other. Unless EXIST is on in section LOG, it ends here successfully with m_logger
    // still null.
    if (m_kind == 1) {
        m_instanceName += m_edition == 1 ? "L" : "S";
        if (!m_localIni->getBool("LOG", "EXIST", false)) {
            return true;
        }
    }
    openLog();
    openCompanionLogs();
    return true;
}

void KyApp::openLog() {
    m_logger.reset();
    const IniFile& local = *m_localIni;
    const std::string folder = getProfilePath("log");
    m_logger =
        std::make_unique<LogWriter>(local.getInt("LOG", "LOG_OUTPUT_LEVEL", 1), folder.c_str(),
                                    util::getModuleName().c_str(), local.getInt("LOG", "KEEP_DAYS", 30));
    m_logger->writeFormat(LOG_MESSAGE, "--------------- application [%s] started ----------------",
                          productVersion().c_str());
    m_logger->writeFormat(LOG_MESSAGE, "build %s", getBuildDate().c_str());
    if (!m_commandLine.empty()) {
        m_logger->writeFormat(LOG_DEBUG, "Arg:%s", m_commandLine.c_str());
    }
}

void KyApp::openCompanionLogs() {
    const IniFile& local = *m_localIni;
    const int keepDays = local.getInt("LOG", "KEEP_DAYS", 30);
    if (local.getBool("LOG", "WADOLOG", false)) {
        m_logger->createWadoLog(LOG_DEBUG, datedFolder("WadoLog").c_str(), "WadoLog", keepDays);
    }
    if (local.getBool("LOG", "QIDOLOG", false)) {
        m_logger->createQidoLog(LOG_DEBUG, datedFolder("QidoLog").c_str(), "QidoLog", keepDays);
    }
}

// Kind 0 falls back to the local store when no common one is held. The result is null for an
// unknown kind or a store not yet created, so callers must test it.
IniFile* KyApp::getIniFile(int kind) const {
    switch (kind) {
    case 0:
        return m_commonIni ? m_commonIni.get() : m_localIni.get();
    case 1:
        return m_localIni.get();
    case 2:
        return m_prevIni.get();
    default:
        return nullptr;
    }
}

// KyCommon.ini is tried only after KyLocal.ini has failed to load.
bool KyApp::loadLocalFile(IniFile& store) const {
    return store.load(util::getModuleFolder(nullptr, "KyLocal.ini").c_str(), kLoadTries) ||
           store.load(util::getModuleFolder(nullptr, "KyCommon.ini").c_str(), kLoadTries);
}

bool KyApp::loadLocalIni() {
    m_localIni = std::make_unique<IniFileMap>();
    return loadLocalFile(*m_localIni);
}

LoginInfo* KyApp::getLoginInfo() {
    if (!m_loginInfo) {
        m_loginInfo = std::make_unique<LoginInfo>(this, m_logger.get());
    }
    return m_loginInfo.get();
}

int KyApp::getUserRole() {
    return getLoginInfo()->role;
}

// One shared bit is enough: rights 4 with mask 6 gives 4, so true, while mask 0 always gives
// false.
bool KyApp::hasRight(std::uint32_t mask) {
    return (getLoginInfo()->rights & mask) != 0;
}

// Does not create the login info, unlike getLoginInfo, and so can be const; no info yet counts as
// not logged in.
bool KyApp::isLoggedIn() const {
    return m_loginInfo && m_loginInfo->role > 0;
}
