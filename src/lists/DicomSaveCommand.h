#pragma once

#include <string>
#include <vector>

class IniFile;
class LogWriter;
class StudyCommandHost;
class StudyInfo;

/// The study list's two save commands: they start the DICOM save tool with the selected
/// studies on its command line, one study by its patient and UID, several through the list
/// file "examList.dat" beside the program, with the search targets and the patient's links.
class DicomSaveCommand {
public:
    /// The list file as the tool's command line names it, relative to the program folder.
    static constexpr const char* kListFileArgument = ".\\examList.dat";
    static constexpr const char* kListFileName = "examList.dat";

    /// common: the common settings; null when the application has none (no hospital rules).
    DicomSaveCommand(StudyCommandHost& host, const IniFile* common, LogWriter* log);

    /// Saves the studies (in list order): download false is the DICOM save command, true the
    /// save in download mode. False when the tool was not started.
    bool run(const std::vector<StudyInfo*>& studies, bool download);

private:
    struct HospitalRules {
        bool refPatient = false;
        bool withCode = false;
        std::string hospitalId;
    };

    bool saveOne(StudyInfo& study, bool download);
    bool saveSeveral(const std::vector<StudyInfo*>& studies, bool download);
    HospitalRules readRules() const;
    /// " -L", " -S", then " /Mdl" for the download, or the history and DICOMweb server items
    /// (their names checked) for the DICOM save command.
    std::string searchTargetItems(bool download);
    /// The link group of the patient's links as the main image server returns it; empty when
    /// there is none.
    std::string linkGroupOf(const std::string& patientId, const HospitalRules& rules) const;
    /// Writes the list file; false (after the message) when it cannot be written.
    bool writeListFile(const std::string& text) const;
    /// Starts the tool unless a value would break out of its item: then an ERROR line naming
    /// the field and a message instead.
    bool start(const std::string& arguments, bool withoutSaveMode);

    /// A value that goes into a command-line item: refused when it holds a double quote or a
    /// control character, or, quoted, ends with a backslash (the split would take the closing
    /// quote for a character). The first refused field is kept.
    void checkValue(const char* field, const std::string& value, bool quoted);
    /// " <prefix><value>", quoted when the value holds a blank so that it stays one argument;
    /// the value checked as such.
    std::string valueItem(const char* field, const std::string& prefix, const std::string& value);
    /// A study UID goes on the command line and into the list file bare: it must be digits and
    /// dots, as UIDs are.
    void checkUid(const std::string& uid);

    StudyCommandHost& m_host;
    const IniFile* m_common;
    LogWriter* m_log;
    std::string m_refusedField;
};
