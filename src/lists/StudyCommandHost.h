#pragma once

#include <memory>
#include <string>

class LocalDB;
class ProgressView;
class StudyInfo;
class TreeItem;
class ZubRequester;

/// What the study commands (save, delete, judgements, annotations, links, exports, transfers) need of the
/// application, the search controller and the desktop beyond what the list host gives. The
/// application implements it over KyClientApp and the search controller; tests implement it
/// over their fixtures (a local database, a stand-in server, a recorded desktop).
class StudyCommandHost {
public:
    virtual ~StudyCommandHost() = default;

    // The application.
    /// The local study database; null when the application has none.
    virtual LocalDB* localDB() = 0;
    /// The main image server's requester; null when there is none.
    virtual ZubRequester* mainRequester() = 0;
    /// Starts the DICOM save tool with the argument text (KyClientApp::callDicomSave).
    virtual bool callDicomSave(const std::string& arguments, bool withoutSaveMode) = 0;
    /// The tumour-response judgement feature is switched on.
    virtual bool judgementFeature() const = 0;
    /// The logged-in user's name, the judging user; empty when nobody is logged in.
    virtual std::string loginUserName() const = 0;
    /// Records one user action in the server's operation log (KyApp::putActionLog).
    virtual bool putActionLog(const TreeItem* study, const std::string& exam, const std::string& action,
                              const std::string& note, ZubRequester* requester) = 0;
    /// The program's folder, ending with a separator: the save tool's list file lies there.
    virtual std::string programFolder() const = 0;
    /// The application's edition (KyApp::getEdition).
    virtual int edition() const = 0;
    /// The profile folder of the family's programs (KyApp::getProfilePath), where the FTP
    /// transfer keeps its archives.
    virtual std::string profileFolder() const = 0;

    // The search controller.
    /// The local database and the main image server are searched.
    virtual bool localSearch() const = 0;
    virtual bool serverSearch() const = 0;
    /// The image servers chosen for history searching and the DICOMweb servers chosen for
    /// searching, as the save tool takes them; empty when none.
    virtual std::string historyServerNames() const = 0;
    virtual std::string qidoServerNames() const = 0;
    /// Loads the study's series and images from its source; false when they cannot be loaded.
    virtual bool loadSeriesImages(StudyInfo& study) = 0;

    // The main window.
    /// Sends a message without parameters to the main window and returns once it was handled.
    virtual void sendMainMessage(unsigned message) = 0;

    // The desktop.
    /// The open or save file dialog: true with the chosen path; false when the user
    /// cancelled. The filter has the form "CSV file (*.csv)|*.csv||".
    virtual bool chooseFile(bool save, const std::string& title, const std::string& filter,
                            std::string& path) = 0;
    /// The folder picker opening at the start folder: true with the chosen folder.
    virtual bool chooseFolder(const std::string& startFolder, const std::string& title,
                              std::string& folder) = 0;
    /// The view of a progress dialog; null runs it unseen.
    virtual std::unique_ptr<ProgressView> makeProgressView() = 0;
};
