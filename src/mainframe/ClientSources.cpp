/*
 * Takes a snapshot of which search sources the application holds, for the search bar to choose
 * from.
 */
#include "mainframe/ClientSources.h"

#include "net/DicomWeb.h"
#include "net/SCPInfoList.h"
#include "server/ZubRequester.h"
#include "shell/KyClientApp.h"

SearchSources clientSearchSources(const KyClientApp& app) {
    SearchSources sources;
    sources.hasLocalDb = app.getLocalDb() != nullptr;
    sources.mainServer = app.getRequester();
    // These are plain pointers; the application keeps ownership of the requesters.
    for (const auto& requester : app.getSubServers())
        sources.subServers.push_back(requester.get());
    if (const SCPInfoList* peers = app.getDicomServers()) {
        // Created before the loop, so an existing but empty list stays distinguishable from having
        // no list at all.
        sources.dicomPeers.emplace();
        for (std::size_t i = 0; i < peers->size(); ++i)
            sources.dicomPeers->push_back({peers->at(i)->name, peers->at(i)->query});
    }
    if (const DicomWebList* servers = app.getQidoServers()) {
        sources.qidoServers.emplace();
        for (const auto& server : *servers)
            sources.qidoServers->push_back({server->getQidoLabel(), server->isQueryEnabled()});
    }
    sources.serverHasRequestingPhysician = app.hasRequestingPhysician();
    sources.serverHasInstitutionName = app.hasInstitutionName();
    return sources;
}
