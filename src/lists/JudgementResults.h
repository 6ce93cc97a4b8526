#pragma once

#include <string>
#include <vector>

class IniFile;
class LogWriter;
class QWidget;
class StudyCommandHost;
class StudyDialogs;
class StudyInfo;

/// The tumour-response judgement results of local studies: deleting them (the judgement
/// table's row emptied, the study's judgement file removed) and writing them as one CSV file
/// per patient and visit, re-measured on the images or as stored. File names come from the
/// study's UID, patient ID and visit; a UID that is no UID, or a name that would leave its
/// folder, names no file.
class JudgementResults {
public:
    /// local: the local settings (the judgement folder); previous: the previous values (the
    /// CSV folder last chosen).
    JudgementResults(StudyCommandHost& host, StudyDialogs* dialogs, const IniFile& local, IniFile& previous,
                     LogWriter* log);

    /// The folder of the judgement files, ending with a separator.
    std::string judgementFolder() const;
    /// The judgement file of a study in the folder; empty when the UID cannot name a file there.
    std::string judgementFile(const std::string& folder, const StudyInfo& study) const;
    /// The CSV file of a study in the folder; empty when its names cannot name a file there.
    std::string csvFile(const std::string& folder, const StudyInfo& study) const;

    /// Asks, then clears the studies' judgements; false when nothing was done.
    bool deleteResults(const std::vector<StudyInfo*>& studies);
    /// Asks for a folder and whether to re-measure, then writes the CSV files; false when the
    /// user cancelled.
    bool writeCsv(QWidget* parent, const std::vector<StudyInfo*>& studies);

private:
    bool usable(const std::vector<StudyInfo*>& studies) const;
    void logSkipped(const char* what, const StudyInfo& study) const;

    StudyCommandHost& m_host;
    StudyDialogs* m_dialogs;
    const IniFile& m_local;
    IniFile& m_previous;
    LogWriter* m_log;
};
