// A study list from a UID list file (".uidl"): one Study Instance UID a line, the text before
// the first ",". Every source the application has is asked for all the UIDs; the studies found
// are listed in the file's order, and the UIDs that no source knew are reported.
//
// The path comes from another program (WM_COPYDATA 1044) as well as from the target list
// dialog: uidlist::read takes only a regular file of a bounded size.

#include <set>

#include <cstdio>

#include "core/files/LogWriter.h"
#include "core/messages/MessageIds.h"
#include "core/messages/Messages.h"
#include "localdb/LocalDB.h"
#include "mainframe/ConnectionNotice.h"
#include "mainframe/KyClientDoc.h"
#include "mainframe/UidListFile.h"
#include "net/DicomWeb.h"
#include "net/QIDOQueryCondition.h"
#include "platform/base/MessageBox.h"
#include "records/study/StudyInfo.h"
#include "records/study/StudyInfoList.h"
#include "server/StudySearch.h"
#include "server/ZubRequester.h"
#include "shell/KyClientApp.h"

namespace {

/// Text that can be a Study Instance UID; anything else can match no study, and the sources
/// refuse it (an empty one would even ask a DICOMweb server for every study it holds).
bool canBeUid(const std::string& text) {
    return !text.empty() && text.size() <= 64 && text.find_first_not_of("0123456789.") == std::string::npos;
}

/// The studies a source gave join the destination; their UIDs are noted for the check of
/// missing UIDs.
void mergeFound(StudyInfoList& answer, std::set<std::string>& found, StudyInfoList& destination) {
    for (const StudyInfo* study : answer)
        found.insert(study->getValue(StudyColumn::StudyIuid).str());
    destination.mergeTaking(answer);
}

} // namespace

bool KyClientDoc::openTargetList(const std::string& path, bool forTargetList) {
    LogWriter* log = logger();
    if (log != nullptr)
        log->write(LOG_DEBUG, "openTargetList START");
    std::set<std::string> found;
    StudyInfoList& destination = forTargetList ? *m_targetStudies : *m_studies;
    if (forTargetList) {
        for (StudyInfo* study : *m_targetStudies)
            delete study;
        m_targetStudies->clear();
    } else {
        clearSelection(true);
        m_fromUidList = true;
    }
    std::vector<std::string> uids;
    if (!uidlist::read(path, uids)) {
        if (log != nullptr)
            log->writeFormat(LOG_DEBUG, "openTargetList cannot read %s", path.c_str());
        return false;
    }
    std::vector<std::string> asked;
    for (const std::string& uid : uids) {
        if (canBeUid(uid))
            asked.push_back(uid);
    }
    collectByUids(asked, found, destination, forTargetList);
    collectFromQido(asked, found, destination);
    reportMissingUids(uids, found);
    const int dropped = destination.selectByUIDs(uids);
    if (log != nullptr) {
        if (dropped > 0)
            log->write(LOG_WARNING, util::getMessage(msg::kStudiesDropped));
        else if (dropped < 0)
            log->write(LOG_WARNING, util::getMessage(msg::kStudiesRepeated));
        else
            log->write(LOG_DEBUG, util::getMessage(msg::kSortedInFileOrder));
    }
    if (!forTargetList) {
        m_searchDone = false;
        notifyHint(kHintStudyList);
    }
    if (log != nullptr)
        log->write(LOG_DEBUG, "openTargetList END");
    return true;
}

void KyClientDoc::collectByUids(const std::vector<std::string>& asked, std::set<std::string>& found,
                                StudyInfoList& destination, bool forTargetList) {
    if (LocalDB* local = m_app != nullptr ? m_app->getLocalDb() : nullptr) {
        StudyInfoList answer(true);
        local->searchStudiesByUIDs(&answer, asked);
        mergeFound(answer, found, destination);
        if (!forTargetList)
            m_searched.local = true;
    }
    ZubRequester* main = mainRequester();
    if (main == nullptr)
        return;
    StudyInfoList answer(true);
    selectStudiesByUIDs(main, &answer, asked);
    mergeFound(answer, found, destination);
    if (!forTargetList)
        m_searched.server = true;
    bool furtherFailed = false;
    std::string names;
    for (const auto& server : m_app->getSubServers()) {
        if (server->isOffline())
            continue;
        StudyInfoList further(true);
        if (!selectStudiesByUIDs(server.get(), &further, asked))
            furtherFailed = true;
        mergeFound(further, found, destination);
        names += (names.empty() ? "" : ",") + server->getName();
    }
    // The servers asked this time, not added to those of an earlier list.
    m_searched.history = names;
    if (furtherFailed && m_app->saveServerStatus())
        postConnectionNotice(*m_app, m_mainWindow, 1);
}

void KyClientDoc::collectFromQido(const std::vector<std::string>& uids, std::set<std::string>& found,
                                  StudyInfoList& destination) {
    const DicomWebList* servers = m_app != nullptr ? m_app->getQidoServers() : nullptr;
    if (servers == nullptr || servers->empty())
        return;
    for (const auto& server : *servers) {
        for (const std::string& uid : uids) {
            QIDOQueryCondition condition;
            condition.studyInstanceUid = uid;
            std::string query;
            condition.makeQueryString(server->isFuzzyMatching(), query);
            StudyInfoList answer(true);
            server->searchStudy(mainRequester(), answer, query, logger(), 0);
            mergeFound(answer, found, destination);
        }
    }
    m_searched.qido = getQidoServerNames();
}

void KyClientDoc::reportMissingUids(const std::vector<std::string>& uids,
                                    const std::set<std::string>& found) {
    std::set<std::string> missing;
    for (const std::string& uid : uids) {
        if (found.count(uid) == 0)
            missing.insert(uid);
    }
    if (missing.empty())
        return;
    const std::string message = util::getMessage(msg::kStudiesNotFound);
    platform::messageBox(message);
    std::string text = message;
    int number = 0;
    for (const std::string& uid : missing) {
        char head[32];
        std::snprintf(head, sizeof head, "\n[%02d] UID: ", ++number);
        text += head + uid;
    }
    if (LogWriter* log = logger())
        log->write(LOG_ERROR, text);
}
