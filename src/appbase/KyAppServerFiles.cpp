// Files from the image server, the sub-servers' status file and the HTTPS settings of start-up.

#include "appbase/KyApp.h"

#include "appbase/FileResultHandler.h"
#include "appbase/internal/MessageFill.h"
#include "core/files/FileUtil.h"
#include "core/files/LogWriter.h"
#include "core/messages/MessageIds.h"
#include "core/settings/IniFileManager.h"
#include "core/settings/IniFileMap.h"
#include "core/system/SystemHelpers.h"
#include "core/text/TextUtil.h"
#include "platform/net/Url.h"
#include "server/ZubRequester.h"

#include <cstdio>
#include <exception>

using appbase_detail::fillMessage;

// Returns the full path of a usable file, or an empty text. Kind 1 only looks for the file on
// disk; the other kinds fetch a new copy from the server through m_requester.
std::string KyApp::getAnyFile(const std::string& name, const std::string& folder) {
    if (m_kind == 1) {
        const std::string path = folder.empty() ? util::getModuleFolder(nullptr, name.c_str())
                                                : FileUtil::addBackslash(folder) + name;
        if (util::fileExists(path))
            return path;
        if (m_logger)
            m_logger->writeFormat(LOG_DEBUG, "%s : %s", fillMessage(msg::kNotAcquired, name).c_str(),
                                  path.c_str());
        return {};
    }
    if (!m_requester)
        return {};
    const std::string target = folder.empty() ? getProfilePath("Temp") : FileUtil::addBackslash(folder);
    FileUtil::createFolder(target);
    const std::string path = target + name;
    // Opening for writing empties an existing file of that name before the server is asked, so an
    // earlier copy is lost even when the request fails.
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        if (m_logger)
            m_logger->writeFormat(LOG_DEBUG, "%s : %s", fillMessage(msg::kCreateFailed, name).c_str(),
                                  path.c_str());
        return {};
    }
    // The handler gets the open file, so the file may be closed only after the request has ended.
    FileResultHandler handler(file, name);
    handler.setServerCodePage(m_requester->getServerCodePage());
    bool fetched = false;
    try {
        m_requester->requestStream("getProfile", "NAME=" + util::urlEncode(name), handler);
        fetched = handler.succeeded();
    } catch (const std::exception&) {
        // An exception counts as a failed fetch and goes no further, so the file is still closed
        // below.
        fetched = false;
    }
    // The copy stays on disk whatever came, the server's "not found" line included.
    const bool closed = std::fclose(file) == 0;
    // The close result counts as well, because buffered data may be written only then and a full
    // disk would show up here.
    if (fetched && closed)
        return path;
    if (m_logger)
        m_logger->write(LOG_DEBUG, fillMessage(msg::kNotFromServer, name));
    return {};
}

std::string KyApp::serverStatusPath() const {
    return util::getModuleFolder(nullptr, "ZubServerStatus.ini");
}

// Stores an online flag for each sub-server name, the inverse of isOffline. The result tells
// whether an entry was changed, not whether the file was saved.
bool KyApp::saveServerStatus() {
    IniFileManager status;
    status.load(serverStatusPath().c_str());
    status.removeSection("STATUS", false);
    bool written = false;
    bool anyOffline = false;
    for (const auto& requester : m_subServers) {
        const bool offline = requester->isOffline();
        // A name without an entry reads as true, meaning online. An offline server then matches
        // (true == true) and gets false written; an online one does not match (true against false)
        // and needs no entry.
        if (status.getBool("STATUS", requester->getName(), true) == offline) {
            status.setBool("STATUS", requester->getName(), !offline);
            written = true;
        }
        anyOffline = anyOffline || offline;
    }
    // The store saves itself when it goes, so a removed section reaches the file either way.
    if (written)
        status.save(serverStatusPath().c_str(), 0, 1000);
    m_anySubServerOffline = anyOffline;
    return written;
}

// Only marks servers offline and never clears the mark. A name without an entry counts as online,
// in line with saveServerStatus. The sub-servers must already exist when this runs.
bool KyApp::loadServerStatus() {
    IniFileMap status;
    status.load(serverStatusPath().c_str());
    for (const auto& requester : m_subServers) {
        if (!status.getBool("STATUS", requester->getName(), true))
            requester->setOffline(true);
    }
    return true;
}

// Either pointer may be null. Without a local store neither target is touched.
bool KyApp::getHttpsSettings(bool* isHttps, bool* acceptOwnCert) const {
    const IniFile* local = getIniFile(1);
    if (!local)
        return false;
    const bool common = getIniFile(0)->getBool("OPTION", "HTTPS_ACCEPT_OWN_CERT", false);
    if (acceptOwnCert)
        *acceptOwnCert = local->getBool("SERVER", "HTTPS_ACCEPT_OWN_CERT", common);
    // Writes only true, so the caller must set the target to false beforehand to get a clear
    // answer.
    if (isHttps && m_serverScheme == platform::net::kSchemeHttps)
        *isHttps = true;
    return true;
}
