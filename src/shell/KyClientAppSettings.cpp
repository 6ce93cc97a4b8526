// The application's settings services (user settings, window-state reset, audit sender, hidden
// commands, boot-path record, wake-up key) and the exit.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <fstream>
#include <random>

#include "annot/DrawPrimitives.h"
#include "appbase/LoginInfo.h"
#include "appbase/SysLogger.h"
#include "core/files/LogWriter.h"
#include "core/messages/MessageIds.h"
#include "core/messages/Messages.h"
#include "core/settings/IniFileManager.h"
#include "core/system/Md5Hex.h"
#include "core/system/SystemHelpers.h"
#include "core/text/TextUtil.h"
#include "net/SCPInfoList.h"
#include "platform/base/MessageBox.h"
#include "platform/desktop/Desktop.h"
#include "platform/os/DebugOutput.h"
#include "platform/os/Process.h"
#include "platform/os/SafeFile.h"
#include "platform/os/SharedMemory.h"
#include "server/ZubRequester.h"
#include "shell/KyClientApp.h"
#include "shell/StartupClock.h"

namespace {

constexpr const char* kUserFile = "KyClient_User.ini";
constexpr const char* kUserType = "FindUser";
// Keys of the local settings' "SEARCH" section that loadUserIni copies into a user store that has
// no sections yet.
constexpr const char* kSeededKeys[] = {"FINDALL",
                                       "INITIAL_TODAY",
                                       "SEARCH_MODALITY",
                                       "DAY1",
                                       "DAY2",
                                       "STUDYLISTFONT",
                                       "SERIESLISTFONT",
                                       "LISTCOLOR:TEXT",
                                       "LISTCOLOR:TEXTSEL",
                                       "LISTCOLOR:BACK",
                                       "LISTCOLOR:BACKODD",
                                       "LISTCOLOR:BACKSEL"};

// Layout of the shared record publishBootPath fills: bytes 0 to 260 hold the path and its closing
// NUL, 261 to 263 stay zero, and the four-byte tick fills 264 to 267. Whoever reads the record
// depends on these offsets, so the three numbers change together or not at all.
constexpr std::size_t kBootRecordSize = 268;
constexpr std::size_t kBootPathField = 261;
constexpr std::size_t kBootTickOffset = 264;
constexpr const char* kWakeSecretFile = "KyWakeKey.secret";
constexpr const char* kHexDigits = "0123456789abcdef";

std::string userFilePath() {
    return util::getModuleFolder(nullptr, kUserFile);
}

} // namespace

// Settles on one user store in m_userIni: the login's settings if there are any, otherwise the
// local user file, which the server's all-users file may override. A logged-in user whose settings
// come back null also gets the local store.
void KyClientApp::loadUserIni() {
    m_userIni.reset();
    LogWriter* logger = getLogger();
    const IniFile* local = getIniFile(1);
    const std::string segment = local ? local->getString("MONITOR", "SEGMENT", "") : std::string();
    if (isLoggedIn()) {
        m_userIni = getLoginInfo()->getUserSettings(logger, getRequester(), kUserType, segment, "");
    }
    if (!m_userIni) {
        // This branch does not need a login, only a requester for the all-users file; without one
        // the local file stands alone.
        auto store = std::make_unique<IniFileManager>();
        store->load(userFilePath().c_str(), 3);
        if (ZubRequester* requester = getRequester()) {
            // The all-users file of the server wins when its maintenance number is newer.
            IniFileManager all;
            try {
                requester->requestIni("getProfile",
                                      "NAME=" + util::urlEncode(std::string(kUserType) + "All.ini"), all);
                // A missing number counts as 0 and a tie keeps the local values: server 5 against
                // local 4 copies, 5 against 5 does not.
                if (all.getInt("file", "mente", 0) > store->getInt("file", "mente", 0)) {
                    all.copyTo(store.get());
                }
            } catch (const std::exception& e) {
                // A failed fetch must not stop the start, so it is only logged and the local
                // values stay in force.
                if (logger != nullptr) {
                    logger->writeFormat(LOG_DEBUG, "the all-users settings were not fetched: %s", e.what());
                }
            }
        }
        m_userIni = std::move(store);
    }
    // A store without a single section has never been filled. It takes its first search settings
    // from the local ones and is saved at once.
    std::vector<std::string> sections;
    m_userIni->getSectionNames(sections, "");
    if (sections.empty() && local != nullptr) {
        for (const char* key : kSeededKeys) {
            m_userIni->copyValue(*local, "SEARCH", key);
        }
        saveUserIni();
    }
}

// Writes m_userIni back to the place the login state selects: the user file when logged out, the
// login's settings otherwise.
void KyClientApp::saveUserIni() {
    auto* store = dynamic_cast<IniFileManager*>(m_userIni.get());
    // Only an IniFileManager can report that nothing changed; a store of another type is written
    // on every call.
    if (m_userIni == nullptr || (store != nullptr && !store->isModified())) {
        return;
    }
    if (!isLoggedIn()) {
        m_userIni->save(userFilePath().c_str(), 0, 1000);
        return;
    }
    const IniFile* local = getIniFile(1);
    const std::string segment = local ? local->getString("MONITOR", "SEGMENT", "") : std::string();
    getLoginInfo()->putUserSettings(getLogger(), getRequester(), m_userIni.get(), kUserType, segment, "");
}

// Stores no current position: it puts default values into settings store 2, and only for keys
// already there, so it creates none. ExitInstance calls uploadPrevIni after it for that reason.
bool KyClientApp::saveWindowState() {
    IniFile* previous = getIniFile(2);
    if (previous == nullptr || !isSaveStateOnExit()) {
        return true;
    }
    if (previous->hasKey("KyClient", "RECT")) {
        const auto monitors = platform::desktop::display().monitors();
        const platform::gfx::RECT area = monitors.empty() ? platform::gfx::RECT{} : monitors.front();
        // The window starts at (30, 30) and takes half of what remains of the first monitor: on
        // 1920 x 1080 the right edge is 30 + 1890 / 2 = 975 and the bottom 30 + 1050 / 2 = 555.
        previous->setRect(
            "KyClient", "RECT",
            platform::gfx::Rect(30, 30, 30 + (area.right - 30) / 2, 30 + (area.bottom - 30) / 2));
    }
    if (previous->hasKey("KyClient", "WNDSTATE")) {
        previous->setInt("KyClient", "WNDSTATE", 0);
    }
    for (const char* key : {"TARGETLIST:RECT", "QUERYFROM:RECT"}) {
        if (previous->hasKey("PALETTE", key)) {
            previous->setRect("PALETTE", key, platform::gfx::Rect(0, 0, 0, 0));
        }
    }
    return true;
}

void KyClientApp::loadAuditSettings() {
    // Dropped first, so that a reload without common settings leaves no sender built from earlier
    // ones.
    m_auditSender.reset();
    const IniFile* common = getIniFile(0);
    if (common == nullptr) {
        return;
    }
    // One reader of the section, so that the repository's CA file is taken as well.
    m_auditSender = SysLogger::create(*common, getLogger(), "KyMorvel", "KyClient");
}

// With no rule installed, no command counts as hidden; isRefusedCommand treats its own rule the
// same way.
bool KyClientApp::isHiddenCommand(unsigned id, void* /*context*/) {
    return m_hiddenCommandRule != nullptr && m_hiddenCommandRule(*this, static_cast<int>(id));
}

bool KyClientApp::isRefusedCommand(unsigned id) {
    return m_refusedCommandRule != nullptr && m_refusedCommandRule(*this, static_cast<int>(id));
}

bool KyClientApp::isJudgementFeatureOn() const {
    const IniFile* local = getIniFile(1);
    return local != nullptr && local->getBool("VELTO", "USE", false);
}

// Puts the program path and the start tick into shared memory under a name made from
// "Boot_KyClient". On failure it logs and returns false; InitInstance ignores the result, so the
// client starts without the record.
bool KyClientApp::publishBootPath(LogWriter* logger) {
    const std::string path = util::getModuleFilePath();
    // The limit leaves room for the closing NUL: 260 bytes fit, 261 are refused.
    if (path.size() >= kBootPathField) {
        // A longer path would be cut and name another program.
        if (logger != nullptr) {
            logger->writeFormat(LOG_ERROR, "The program path is too long for the boot-path record: %s",
                                path.c_str());
        }
        return false;
    }
    bool existed = false;
    // The member keeps the mapping open until ExitInstance releases it. Whether the record existed
    // before does not matter, as it is cleared and rewritten below.
    m_bootPathMapping =
        platform::SharedMemory::create(getMutexName("Boot_KyClient"), kBootRecordSize, existed);
    if (!m_bootPathMapping) {
        if (logger != nullptr) {
            logger->write(LOG_ERROR, util::getLastErrorText());
        }
        return false;
    }
    unsigned char* record = m_bootPathMapping->data();
    std::memset(record, 0, kBootRecordSize);
    std::memcpy(record, path.data(), path.size());
    const std::uint32_t tick = startupClock();
    std::memcpy(record + kBootTickOffset, &tick, sizeof tick);
    return true;
}

bool KyClientApp::hasDicomServer() const {
    // The list alone is not enough: setUpSources also makes it for peers that only store, so at
    // least one must be searchable.
    return m_dicomServers != nullptr && !m_dicomServers->searchPeers().empty();
}

bool KyClientApp::hasQidoServer() const {
    const DicomWebList* servers = getQidoServers();
    return servers != nullptr && !servers->empty();
}

std::string KyClientApp::wakeKeySecretPath() {
    return util::getModuleFolder(nullptr, kWakeSecretFile);
}

// Builds the key as the MD5 of the secret followed by today's date as eight digits, 32 + 8 = 40
// characters for a secret made here. False means no key could be made, which checkWakeKey keeps
// apart from a wrong one.
bool KyClientApp::expectedWakeKey(std::string& key) const {
    // A date alone could be guessed by anyone; the key mixes in a secret of the installation,
    // which the launching program reads from the same file.
    const std::string path = wakeKeySecretPath();
    std::string secret;
    std::getline(std::ifstream(path), secret);
    // A missing file and an empty first line both count as no secret, and a new one of 32 hex
    // digits is made.
    if (secret.empty()) {
        std::random_device random;
        secret.clear();
        for (int i = 0; i < 32; ++i) {
            secret += kHexDigits[random() % 16];
        }
        // The secret has to be on disk before it is used: a key from an unsaved one could never
        // match what the launching program computes. Mode 0600 limits the file to its owner.
        try {
            platform::SafeFileWriter writer(path, 0600);
            writer.write(secret);
            writer.commit();
        } catch (const std::exception&) {
            return false;
        }
    }
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // The date is local time, so a key made before midnight no longer matches after it.
    localtime_r(&now, &local);
    char date[16];
    std::strftime(date, sizeof date, "%Y%m%d", &local);
    return md5Hex(key, (secret + date).c_str(), kHexDigits);
}

// startWithViewer calls this only when a wake-up key was given; a start without one is not
// checked.
bool KyClientApp::checkWakeKey() {
    std::string expected;
    const bool made = expectedWakeKey(expected);
    if (made && m_wakeKey == expected) {
        return true;
    }
    platform::messageBox(util::getMessage(made ? msg::kWakeUpKeyInvalid : msg::kFailedAnonymize), {},
                         platform::kMbOk);
    // The launching program learns from the exit status that its start was refused.
    m_startFailed = true;
    return false;
}

// The order matters: the user settings are saved before the logout is recorded, and the window
// defaults are set before uploadPrevIni runs.
int KyClientApp::ExitInstance() {
    m_bootPathMapping.reset();
    if (isLoggedIn()) {
        saveUserIni();
        putActionLog("logout");
    }
    if (isSaveStateOnExit()) {
        saveWindowState();
    }
    uploadPrevIni();
    stopGdiplus();
    char line[80];
    std::snprintf(line, sizeof line, "KyClient::ExitInstance PID[%d] <<<< exit\n",
                  int(platform::currentProcessId()));
    platform::debugOutput(line);
    if (LogWriter* logger = getLogger()) {
        logger->write(LOG_DEBUG, line);
    }
    return 0;
}
