/*
 * Turns each study-level answer into a study record tied to the queried peer and appends it to the
 * caller's list.
 */
#include "net/CFindSCUStudy.h"

#include <memory>

#include "dicom/SFDicomFile.h"
#include "imagerec/ImageDicomConvUtil.h"
#include "net/SCPInfo.h"
#include "records/study/StudyInfo.h"
#include "records/study/StudyInfoList.h"
#include "server/AnswerBounds.h"

CFindSCUStudy::CFindSCUStudy(LogWriter* logger, const CTagDic* dictionary, SFDicomFile* identifier,
                             const std::string& callingAE, const std::string& calledAE,
                             const std::string& host, int port, StudyInfoList* results, SCPInfo* peer)
    : CFindSCU(logger, dictionary, identifier, 1, callingAE, calledAE, host, port), m_results(results),
      m_peer(peer) {
    SCPInfo::installSourceName();
}

bool CFindSCUStudy::onResult(SFDicomFile& answer) {
    if (!takeRecords(1, answer_bounds::kMaxAnswerRecords, "studies"))
        return false;
    auto study = std::make_unique<StudyInfo>(kSourceDicomPeer);
    study->setSCPInfo(m_peer);
    ImageDicomConvUtil::toStudyInfo(answer, *study);
    // Without a list the record is deleted when this call returns, yet the query goes on and the
    // answer still counts towards the limit.
    if (m_results)
        m_results->push_back(study.release());
    return true;
}
