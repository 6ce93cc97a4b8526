#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CTagDic;
class IniFile;
class LogWriter;
class MediaFileFinder;
class MultibyteCtrl;
class SFDicomFile;
class SFElementSet;
class StudyInfo;

/// One walk over the records of a media directory (DICOMDIR): the path of every image file
/// found on the media, and, while every study and image carries the identifiers the viewer
/// needs, their lines of the media index. Records are taken in stored order (patient, its
/// studies, each followed by its series and their images); the offsets that link them are not
/// followed.
class DicomDirReader {
public:
    /// paths, index and incomplete belong to the caller and may be shared by several walks.
    DicomDirReader(std::vector<std::string>& paths, IniFile& index, bool& incomplete, LogWriter* logger);
    ~DicomDirReader();
    DicomDirReader(const DicomDirReader&) = delete;
    DicomDirReader& operator=(const DicomDirReader&) = delete;

    /// Reads the directory file; false only when it cannot be read.
    bool read(const CTagDic* dictionary, const std::string& dicomDirPath, const std::string& reportId);

private:
    void startPatient(const SFElementSet* record, const std::string& fileId);
    void startStudy(const SFElementSet* record, const std::string& fileId);
    void readImage(const SFElementSet& record, const std::string& fileId);
    void buildStudy();
    void writeImage(const SFElementSet& record, const std::string& path);

    std::vector<std::string>& m_paths;
    IniFile& m_index;
    bool& m_incomplete;
    LogWriter* m_logger;

    const SFDicomFile* m_file = nullptr;
    MultibyteCtrl* m_charset = nullptr;
    std::string m_folder;
    std::string m_reportId;
    const SFElementSet* m_patient = nullptr;
    const SFElementSet* m_study = nullptr;
    const SFElementSet* m_series = nullptr;
    std::string m_patientPrefix, m_studyPrefix, m_seriesPrefix;
    std::unique_ptr<StudyInfo> m_currentStudy;
    std::unique_ptr<MediaFileFinder> m_finder; ///< the folders of the media listed during a walk
    std::int64_t m_searchMs = 0;
};
