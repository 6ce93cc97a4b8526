#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "net/DicomNetSettings.h"

class CTagDic;
class LogWriter;
class SFDicomFile;
class StudyInfo;
class StudyInfoList;

/// One DICOM peer: name, AE title, address, time-outs, what it can do and its options; and the
/// C-FIND searches run against it.
class SCPInfo {
public:
    SCPInfo() = default;
    virtual ~SCPInfo() = default;

    /// One "DIMSE_SCP" entry "name/AE/host/port/..." (at least 6 fields); false changes nothing.
    bool parse(const std::string& entry);

    /// Puts the study-level return keys into an identifier.
    void setStudyReturnKeys(SFDicomFile& identifier) const;
    /// The study-level C-FIND on this peer; rows are appended as they arrive. True when the
    /// association ended normally.
    bool findStudy(StudyInfoList* results, SFDicomFile* identifier, LogWriter* logger,
                   const CTagDic* dictionary, const std::string& callingAE, std::uint32_t maxPduLength,
                   bool dump);
    /// The series (query level 1) or series and images (query level 2) of a study found here.
    bool findSeries(StudyInfo* study, LogWriter* logger, const CTagDic* dictionary,
                    const std::string& callingAE, std::uint32_t maxPduLength, bool dump);

    /// Makes study records show a peer's name; called once at start-up (and by the searches).
    static void installSourceName();

    std::string name;
    std::string aeTitle;
    std::string host;
    int port = 0;
    int connectTimeout = 600000;
    int findTimeout = 600000;
    int storeTimeout = 600000;
    int moveTimeout = 3600000;
    /// The bound of a whole answer ("ANSWER_TIMEOUT" of section "DICOM").
    int answerTimeout = DicomNetSettings::kDefaultAnswerTimeoutMs;
    bool query = false;
    int modalityKeyMode = 0; ///< 0 Modality, 1 Modalities in Study, other both
    int queryLevel = 0;      ///< 0 studies, 1 series, 2 series and images
    std::string characterSet = kDefaultCharacterSet;
    bool store = false;
    int patientIdLength = 0;
    bool removeJapanese = false;
    bool patientKeys = false;
    bool hospitalUse = false;
    std::string hospital;
    std::string sendCharacterSet;

    static constexpr const char* kDefaultCharacterSet = "\\ISO 2022 IR 13\\ISO 2022 IR 87";
};
