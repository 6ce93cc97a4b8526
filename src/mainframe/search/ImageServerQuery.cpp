/*
 * Helpers for asking an image server: filling its query from the request, bringing patient IDs to
 * a fixed length for the link lookup, and loading scenes for studies already found.
 */
#include "mainframe/search/ImageServerQuery.h"

#include <exception>

#include <boost/format.hpp>

#include "core/files/LogWriter.h"
#include "core/messages/MessageIds.h"
#include "core/messages/Messages.h"
#include "mainframe/search/SearchRequest.h"
#include "mainframe/search/SearchRun.h"
#include "records/study/StudyInfo.h"
#include "records/study/StudyInfoList.h"
#include "server/ZubRequester.h"
#include "shell/KyClientApp.h"

bool writeImageServerQuery(const SearchRequest& request, ZubRequester& server, ImageServerQuery& query) {
    std::string where;
    const bool written = request.serverQuery(server, true, where);
    if (written)
        query.where = where;
    // Reuses the buffer, which is possible because the first text has been copied. The outcome of
    // this second write does not affect the return value.
    if (request.serverQuery(server, false, where))
        query.secondWhere = where;
    query.patientIds = request.patientIds();
    return written;
}

// With length 8, "12345" becomes "00012345"; "1234567890" becomes "34567890" when cut is set and
// stays whole otherwise. An empty ID becomes eight zeros.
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

void loadServerScenes(const SearchRun& run, ZubRequester& requester, StudyInfoList& list) {
    if (!run.links.sceneColumn)
        return;
    LogWriter* log = run.app != nullptr ? run.app->getLogger() : nullptr;
    if (log != nullptr)
        log->writeFormat(
            0, "%s",
            (boost::format(util::getMessage(msg::kSceneSearch)) % requester.getName()).str().c_str());
    for (StudyInfo* study : list) {
        if (study->getSourceKind() != kSourceImageServer)
            continue;
        // Caught per study, so one failed load costs only that study's scenes and the list stays
        // usable.
        try {
            study->loadStudyScenes(&requester);
        } catch (const std::exception& error) {
            if (log != nullptr)
                log->writeFormat(2, "%s", error.what());
        }
    }
}
