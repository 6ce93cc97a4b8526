// One search over every chosen source, in a fixed order: the local database, the main image
// server, its linked patients, the history servers, the DICOM peers and the DICOMweb servers.
// The answers merge into the document's list; then the examination visibility filter and the
// unification apply, and the views hear hint 101.
//
// The whole run is synchronous on the user-interface thread. A failed source does not stop
// the later ones (except the DICOM peers after the first failing one, and the count check,
// which ends the run); the result is still false and the list is emptied. The sources that
// failed are named in an ERROR line and to the notice sink, so that an empty list that comes
// from a source that is down is not taken for "nothing found".
#include <algorithm>
#include <iterator>

#include <boost/format.hpp>

#include "appbase/LoginInfo.h"
#include "core/files/LogWriter.h"
#include "core/messages/MessageIds.h"
#include "core/messages/Messages.h"
#include "core/settings/IniFile.h"
#include "core/text/TextUtil.h"
#include "dicom/SFDicomFile.h"
#include "localdb/LocalDB.h"
#include "mainframe/ConnectionNotice.h"
#include "mainframe/KyClientDoc.h"
#include "net/DicomNetSettings.h"
#include "net/DicomWeb.h"
#include "net/QIDOQueryCondition.h"
#include "net/QueryCondition.h"
#include "net/SCPInfoList.h"
#include "net/StudyUnify.h"
#include "platform/base/MessageBox.h"
#include "records/conditions/StudyCondition.h"
#include "records/study/StudyInfo.h"
#include "records/study/StudyInfoList.h"
#include "server/PatientLinks.h"
#include "server/StudySearch.h"
#include "server/ZubRequester.h"
#include "shell/KyClientApp.h"

namespace {

/// "Search failed: no answer from %s." with the names of the sources that failed.
/// The right that lets a user see every study under the examination visibility filter.
constexpr std::uint32_t kRightViewInspection = 0x10000000;
constexpr const char* kDefaultInspectionColumn = "StudyInfo.Referring_Physician_Name";
constexpr int kReferringPhysicianColumn = 17;
constexpr const char* kSceneColumnName = "Study.SCENE_STATUS";

/// The typed patient IDs brought to the target length: shorter ones get leading zeros, and
/// with cutting longer ones keep their last characters. Nothing is cut unless the length is
/// above 0, so that no ID becomes empty before the link lookup.
std::vector<std::string> normalisePatientIds(std::vector<std::string> ids, int targetLength, bool cut) {
    if (targetLength <= 0)
        return ids;
    const auto length = static_cast<std::size_t>(targetLength);
    for (std::string& id : ids) {
        if (id.size() < length)
            id.insert(0, length - id.size(), '0');
        else if (cut && id.size() > length)
            id = id.substr(id.size() - length);
    }
    return ids;
}

std::string trimWhiteSpace(const std::string& text) {
    const char* const blanks = " \t\r\n\f\v";
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

/// Whether a visibility column lists the user: its ","-separated items are compared, each
/// trimmed, with the user ID as a whole, so that user AB does not see studies of "XAB".
bool listsUser(const std::string& column, const std::string& user) {
    std::vector<std::string> items;
    util::split(items, column, ",");
    for (const std::string& item : items) {
        if (trimWhiteSpace(item) == user)
            return true;
    }
    return false;
}

} // namespace

/// The locals of one run.
struct KyClientDoc::SearchRun {
    bool failed = false;
    const IniFile* serverSettings = nullptr;
    bool refPatient = false;
    bool refHospital = false;
    bool sceneColumn = false;
    std::string hospitalId;
    std::string hospitalClause;
    /// The group IDs of the main server's link lookup, for the history servers.
    std::vector<std::string> linkIds;
};

bool KyClientDoc::anySourceSetUp() const {
    if (m_app == nullptr)
        return false;
    const SCPInfoList* peers = m_app->getDicomServers();
    const DicomWebList* webServers = m_app->getQidoServers();
    return localDbExists() || mainRequester() != nullptr || (peers != nullptr && peers->size() > 0) ||
           (webServers != nullptr && !webServers->empty());
}

void KyClientDoc::reportNothingToSearch() {
    // Not "nothing found": without a source the search never asked anyone.
    const std::string notice = util::getMessage(msg::kNothingToSearch);
    if (LogWriter* log = logger())
        log->writeFormat(LOG_WARNING, "%s", notice.c_str());
    if (m_searchNotice)
        m_searchNotice(notice);
    platform::messageBox(notice, {}, platform::kMbOk | platform::kMbIconInformation);
}

bool KyClientDoc::doSearch() {
    m_failedSources.clear();
    if (!anySourceSetUp()) {
        // Nothing could answer, and nothing failed: the search finds nothing, and says why.
        clearSelection(true);
        notifyHint(kHintStudyList);
        reportNothingToSearch();
        return true;
    }
    const bool answered = searchSources();
    reportFailedSources();
    logSourceCounts(answered);
    return answered;
}

void KyClientDoc::logSourceCounts(bool found) const {
    LogWriter* log = logger();
    if (log == nullptr)
        return;
    // Image server, local database, DICOM peers, DICOMweb.
    const int kinds[] = {kSourceImageServer, kSourceLocalDatabase, kSourceDicomPeer, kSourceDicomWeb};
    int counts[std::size(kinds)] = {};
    for (const StudyInfo* study : *m_studies) {
        const int* kind = std::find(std::begin(kinds), std::end(kinds), study->getSourceKind());
        if (kind != std::end(kinds))
            ++counts[kind - std::begin(kinds)];
    }
    log->writeFormat(LOG_MESSAGE,
                     "Search %s: %d studies; image server %d, local database %d, DICOM peers %d, DICOMweb %d",
                     found ? "done" : "failed", static_cast<int>(m_studies->size()), counts[0], counts[1],
                     counts[2], counts[3]);
}

void KyClientDoc::sourceFailed(const std::string& name) {
    if (std::find(m_failedSources.begin(), m_failedSources.end(), name) == m_failedSources.end())
        m_failedSources.push_back(name);
}

void KyClientDoc::reportFailedSources() {
    std::string notice;
    if (!m_failedSources.empty()) {
        std::string names;
        for (const std::string& name : m_failedSources)
            names += (names.empty() ? "" : ", ") + name;
        notice = (boost::format(util::getMessage(msg::kSourcesFailed)) % names).str();
        if (LogWriter* log = logger())
            log->writeFormat(LOG_ERROR, "%s", notice.c_str());
    }
    if (m_searchNotice)
        m_searchNotice(notice);
}

bool KyClientDoc::searchSources() {
    clearSelection(true);
    if (!m_conditionsChanged)
        return true;
    SearchRun run;
    if (LocalDB* local = m_app != nullptr ? m_app->getLocalDb() : nullptr; local != nullptr && m_localQuery) {
        StudyInfoList found(true);
        if (local->searchStudy(&found, m_localCondition, false)) {
            m_studies->mergeTaking(found);
            m_localSearched = true;
        } else {
            run.failed = true;
            sourceFailed(local->getDisplayName());
        }
    }
    if (ZubRequester* main = mainRequester()) {
        run.serverSettings = main->isSubServer() ? main->getProfile() : commonIni();
        if (run.serverSettings == nullptr)
            return false;
        run.refPatient = run.serverSettings->getBool("HOSPITAL_RULE", "SEARCH_REFPATIENT", false);
        run.refHospital =
            run.serverSettings->getBool("HOSPITAL_RULE", "SEARCH_REFPATIENT_WITH_HOSPITAL_CODE", false);
        const IniFile* user = userIni();
        std::vector<std::string> listed;
        util::split(listed, user != nullptr ? user->getValue("STUDYLIST", "LIST", "") : std::string(), ",");
        run.sceneColumn = run.serverSettings->getBoolBeta(true, "OPTION", "STUDYSCENE", false) &&
                          run.serverSettings->getBoolBeta(true, "OPTION", "SCENE_STATUS_LOAD", false) &&
                          std::find(listed.begin(), listed.end(), kSceneColumnName) != listed.end();
        if (m_serverQuery) {
            if (!searchMainServer(run))
                return false;
            if (run.refPatient)
                searchMainLinks(run);
        }
        if (searchHistoryServers(run)) {
            run.failed = true;
            if (m_app->saveServerStatus())
                postConnectionNotice(*m_app, m_mainWindow);
        }
    }
    if (!searchDicomPeers())
        run.failed = true;
    if (!searchQidoServers())
        run.failed = true;
    if (run.failed) {
        clearSelection(true);
        notifyHint(kHintStudyList);
        return false;
    }
    if (!filterVisibleStudies())
        return false;
    if (const IniFile* common = commonIni()) {
        StudyUnify unify;
        unify.load(*common);
        unify.unify(*m_studies);
    }
    m_searchDone = true;
    setIdenticalPatientColumn();
    notifyHint(kHintStudyList);
    return true;
}

void KyClientDoc::loadScenes(const SearchRun& run, ZubRequester& requester, StudyInfoList& list) {
    if (!run.sceneColumn)
        return;
    LogWriter* log = logger();
    if (log != nullptr)
        log->writeFormat(
            0, "%s",
            (boost::format(util::getMessage(msg::kSceneSearch)) % requester.getName()).str().c_str());
    for (StudyInfo* study : list) {
        if (study->getSourceKind() != kSourceImageServer)
            continue;
        try {
            study->loadStudyScenes(&requester);
        } catch (const std::exception& error) {
            if (log != nullptr)
                log->writeFormat(2, "%s", error.what());
        }
    }
}

bool KyClientDoc::searchMainServer(SearchRun& run) {
    ZubRequester& main = *mainRequester();
    if (run.refHospital) {
        run.hospitalId = run.serverSettings->getValue("HOSPITAL_RULE", "SEARCH_HOSPITAL_ID", "");
        run.hospitalClause =
            " AND (PatientRefInfo.Hospital_Code = '" + escapeSQLQuotes(run.hospitalId) + "')";
    }
    const IniFile* user = userIni();
    if (user != nullptr && user->getBool("SEARCH", "SEARCH_CHECK_COUNT", false)) {
        const int limit = user->getInt("SEARCH", "SEARCH_CHECK_COUNT_NUM", 1000);
        if (limit > 0) {
            int count = 0;
            if (!selectStudyCount(&main, count, convertCondition(main, main.getSearchCondition()),
                                  run.hospitalClause)) {
                sourceFailed(main.getName());
                return false;
            }
            if (count > limit &&
                platform::messageBox((boost::format(util::getMessage(msg::kTooManyStudies)) % count).str(),
                                     {}, platform::kMbYesNo) != platform::kIdYes)
                return false;
        }
    }
    StudyInfoList found(true);
    if (!::selectStudy(&main, &found, convertCondition(main, main.getSearchCondition()),
                       run.hospitalClause)) {
        run.failed = true;
        sourceFailed(main.getName());
        return true;
    }
    loadScenes(run, main, found);
    m_studies->mergeTaking(found);
    m_serverSearched = true;
    return true;
}

void KyClientDoc::searchMainLinks(SearchRun& run) {
    ZubRequester& main = *mainRequester();
    const int targetLength = run.serverSettings->getInt("HOSPITAL_RULE", "PID_LENGTH", 0) -
                             static_cast<int>(run.hospitalId.size());
    const std::vector<std::string> ids = normalisePatientIds(
        main.getSearchWords(), targetLength, run.serverSettings->getBool("HOSPITAL_RULE", "PID_CUT", false));
    // Without typed IDs there are no links to follow; the lookup would refuse the empty list.
    if (ids.empty())
        return;
    if (!selectRefPatientIDWithPatientIDList(&main, ids, run.hospitalClause, run.linkIds)) {
        run.failed = true;
        sourceFailed(main.getName());
        return;
    }
    const std::string where = convertCondition(main, main.getSecondSearchCondition());
    for (const std::string& group : run.linkIds) {
        if (!searchRefPatientStudies(&main, &main, m_studies.get(), where, run.hospitalClause, run.hospitalId,
                                     group)) {
            run.failed = true;
            sourceFailed(main.getName());
        }
    }
}

bool KyClientDoc::searchHistoryServers(SearchRun& run) {
    ZubRequester& main = *mainRequester();
    bool historyFailed = false;
    const auto addSearched = [this](const std::string& name) {
        m_historySearched += (m_historySearched.empty() ? "" : ",") + name;
    };
    for (const auto& owned : m_app->getSubServers()) {
        ZubRequester& server = *owned;
        if (!isHistoryServer(server) || server.isOffline())
            continue;
        ZubRequester* lookup = &main;
        std::string hospitalId;
        if (!run.refPatient || !run.refHospital) {
            // The site's conversions hold on the main server's terms once patients are linked.
            ZubRequester& conversion = run.refPatient ? main : server;
            StudyInfoList found(true);
            if (!::selectStudy(&server, &found, convertCondition(conversion, server.getSearchCondition()),
                               "")) {
                historyFailed = true;
                sourceFailed(server.getName());
                continue;
            }
            loadScenes(run, server, found);
            m_studies->mergeTaking(found);
            addSearched(server.getName());
            if (!run.refPatient)
                continue;
            const std::vector<std::string> ids = normalisePatientIds(
                server.getSearchWords(), run.serverSettings->getInt("HOSPITAL_RULE", "PID_LENGTH", 0),
                run.serverSettings->getBool("HOSPITAL_RULE", "PID_CUT", false));
            std::vector<std::string> groups;
            if (!ids.empty() && !selectRefPatientIDWithPatientIDList(&server, ids, "", groups)) {
                historyFailed = true;
                sourceFailed(server.getName());
                continue;
            }
            run.linkIds = groups;
            lookup = &server;
        } else {
            hospitalId = server.getHospitalId();
        }
        const std::string where = convertCondition(main, server.getSecondSearchCondition());
        bool groupFailed = false;
        for (const std::string& group : run.linkIds) {
            if (!searchRefPatientStudies(lookup, &server, m_studies.get(), where, "", hospitalId, group)) {
                groupFailed = true;
                sourceFailed(server.getName());
            }
        }
        historyFailed = historyFailed || groupFailed;
        if (run.refHospital && !groupFailed)
            addSearched(server.getName());
    }
    return historyFailed;
}

bool KyClientDoc::searchDicomPeers() {
    const SCPInfoList* peers = m_app != nullptr ? m_app->getDicomServers() : nullptr;
    if (!m_dicomCondition || peers == nullptr)
        return true;
    const IniFile* local = localIni();
    const DicomNetSettings own =
        local != nullptr ? DicomNetSettings::load(*local, logger()) : DicomNetSettings{};
    bool answered = true;
    for (std::size_t i = 0; i < peers->size() && answered; ++i) {
        SCPInfo* peer = peers->at(i);
        if (!isDicomSearchTarget(peer))
            continue;
        SFDicomFile identifier(m_app->getTagDic());
        peer->setStudyReturnKeys(identifier);
        m_dicomCondition->setIdentifier(identifier);
        StudyInfoList found(true);
        answered = peer->findStudy(&found, &identifier, logger(), m_app->getTagDic(), own.aeTitle,
                                   own.maxPduLength, own.dumpPdu);
        if (answered)
            m_studies->mergeTaking(found);
        else
            sourceFailed(peer->name);
    }
    m_dicomSearched = getDicomServerNames();
    return answered;
}

bool KyClientDoc::searchQidoServers() {
    if (!m_qidoCondition)
        return true;
    const DicomWebList* servers = m_app != nullptr ? m_app->getQidoServers() : nullptr;
    bool answered = true;
    if (servers != nullptr) {
        const IniFile* user = userIni();
        const int limit = user != nullptr && user->getBool("SEARCH", "SEARCH_CHECK_COUNT", false)
                              ? user->getInt("SEARCH", "SEARCH_CHECK_COUNT_NUM", 1000)
                              : 0;
        StudyInfoList collected(true);
        for (const auto& server : *servers) {
            if (!isQidoSearchTarget(server.get()))
                continue;
            if (!server->searchStudy(mainRequester(), collected, *m_qidoCondition, logger(), limit)) {
                answered = false;
                sourceFailed(server->getQidoLabel());
            }
            // What a failing server answered before it failed is kept as well.
            m_studies->mergeTaking(collected);
        }
    }
    m_qidoSearched = getQidoServerNames();
    return answered;
}

bool KyClientDoc::filterVisibleStudies() {
    const IniFile* common = commonIni();
    if (common == nullptr || !common->getBoolBeta(true, "OPTION", "VIEW_INSPECTION", false))
        return true;
    if (!m_app->isLoggedIn())
        return false;
    if (m_app->hasRight(kRightViewInspection))
        return true;
    const std::string columnName =
        common->getValue("OPTION", "VIEW_INSPECTION_USE_COLUMN", kDefaultInspectionColumn);
    int column = kReferringPhysicianColumn;
    for (const StudyConditionField* field = StudyCondition::getFieldTable(); field->key != nullptr; ++field) {
        if (field->serverExpression.find(columnName) != std::string::npos) {
            column = field->column;
            break;
        }
    }
    if (LogWriter* log = logger())
        log->writeFormat(0, "View examination column : %s",
                         column == kReferringPhysicianColumn ? kDefaultInspectionColumn : columnName.c_str());
    // Only the display is filtered here: which studies a user may see is the server's to enforce.
    const std::string user = m_app->getLoginInfo()->getUserID(false);
    StudyInfoList& studies = *m_studies;
    for (auto it = studies.begin(); it != studies.end();) {
        if (listsUser(static_cast<const TreeItem*>(*it)->getValue(column).str(), user)) {
            ++it;
            continue;
        }
        delete *it;
        it = studies.erase(it);
    }
    return true;
}
