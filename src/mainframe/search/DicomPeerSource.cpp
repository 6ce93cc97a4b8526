/*
 * Asks the chosen DICOM peers one after another with the condition kept by the base class and
 * merges each answer into the run's studies. With no condition or no peer list there is nothing to
 * ask, which counts as answered. The first failing peer ends the loop, but studies merged from
 * earlier peers stay in the run.
 */
#include "mainframe/search/DicomPeerSource.h"

#include "dicom/SFDicomFile.h"
#include "mainframe/KyClientDoc.h"
#include "mainframe/search/SearchRun.h"
#include "net/DicomNetSettings.h"
#include "net/SCPInfoList.h"
#include "records/study/StudyInfoList.h"
#include "shell/KyClientApp.h"

SourceOutcome DicomPeerSource::search(SearchRun& run) {
    const SCPInfoList* peers = run.app != nullptr ? run.app->getDicomServers() : nullptr;
    const QueryCondition* condition = query();
    if (condition == nullptr || peers == nullptr)
        return SourceOutcome::Answered;
    LogWriter* log = run.app->getLogger();
    const IniFile* local = run.app->getIniFile(1);
    const DicomNetSettings own = local != nullptr ? DicomNetSettings::load(*local, log) : DicomNetSettings{};
    bool answered = true;
    for (std::size_t i = 0; i < peers->size() && answered; ++i) {
        SCPInfo* peer = peers->at(i);
        if (!run.doc.isDicomSearchTarget(peer))
            continue;
        // Built anew for each peer, since the peer writes its own return keys into it before the
        // shared condition is added.
        SFDicomFile identifier(run.app->getTagDic());
        peer->setStudyReturnKeys(identifier);
        condition->setIdentifier(identifier);
        StudyInfoList found(true);
        answered = peer->findStudy(&found, &identifier, log, run.app->getTagDic(), own.aeTitle,
                                   own.maxPduLength, own.dumpPdu);
        if (answered)
            run.studies.mergeTaking(found);
        else
            run.sourceFailed(peer->name);
    }
    // Set after a failure too.
    run.searched.dicom = run.doc.getDicomServerNames();
    return answered ? SourceOutcome::Answered : SourceOutcome::Failed;
}
