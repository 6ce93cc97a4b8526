// Settings start-up gives the requesters once they exist: the certificate relaxation and the
// thumbnail and WADO options.

#include "appbase/KyApp.h"

#include "core/settings/IniFile.h"
#include "server/ZubRequester.h"

namespace {

/// The defaults of the table when there is no common store.
bool commonBool(const IniFile* common, const char* key, bool fallback) {
    return common ? common->getBool("OPTION", key, fallback) : fallback;
}

int commonInt(const IniFile* common, const char* key, int fallback) {
    return common ? common->getInt("OPTION", key, fallback) : fallback;
}

std::string commonString(const IniFile* common, const char* key) {
    return common ? common->getString("OPTION", key, "") : std::string();
}

} // namespace

// Visits the main requester first and then the sub-servers. Without a main requester nothing is
// visited, so the sub-servers are reached only while the main one exists. The main requester's
// thin-slice requester is not visited.
template <typename Apply> void KyApp::forEachRequester(Apply apply) {
    if (!m_requester)
        return;
    apply(*m_requester);
    for (const auto& requester : m_subServers)
        apply(*requester);
}

// The local SERVER value wins and the common OPTION value is only its fallback: common true with
// no local key gives true, while a local false gives false whatever the common store says. The
// common store is read without a null check, so it must be loaded whenever the local one is.
bool KyApp::applyAcceptOwnCert() {
    const IniFile* local = getIniFile(1);
    if (!local)
        return false;
    const bool common = getIniFile(0)->getBool("OPTION", "HTTPS_ACCEPT_OWN_CERT", false);
    const bool accept = local->getBool("SERVER", "HTTPS_ACCEPT_OWN_CERT", common);
    // Walks the requesters itself instead of using forEachRequester, because the thin-slice
    // requester needs the value too and the sub-servers get it even without a main requester.
    if (m_requester) {
        m_requester->setAcceptOwnCert(accept);
        if (ZubRequester* thinSlice = m_requester->getThinSlice())
            thinSlice->setAcceptOwnCert(accept);
    }
    // The sub-servers' own backup requesters keep their setting.
    for (const auto& requester : m_subServers)
        requester->setAcceptOwnCert(accept);
    return true;
}

void KyApp::applyXJpegThumbnail() {
    const IniFile* common = m_commonIni.get();
    forEachRequester([&](ZubRequester& requester) {
        requester.setUseXJpegThumbnail(commonBool(common, "USE_XJPEG_FOR_THUMBNAIL", false));
        requester.setXJpegThumbnailSize(commonInt(common, "XJPEG_THUMBNAIL_SIZE", 80));
    });
}

void KyApp::applyThumbnailType() {
    const IniFile* local = getIniFile(1);
    forEachRequester([&](ZubRequester& requester) {
        // A missing local store gives the same 0 as a missing key.
        requester.setClientThumbnailType(local ? local->getInt("SERVER", "RETRIEVE_CLIENT_THUMBNAIL_TYPE", 0)
                                               : 0);
    });
}

void KyApp::applyWadoTransferSyntax() {
    const IniFile* common = m_commonIni.get();
    forEachRequester([&](ZubRequester& requester) {
        requester.setWadoTransferSyntax(commonString(common, "WADO_TRANSFER_SYNTAX"));
        requester.setWadoTransferSyntaxSingle(commonString(common, "WADO_TRANSFER_SYNTAX_SINGLE"));
    });
}
