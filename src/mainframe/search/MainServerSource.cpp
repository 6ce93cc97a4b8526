/*
 * Searches the main image server in two phases: prepare writes a query tied to one server object,
 * and search later uses it to count, select and follow patient links. Before anything is asked,
 * search settles the run's link state from the server's settings; the hospital clause added there
 * then goes into the count, the select and the link lookup alike. Studies merge into the run's
 * shared list, and a source that fails is named through sourceFailed. A failed select or link
 * search still lets later sources run, while missing settings, a failed count or a declined count
 * end the whole search.
 */
#include "mainframe/search/MainServerSource.h"

#include <algorithm>

#include <boost/format.hpp>

#include "core/messages/MessageIds.h"
#include "core/messages/Messages.h"
#include "core/settings/IniFile.h"
#include "core/text/TextUtil.h"
#include "mainframe/KyClientDoc.h"
#include "mainframe/search/SearchRequest.h"
#include "mainframe/search/SearchRun.h"
#include "platform/base/MessageBox.h"
#include "records/study/StudyInfoList.h"
#include "server/PatientLinks.h"
#include "server/StudySearch.h"
#include "server/ZubRequester.h"
#include "shell/KyClientApp.h"

namespace main_server_source {

// Compared as a whole string with the entries of the user's LIST setting, so a differently written
// column name does not match.
constexpr const char* kSceneColumnName = "Study.SCENE_STATUS";

} // namespace main_server_source

// The stored query is tied to a server by address. Asking for a different server replaces it with
// an empty one, so conditions written for the old server do not carry over.
ImageServerQuery& MainServerSource::query(const ZubRequester& server) {
    if (m_server != &server) {
        m_server = &server;
        m_query = ImageServerQuery{};
    }
    return m_query;
}

// Unlike the overload above, this one does not rebind: another server gets the shared empty query,
// which is static so that the returned reference stays valid.
const ImageServerQuery& MainServerSource::query(const ZubRequester& server) const {
    static const ImageServerQuery none;
    return m_server == &server ? m_query : none;
}

bool MainServerSource::prepare(const SearchRequest& request, const SearchDocument& document) {
    ZubRequester* server = request.sources.mainServer;
    if (!document.isServerQuery() || server == nullptr)
        return false;
    return writeImageServerQuery(request, *server, query(*server));
}

bool MainServerSource::readLinkState(SearchRun& run, ZubRequester& server) {
    ServerLinkState& links = run.links;
    // A sub server brings its own profile; any other main server is governed by the application's
    // settings.
    links.serverSettings = server.isSubServer() ? server.getProfile() : run.app->getIniFile(0);
    if (links.serverSettings == nullptr)
        return false;
    links.refPatient = links.serverSettings->getBool("HOSPITAL_RULE", "SEARCH_REFPATIENT", false);
    links.refHospital =
        links.serverSettings->getBool("HOSPITAL_RULE", "SEARCH_REFPATIENT_WITH_HOSPITAL_CODE", false);
    const IniFile* user = run.app->getUserIni();
    std::vector<std::string> listed;
    util::split(listed, user != nullptr ? user->getValue("STUDYLIST", "LIST", "") : std::string(), ",");
    // The scene column needs both server options and a place in the user's study list. Without
    // user settings the list text is empty, so the flag ends false.
    links.sceneColumn =
        links.serverSettings->getBoolBeta(true, "OPTION", "STUDYSCENE", false) &&
        links.serverSettings->getBoolBeta(true, "OPTION", "SCENE_STATUS_LOAD", false) &&
        std::find(listed.begin(), listed.end(), main_server_source::kSceneColumnName) != listed.end();
    return true;
}

SourceOutcome MainServerSource::search(SearchRun& run) {
    // Having no application or no main server counts as answered, so the remaining sources are
    // still asked.
    ZubRequester* server = run.app != nullptr ? run.app->getRequester() : nullptr;
    if (server == nullptr)
        return SourceOutcome::Answered;
    if (!readLinkState(run, *server))
        return SourceOutcome::Stop;
    if (!run.doc.isServerQuery())
        return SourceOutcome::Answered;
    ServerLinkState& links = run.links;
    // With the hospital ID H01 the clause reads " AND (PatientRefInfo.Hospital_Code = 'H01')".
    // With the rule off it is not written, and the calls below take it as it stands.
    if (links.refHospital) {
        links.hospitalId = links.serverSettings->getValue("HOSPITAL_RULE", "SEARCH_HOSPITAL_ID", "");
        links.hospitalClause =
            " AND (PatientRefInfo.Hospital_Code = '" + escapeSQLQuotes(links.hospitalId) + "')";
    }
    if (checkCount(run, *server) == SourceOutcome::Stop)
        return SourceOutcome::Stop;
    // Collects two independent failures: the link search runs even after a failed select, and
    // either one makes the outcome Failed.
    bool failed = false;
    StudyInfoList found(true);
    if (::selectStudy(server, &found, run.doc.convertCondition(*server, query(*server).where),
                      links.hospitalClause)) {
        // Runs before the merge, so it is handed this server's studies alone and not what other
        // sources put into the shared list.
        loadServerScenes(run, *server, found);
        run.studies.mergeTaking(found);
        run.searched.server = true;
    } else {
        failed = true;
        run.sourceFailed(server->getName());
    }
    if (links.refPatient && !searchLinks(run, *server))
        failed = true;
    return failed ? SourceOutcome::Failed : SourceOutcome::Answered;
}

SourceOutcome MainServerSource::checkCount(SearchRun& run, ZubRequester& server) const {
    const IniFile* user = run.app->getUserIni();
    if (user == nullptr || !user->getBool("SEARCH", "SEARCH_CHECK_COUNT", false))
        return SourceOutcome::Answered;
    // A limit of zero or less turns the check off. With the default of 1000, a count of 1000
    // passes silently and 1001 brings up the question.
    const int limit = user->getInt("SEARCH", "SEARCH_CHECK_COUNT_NUM", 1000);
    if (limit <= 0)
        return SourceOutcome::Answered;
    int count = 0;
    // Uses the same condition and hospital clause as the select that follows, so the number shown
    // to the user fits that select.
    if (!selectStudyCount(&server, count, run.doc.convertCondition(server, query(server).where),
                          run.links.hospitalClause)) {
        run.sourceFailed(server.getName());
        return SourceOutcome::Stop;
    }
    if (count > limit &&
        platform::messageBox((boost::format(util::getMessage(msg::kTooManyStudies)) % count).str(), {},
                             platform::kMbYesNo) != platform::kIdYes)
        return SourceOutcome::Stop;
    return SourceOutcome::Answered;
}

bool MainServerSource::searchLinks(SearchRun& run, ZubRequester& server) const {
    ServerLinkState& links = run.links;
    const ImageServerQuery& own = query(server);
    // The hospital ID's length is taken off the configured one: a PID_LENGTH of 10 with the ID H01
    // leaves 7. The ID is filled in only under the hospital code rule.
    const int targetLength = links.serverSettings->getInt("HOSPITAL_RULE", "PID_LENGTH", 0) -
                             static_cast<int>(links.hospitalId.size());
    const std::vector<std::string> ids = normalisePatientIds(
        own.patientIds, targetLength, links.serverSettings->getBool("HOSPITAL_RULE", "PID_CUT", false));
    // Without typed IDs there are no links to follow; the lookup would refuse the empty list.
    if (ids.empty())
        return true;
    // The groups go into the run's link state rather than a local list, because the history
    // servers use them afterwards.
    if (!selectRefPatientIDWithPatientIDList(&server, ids, links.hospitalClause, links.linkIds)) {
        run.sourceFailed(server.getName());
        return false;
    }
    const std::string where = run.doc.convertCondition(server, own.secondWhere);
    bool answered = true;
    // A failing group does not end the loop; the others are still searched, and the server is
    // named once for each failure.
    for (const std::string& group : links.linkIds) {
        if (!searchRefPatientStudies(&server, &server, &run.studies, where, links.hospitalClause,
                                     links.hospitalId, group)) {
            answered = false;
            run.sourceFailed(server.getName());
        }
    }
    return answered;
}
