// The DICOMweb companions of the image servers.

#include "appbase/KyApp.h"

#include "appbase/internal/SubServerKeys.h"
#include "core/settings/IniFile.h"
#include "net/DicomWeb.h"
#include "net/DicomWebSource.h"
#include "server/ZubRequester.h"

using appbase_detail::indexedKey;

void KyApp::setUpDicomWeb(bool forClient) {
    const IniFile* local = getIniFile(1);
    const IniFile* common = getIniFile(0);
    if (!local)
        return;
    m_dicomWebServers = DicomWeb::loadSearchList(common, *local, forClient);
    // Images of studies found on DICOMweb servers are fetched from them.
    DicomWebSource::install();
    const bool mainConfigured = !local->getString("SERVER", "WADOURL", "").empty() ||
                                !local->getString("SERVER", "WADOURI", "").empty();
    if (mainConfigured && m_requester) {
        auto server = std::make_unique<DicomWeb>(forClient, 0);
        server->load(common, *local);
        m_requester->setDicomWeb(std::move(server));
    }
    const auto configured = appbase_detail::configuredSubServers(*local);
    for (const auto& requester : m_subServers) {
        // The requesters keep no index: it is found again by name, address and hospital ID, and
        // a later index of the same three replaces an earlier one's companion.
        for (const auto& keys : configured) {
            if (requester->getName() != keys.name || requester->getUrl() != keys.url ||
                requester->getHospitalId() != keys.hospitalId)
                continue;
            if (local->getString("SERVER", indexedKey("SUB_WADOURL", keys.index), "").empty() &&
                local->getString("SERVER", indexedKey("SUB_WADOURI", keys.index), "").empty())
                continue;
            auto server = std::make_unique<DicomWeb>(forClient, 0);
            server->loadSubServer(common, *local, indexedKey("SUB_URL", keys.index), keys.index);
            requester->setDicomWeb(std::move(server));
        }
    }
}
