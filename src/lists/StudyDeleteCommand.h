#pragma once

#include <mutex>
#include <string>
#include <vector>

class LogWriter;
class StudyCommandHost;
class StudyInfo;

/// The study list's delete command: after a question, each selected study is deleted where it
/// is stored (the local database, or its image server through "deleteStudy.sql") under a
/// progress dialog. A deletion that fails or is refused never stops the others; the studies
/// that stay are named in one warning afterwards.
class StudyDeleteCommand {
public:
    StudyDeleteCommand(StudyCommandHost& host, LogWriter* log);

    /// Deletes the studies (in list order) once the user agreed; false when nothing ran (a
    /// DICOM peer study in the selection, or the user said no).
    bool run(const std::vector<StudyInfo*>& studies);
    /// The progress dialog's step for study index: deletes it and always answers true.
    bool deleteStudyItem(int index);
    /// The studies whose deletion failed or was refused, one line each.
    const std::vector<std::string>& failures() const { return m_failures; }

private:
    bool deleteServerStudy(StudyInfo& study);
    void noteFailure(const StudyInfo& study, const std::string& reason);

    StudyCommandHost& m_host;
    LogWriter* m_log;
    std::vector<StudyInfo*> m_studies;
    std::mutex m_lock;
    std::vector<std::string> m_failures;
};
