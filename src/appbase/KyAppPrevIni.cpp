// The previous-value file: the settings the program remembers between runs.

#include "appbase/KyApp.h"

#include "appbase/LoginInfo.h"
#include "core/files/FileUtil.h"
#include "core/files/LogWriter.h"
#include "core/messages/MessageIds.h"
#include "core/messages/Messages.h"
#include "core/settings/IniFileManager.h"
#include "core/system/SystemHelpers.h"
#include "core/text/TextUtil.h"
#include "platform/base/MessageBox.h"
#include "server/ZubRequester.h"

#include <cstdio>
#include <exception>

namespace {

/// A user ID or segment as one file-name part. The server names its files the same way, so a
/// name from outside can never reach another folder, here or there.
std::string safeName(const std::string& text) {
    return FileUtil::toValidFileName(text, '_');
}

// A file without the number counts as 0.
int kyAppPrevIniMaintenanceNumber(const IniFile& ini) {
    return ini.getInt("file", "mente", 0);
}

/// The local files of a server-connected application: the file, and for a per-user file with a
/// segment the older name without it.
struct FallbackFiles {
    std::string path;
    std::string withoutSegment; ///< "" unless per-user with a segment
};

} // namespace

// An anonymous login shares the common file even when a per-user one is wanted. The login record
// is consulted, and so made on first use, only when perUser is true.
bool KyApp::isPerUser(bool perUser) {
    return perUser && getLoginInfo()->role != kRoleAnonymous;
}

// A configured folder is created when needed; if that fails, the program folder takes its place.
std::string KyApp::prevIniFolder() const {
    const std::string configured = m_localIni ? m_localIni->getString("MODE", "PREVINIPATH", "") : "";
    if (!configured.empty() && FileUtil::createFolder(configured)) {
        return FileUtil::addBackslash(configured);
    }
    return FileUtil::addBackslash(util::getModuleFolder());
}

// The message text serves as the format string, so it may hold at most one %s, for the file.
// Longer results are cut to the buffer.
void KyApp::warnPrev(int messageId, const std::string& file) const {
    if (!m_logger) {
        return;
    }
    const std::string pattern = util::getMessage(messageId);
    char text[2048];
    std::snprintf(text, sizeof text, pattern.c_str(), file.c_str());
    m_logger->write(LOG_WARNING, text);
}

// The light edition and other stand-alone programs read one local file, and a failed load there
// just leaves the store without its values. Only a server-connected application tries the server,
// then local files, and can return false.
bool KyApp::loadPrevIni(const std::string& name, bool perUser) {
    m_prevIni = std::make_unique<IniFileManager>();
    m_prevIniName = name;
    m_prevIniPerUser = false;
    std::string path;
    if (m_edition == 1) {
        createProfileFolder();
        path = getProfilePath("") + name + "_local.ini";
        m_prevIni->load(path.c_str());
    } else if (m_kind != 0) {
        path = prevIniFolder() + name + ".ini";
        m_prevIni->load(path.c_str());
    } else {
        if (!loadPrevIniFromServer(perUser) && !loadPrevIniFallback(perUser, path)) {
            return false;
        }
        mergePrevIniFromServer();
    }
    // The path stays empty when the server supplied the values, so the profile file name then
    // keeps its earlier value.
    if (!path.empty()) {
        m_profileFileName = path;
    }
    return true;
}

bool KyApp::loadPrevIniFromServer(bool perUser) {
    if (!m_requester || !m_localIni || !m_localIni->getBool("SERVER", "PREVINI_UPLOAD", false)) {
        return false;
    }
    m_prevIniPerUser = isPerUser(perUser);
    std::string params = prevIniParams();
    if (m_prevIniPerUser) {
        params += "&DEF=" + util::urlEncode(m_prevIniName) + "_local.ini";
    }
    bool loaded = false;
    try {
        m_requester->requestIni("getProfile", params, *m_prevIni);
        loaded = !m_prevIni->isEmpty();
    } catch (const std::exception& e) {
        if (m_logger) {
            m_logger->writeFormat(LOG_WARNING, "can't download previous value file\n%s", e.what());
        }
    }
    // Set once the server was asked, even if the download failed or came back empty: uploadPrevIni
    // then sends the server the values that the local fallback supplied.
    m_prevIniFromServer = true;
    return loaded;
}

// Loads one file and writes its values under another name at once; when the source cannot be read,
// nothing is written to path.
bool KyApp::restoreFrom(const std::string& source, const std::string& path) {
    if (!m_prevIni->load(source.c_str())) {
        return false;
    }
    m_prevIni->save(path.c_str(), 0, 1000);
    return true;
}

// Download and upload both use this string, so they address the same file while the login is
// unchanged. For name "view", user "u1" and segment "ct" it is
// "TYPE=Local&SEGMENT=ct&NAME=view_u1_local.ini"; the shared form is
// "TYPE=Local&NAME=view_local.ini".
std::string KyApp::prevIniParams() {
    std::string params = "TYPE=Local";
    if (!m_prevIniPerUser) {
        return params + "&NAME=" + util::urlEncode(m_prevIniName) + "_local.ini";
    }
    LoginInfo* login = getLoginInfo();
    const std::string segment = login->getSegment();
    if (!segment.empty()) {
        params += "&SEGMENT=" + util::urlEncode(safeName(segment));
    }
    return params + "&NAME=" + util::urlEncode(m_prevIniName) + "_" +
           util::urlEncode(safeName(login->getUserID(false))) + "_local.ini";
}

// Sources are tried in order: the ".tmp" backup or else the file itself, the older name without
// segment, then the defaults. With name "view", user "u1" and segment "ct" the file is
// "ct.view_u1_local.ini" and the older one "view_u1_local.ini"; the shared file is "view.ini".
bool KyApp::loadPrevIniFallback(bool perUser, std::string& path) {
    const std::string folder = prevIniFolder();
    const bool user = isPerUser(perUser);
    FallbackFiles files;
    if (user) {
        LoginInfo* login = getLoginInfo();
        const std::string userPart = m_prevIniName + "_" + safeName(login->getUserID(false)) + "_local.ini";
        const std::string segment = login->getSegment();
        files.path = folder + (segment.empty() ? "" : safeName(segment) + ".") + userPart;
        files.withoutSegment = segment.empty() ? "" : folder + userPart;
    } else {
        files.path = folder + m_prevIniName + ".ini";
    }
    path = files.path;
    const std::string backup = path + ".tmp";
    // A shared file asks the user only when a per-user file was wanted.
    bool ask = false;
    bool loaded = false;
    // An existing backup takes precedence over the file itself, which is not read in that case.
    if (util::fileExists(backup)) {
        warnPrev(msg::kRestoring, backup);
        loaded = restoreFrom(backup, path);
        if (!loaded) {
            warnPrev(msg::kRestoreFailed, backup);
            ask = perUser;
        }
    } else if (m_prevIni->load(path.c_str())) {
        loaded = true;
    } else if (util::fileExists(path)) {
        warnPrev(msg::kLoadPrevIniFailedReadINI, path);
        ask = perUser;
    } else if (!files.withoutSegment.empty()) {
        // A readable older file is saved under the name with the segment, so the next start finds
        // it there directly.
        warnPrev(msg::kWithoutSegment, path);
        loaded = restoreFrom(files.withoutSegment, path);
        if (!loaded && util::fileExists(files.withoutSegment)) {
            warnPrev(msg::kLoadPrevIniFailedReadINI, files.withoutSegment);
            ask = true;
        }
    }
    if (loaded) {
        return true;
    }
    if (ask) {
        const int answer =
            platform::messageBox(util::getMessage(msg::kAskDefaults), {},
                                 platform::kMbYesNo | platform::kMbIconWarning | platform::kMbDefButton2);
        if (answer != platform::kIdYes) {
            warnPrev(msg::kDefaultsDeclined, "");
            // Without this, destroying the store could save it, and the user has just refused to
            // start with defaults.
            m_prevIni->setNoSaveOnDestroy();
            m_prevIni.reset();
            path.clear();
            return false;
        }
        warnPrev(msg::kDefaultsAccepted, "");
    }
    // The defaults are the shared "_local.ini" file in the same folder; they are saved under the
    // user's own path straight away.
    const std::string defaults = folder + m_prevIniName + "_local.ini";
    if (m_prevIni->load(defaults.c_str())) {
        m_prevIni->save(path.c_str(), 0, 1000);
        return true;
    }
    warnPrev(msg::kDefaultsMissing, defaults);
    m_prevIni->save(path.c_str(), 0, 1000);
    // No defaults either, so the program starts with the store as it is. The unreadable backup is
    // removed because the next start would otherwise try it first again.
    if (util::fileExists(backup) && !FileUtil::removeFile(backup.c_str())) {
        warnPrev(msg::kBackupNotRemoved, backup);
    }
    return true;
}

// Runs after a server download and after the local fallback alike. Only a strictly higher
// maintenance number is taken: 4 over 3 is copied in, 3 over 3 is not.
void KyApp::mergePrevIniFromServer() {
    if (!m_requester) {
        return;
    }
    try {
        IniFileManager merge;
        // The merge store is only a temporary carrier and must not write itself to a file when it
        // goes out of scope.
        merge.setNoSaveOnDestroy();
        m_requester->requestIni("getProfile", "NAME=" + util::urlEncode(m_prevIniName + "_local_All.ini"),
                                merge);
        if (kyAppPrevIniMaintenanceNumber(merge) > kyAppPrevIniMaintenanceNumber(*m_prevIni)) {
            merge.copyTo(m_prevIni.get());
        }
    } catch (const std::exception&) {
        // The merge file is optional.
    }
}
