#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CTagDic;
class DicomWeb;
class IniFile;
class IniFileManager;
class LogWriter;
class LoginInfo;
class ProcMonUtil;
class TreeItem;
class ZubRequester;
namespace platform::desktop {
class Menu;
}

/// The option flags the main image server reports, in the order they are asked.
struct ServerOptionFlags {
    bool userLogin = false;
    bool userEdit = false;
    bool actionLog = false;
    bool antUserManagement = false;
    bool useCommonDB = false;
};

/// The application object every program of the family derives from. It owns the settings
/// stores by kind, the log, the login record, the image-server requesters and the process
/// claim, and it names the windows, mutexes, shared blocks and the profile folder of the
/// family's programs. kind 0 is a server-connected application, 1 a stand-alone one; edition 1
/// is the light edition.
///
/// Everything runs on the user-interface thread.
class KyApp {
public:
    KyApp(int kind, int edition);
    virtual ~KyApp();
    KyApp(const KyApp&) = delete;
    KyApp& operator=(const KyApp&) = delete;

    /// Reads the local settings, fixes the instance name and opens the log. False (after the box
    /// "Failed to read INI file.") when neither settings file beside the program can be read.
    virtual bool InitInstance();

    /// 0 the common store (the local one without it), 1 the local store, 2 the previous-value
    /// store (null until loaded, and after the user declined the defaults); others null.
    IniFile* getIniFile(int kind) const;
    /// (Re)loads "KyLocal.ini", else "KyCommon.ini", from the program folder.
    bool loadLocalIni();
    /// (Re)fetches "KyCommon.ini" from the main server and merges a newer "KyLocalAll.ini" into
    /// the local file. False without a main requester or when the fetch fails.
    bool loadCommonIni();
    /// Finds and loads the previous-value file; false only when the user declined to start
    /// with default settings.
    bool loadPrevIni(const std::string& name, bool perUser);

    /// The login record, made on first use with this application and its logger.
    LoginInfo* getLoginInfo();
    int getUserRole();
    /// True when the login record's rights have any bit of the mask.
    bool hasRight(std::uint32_t mask);
    /// True when a login record exists and its role is above 0; never makes one.
    bool isLoggedIn() const;
    CTagDic* getTagDic() const { return m_tagDic.get(); }

    // ---- the image server --------------------------------------------------------------------

    /// Builds the main requester and, with withSubServers, the sub-servers' requesters from the
    /// local settings and asks the main server for its options. True for an application that
    /// needs no server or once the main requester and its options are set up; false when no
    /// main server is configured or its options could not be read.
    virtual bool setUpServer(bool useThinSlice, bool withSubServers);
    /// Echoes every offline sub-server; true when one of them came back.
    bool reconnectSubServers();
    const ServerOptionFlags& getServerOptions() const { return m_serverOptions; }
    int getServerScheme() const { return m_serverScheme; }
    bool isAnySubServerOffline() const { return m_anySubServerOffline; }

    /// The local copy of a named file: fetched from the server into the folder (the profile's
    /// "Temp" when empty), or looked up beside the program for a stand-alone application.
    /// Empty when the file is not available.
    std::string getAnyFile(const std::string& name, const std::string& folder);
    /// Writes which sub-servers are offline into "ZubServerStatus.ini"; true when one is.
    bool saveServerStatus();
    /// Marks the sub-servers that the status file lists as offline. Always true.
    bool loadServerStatus();
    /// Whether the main server is reached over HTTPS and whether its own certificate is
    /// forgiven; false (outputs untouched) without a local store.
    bool getHttpsSettings(bool* isHttps, bool* acceptOwnCert) const;

    // ---- requester settings at start-up -----------------------------------------------------

    /// Gives the main server and each matching sub-server a DICOMweb companion when their WADO
    /// endpoints are configured, loads the DICOMweb search list and installs the DICOMweb image
    /// source; forClient goes to every one made.
    void setUpDicomWeb(bool forClient);
    /// Gives the certificate relaxation to every requester; false without a local store.
    bool applyAcceptOwnCert();
    void applyXJpegThumbnail();
    void applyThumbnailType();
    void applyWadoTransferSyntax();

    // ---- action log and usage report --------------------------------------------------------

    /// Records one user action on the server while it keeps an action log; false only when
    /// sending failed.
    bool putActionLog(const TreeItem* study, const std::string& exam, const std::string& action,
                      const std::string& note, ZubRequester* requester = nullptr);
    bool putActionLog(const std::string& action);
    /// Sends this workstation's addresses, host name and client version.
    void reportUsage(ZubRequester* requester, const std::string& type);

    // ---- start-up resources -----------------------------------------------------------------

    /// Makes the dictionary from "TagDic.dic" in the program folder, else from the built-in
    /// text resourceId, and applies the dictionary settings of the common store; false (and no
    /// dictionary) when neither loads.
    bool loadTagDic(int resourceId);
    using ListTitles = std::map<std::string, std::string>;
    /// Retitles the study, series and patient lists from [STUDYLIST_EX], [SERIESLIST_EX] and
    /// [PATIENTLIST_EX], and gives the study search fields their labels ([STUDYLIST_EX]) and
    /// image-server expressions ([SEARCHSTUDY_EX]); nothing for a null store.
    void loadListLayouts(const IniFile* settings);
    /// Removes the commands the application hides (isHiddenCommand); true when any went.
    bool removeOptionMenu(platform::desktop::Menu* menu, void* context);
    /// The four-letter product code of this application for the product dialog.
    std::string getProductCode() const;
    /// The product-information plug-in in the program folder's "GMP/".
    static std::string getProductDialogPath();
    static constexpr const char* kProductDialogLibrary = "kyproductinfo.so";
    /// Shows the product-information dialog of the plug-in with the version, product code and
    /// language.
    void showProductDialog();

    // ---- names of the family's objects ------------------------------------------------------

    std::string getClientWindowName() const;
    std::string getImageWindowName() const;
    /// The name of a named mutex or shared block for a base name ("KYCLIENT", "KYIMAGE", ...).
    std::string getMutexName(const std::string& base) const;
    /// The profile folder, or a sub-folder of it, with a trailing "/". Not created here.
    std::string getProfilePath(const std::string& subFolder) const;
    /// Makes the profile folder with its missing parents, readable by this user only (0700): it
    /// holds logs, media indexes and target files. Every start calls it once its local settings
    /// are read; false when the folder cannot be made.
    bool createProfileFolder() const;
    /// Always false: there is no 32-bit process on a 64-bit system to tell apart here.
    bool isWow64Process() const { return false; }
    /// Claims the named mutex for this process. True only when another process holds it; a
    /// mutex that cannot be made is logged and reported by claimFailed(), not as a claim held
    /// elsewhere, so that a start never hands its command line to nobody.
    bool claimProcess(const char* name, int value);
    /// True when the last claimProcess could not make its mutex at all.
    bool claimFailed() const { return m_claimFailed; }
    void releaseProcessClaim();
    /// True for a four-part version whose third part is exactly "500".
    static bool isBuild500Version(const std::string& version);

    // ---- exit -------------------------------------------------------------------------------

    using LoginCheck = bool (LoginInfo::*)();
    /// Marks the exit in the shared login record and sends WM_USER+8 to the window of that
    /// class. The window's answer, or -1 when the request was not sent or there is no window.
    /// With waitForExit and the answer exitAnswer it waits for the other program to end, at
    /// most closeWaitLimit.
    int sendCloseRequest(const std::string& windowClass, bool waitForExit, int exitAnswer,
                         LoginCheck exitTest = nullptr, LoginCheck exitMarking = nullptr);
    /// Gives the previous-value file back: uploads it when it came from the server, otherwise
    /// saves it safely to its own path. False when there is nothing to give back.
    bool uploadPrevIni();

    // ---- state ------------------------------------------------------------------------------

    int getKind() const { return m_kind; }
    int getEdition() const { return m_edition; }
    const std::string& getInstanceName() const { return m_instanceName; }
    LogWriter* getLogger() const { return m_logger.get(); }
    ZubRequester* getRequester() const { return m_requester.get(); }
    const std::vector<std::unique_ptr<ZubRequester>>& getSubServers() const { return m_subServers; }
    /// The DICOMweb servers a study search may ask ("DICOMWEB:<n>" of the local settings).
    const std::vector<std::unique_ptr<DicomWeb>>& getDicomWebServers() const { return m_dicomWebServers; }
    /// The file the windows' own profile reads and writes (the previous-value file).
    const std::string& getProfileFileName() const { return m_profileFileName; }
    bool isPrevIniFromServer() const { return m_prevIniFromServer; }
    bool isPrevIniPerUser() const { return m_prevIniPerUser; }
    const std::string& getPrevIniName() const { return m_prevIniName; }
    /// The program's command line, logged at start.
    void setCommandLine(const std::string& commandLine) { m_commandLine = commandLine; }
    void setSaveStateOnExit(bool save) { m_saveStateOnExit = save; }
    bool isSaveStateOnExit() const { return m_saveStateOnExit; }

    /// The server set-up hands over the main requester and the sub-servers' requesters.
    void setRequester(std::unique_ptr<ZubRequester> requester);
    void addSubServer(std::unique_ptr<ZubRequester> requester);
    /// Deletes the sub-servers' requesters, then the main one.
    virtual void deleteOwnedObjects();
    /// The build stamp; the derived program gives its own.
    virtual std::string getBuildDate() const { return {}; }
    /// Saves the window layout at exit; the derived program gives its own.
    virtual bool saveWindowState() { return true; }
    /// True when a menu command is to be removed from the menu.
    virtual bool isHiddenCommand(unsigned /*commandId*/, void* /*context*/) { return false; }

    /// The longest wait for another program to end after it agreed to close.
    static constexpr int kCloseWaitLimitMs = 30000;

protected:
    /// The host name the usage record names and resolves.
    virtual std::string usageHostName() const;
    /// Tests and derived programs may shorten the wait for the closed program's end.
    void setCloseWaitLimit(int ms) { m_closeWaitLimitMs = ms; }

private:
    void openLog();
    void openCompanionLogs();
    /// The file loadLocalIni reads: "KyLocal.ini" beside the program, else "KyCommon.ini".
    bool loadLocalFile(IniFile& store) const;
    void mergeLocalAll();
    /// Sections of the server's merge file that name programs the client runs or the server it
    /// talks to: taken only from a server whose certificate was checked.
    void dropUntrustedSections(IniFileManager& merge) const;
    /// The sub-servers of indexes 1 to 7 of the local settings, built behind the main one.
    void setUpSubServers(const IniFile& local, const std::string& thinSliceUrl, bool anyPathThumbnail,
                         bool acceptOwnCert);
    /// Gives the settings that every requester shares to a new one.
    void applySharedSettings(ZubRequester& requester, const IniFile& local, bool anyPathThumbnail) const;
    /// Runs apply on the main requester and every sub-server's, when there is a main one.
    template <typename Apply> void forEachRequester(Apply apply);
    /// Asks the main server for its option flags; false (requester dropped) when that fails.
    bool readServerOptions();
    std::string serverStatusPath() const;
    std::string prevIniFolder() const;
    bool loadPrevIniFromServer(bool perUser);
    bool loadPrevIniFallback(bool perUser, std::string& path);
    /// Loads the previous-value store from source and saves it under path.
    bool restoreFrom(const std::string& source, const std::string& path);
    void mergePrevIniFromServer();
    /// TYPE, SEGMENT and NAME of the previous-value file on the server.
    std::string prevIniParams();
    void warnPrev(int messageId, const std::string& file) const;
    bool isPerUser(bool perUser);

    std::unique_ptr<LoginInfo> m_loginInfo;
    std::unique_ptr<IniFile> m_commonIni;
    std::unique_ptr<IniFile> m_localIni;
    std::unique_ptr<IniFileManager> m_prevIni;
    std::string m_prevIniName;
    bool m_prevIniPerUser = false;
    bool m_prevIniFromServer = false;
    std::unique_ptr<ZubRequester> m_requester;
    std::vector<std::unique_ptr<ZubRequester>> m_subServers;
    std::vector<std::unique_ptr<DicomWeb>> m_dicomWebServers;
    ServerOptionFlags m_serverOptions;
    int m_serverScheme = 0;
    bool m_anySubServerOffline = false;
    std::unique_ptr<ProcMonUtil> m_processClaim;
    bool m_claimFailed = false;
    int m_kind;
    int m_edition;
    std::unique_ptr<LogWriter> m_logger;
    std::unique_ptr<CTagDic> m_tagDic;
    std::string m_instanceName;
    bool m_saveStateOnExit = false;
    std::string m_commandLine;
    std::string m_profileFileName;
    int m_closeWaitLimitMs = kCloseWaitLimitMs;
};
