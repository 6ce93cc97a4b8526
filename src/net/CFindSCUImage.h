#pragma once

#include <map>
#include <string>

#include "net/CFindSCU.h"

class SeriesInfo;
class StudyInfo;

/// An image-level C-FIND whose answers become image records of one study, grouped into series
/// by Series Instance UID across the whole answer, series in the order they first appear.
class CFindSCUImage : public CFindSCU {
public:
    CFindSCUImage(LogWriter* logger, const CTagDic* dictionary, SFDicomFile* identifier,
                  const std::string& callingAE, const std::string& calledAE, const std::string& host,
                  int port, StudyInfo* study);
    bool onResult(SFDicomFile& answer) override;

private:
    StudyInfo* m_study;
    std::map<std::string, SeriesInfo*> m_seriesByUid;
};
