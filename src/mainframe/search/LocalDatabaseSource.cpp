/*
 * Searches the local study database with a WHERE text that prepare stores beforehand. A missing
 * database or a deselected local query counts as answered, not failed.
 */
#include "mainframe/search/LocalDatabaseSource.h"

#include "localdb/LocalDB.h"
#include "mainframe/KyClientDoc.h"
#include "mainframe/search/SearchRequest.h"
#include "mainframe/search/SearchRun.h"
#include "records/study/StudyInfoList.h"
#include "shell/KyClientApp.h"

bool LocalDatabaseSource::prepare(const SearchRequest& request, const SearchDocument& document) {
    // Returning here leaves the earlier text in m_where untouched.
    if (!document.isLocalQuery() || !request.sources.hasLocalDb)
        return false;
    m_where = request.localQuery();
    return true;
}

SourceOutcome LocalDatabaseSource::search(SearchRun& run) {
    LocalDB* local = run.app != nullptr ? run.app->getLocalDb() : nullptr;
    if (local == nullptr || !run.doc.isLocalQuery())
        return SourceOutcome::Answered;
    StudyInfoList found(true);
    // On failure nothing is merged and searched.local is not set, so the run does not count the
    // local database as searched.
    if (!local->searchStudy(&found, query(), false)) {
        run.sourceFailed(local->getDisplayName());
        return SourceOutcome::Failed;
    }
    run.studies.mergeTaking(found);
    run.searched.local = true;
    return SourceOutcome::Answered;
}
