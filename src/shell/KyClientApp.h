#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "appbase/KyApp.h"
#include "shell/CommandLineOptions.h"

class CBitmapEx;
class CAboutDlg;
class CCoolMenu;
class ClientFrame;
class ClientFrameFactory;
class DicomWeb;
class IniFile;
class LocalDB;
class SCPInfoList;
class SubseriesSettings;
struct StartupLock;
class SysLogger;
class ToolInfoList;
namespace platform {
class NamedEvent;
class SharedMemory;
} // namespace platform

/// The DICOMweb servers a study search may ask, in configuration order.
using DicomWebList = std::vector<std::unique_ptr<DicomWeb>>;

/// The client's application object: the light edition of the stand-alone application. Besides
/// what every program of the family holds (KyApp), it owns the sources a study search may ask
/// beyond the image servers and the user's settings, reads the command line, runs the start-up
/// (or hands a second start over to the running programs), starts the viewer and shuts down.
/// A source that the settings do not name stays absent (null), and every reader treats it as a
/// source that is not searched.
class KyClientApp : public KyApp {
public:
    KyClientApp();
    ~KyClientApp() override;

    // ---- start-up and exit ----------------------------------------------------------------

    /// The start-up sequence; false when the program is to end at once (ExitInstance follows
    /// in both cases).
    bool InitInstance() override;
    /// The last step of every run; the process exit code.
    int ExitInstance();
    /// True when the start-up ended because something it needs failed (settings, server,
    /// window) or a second start was given options it cannot carry out, as opposed to a
    /// hand-over or a command that ends it by design.
    bool hasStartFailed() const { return m_startFailed; }
    /// When the program was built, from its version block ("build %s" in the log).
    std::string getBuildDate() const override;
    /// The document template: how the start-up makes the hidden main window. Without one the
    /// start-up ends where the template would be added.
    void setFrameFactory(std::unique_ptr<ClientFrameFactory> factory);
    /// The main window made by the start-up; null before and after.
    ClientFrame* getMainFrame() const { return m_frame.get(); }
    /// Destroys the main window (its close ends here).
    void destroyMainFrame();

    /// Reads the command line given with setRawCommandLine into the members; false when
    /// "/Regist" or "/Clean" did their work and the program is to end.
    bool readCommandLine();
    /// The command-line text without the program path, as the program was started with.
    void setRawCommandLine(const std::string& text) { m_rawCommandLine = text; }
    /// Gives the start-up signal: sets the "/Signal:" event once, then forgets it.
    void giveStartupSignal();

    // ---- the viewer -------------------------------------------------------------------------

    /// Starts the viewer with the arguments (and the launch key); true when it was started.
    bool executeKyImage(bool show, const std::string& arguments);
    /// Hands the command line (with the client's own after it) to the running viewer, or
    /// starts the viewer with it; true when the viewer took it or was started with it. Every
    /// failure is told to the user here (message box or beep).
    bool callShowImage(const std::string& commandLine);
    /// True as soon as the viewer accepts requests; false after about ten seconds or while the
    /// client is exiting.
    bool waitKyImageReady();
    /// Sends the viewer the series, image and option values of a request as the 195-byte
    /// record; 0 when the viewer is not ready, else the viewer's answer.
    int sendSubSeriesRequest(const std::string& series, const std::string& image, const std::string& option);
    /// Asks the running client (its main window, found by class when null) to close the
    /// browser window of its last request; true when it answered 1.
    bool sendCloseBrowserRequest(std::uint32_t window);
    /// Starts the DICOM save tool of the program folder with the arguments, the user's save
    /// mode (unless without it) and the client's command line; false, with an ERROR line, when
    /// it could not be started.
    bool callDicomSave(const std::string& arguments, bool withoutSaveMode);
    /// Whether an update program was started in place of the client: never here.
    bool checkForUpdate() const { return false; }
    /// The program runs as a 32-bit process on a 64-bit system; never on Linux, set by tests.
    bool isWow64() const { return m_isWow64; }
    void setWow64(bool wow64) { m_isWow64 = wow64; }
    /// Every pause of the viewer hand-off (the ready probes, the retries, the wait for a closing
    /// viewer, "WAKESLEEP") goes through the sleeper; tests count the pauses instead of waiting.
    using Sleeper = std::function<void(std::chrono::milliseconds)>;
    /// An empty sleeper restores real sleeping.
    void setSleeper(Sleeper sleeper) { m_sleeper = std::move(sleeper); }
    /// The longest wait for a viewer asked to close to end and drop its running mutex.
    void setViewerCloseWaitLimit(std::chrono::milliseconds limit) { m_viewerCloseWaitLimit = limit; }

    // ---- start-up modes without a search ----------------------------------------------------

    /// The media start-up: reads the DICOMDIR, or the media list (".LST"), and writes the media
    /// index "index.kyx" (handed to the viewer), or the path list "list.txt" when a study or
    /// image lacks its identifiers, into the profile folder; true when one was written.
    bool openDirFile(const std::string& path);
    /// Reads one DICOMDIR: appends the path of each image file found to paths and, while the
    /// incomplete flag stays clear, writes its study and image lines into the index. False only
    /// when the file cannot be read.
    bool readDicomDir(std::vector<std::string>& paths, IniFile& index, bool& incomplete,
                      const std::string& dicomDirPath, const std::string& reportId);
    /// Reads the DICOMDIRs a media list names, and its patient and institution data; false when
    /// the list cannot be read, names none, or one of them cannot be read.
    bool readMediaList(std::vector<std::string>& paths, IniFile& index, bool& incomplete,
                       const std::string& listPath);
    /// Turns one XML hand-over file into a target file for the viewer; false when the XML
    /// cannot be read or the target file cannot be saved.
    bool importPatientXml(const std::string& xmlPath, const std::string& targetPath);
    /// The start-up's loop over the XML hand-over files: old target files removed, one target
    /// file per XML file added to the viewer's files, the list emptied.
    void importPatientXmlFiles();
    /// The fat-analysis report start-up: looks the result up on the image server and hands its
    /// report pages to the desktop; false when a precondition fails or a message was shown.
    bool openFatReport();
    /// Opens the revision-history or manual page (with the configured browser when the local
    /// settings ask for it); false only when the page address is empty.
    bool showHistory(std::uint32_t parentWindow);
    bool showManual(std::uint32_t parentWindow);

    // ---- settings ---------------------------------------------------------------------------

    /// Loads the user's settings: the server's per-user file when someone is logged in, else
    /// "KyClient_User.ini" of the program folder, seeded from the local settings when empty.
    void loadUserIni();
    /// Stores the user's settings when they changed.
    void saveUserIni();
    /// Moves the remembered window positions back to the primary monitor while the reset flag
    /// is set.
    bool saveWindowState() override;
    /// Makes the audit sender when the common settings ask for audit messages.
    void loadAuditSettings();
    /// True when a menu command is removed by the options or the user's rights: the hide rule
    /// of the command's row, which the command table sets (setHiddenCommandRule).
    bool isHiddenCommand(unsigned commandId, void* context) override;
    /// The rule isHiddenCommand asks; none hides nothing.
    using HiddenCommandRule = bool (*)(KyClientApp& app, int commandId);
    void setHiddenCommandRule(HiddenCommandRule rule) { m_hiddenCommandRule = rule; }
    /// Publishes the running client's program path for other client processes.
    bool publishBootPath(LogWriter* logger);
    bool hasDicomServer() const;
    bool hasQidoServer() const;
    /// The tumour-response judgement feature: local [VELTO] "USE" (default off). It shows the
    /// feature's commands and columns and puts the export choices before the export.
    bool isJudgementFeatureOn() const;

    // ---- file associations ------------------------------------------------------------------

    /// Writes one association's keys (extension, ProgID, description, open command, icon).
    using FileTypeWriter = std::function<bool(const std::string&, const std::string&, const std::string&,
                                              const std::string&, const std::string&)>;
    /// Associates the client's own file types (and ".ivp" with the volume viewer beside it) with
    /// the program, each only when it is not associated already, then tells the desktop. False,
    /// with an ERROR line and without telling the desktop, at the first that fails.
    bool registerFileTypes(const FileTypeWriter& write = {});

    // ---- the about command ------------------------------------------------------------------

    /// Shows the about box (the plain dialog; the runner shows it on screen).
    using AboutRunner = std::function<void(CAboutDlg&)>;
    /// The about command: the product plug-in's dialog when the program folder's "GMP/" holds
    /// it, else the client's own about box.
    void onAppAbout();
    /// How the about box is shown; by default modally on screen.
    void setAboutRunner(AboutRunner runner) { m_aboutRunner = std::move(runner); }

    /// The local study database; null when absent.
    LocalDB* getLocalDb() const { return m_localDb.get(); }
    /// The DICOM peer list; null when absent.
    SCPInfoList* getDicomServers() const { return m_dicomServers.get(); }
    /// The DICOMweb server list; null when absent. Without a list of its own the application
    /// searches the servers the base made from the settings.
    const DicomWebList* getQidoServers() const {
        if (m_qidoServers) {
            return m_qidoServers.get();
        }
        return getDicomWebServers().empty() ? nullptr : &getDicomWebServers();
    }
    /// The start-up hands each source over once it has made it from the settings.
    void setLocalDb(std::unique_ptr<LocalDB> localDb);
    void setDicomServers(std::unique_ptr<SCPInfoList> servers);
    void setQidoServers(std::unique_ptr<DicomWebList> servers);

    /// The site's sub-series rules, loaded by the start-up from the common settings; null before.
    SubseriesSettings* getSystemProfile() const { return m_systemProfile.get(); }
    /// Makes the sub-series rules anew from the common settings (none without them).
    void loadSystemProfile();
    /// Whether the series that hold annotated images are marked; off unless a caller turns it on.
    bool isAnnotationMarkOn() const { return m_annotationMark; }
    void setAnnotationMark(bool on) { m_annotationMark = on; }

    /// The user's settings; null until they are loaded.
    IniFile* getUserIni() const { return m_userIni.get(); }
    void setUserIni(std::unique_ptr<IniFile> userIni);

    /// Whether the main image server's study table has "Requesting_Physician" and
    /// "Institution_Name": asked of the server when there is a main requester, else false.
    void checkServerColumns();
    bool hasRequestingPhysician() const { return m_hasRequestingPhysician; }
    bool hasInstitutionName() const { return m_hasInstitutionName; }

    // ---- what the command line and the start-up leave for the rest of the client -----------

    ClientCommand getCommand() const { return m_command; }
    const std::string& getKeyboardCommand() const { return m_keyboardCommand; }
    const std::string& getViewerCommand() const { return m_viewerCommand; }
    const std::string& getWakeKey() const { return m_wakeKey; }
    const std::string& getPathKey() const { return m_pathKey; }
    const std::string& getLaunchKey() const { return m_launchKey; }
    const std::string& getStudyUid() const { return m_studyUid; }
    const std::string& getSeriesUid() const { return m_seriesUid; }
    const std::string& getSopUid() const { return m_sopUid; }
    const std::string& getAccessionNumber() const { return m_accessionNumber; }
    const std::string& getSOption() const { return m_sOption; }
    const std::string& getAnonymousRelease() const { return m_anonymousRelease; }
    const std::string& getUidListFile() const { return m_uidListFile; }
    const std::string& getMediaPath() const { return m_mediaPath; }
    const std::string& getFatReportKey() const { return m_fatReportKey; }
    const std::vector<std::string>& getPatientXmlFiles() const { return m_patientXmlFiles; }
    const std::vector<std::string>& getViewerFiles() const { return m_viewerFiles; }
    bool hasStartupSignal() const { return m_startupSignal != nullptr; }
    /// The command line as the start-up keeps it: the viewer options carry the language.
    const std::string& getCommandLine() const { return m_commandLine; }
    /// " /VLOCALE|<language>" for the viewer.
    const std::string& getLocaleOption() const { return m_localeOption; }

    bool isRunHidden() const { return m_runHidden; }
    void setRunHidden(bool hidden) { m_runHidden = hidden; }
    bool isViewerLaunched() const { return m_viewerLaunched; }
    bool isMinimizeOnShow() const { return m_minimizeOnShow; }
    int getViewerCallRetry() const { return m_viewerCallRetry; }
    bool isRebootViewer() const { return m_rebootViewer; }
    void setRebootViewer(bool reboot) { m_rebootViewer = reboot; }
    const std::string& getManualUrl() const { return m_manualUrl; }
    const std::string& getHistoryUrl() const { return m_historyUrl; }
    /// The manual and revision-history addresses (the start-up takes them from the settings).
    void setPageAddresses(const std::string& manualUrl, const std::string& historyUrl) {
        m_manualUrl = manualUrl;
        m_historyUrl = historyUrl;
    }
    ToolInfoList* getFindTools() const { return m_findTools.get(); }
    /// The external programs of the search menu and the tools of the tray menu (the start-up
    /// loads them from the local settings).
    void setToolLists(std::unique_ptr<ToolInfoList> findTools, std::unique_ptr<ToolInfoList> trayTools);
    ToolInfoList* getTrayTools() const { return m_trayTools.get(); }
    /// The icon menu of the main window's popups; null before the start-up set it up.
    CCoolMenu* getIconMenu() const { return m_menu.get(); }
    /// Sets up the icon menu from the settings: size, check column, the toolbars' images and
    /// the external programs' icons (the icon of the tools menu for a program without one).
    void setUpIconMenu(const IniFile& common, const IniFile& local);
    /// The toolbars' pictures and the programs' icons, given to the menu at its first need.
    void loadMenuIcons(CCoolMenu& menu);
    SysLogger* getAuditSender() const { return m_auditSender.get(); }
    /// Sends one audit message (facility, severity, tag and text; the third text is not used)
    /// through the audit sender; nothing without one.
    void sendAudit(const std::string& facility, const std::string& severity, const std::string& unused,
                   const std::string& tag, const std::string& text);
    void setViewerCallRetry(int retry) { m_viewerCallRetry = retry; }
    void setMinimizeOnShow(bool minimize) { m_minimizeOnShow = minimize; }
    /// The client's own command line that rides on every show request (the start-up sets it).
    void setViewerCommandLine(const std::string& commandLine) { m_commandLine = commandLine; }

    /// The picture of a SOP class that is no ordinary image (waveform, report, document, RT...);
    /// null for an ordinary image. The application keeps it.
    CBitmapEx* getSopClassBitmap(const std::string& sopClassUid);

    /// The wake-up key of today: the MD5 digest of the installation's secret and the date;
    /// false when it cannot be made.
    bool expectedWakeKey(std::string& key) const;
    /// The file of the installation's wake-up secret, made at first use.
    static std::string wakeKeySecretPath();

    /// "<DOMAIN>" of the address replaced once by the domain part of the server address.
    static std::string replaceDomain(const std::string& address, const std::string& serverAddress);

private:
    /// " /M<n>", " /MAdv" or " /MChoice" for the logged-in user; empty with nobody logged in.
    std::string saveModeOption();

    enum class Serialisation { Continue, End };
    Serialisation serialiseStart();
    bool handOver();
    bool runStartupSettings();
    void chooseLanguage();
    void setUpSources();
    void loadStartupOptions();
    /// [MONITOR] "RESET_LOCKTIMEOUT" sets the session's foreground lock time-out (-1 leaves it);
    /// "SHOW_LOCKTIMEOUT" shows the time-out in a box ("timeout=%d").
    void applyLockTimeoutSettings(const IniFile& local);
    bool createMainFrame();
    bool startEndCommand();
    bool startWithViewer();
    bool checkWakeKey();
    std::string viewerArguments() const;
    void pause(std::chrono::milliseconds time) const;
    /// The running viewer asked to close, then waited for until its running mutex goes; false
    /// when the viewer refused the restart or did not go within the close wait limit.
    bool restartViewer();
    /// Sends the show request (step by step with the retries); true when the viewer took it.
    bool sendShowRequest(const std::string& text);
    /// After a hand-over: the client minimised when the settings ask for it.
    bool showDone();
    /// The main window to the front before a failure box, unless the client runs hidden; the
    /// detail goes on a line of its own below the message.
    void failureBox(unsigned messageId, const std::string& detail = {});
    /// The viewer program, in the program folder.
    static std::string viewerProgramPath();
    void elapsed(const char* what, int step) const;
    /// A trace of the start-up before the log is open: kept for the log, which gets it as soon
    /// as it opens.
    void earlyTrace(const std::string& text);
    /// The start-up's own named objects cannot be made: standard error gets the trace, and the
    /// start ends as failed.
    void startupObjectFailed(const std::string& text);
    void logEarlyTraces();
    /// A second start with a media or XML hand-over: those act only at a first start, so the
    /// start says so in the log and on standard error; false when there is nothing to say.
    bool refuseFirstStartOnlyOptions();
    bool end();
    void takeCommandLineValues(CommandLineOptions&& options);
    void openStartupSignal(const std::string& name);

    std::unique_ptr<LocalDB> m_localDb;
    std::unique_ptr<SCPInfoList> m_dicomServers;
    std::unique_ptr<DicomWebList> m_qidoServers;
    std::unique_ptr<IniFile> m_userIni;
    std::unique_ptr<SubseriesSettings> m_systemProfile;
    std::unique_ptr<SysLogger> m_auditSender;
    std::unique_ptr<ToolInfoList> m_findTools;
    std::unique_ptr<ToolInfoList> m_trayTools;
    std::unique_ptr<CCoolMenu> m_menu;
    std::unique_ptr<ClientFrameFactory> m_frameFactory;
    std::unique_ptr<ClientFrame> m_frame;
    std::unique_ptr<platform::SharedMemory> m_startupMapping;
    std::unique_ptr<platform::SharedMemory> m_bootPathMapping;
    std::unique_ptr<platform::NamedEvent> m_startupSignal;
    std::unique_ptr<StartupLock> m_startupLock;
    std::unique_ptr<CBitmapEx> m_sopClassBitmaps[12];

    bool m_startFailed = false;
    AboutRunner m_aboutRunner;
    bool m_isWow64 = false;
    bool m_viewerLaunched = false;
    bool m_runHidden = false;
    int m_viewerCallRetry = 1;
    bool m_minimizeOnShow = false;
    bool m_rebootViewer = false;
    bool m_annotationMark = false;
    bool m_hasRequestingPhysician = false;
    bool m_hasInstitutionName = false;
    Sleeper m_sleeper;
    std::chrono::milliseconds m_viewerCloseWaitLimit{kCloseWaitLimitMs};

    ClientCommand m_command = ClientCommand::None;
    std::vector<std::string> m_viewerFiles;
    std::vector<std::string> m_patientXmlFiles;
    std::string m_mediaPath, m_fatReportKey;
    std::string m_rawCommandLine;
    std::string m_commandLine;
    std::string m_localeOption;
    std::string m_wakeKey, m_pathKey, m_launchKey;
    std::string m_studyUid, m_seriesUid, m_sopUid, m_accessionNumber;
    std::string m_uidListFile, m_keyboardCommand, m_viewerCommand, m_anonymousRelease, m_sOption;
    std::string m_manualUrl, m_historyUrl;
    HiddenCommandRule m_hiddenCommandRule = nullptr;
    std::uint32_t m_startTick = 0;
    std::vector<std::string> m_earlyTraces;
};
