#pragma once

#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "shell/ViewerBusyNotice.h"

class IniFile;
class LocalDB;
class LogWriter;
class LoginInfo;
class SCPInfoList;
class ZubRequester;
class DicomWeb;
class QWidget;
class TreeItem;

namespace dialogs {

/// What a dialog would fetch of the application, handed over in one record: the start-up
/// fills it from the running client, tests from their fixtures. Every pointer may be null
/// (a source or store the application does not have); no dialog reads a global.
struct DialogContext {
    IniFile* commonIni = nullptr;   ///< settings store kind 0
    IniFile* localIni = nullptr;    ///< kind 1
    IniFile* previousIni = nullptr; ///< kind 2, the previous values
    IniFile* userIni = nullptr;     ///< the user's settings
    LoginInfo* login = nullptr;
    ZubRequester* primaryServer = nullptr;
    std::vector<ZubRequester*> furtherServers; ///< in configuration order
    LocalDB* localDb = nullptr;
    const SCPInfoList* dicomPeers = nullptr;
    std::vector<const DicomWeb*> dicomWebServers; ///< in list order
    int edition = 1;
    bool judgement = false;        ///< the tumour-response judgement feature
    bool* viewerRestart = nullptr; ///< set when the viewer must start again
    LogWriter* log = nullptr;
    /// The application's title, the caption of its message boxes.
    std::string appTitle = kApplicationTitle;
    /// The main window, owner of dialogs opened without one; null before it exists.
    QWidget* mainWindow = nullptr;
    std::function<std::time_t()> clock = [] { return std::time(nullptr); };
    /// Records a user action in the operation history (KyApp::putActionLog: study, its key,
    /// action, note, the server, null for the primary one); none records nothing.
    std::function<bool(const TreeItem* study, const std::string& exam, const std::string& action,
                       const std::string& note, ZubRequester* server)>
        putActionLog;
    /// The folder picker: true with the chosen folder, false when the user cancelled. The
    /// widget layer installs the real one; without one nothing can be chosen.
    std::function<bool(const std::string& startFolder, const std::string& title, std::string& chosen)>
        chooseFolder;
    /// The file picker: kind 1 open, 2 save; the filter in MFC's form. True with the chosen
    /// path. The widget layer installs the real one; without one nothing can be chosen.
    std::function<bool(int kind, const std::string& title, const std::string& filter,
                       const std::string& initialPath, std::string& chosen)>
        chooseFile;

    /// The settings store of a kind (0 common, 1 local, 2 previous values); null otherwise.
    IniFile* store(int kind) const {
        switch (kind) {
        case 0:
            return commonIni;
        case 1:
            return localIni;
        case 2:
            return previousIni;
        default:
            return nullptr;
        }
    }
};

} // namespace dialogs
