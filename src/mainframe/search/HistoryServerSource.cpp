/*
 * Keeps one query per further image server and runs it against those that are chosen as history
 * servers and on line. A search reads the link state in the run, so that state must be settled
 * before it starts; it decides whether a server is asked for its own studies, for the studies of
 * linked patient groups, or for both. Found studies gather in the run, and one failing server does
 * not keep the next from being asked.
 */
#include "mainframe/search/HistoryServerSource.h"

#include "core/settings/IniFile.h"
#include "mainframe/ConnectionNotice.h"
#include "mainframe/KyClientDoc.h"
#include "mainframe/search/SearchRequest.h"
#include "mainframe/search/SearchRun.h"
#include "records/study/StudyInfoList.h"
#include "server/PatientLinks.h"
#include "server/StudySearch.h"
#include "server/ZubRequester.h"
#include "shell/KyClientApp.h"

namespace history_server_source {

// Builds a comma-separated list: "A" followed by "B" gives "A,B".
void addSearched(SearchRun& run, const std::string& name) {
    run.searched.history += (run.searched.history.empty() ? "" : ",") + name;
}

} // namespace history_server_source

// Reading never adds an entry: a server without a query gets one shared empty query, while the
// non-const overload creates the entry.
const ImageServerQuery& HistoryServerSource::query(const ZubRequester& server) const {
    static const ImageServerQuery none;
    const auto found = m_queries.find(&server);
    return found != m_queries.end() ? found->second : none;
}

bool HistoryServerSource::prepare(const SearchRequest& request, const SearchDocument& document) {
    bool changed = false;
    for (ZubRequester* server : request.sources.subServers) {
        // The write stands before "|| changed" so that short-circuiting cannot skip a later server
        // once an earlier one has succeeded.
        if (server != nullptr && document.isHistoryServer(*server) && !server->isOffline())
            changed = writeImageServerQuery(request, *server, query(*server)) || changed;
    }
    return changed;
}

void HistoryServerSource::clearQuery() {
    for (auto it = m_queries.begin(); it != m_queries.end();) {
        // Keys are only compared as addresses, never dereferenced, because the server behind an
        // old key may be gone. With a null application no key counts as live and the whole map is
        // emptied.
        bool live = false;
        if (m_app != nullptr) {
            for (const auto& server : m_app->getSubServers())
                live = live || server.get() == it->first;
        }
        if (!live) {
            // erase returns the next valid iterator, so the loop must not advance again here.
            it = m_queries.erase(it);
            continue;
        }
        it->second.where.clear();
        ++it;
    }
}

SourceOutcome HistoryServerSource::search(SearchRun& run) {
    ZubRequester* main = run.app != nullptr ? run.app->getRequester() : nullptr;
    if (main == nullptr)
        return SourceOutcome::Answered;
    bool failed = false;
    for (const auto& owned : run.app->getSubServers()) {
        ZubRequester& server = *owned;
        if (run.doc.isHistoryServer(server) && !server.isOffline() && !searchServer(run, *main, server))
            failed = true;
    }
    if (!failed)
        return SourceOutcome::Answered;
    if (run.app->saveServerStatus())
        postConnectionNotice(*run.app, run.noticeWindow);
    return SourceOutcome::Failed;
}

// With both link flags set, the server's own studies are skipped and the groups already in
// links.linkIds are followed through the main server. Otherwise its own studies come first, and
// the groups follow only when patients are linked.
bool HistoryServerSource::searchServer(SearchRun& run, ZubRequester& main, ZubRequester& server) const {
    const ServerLinkState& links = run.links;
    ZubRequester* lookup = &main;
    std::string hospitalId;
    if (!links.refPatient || !links.refHospital) {
        if (!searchOwnStudies(run, main, server, lookup))
            return false;
        if (!links.refPatient)
            return true;
    } else {
        hospitalId = server.getHospitalId();
    }
    const std::string where = run.doc.convertCondition(main, query(server).secondWhere);
    bool answered = true;
    for (const std::string& group : links.linkIds) {
        // A failed group does not stop the remaining ones; their studies are still collected.
        if (!searchRefPatientStudies(lookup, &server, &run.studies, where, "", hospitalId, group)) {
            answered = false;
            run.sourceFailed(server.getName());
        }
    }
    // Without the hospital rule, searchOwnStudies has already added the name; adding it here too
    // would list the server twice.
    if (links.refHospital && answered)
        history_server_source::addSearched(run, server.getName());
    return answered;
}

bool HistoryServerSource::searchOwnStudies(SearchRun& run, ZubRequester& main, ZubRequester& server,
                                           ZubRequester*& lookup) const {
    ServerLinkState& links = run.links;
    const ImageServerQuery& own = query(server);
    // The site's conversions hold on the main server's terms once patients are linked.
    ZubRequester& conversion = links.refPatient ? main : server;
    StudyInfoList found(true);
    if (!::selectStudy(&server, &found, run.doc.convertCondition(conversion, own.where), "")) {
        run.sourceFailed(server.getName());
        return false;
    }
    loadServerScenes(run, server, found);
    run.studies.mergeTaking(found);
    history_server_source::addSearched(run, server.getName());
    if (!links.refPatient)
        return true;
    const std::vector<std::string> ids =
        normalisePatientIds(own.patientIds, links.serverSettings->getInt("HOSPITAL_RULE", "PID_LENGTH", 0),
                            links.serverSettings->getBool("HOSPITAL_RULE", "PID_CUT", false));
    std::vector<std::string> groups;
    // With no typed IDs the lookup is skipped and groups stays empty, so the caller's loop over
    // linkIds asks for nothing more.
    if (!ids.empty() && !selectRefPatientIDWithPatientIDList(&server, ids, "", groups)) {
        run.sourceFailed(server.getName());
        return false;
    }
    // Replaces the groups in the shared run state; searchServer reads them right after this call
    // returns, together with the changed lookup.
    links.linkIds = groups;
    lookup = &server;
    return true;
}
