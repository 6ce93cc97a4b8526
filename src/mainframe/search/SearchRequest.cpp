/*
 * Derives each source's query from the same search keys. The WHERE texts come from a WhereWriter
 * made anew for each call, which must be told about blocked extra keys before it writes.
 * writeLocal and writeServer give the bare text, and localQuery and serverQuery add the preset's
 * clause to it.
 */
#include "mainframe/search/SearchRequest.h"

#include <algorithm>

#include "appbase/KyApp.h"
#include "core/text/TextUtil.h"
#include "mainframe/QueryConditionWriter.h"
#include "mainframe/WhereWriter.h"
#include "server/ZubRequester.h"

namespace search_request {

/// Adds the targets named in the ","-joined list, in the targets' order.
void addChosen(const std::optional<std::vector<QueryTarget>>& targets, const std::string& chosenNames,
               std::vector<const QueryTarget*>& chosen) {
    if (!targets)
        return;
    std::vector<std::string> names;
    util::split(names, chosenNames, ",");
    // Walking the targets instead of the names means that a name chosen twice adds its target once
    // and an unknown name adds nothing: "B,A,B" over the targets A and B gives A, B.
    for (const QueryTarget& target : *targets) {
        if (std::find(names.begin(), names.end(), target.name) != names.end())
            chosen.push_back(&target);
    }
}

} // namespace search_request

// The pointers lead into this object's own lists, so they hold only while those lists exist
// unchanged.
std::vector<const QueryTarget*> SearchSources::chosenTargets(const std::string& chosenPeers,
                                                             const std::string& chosenWebServers) const {
    std::vector<const QueryTarget*> chosen;
    search_request::addChosen(dicomPeers, chosenPeers, chosen);
    search_request::addChosen(qidoServers, chosenWebServers, chosen);
    return chosen;
}

bool SearchRequest::writeLocal(std::string& where) const {
    WhereWriter writer(keys, app != nullptr ? app->getLogger() : nullptr);
    writer.setExtraKeysBlocked(extraKeysBlocked);
    return writer.writeLocal(HospitalRules::read(app != nullptr ? app->getIniFile(0) : nullptr, hidTarget),
                             where);
}

std::string SearchRequest::localQuery() const {
    std::string where;
    writeLocal(where);
    // "AND" is put in only between two non-empty parts: "a=1" and "b=2" give "a=1 AND b=2", while
    // an empty WHERE text gives just "b=2".
    return where + (!where.empty() && !localExtra.empty() ? " AND " + localExtra : localExtra);
}

bool SearchRequest::writeServer(ZubRequester* requester, bool withPatientIds, std::string& where) const {
    where.clear();
    const bool further = requester != nullptr && requester->isSubServer();
    const IniFile* settings =
        further ? requester->getProfile() : (app != nullptr ? app->getIniFile(0) : nullptr);
    // Only a sub server is refused for missing settings; otherwise writing goes on with a null
    // pointer.
    if (further && settings == nullptr)
        return false;
    WhereWriter writer(keys, app != nullptr ? app->getLogger() : nullptr);
    writer.setExtraKeysBlocked(extraKeysBlocked);
    ServerFilters filters = ServerFilters::read(app, settings, sources.mainServer);
    // Set after read has built the filters, so the request's column flags are the ones that count.
    filters.hasRequestingPhysician = sources.serverHasRequestingPhysician;
    filters.hasInstitutionName = sources.serverHasInstitutionName;
    return writer.writeServer(HospitalRules::read(settings, hidTarget), filters, withPatientIds, where);
}

bool SearchRequest::serverQuery(ZubRequester& requester, bool withPatientIds, std::string& where) const {
    if (!writeServer(&requester, withPatientIds, where))
        return false;
    if (!serverExtra.empty())
        where += " AND " + serverExtra;
    return true;
}

std::vector<std::string> SearchRequest::patientIds() const {
    // Repeated blanks yield no empty ID: "12  34" gives 12 and 34.
    return util::tokenizeNoEmpty(keys.patientIds, " ");
}

void SearchRequest::writeDicom(QueryCondition& condition) const {
    writeQueryCondition(keys, condition);
}

void SearchRequest::writeQido(QIDOQueryCondition& condition) const {
    writeQidoCondition(keys, condition);
}
