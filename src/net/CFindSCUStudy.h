#pragma once

#include "net/CFindSCU.h"

class SCPInfo;
class StudyInfoList;

/// A study-level C-FIND whose answers become study rows (source kind 5) of a result list.
class CFindSCUStudy : public CFindSCU {
public:
    CFindSCUStudy(LogWriter* logger, const CTagDic* dictionary, SFDicomFile* identifier,
                  const std::string& callingAE, const std::string& calledAE, const std::string& host,
                  int port, StudyInfoList* results, SCPInfo* peer);
    bool onResult(SFDicomFile& answer) override;

private:
    StudyInfoList* m_results;
    SCPInfo* m_peer;
};
