// The document as an object, its search state, setters and getters, the settings it loads and
// saves, the SOP-class exclusion, the condition conversion, the destination text and the
// identical-patient column. The search itself is in KyClientDocSearch.cpp.
#include "mainframe/KyClientDoc.h"
#include "mainframe/ReplaceAll.h"
#include "shell/CommandIds.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <utility>

#include "core/files/LogWriter.h"
#include "core/messages/MessageIds.h"
#include "core/messages/Messages.h"
#include "core/settings/IniFile.h"
#include "core/settings/IniFileMap.h"
#include "core/text/TextUtil.h"
#include "localdb/LocalDB.h"
#include "mainframe/search/DicomPeerSource.h"
#include "mainframe/search/HistoryServerSource.h"
#include "mainframe/search/LocalDatabaseSource.h"
#include "mainframe/search/MainServerSource.h"
#include "mainframe/search/QidoServerSource.h"
#include "net/DicomWeb.h"
#include "net/QIDOQueryCondition.h"
#include "net/QueryCondition.h"
#include "net/SCPInfoList.h"
#include "records/study/ImageInfo.h"
#include "records/study/ModalityInfo.h"
#include "records/study/PatientInfo.h"
#include "records/study/SeriesInfo.h"
#include "records/study/StudyInfo.h"
#include "records/study/StudyInfoList.h"
#include "server/PatientLinks.h"
#include "server/ZubRequester.h"
#include "shell/KyClientApp.h"

namespace {

constexpr const char* kPrevSection = "KyClient";
constexpr const char* kExclusionSection = "EXCLUSION_SOP_CLASS";
constexpr const char* kConditionFile = "Condition.ini";

// Turns a comma-separated settings value or argument into a name list; getHistoryServerNames and
// its siblings go the other way through joinNames with the same ",", so a server name that itself
// holds a comma would not survive the round trip.
std::vector<std::string> splitNames(const std::string& text) {
    std::vector<std::string> names;
    util::split(names, text, ",");
    return names;
}

/// Every name joined by the separator, empty ones included.
std::string joinNames(const std::vector<std::string>& names, const char* separator) {
    // The separator is put before each name except the first, so {"A", "", "B"} with "," gives
    // "A,,B" and an empty list gives an empty text.
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i)
        text += (i != 0 ? separator : "") + names[i];
    return text;
}

// An exact, case-sensitive match: a server is chosen only when its name is spelled exactly as in
// the stored list.
bool contains(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

/// The representative-image rule of a [TOPIMAGE] value "mode|offset"; another head, or no
/// "|", leaves the rule as reset.
void readTopImageRule(ModalityInfo& entry, const std::string& value) {
    // The reset comes first so that each early return below leaves the entry without a rule,
    // whatever it held before.
    entry.imageRuleMode = 0;
    entry.imageRuleOffset = 0;
    entry.hasImageRule = false;
    const std::size_t bar = value.find('|');
    if (bar == std::string::npos)
        return;
    // The heads are matched exactly, so "Top|1" finds no mode and the entry stays reset.
    static const std::map<std::string, int> kModes = {{"top", 0}, {"last", 1}, {"center", 2}};
    const auto mode = kModes.find(value.substr(0, bar));
    if (mode == kModes.end())
        return;
    entry.imageRuleMode = mode->second;
    // The number is read from just after the bar: "center|3" gives mode 2 and offset 3. With
    // nothing after the bar, as in "last|", atoi sees an empty text and the offset is 0, yet the
    // rule still counts as present.
    entry.imageRuleOffset = std::atoi(value.c_str() + bar + 1);
    entry.hasImageRule = true;
}

} // namespace

// The application pointer is only borrowed and may be null: the store, logger and requester
// getters below answer nullptr then. The five sources are created once here and live as long as
// the document; a search only changes the queries they hold.
KyClientDoc::KyClientDoc(KyClientApp* app)
    : m_app(app), m_studies(std::make_unique<StudyInfoList>(true)),
      m_targetStudies(std::make_unique<StudyInfoList>(true)),
      m_searchModalities(std::make_unique<ModalityInfoList>()),
      m_localSource(std::make_unique<LocalDatabaseSource>()),
      m_mainServerSource(std::make_unique<MainServerSource>()),
      m_historySource(std::make_unique<HistoryServerSource>(app)),
      m_dicomSource(std::make_unique<DicomPeerSource>()), m_qidoSource(std::make_unique<QidoServerSource>()) {
}

KyClientDoc::~KyClientDoc() {
    // The selection points into the list: forget it before the studies go.
    clearSelection(false);
    // Dropping the hold count to zero makes releaseStudies free everything at once. If a hold was
    // still open, clearSelection has just moved the listed studies to m_heldStudies instead of
    // deleting them, and they would otherwise leak.
    m_studyHolds = 0;
    releaseStudies();
    m_studies.reset();
    m_targetStudies.reset();
    m_searchModalities.reset();
}

bool KyClientDoc::addTargetStudy(const StudyInfo* study) {
    if (study == nullptr)
        return false;
    // Taken once as a string before the scan, which compares it with every target already in the
    // list.
    const std::string uid = study->getValue(StudyColumn::StudyIuid).str();
    for (const StudyInfo* target : *m_targetStudies) {
        if (target->getValue(StudyColumn::StudyIuid) == uid)
            return false;
    }
    // The target list gets its own clone, so the entry stays valid when the search list later
    // frees the original study.
    m_targetStudies->push_back(study->clone(false));
    return true;
}

// ---- settings stores and sources ---------------------------------------------------------------

IniFile* KyClientDoc::commonIni() const {
    // The four store getters return nullptr when there is no application, so callers test the
    // returned store and need not test m_app as well.
    return m_app != nullptr ? m_app->getIniFile(0) : nullptr;
}
IniFile* KyClientDoc::localIni() const {
    return m_app != nullptr ? m_app->getIniFile(1) : nullptr;
}
IniFile* KyClientDoc::prevIni() const {
    return m_app != nullptr ? m_app->getIniFile(2) : nullptr;
}
IniFile* KyClientDoc::userIni() const {
    return m_app != nullptr ? m_app->getUserIni() : nullptr;
}
LogWriter* KyClientDoc::logger() const {
    return m_app != nullptr ? m_app->getLogger() : nullptr;
}
ZubRequester* KyClientDoc::mainRequester() const {
    return m_app != nullptr ? m_app->getRequester() : nullptr;
}
// Asked anew each time instead of being cached, so the answer follows the application's current
// state.
bool KyClientDoc::localDbExists() const {
    return m_app != nullptr && m_app->getLocalDb() != nullptr;
}

// ---- conditions --------------------------------------------------------------------------------

std::vector<SearchSource*> KyClientDoc::sources() const {
    // The vector is built per call and holds borrowed pointers; the unique_ptr members keep
    // ownership, so a caller must not delete an entry.
    return {m_localSource.get(), m_mainServerSource.get(), m_historySource.get(), m_dicomSource.get(),
            m_qidoSource.get()};
}

void KyClientDoc::clearConditions() {
    for (SearchSource* source : sources())
        source->clearQuery();
    // Only the queries are dropped. Which sources are chosen, such as m_localQuery and the name
    // lists, stays as it was.
    m_conditionsChanged = false;
}

ImageServerQuery& KyClientDoc::serverQuery(const ZubRequester& requester) {
    // The main server is recognised by address, not by name. Any other requester goes to the
    // history source, and so does every requester when there is no main one. The setters below
    // write through the returned reference, straight into the query the source holds.
    return &requester == mainRequester() ? m_mainServerSource->query(requester)
                                         : m_historySource->query(requester);
}

void KyClientDoc::setLocalCondition(const std::string& where) {
    m_localSource->setQuery(where);
    m_conditionsChanged = true;
}

void KyClientDoc::setServerCondition(ZubRequester& requester, const std::string& where) {
    // Replaces only the where text; secondWhere and patientIds of the same query keep their values
    // until their own setters or clearConditions change them.
    serverQuery(requester).where = where;
    m_conditionsChanged = true;
}

void KyClientDoc::setServerSecondCondition(ZubRequester& requester, const std::string& where) {
    // Unlike setServerCondition, this and setServerPatientIds leave m_conditionsChanged alone, so
    // a caller that needs the flag must also set the main condition.
    serverQuery(requester).secondWhere = where;
}

void KyClientDoc::setServerPatientIds(ZubRequester& requester, const std::vector<std::string>& ids) {
    serverQuery(requester).patientIds = ids;
}

void KyClientDoc::setDicomCondition(const QueryCondition& condition) {
    m_dicomSource->setQuery(condition);
    m_conditionsChanged = true;
}

void KyClientDoc::setQidoCondition(const QIDOQueryCondition& condition) {
    m_qidoSource->setQuery(condition);
    m_conditionsChanged = true;
}

void KyClientDoc::setServerConditionForAll(const std::string& where) {
    // The main server is left out when m_serverQuery is off, but the history servers below are
    // still served: their choice depends on the name list alone.
    if (ZubRequester* main = mainRequester(); m_serverQuery && main != nullptr)
        setServerCondition(*main, where);
    if (m_app == nullptr)
        return;
    // A server that is off line or not chosen is skipped, not cleared, so a condition given to it
    // earlier remains in its query.
    for (const auto& requester : m_app->getSubServers()) {
        if (isHistoryServer(*requester) && !requester->isOffline())
            setServerCondition(*requester, where);
    }
}

// ---- sources chosen ------------------------------------------------------------------------------

void KyClientDoc::setServerQuery(bool on, const std::string& historyNames) {
    m_serverQuery = on;
    // The whole list is replaced, not added to; a history server missing from the new text is no
    // longer searched.
    m_historyServerNames = splitNames(historyNames);
}

void KyClientDoc::setDicomServers(const std::string& names) {
    m_dicomServerNames = splitNames(names);
}

void KyClientDoc::setQidoServers(const std::string& labels) {
    m_qidoServerLabels = splitNames(labels);
}

void KyClientDoc::setListControls(QWidget* studyList, QWidget* seriesList) {
    m_studyListCtrl = studyList;
    m_seriesListCtrl = seriesList;
}

std::string KyClientDoc::getHistoryServerNames() const {
    return joinNames(m_historyServerNames, ",");
}

std::string KyClientDoc::getDicomServerNames() const {
    return joinNames(m_dicomServerNames, ",");
}

std::string KyClientDoc::getQidoServerNames() const {
    return joinNames(m_qidoServerLabels, ",");
}

bool KyClientDoc::isHistoryServer(const ZubRequester& requester) const {
    return contains(m_historyServerNames, requester.getName());
}

bool KyClientDoc::isDicomSearchTarget(const SCPInfo* peer) const {
    // Being named is not enough: the peer's own query flag must be set too, so a chosen peer
    // without it is passed over while its name stays in the list.
    return peer != nullptr && peer->query && contains(m_dicomServerNames, peer->name);
}

bool KyClientDoc::isQidoSearchTarget(const DicomWeb* server) const {
    // A server without a QIDO client is never a target, even if its label is in the chosen list.
    return server != nullptr && server->getQidoClient() != nullptr &&
           contains(m_qidoServerLabels, server->getQidoLabel());
}

std::string KyClientDoc::getSearchServerText() const {
    std::vector<std::string> destinations;
    // A local search that is switched on is named only when the database exists, the same
    // condition under which loadSearchSettings can turn it on.
    if (m_localQuery && localDbExists()) {
        const IniFile* local = localIni();
        const std::string name = local != nullptr ? local->getValue("LOCALDB", "NAME", "") : std::string();
        destinations.push_back(!name.empty() ? name : util::getMessage(msg::kLocalServer));
    }
    if (ZubRequester* main = mainRequester(); m_serverQuery && main != nullptr)
        destinations.push_back(!main->getName().empty() ? main->getName()
                                                        : util::getMessage(msg::kWebServer1343));
    if (m_app != nullptr) {
        for (const auto& requester : m_app->getSubServers()) {
            // The name is added as often as it stands in the chosen list: with {"A", "A"} chosen,
            // server "A" appears twice in the text. A chosen name that matches no known sub-server
            // adds nothing.
            const auto matches =
                std::count(m_historyServerNames.begin(), m_historyServerNames.end(), requester->getName());
            for (std::ptrdiff_t i = 0; i < matches; ++i)
                destinations.push_back(requester->getName());
        }
        if (const SCPInfoList* peers = m_app->getDicomServers()) {
            for (std::size_t i = 0; i < peers->size(); ++i) {
                if (isDicomSearchTarget(peers->at(i)))
                    destinations.push_back(peers->at(i)->name);
            }
        }
        if (const DicomWebList* servers = m_app->getQidoServers()) {
            for (const auto& server : *servers) {
                if (isQidoSearchTarget(server.get()))
                    destinations.push_back(server->getQidoLabel());
            }
        }
    }
    // With no destination at all, joinNames returns an empty text and only the leading message
    // remains.
    return util::getMessage(msg::kSearchServer) + joinNames(destinations, "/");
}

// ---- settings ------------------------------------------------------------------------------------

void KyClientDoc::loadSearchSettings() {
    const IniFile* prev = prevIni();
    const IniFile* local = localIni();
    // Without a store of previous settings both helpers return the given default, so the code
    // below reads the same way with or without one.
    const auto prevBool = [prev](const char* key, bool def) {
        return prev != nullptr ? prev->getBool(kPrevSection, key, def) : def;
    };
    const auto prevText = [prev](const char* key, const std::string& def) {
        return prev != nullptr ? prev->getValue(kPrevSection, key, def) : def;
    };
    // The saved value is read only when the command is not hidden and the local settings ask for
    // it to be kept. Otherwise m_anyPatients is not touched and holds its present value, which is
    // true in a new document.
    if (m_app != nullptr && !m_app->isHiddenCommand(cmd::kAnyPatients, nullptr) && local != nullptr &&
        local->getBool("MODE", "ANYPATIENTSAVE", false))
        m_anyPatients = prevBool("AnyPatients", true);
    // The database test comes first, so a saved "LocalQuery" cannot switch on a search of a
    // database that is not there.
    m_localQuery = localDbExists() && prevBool("LocalQuery", true);
    if (mainRequester() != nullptr) {
        m_serverQuery = prevBool("ServerQuery", true);
        m_historyServerNames = splitNames(prevText("HISTORY_SERVER", ""));
    } else {
        // Without a main requester the history servers are dropped as well, even if names were
        // saved for them.
        m_serverQuery = false;
        m_historyServerNames.clear();
    }
    // The first peer's name is the default, so when no choice has been stored the first DICOM peer
    // is chosen. With no peers the list is emptied.
    const SCPInfoList* peers = m_app != nullptr ? m_app->getDicomServers() : nullptr;
    if (peers != nullptr && peers->size() != 0)
        m_dicomServerNames = splitNames(prevText("DICOM_SERVER", peers->at(0)->name));
    else
        m_dicomServerNames.clear();
    const DicomWebList* servers = m_app != nullptr ? m_app->getQidoServers() : nullptr;
    m_qidoServerLabels.clear();
    if (servers != nullptr && !servers->empty()) {
        // When "QidoQuery" is set, the first server's label is the whole choice and "QIDO_SERVER"
        // is not read. saveSearchSettings turns the flag off, so after a save the stored list
        // decides.
        if (prevBool("QidoQuery", false))
            m_qidoServerLabels.push_back(servers->front()->getQidoLabel());
        else
            m_qidoServerLabels = splitNames(prevText("QIDO_SERVER", ""));
    }
    const IniFile* common = commonIni();
    const bool betaModule = local != nullptr && local->getBool("SERVER", "USEBETAMODULE", false);
    m_readJudge = common != nullptr && common->getBoolBeta(betaModule, "OPTION", "READJUDGE", false);
    loadSearchModalities();
    loadExclusionSwitch();
    loadExcludedSopClasses();
}

void KyClientDoc::saveSearchSettings() {
    IniFile* prev = prevIni();
    if (prev == nullptr)
        return;
    prev->setBool(kPrevSection, "AnyPatients", m_anyPatients);
    // Written only when the database exists: loadSearchSettings forces m_localQuery to false
    // without one, and saving that would overwrite the user's earlier choice. The main server's
    // values are guarded in the same way.
    if (localDbExists())
        prev->setBool(kPrevSection, "LocalQuery", m_localQuery);
    if (mainRequester() != nullptr) {
        prev->setBool(kPrevSection, "ServerQuery", m_serverQuery);
        if (!m_app->getSubServers().empty())
            prev->setValue(kPrevSection, "HISTORY_SERVER", getHistoryServerNames());
    }
    // m_app needs no test here, because prevIni gives a store only when there is an application.
    if (m_app->getDicomServers() != nullptr)
        prev->setValue(kPrevSection, "DICOM_SERVER", getDicomServerNames());
    if (m_app->getQidoServers() != nullptr) {
        // A stored "QidoQuery" chose the first server once; from now on the list says it.
        prev->setBool(kPrevSection, "QidoQuery", false);
        prev->setValue(kPrevSection, "QIDO_SERVER", getQidoServerNames());
    }
}

void KyClientDoc::loadExclusionSwitch() {
    const IniFile* user = userIni();
    // The switch comes from the user's settings, while the list of classes in
    // loadExcludedSopClasses comes from the common ones. excludeSopClass needs both: the switch on
    // and a list that is not empty.
    m_excludeSopClass = user != nullptr && user->getBool(kExclusionSection, "EXCLUSION_SERIES", false);
}

void KyClientDoc::loadExcludedSopClasses() {
    // Cleared before the store is looked up, so a missing store leaves no classes from an earlier
    // load. The value is split at "/" without empty parts, and the set folds repeats:
    // "1.2//1.3/1.2" gives two entries.
    m_excludedSopClasses.clear();
    const IniFile* common = commonIni();
    if (common == nullptr)
        return;
    for (const std::string& uid :
         util::tokenizeNoEmpty(common->getValue(kExclusionSection, "SOP_CLASS", ""), "/"))
        m_excludedSopClasses.insert(uid);
}

void KyClientDoc::loadSearchModalities() {
    auto modalities = std::make_unique<ModalityInfoList>();
    const IniFile* user = userIni();
    if (user != nullptr)
        modalities->parse(user->getValue("SEARCH", "SEARCH_MODALITY", ""));
    for (ModalityInfo* entry : *modalities) {
        // The key carries the body part only when there is one: code "CT" with body part "HEAD" is
        // looked up as "CT|HEAD", plain "CT" as "CT". The bar in this key is unrelated to the one
        // readTopImageRule looks for in the value.
        const std::string key = entry->bodyPart.empty() ? entry->code : entry->code + "|" + entry->bodyPart;
        readTopImageRule(*entry, user != nullptr ? user->getValue("TOPIMAGE", key, "") : std::string());
    }
    // The new list is completed before it replaces the old one, which is deleted here. A reference
    // obtained earlier from getSearchModalities must not be used after this call.
    m_searchModalities = std::move(modalities);
}

// ---- study helpers -------------------------------------------------------------------------------

bool KyClientDoc::excludeSopClass(StudyInfo* study) {
    if (!m_excludeSopClass || m_excludedSopClasses.empty() || study == nullptr)
        return false;
    LogWriter* log = logger();
    // The walk ends at the first null series. Series are removed only after the loop, by
    // dropEmptySeries; taking one out during the walk would shift the later ones and make the
    // index skip one.
    for (unsigned index = 0; SeriesInfo* series = study->getSeries(index); ++index) {
        ImageInfoList& images = series->getImageList();
        for (auto it = images.begin(); it != images.end();) {
            ImageInfo* image = *it;
            const std::string& sopClass = image->getAttribute(ImageAttribute::SopClassUid);
            if (m_excludedSopClasses.count(sopClass) == 0) {
                ++it;
                continue;
            }
            // Logged before the image is deleted, while its attributes can still be read.
            if (log != nullptr)
                log->writeFormat(0, "Exclusion SOP_CLASS : %s SOP_IUID : %s", sopClass.c_str(),
                                 image->getAttribute(ImageAttribute::SopInstanceUid).c_str());
            // A series deletes its images itself (its list does not own them), so one taken out
            // of it goes here: it was just read and nothing else holds it yet.
            it = images.erase(it);
            delete image;
        }
        series->resetIfEmpty();
    }
    study->dropEmptySeries();
    // True means that the exclusion was applied, not that an image was removed.
    return true;
}

std::string KyClientDoc::convertCondition(ZubRequester& requester, const std::string& where) {
    IniFileMap conversions;
    try {
        // A failed request is not reported to the caller: the search goes on with the condition as
        // it was given.
        requester.requestIni("getProfile", "NAME=" + util::urlEncode(kConditionFile), conversions);
    } catch (const std::exception&) {
        return where;
    }
    std::vector<std::string> keys;
    conversions.getKeyNames(keys, "CONVERT", "");
    // The keys are applied one after the other to the same text, in the order getKeyNames gave
    // them, so a later key also acts on text an earlier one put in. With A to B followed by B to
    // C, an "A" ends as "C".
    std::string converted = where;
    for (const std::string& key : keys)
        replaceAll(converted, key, conversions.getValue("CONVERT", key, ""));
    return converted;
}

bool KyClientDoc::setIdenticalPatientColumn() {
    const IniFile* common = commonIni();
    if (common == nullptr || !common->getBool("STUDYLIST", "USE_IDENTICAL_PATIENT_COL", false))
        return true;
    std::vector<PatientRefInfo*> links;
    selectPatientRefInfoAll(mainRequester(), links);
    // Gathers the patient IDs by group once, so that each study below needs one lookup instead of
    // a pass over all links.
    std::map<std::string, std::vector<std::string>> groups;
    for (const PatientRefInfo* link : links)
        groups[link->groupId].push_back(link->patientId);
    for (StudyInfo* study : *m_studies) {
        // Studies from other kinds of source, and those without a group, keep whatever the column
        // holds.
        const std::string group = study->getValue(StudyColumn::GroupId).str();
        if (study->getSourceKind() != kSourceImageServer || group.empty())
            continue;
        std::vector<std::string> ids;
        if (const auto found = groups.find(group); found != groups.end())
            ids = found->second;
        // Sorting must come first because std::unique drops only neighbouring repeats: P2, P1, P2
        // becomes P1, P2 and the column reads "P1,P2". A group without links writes an empty text,
        // which replaces an older value.
        std::sort(ids.begin(), ids.end());
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
        study->setValue(StudyColumn::Reserve1, joinNames(ids, ","));
    }
    // The links are owned here and freed last; the groups hold copies of their strings, so nothing
    // refers to them any more.
    for (PatientRefInfo* link : links)
        delete link;
    return true;
}

void KyClientDoc::letGo(StudyInfo* study) {
    // The caller must take the study out of its list as well, as clearSelection does with clear(),
    // since the pointer may be dead on return.
    if (m_studyHolds > 0)
        m_heldStudies.push_back(study);
    else
        delete study;
}

void KyClientDoc::releaseStudies() {
    // Each call ends one hold. With two open, the first call lowers the count to 1 and returns;
    // the second reaches 0 and frees. Called with none open, it leaves the count at 0 and frees
    // whatever is kept.
    if (m_studyHolds > 0 && --m_studyHolds > 0)
        return;
    // The member is emptied before the first delete, so the kept list never holds a pointer to a
    // study already freed.
    for (StudyInfo* study : std::exchange(m_heldStudies, {}))
        delete study;
}

void KyClientDoc::clearSelection(bool notify) {
    // The pointers are reset and the views told before any study is let go, so a view reacting to
    // the hint finds no current study and can drop its own pointers while they are still valid.
    m_currentStudy = nullptr;
    m_currentSeries = nullptr;
    if (notify)
        notifyHint(kHintSelectionCleared);
    for (StudyInfo* study : *m_studies)
        letGo(study);
    // Follows the loop directly, because without a hold the list now contains pointers to deleted
    // studies. The list hint is sent only after this, so the views see an empty list and reset
    // flags.
    m_studies->clear();
    m_fromUidList = false;
    m_searched = SearchedSources{};
    m_searchDone = false;
    if (notify)
        notifyHint(kHintStudyList);
}
