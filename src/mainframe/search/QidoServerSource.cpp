/*
 * Puts one QIDO condition to each DICOMweb server the document has chosen, one after another, and
 * merges the studies into the run's list. A failing server is named and turns the outcome to
 * Failed, but the loop goes on.
 */
#include "mainframe/search/QidoServerSource.h"

#include "core/settings/IniFile.h"
#include "mainframe/KyClientDoc.h"
#include "mainframe/search/SearchRun.h"
#include "net/DicomWeb.h"
#include "records/study/StudyInfoList.h"
#include "shell/KyClientApp.h"

SourceOutcome QidoServerSource::search(SearchRun& run) {
    const QIDOQueryCondition* condition = query();
    // Without a condition nothing is asked, and the run's record of searched servers stays
    // untouched.
    if (condition == nullptr)
        return SourceOutcome::Answered;
    const DicomWebList* servers = run.app != nullptr ? run.app->getQidoServers() : nullptr;
    bool answered = true;
    if (servers != nullptr) {
        const IniFile* user = run.app->getUserIni();
        // The limit is 0 unless the user's count check is on.
        const int limit = user != nullptr && user->getBool("SEARCH", "SEARCH_CHECK_COUNT", false)
                              ? user->getInt("SEARCH", "SEARCH_CHECK_COUNT_NUM", 1000)
                              : 0;
        StudyInfoList collected(true);
        for (const auto& server : *servers) {
            if (!run.doc.isQidoSearchTarget(server.get()))
                continue;
            if (!server->searchStudy(run.app->getRequester(), collected, *condition, run.app->getLogger(),
                                     limit)) {
                answered = false;
                run.sourceFailed(server->getQidoLabel());
            }
            // What a failing server answered before it failed is kept as well.
            run.studies.mergeTaking(collected);
        }
    }
    // Records the chosen servers, whether or not they answered.
    run.searched.qido = run.doc.getQidoServerNames();
    return answered ? SourceOutcome::Answered : SourceOutcome::Failed;
}
