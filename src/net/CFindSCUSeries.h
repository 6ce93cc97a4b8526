#pragma once

#include "net/CFindSCU.h"

class StudyInfo;

/// A series-level C-FIND whose answers become the series of one study.
class CFindSCUSeries : public CFindSCU {
public:
    CFindSCUSeries(LogWriter* logger, const CTagDic* dictionary, SFDicomFile* identifier,
                   const std::string& callingAE, const std::string& calledAE, const std::string& host,
                   int port, StudyInfo* study);
    bool onResult(SFDicomFile& answer) override;

private:
    StudyInfo* m_study;
};
