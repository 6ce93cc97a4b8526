/*
 * Turns one SearchRequest into a condition for each source that takes part, then runs the search.
 * search() clears first, so a source left out this time keeps nothing from the last search, and
 * doSearch() has to come after the conditions are set.
 */
#include "mainframe/SearchDocument.h"

#include "mainframe/search/SearchRequest.h"
#include "net/QIDOQueryCondition.h"
#include "net/QueryCondition.h"
#include "server/ZubRequester.h"

bool SearchDocument::search(const SearchRequest& request) {
    clearConditions();
    const SearchSources& sources = request.sources;
    if (isLocalQuery() && sources.hasLocalDb)
        setLocalCondition(request.localQuery());
    if (isServerQuery() && sources.mainServer != nullptr)
        giveServerQuery(request, *sources.mainServer);
    for (ZubRequester* requester : sources.subServers) {
        if (requester != nullptr && isHistoryServer(*requester) && !requester->isOffline())
            giveServerQuery(request, *requester);
    }
    if (sources.dicomPeers) {
        QueryCondition condition;
        request.writeDicom(condition);
        setDicomCondition(condition);
    }
    if (sources.qidoServers) {
        QIDOQueryCondition condition;
        request.writeQido(condition);
        setQidoCondition(condition);
    }
    return doSearch();
}

void SearchDocument::giveServerQuery(const SearchRequest& request, ZubRequester& requester) {
    std::string where;
    // A query that cannot be written is skipped by itself; the other query and the patient IDs
    // still go to the server.
    if (request.serverQuery(requester, true, where))
        setServerCondition(requester, where);
    if (request.serverQuery(requester, false, where))
        setServerSecondCondition(requester, where);
    setServerPatientIds(requester, request.patientIds());
}
