// The image server connection: the main requester and the sub-servers, the server's option
// flags and the offline sub-servers' return.

#include "appbase/KyApp.h"

#include "appbase/internal/SubServerKeys.h"
#include "core/files/LogWriter.h"
#include "core/settings/IniFile.h"
#include "core/system/SystemHelpers.h"
#include "server/ServerImageSource.h"
#include "server/ZubRequester.h"

#include <exception>

using appbase_detail::indexedKey;

// Builds the connection from nothing: the old objects go, the main requester is set up, the
// server's option flags are read, and only then are the sub-servers added. True means the program
// may go on, which for a kind other than 0 includes having no server URL. The local store is
// dereferenced unchecked, so it must be loaded before this call.
bool KyApp::setUpServer(bool useThinSlice, bool withSubServers) {
    deleteOwnedObjects();
    // Cleared before the early return below, so a run without a server does not keep the flags of
    // an earlier connection.
    m_serverOptions = {};
    const IniFile& local = *getIniFile(1);
    const std::string url = local.getString("SERVER", "OPTION", "");
    // A stand-alone program runs without a server unless its settings name one.
    if (url.empty())
        return m_kind != 0;
    // Stays empty unless both the caller and the settings ask for thin slices. The same text later
    // goes to each sub-server.
    std::string thinSliceUrl;
    if (useThinSlice && local.getBool("SERVER", "THINSLICE", false))
        thinSliceUrl = local.getString("SERVER", "THINSLICE_URL", "");

    m_requester = std::make_unique<ZubRequester>(m_logger.get());
    m_requester->setServerUrl(url, thinSliceUrl);
    // Image records of the server's studies load through the image server client from now on.
    ServerImageSource::install();
    m_requester->setSendCharset(local.getString("SERVER", "SEND_CHARSET", ""));
    if (ZubRequester* thinSlice = m_requester->getThinSlice())
        thinSlice->setSendCharset(local.getString("SERVER", "THINSLICE_SEND_CHARSET", ""));
    // Kept for getHttpsSettings, which compares it with the HTTPS scheme.
    m_serverScheme = m_requester->getScheme();
    // Here a missing local key means false; applyAcceptOwnCert sets the value again with the
    // common store's entry as the fallback.
    const bool acceptOwnCert = local.getBool("SERVER", "HTTPS_ACCEPT_OWN_CERT", false);
    m_requester->setAcceptOwnCert(acceptOwnCert);
    m_requester->setName(local.getString("SERVER", "LABEL", "Web Server"));
    const bool anyPathThumbnail = getIniFile(0)->getBool("OPTION", "ANYPATHMAKETHUM", false);
    applySharedSettings(*m_requester, local, anyPathThumbnail);

    // On failure readServerOptions has already released the main requester, so m_requester must
    // not be used past this point and no sub-server is created.
    if (!readServerOptions())
        return false;
    if (withSubServers)
        setUpSubServers(local, thinSliceUrl, anyPathThumbnail, acceptOwnCert);
    return true;
}

// Holds what the main requester and the sub-servers have in common, so a setting added here
// reaches both. Character set and certificate acceptance are set by the callers.
void KyApp::applySharedSettings(ZubRequester& requester, const IniFile& local, bool anyPathThumbnail) const {
    requester.setBufferSize(local.getInt("SERVER", "READBUFSIZE", 131072),
                            local.getInt("SERVER", "SENDBUFSIZE", 2048));
    requester.setMakeAnyPathThumbnail(anyPathThumbnail);
    // A site's own authority is trusted in place of the relaxation of the certificate check.
    requester.setCaFile(local.getString("SERVER", "HTTPS_CA_FILE", ""));
}

// Asks the server for each flag in turn; an exception from one request ends the whole set-up.
// Needs m_requester to be set.
bool KyApp::readServerOptions() {
    ServerOptionFlags& flags = m_serverOptions;
    try {
        flags.userLogin = m_requester->getOptionState("USERLOGIN");
        flags.userEdit = m_requester->getOptionState("USEREDIT");
        flags.actionLog = m_requester->getOptionState("ACTIONLOG");
        flags.antUserManagement = m_requester->getOptionState("ANTUSER_MANAGEMENT");
        flags.useCommonDB = m_requester->getOptionState("USE_COMMONDB");
        // REPORTLOGIN is asked for only when the common database is in use. The second flag passed
        // on below is true just for a common database without report login: USE_COMMONDB on and
        // REPORTLOGIN off gives true, true; both on gives true, false.
        const bool reportLogin = flags.useCommonDB && m_requester->getOptionState("REPORTLOGIN");
        util::setCommonDBFlags(flags.useCommonDB, flags.useCommonDB && !reportLogin);
    } catch (const std::exception& e) {
        if (m_logger)
            m_logger->writeFormat(LOG_ERROR, "failed to get option state from DeVorazoz.dll\n%s", e.what());
        // Dropping the requester makes the later null checks treat the program as having no
        // server.
        m_requester.reset();
        return false;
    }
    return true;
}

void KyApp::setUpSubServers(const IniFile& local, const std::string& thinSliceUrl, bool anyPathThumbnail,
                            bool acceptOwnCert) {
    // keys.index picks the numbered character set entry that belongs to this sub-server, so it has
    // to be the index from the settings and not the position in m_subServers.
    for (const auto& keys : appbase_detail::configuredSubServers(local)) {
        auto requester = std::make_unique<ZubRequester>(m_logger.get());
        requester->setUpSubServer(keys.name, keys.url, keys.hospitalId, thinSliceUrl);
        applySharedSettings(*requester, local, anyPathThumbnail);
        requester->setSendCharset(local.getString("SERVER", indexedKey("SUB_SEND_CHARSET", keys.index), ""));
        requester->setAcceptOwnCert(acceptOwnCert);
        m_subServers.push_back(std::move(requester));
    }
}

// Sends an echo only to sub-servers marked offline. The loop does not stop at the first answer, so
// each offline one gets its try in the same call.
bool KyApp::reconnectSubServers() {
    bool reconnected = false;
    for (const auto& requester : m_subServers) {
        if (requester->isOffline() && requester->echo())
            reconnected = true;
    }
    return reconnected;
}
