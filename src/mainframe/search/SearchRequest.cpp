#include "mainframe/search/SearchRequest.h"

#include <algorithm>

#include "appbase/KyApp.h"
#include "core/text/TextUtil.h"
#include "mainframe/QueryConditionWriter.h"
#include "mainframe/WhereWriter.h"
#include "server/ZubRequester.h"

namespace search_request {

/// Whether one of the targets named in the ","-joined list takes queries.
bool anyChosenQuerying(const std::optional<std::vector<QueryTarget>>& targets,
                       const std::string& chosenNames) {
    if (!targets)
        return false;
    std::vector<std::string> chosen;
    util::split(chosen, chosenNames, ",");
    for (const QueryTarget& target : *targets) {
        if (target.query && std::find(chosen.begin(), chosen.end(), target.name) != chosen.end())
            return true;
    }
    return false;
}

} // namespace search_request

bool SearchSources::blocksExtraKeys(const std::string& chosenPeers,
                                    const std::string& chosenWebServers) const {
    return search_request::anyChosenQuerying(dicomPeers, chosenPeers) ||
           search_request::anyChosenQuerying(qidoServers, chosenWebServers);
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
    return where + (!where.empty() && !localExtra.empty() ? " AND " + localExtra : localExtra);
}

bool SearchRequest::writeServer(ZubRequester* requester, bool withPatientIds, std::string& where) const {
    where.clear();
    const bool further = requester != nullptr && requester->isSubServer();
    const IniFile* settings =
        further ? requester->getProfile() : (app != nullptr ? app->getIniFile(0) : nullptr);
    if (further && settings == nullptr)
        return false;
    WhereWriter writer(keys, app != nullptr ? app->getLogger() : nullptr);
    writer.setExtraKeysBlocked(extraKeysBlocked);
    ServerFilters filters = ServerFilters::read(app, settings, sources.mainServer);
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
    return util::tokenizeNoEmpty(keys.patientIds, " ");
}

void SearchRequest::writeDicom(QueryCondition& condition) const {
    writeQueryCondition(keys, condition);
}

void SearchRequest::writeQido(QIDOQueryCondition& condition) const {
    writeQidoCondition(keys, condition);
}
