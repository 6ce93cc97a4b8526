// One search over every chosen source, in a fixed order: the local database, the main image
// server with its linked patients, the history servers, the DICOM peers and the DICOMweb
// servers, each a search source of its own (mainframe/search) asked with the query it writes
// from the search bar's request (search) or with the query it was given (doSearch alone).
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
#include "mainframe/KyClientDoc.h"
#include "mainframe/search/SearchSource.h"
#include "net/DicomWeb.h"
#include "net/SCPInfoList.h"
#include "net/StudyUnify.h"
#include "platform/base/MessageBox.h"
#include "records/conditions/StudyCondition.h"
#include "records/study/StudyInfo.h"
#include "records/study/StudyInfoList.h"
#include "shell/KyClientApp.h"

namespace {

/// The right that lets a user see every study under the examination visibility filter.
constexpr std::uint32_t kRightViewInspection = 0x10000000;
constexpr const char* kDefaultInspectionColumn = "StudyInfo.Referring_Physician_Name";
constexpr int kReferringPhysicianColumn = 17;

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

bool KyClientDoc::search(const SearchRequest& request) {
    clearConditions();
    for (SearchSource* source : sources())
        m_conditionsChanged = source->prepare(request, *this) || m_conditionsChanged;
    return doSearch();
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
    const auto named = [this](const std::string& name) { sourceFailed(name); };
    SearchRun run{*this, m_app, *m_studies, m_searched, named, m_mainWindow, {}};
    bool failed = false;
    for (SearchSource* source : sources()) {
        const SourceOutcome outcome = source->search(run);
        if (outcome == SourceOutcome::Stop)
            return false;
        failed = failed || outcome == SourceOutcome::Failed;
    }
    if (failed) {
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
