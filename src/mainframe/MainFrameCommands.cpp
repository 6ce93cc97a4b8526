// The main window's commands: menus, the search bar's buttons and the tray menu, with their
// update rules, and the study list export and import of the local database.

#include <filesystem>

#include <boost/format.hpp>

#include "appbase/LoginInfo.h"
#include "core/desktop/CursorStack.h"
#include "core/desktop/WindowUtil.h"
#include "core/files/LogWriter.h"
#include "core/messages/Messages.h"
#include "core/settings/IniFile.h"
#include "core/system/ProcessUtil.h"
#include "core/system/SystemHelpers.h"
#include "localdb/LocalDB.h"
#include "mainframe/MainFrame.h"
#include "platform/base/MessageBox.h"
#include "platform/desktop/Desktop.h"
#include "platform/ipc/Messaging.h"
#include "platform/ipc/WindowMessages.h"
#include "platform/os/Files.h"
#include "profiles/ToolInfoList.h"
#include "shell/DicomFileImportUtil.h"
#include "shell/KyClientApp.h"

namespace {

enum Command : unsigned {
    kSettingsProgram = 32839,
    kPublisherList = 32912,
    kAnyPatients = 32790,
    kSubSeries = 32806,
    kTakeIn = 32783,
    kAbout = 57664,
    kImport = 32935,
    kExport = 32936,
    kSaveResult = 32789,
    kToday = 32785,
    kDayRange1 = 32786,
    kDayRange2 = 32787,
    kPatientOnly = 32788,
    kRefresh = 32853,
    kClearResult = 32854,
    kViewerOnMainMonitor = 32987,
    kResetPrevious = 32988,
    kProjectManagement = 32810,
    kCsvFolder = 32811,
    kTargetList = 32817,
    kManageUsers = 32773,
    kChangePassword = 32774,
    kFileTypes = 32775,
    kUserSettings = 32772,
    kOperationLog = 32776,
    kAutoReSearch = 32777,
    kQueryFrom = 32930,
    kDetailSearch = 32952,
    kDetailButton = 2032,
    kSearchPanel = 32843,
    kFirstTool = 32963,
    kLastTool = 32982,
    kTodayButton = 2019,
    kDayButton1 = 2020,
    kDayButton2 = 2021,
    kClearButton = 2023,
    kSearchButton = 2024,
    kPatientButton = 2025,
    kExitButton = 2033,
};

constexpr const char* kSettingsProgramFile = "VoZadedi.exe";
constexpr const char* kIndexFile = "index.xml";
constexpr const char* kJudgeFolder = "judge/";
/// The export choices: all or the selected studies; images with the judgement results or
/// the results alone.
constexpr int kExportAll = 0;
constexpr int kExportSelected = 1;
constexpr int kImagesAndResults = 0;
constexpr std::uint32_t kMainFrameCommandsCloseReq = platform::ipc::WM_USER + 8;
/// The main window repeats its search and keeps the selection.
constexpr std::uint32_t kReSearchKeepingSelection = platform::ipc::WM_USER + 44;
constexpr unsigned kRestartStyle = platform::kMbOkCancel | platform::kMbIconWarning | platform::kMbDefButton2;

/// The main menu by its menus (File, Search, Operation, View, Help), before the hidden commands
/// are removed; 59393 is the status bar switch, 57664 the about box, 57665 exit.
const std::vector<std::vector<unsigned>> kMainMenu = {
    {32839, 32772, 32827, 32773, 32774, 32775, 32776, 32912, 32810, 32811, 32790, 32806, 32783, 32935, 32936,
     32789, 57665},
    {32930, 32822, 32784, 32785, 32786, 32787, 32788, 32952, 32777, 32853, 32854},
    {32795, 32909, 32796, 32797, 32860, 32991, 32803, 32799, 32938, 32941, 32932, 32798},
    {32817, 32843, 59393, 32805},
    {32807, 32808, 57664},
};

/// The take-in's import: each DICOM file read is registered in the local database as a copy
/// of the file.
class Importer : public DicomFileImportUtil {
public:
    Importer(const CTagDic* dictionary, LogWriter* logger, LocalDB& localDb)
        : DicomFileImportUtil(dictionary, logger, false, false), m_localDb(localDb) {}
    bool importFile(SFDicomFile& file, const std::string& path) override {
        return m_localDb.registerDicom(&file, kRegisterCopy, "", path, "");
    }

private:
    static constexpr int kRegisterCopy = 2;
    LocalDB& m_localDb;
};

std::string withSlash(const std::string& folder) {
    return folder.empty() || folder.back() == '/' || folder.back() == '\\' ? folder : folder + '/';
}

constexpr unsigned kMsgImportFailed = 1275;
constexpr unsigned kMsgImportCompleted = 1276;
/// "%d files taken in, %d skipped." and one line for each reason a file was skipped.
constexpr unsigned kMsgTakenAndSkipped = 3959;
constexpr unsigned kMsgSkippedNotDicom = 3960;
constexpr unsigned kMsgSkippedNoPixelData = 3961;
constexpr unsigned kMsgSkippedRefused = 3962;

/// How many files the take-in took and skipped, and why, below the box's first line.
std::string takeInSummary(const DicomFileImportUtil::Tally& tally) {
    std::string text =
        "\n" + (boost::format(util::getMessage(kMsgTakenAndSkipped)) % tally.handled % tally.skipped()).str();
    const std::pair<unsigned, int> reasons[] = {{kMsgSkippedNotDicom, tally.notDicom},
                                                {kMsgSkippedNoPixelData, tally.noPixelData},
                                                {kMsgSkippedRefused, tally.refused}};
    for (const auto& [message, count] : reasons) {
        if (count > 0)
            text += "\n" + (boost::format(util::getMessage(message)) % count).str();
    }
    return text;
}

} // namespace

std::vector<std::vector<unsigned>> MainFrame::menuModel() {
    std::vector<std::vector<unsigned>> model;
    for (const auto& menu : kMainMenu) {
        std::vector<unsigned> items;
        for (unsigned id : menu) {
            if (!m_app.isHiddenCommand(id, nullptr)) {
                items.push_back(id);
            }
        }
        model.push_back(std::move(items));
    }
    return model;
}

MainFrame::CommandState MainFrame::updateCommand(unsigned id) const {
    CommandState state;
    const bool searchDone = m_document != nullptr && m_document->isSearchDone();
    switch (id) {
    case kAnyPatients:
        state.checked = m_document != nullptr && m_document->isAnyPatients();
        break;
    case kSubSeries:
        state.checked = m_document != nullptr && m_document->isSubSeriesMode();
        break;
    case kTakeIn:
    case kImport:
    case kExport:
        state.enabled = m_app.getLocalDb() != nullptr;
        break;
    case kRefresh:
    case kClearResult:
        state.enabled = searchDone;
        break;
    case kDayRange1:
    case kDayRange2: {
        const std::string caption = m_searchBar ? m_searchBar->dayButtonText(id == kDayRange1 ? 1 : 2) : "";
        state.enabled = !caption.empty();
        if (caption.empty()) {
            state.text = "-";
        } else {
            const std::string pattern = util::getMessage(1292);
            char text[256];
            std::snprintf(text, sizeof text, pattern.c_str(), caption.c_str(),
                          id == kDayRange1 ? "F2" : "F3");
            state.text = text;
        }
        break;
    }
    case 32777:
        state.checked = m_autoReSearch && m_autoReSearchMinutes > 0;
        break;
    case kProjectManagement:
    case kCsvFolder:
        // No window of the program handles them.
        state.enabled = false;
        break;
    case kSearchPanel:
        state.enabled = m_searchBar != nullptr;
        state.checked = m_searchBar != nullptr && m_searchBarVisible;
        break;
    default:
        // The study commands are the panes'.
        if (m_panes != nullptr) {
            m_panes->paneCommandState(id, state.enabled, state.checked);
        }
        break;
    }
    return state;
}

void MainFrame::onCommand(unsigned id) {
    prepareForCommand();
    if (id >= kFirstTool && id <= kLastTool) {
        if (ToolInfoList* tools = m_app.getTrayTools()) {
            tools->execute(id - kFirstTool, m_app.getLoginInfo(), m_app.getProfilePath("Temp"));
        }
        return;
    }
    switch (id) {
    case kSettingsProgram:
        startProgram(kSettingsProgramFile, true);
        break;
    case kPublisherList:
        if (platform::entryExists(util::getModuleFolder(nullptr, kPublisherProgram))) {
            startProgram(kPublisherProgram, false);
        }
        break;
    case kAnyPatients:
        if (m_document != nullptr) {
            m_document->setAnyPatients(!m_document->isAnyPatients());
        }
        break;
    case kSubSeries:
        if (m_document != nullptr) {
            m_document->setSubSeriesMode(!m_document->isSubSeriesMode());
        }
        break;
    case kExport:
        exportStudies();
        break;
    case kImport:
        importStudies();
        break;
    case kTakeIn:
        onImport();
        break;
    case kAbout:
        m_app.onAppAbout();
        break;
    case kToday:
    case kTodayButton:
    case kDayRange1:
    case kDayButton1:
    case kDayRange2:
    case kDayButton2:
        if (m_searchBar != nullptr) {
            m_searchBar->setDayRange(id == kToday || id == kTodayButton      ? 0
                                     : id == kDayRange1 || id == kDayButton1 ? 1
                                                                             : 2);
            m_searchBar->search();
        }
        break;
    case kPatientOnly:
    case kPatientButton:
        if (m_searchBar != nullptr) {
            if (m_searchBar->patientId().empty()) {
                platform::messageBox(util::getMessage(1293), {}, platform::kMbOk);
            } else {
                runSearch(true);
            }
        }
        break;
    case kRefresh:
        if (m_document != nullptr && m_document->isSearchDone()) {
            onReSearch();
        }
        break;
    case kClearResult:
        if (m_searchBar != nullptr) {
            m_searchBar->clearConditions(false);
        }
        if (m_document != nullptr) {
            m_document->clearSelection();
        }
        break;
    case kClearButton:
        if (m_searchBar != nullptr) {
            m_searchBar->clearConditions(false);
        }
        break;
    case kSearchButton:
        if (m_searchBar != nullptr) {
            m_searchBar->search();
        }
        break;
    case kExitButton:
        platform::ipc::postMessage(handle(), platform::ipc::WM_CLOSE, 0, 0);
        break;
    case kViewerOnMainMonitor:
        restartWith(1, 1, 1299);
        break;
    case kResetPrevious:
        restartWith(2, 0, 1300);
        break;
    case kTargetList:
        if (m_panes != nullptr) {
            m_panes->showTargetList(true);
        }
        break;
    case kDetailSearch:
    case kDetailButton:
        // The dialog searches by itself; its result changes nothing here.
        if (m_dialogs != nullptr && m_document != nullptr) {
            if (SearchDocument* view = m_document->searchDocument()) {
                m_dialogs->detailSearch(*view);
            }
        }
        break;
    case kQueryFrom:
        onQueryFrom();
        break;
    case kAutoReSearch:
        onAutoReSearch();
        break;
    case kUserSettings:
        onUserSettings();
        break;
    case kFileTypes:
    case kManageUsers:
    case kChangePassword:
    case kOperationLog:
        runAdministrationDialog(id);
        break;
    case kSearchPanel:
        if (m_searchBar != nullptr) {
            m_searchBarVisible = !m_searchBarVisible;
            if (m_panes != nullptr) {
                m_panes->recreateFilterBar();
            }
            updateDestinationText();
        }
        break;
    default:
        // What the main window does not handle goes to the panes, as MFC routes a command from
        // the frame to its views.
        if (m_panes != nullptr) {
            m_panes->onPaneCommand(id);
        }
        break;
    }
}

void MainFrame::updateDestinationText() {
    if (m_panes != nullptr && m_document != nullptr) {
        m_panes->setDestinationText(m_document->searchServerText());
    }
}

void MainFrame::onQueryFrom() {
    int x = 0;
    int y = 0;
    if (m_dialogs == nullptr || m_document == nullptr || m_panes == nullptr ||
        !m_panes->destinationButtonCorner(x, y)) {
        return;
    }
    MainDialogs::SearchSourceChoice choice = m_document->searchSources();
    if (!m_dialogs->chooseSearchSources(x, y, choice)) {
        return;
    }
    m_document->setSearchSources(choice);
    updateDestinationText();
    onCommand(kRefresh);
}

void MainFrame::runAdministrationDialog(unsigned id) {
    // Their results change nothing in the main window.
    if (m_dialogs == nullptr) {
        return;
    }
    switch (id) {
    case kFileTypes:
        m_dialogs->fileTypes();
        break;
    case kManageUsers:
        m_dialogs->manageUsers(m_app.getServerOptions().userEdit);
        break;
    case kChangePassword:
        m_dialogs->changePassword();
        break;
    case kOperationLog:
        m_dialogs->showOperationLog();
        break;
    default:
        break;
    }
}

void MainFrame::onAutoReSearch() {
    if (m_dialogs == nullptr) {
        return;
    }
    stopTimer(kReSearchTimer);
    bool enabled = m_autoReSearch;
    int minutes = m_autoReSearchMinutes;
    if (m_dialogs->autoReSearch(enabled, minutes)) {
        m_autoReSearch = enabled;
        m_autoReSearchMinutes = minutes;
    }
    if (m_autoReSearch && m_autoReSearchMinutes > 0) {
        startReSearchTimer();
        if (LogWriter* log = logger()) {
            log->writeFormat(LOG_DEBUG, "%s(%d) SetTimer = %d", __func__, __LINE__, int(kReSearchTimer));
        }
    }
    updateDestinationText();
}

void MainFrame::onUserSettings() {
    if (m_dialogs == nullptr) {
        return;
    }
    bool viewerRestart = false;
    if (!m_dialogs->userSettings(viewerRestart)) {
        return;
    }
    if (viewerRestart) {
        m_app.setRebootViewer(true);
    }
    const ScopedCursor wait(CursorStack::kWait);
    m_app.saveUserIni();
    loadModalityNames();
    if (m_document != nullptr) {
        m_document->loadUserSearchRules();
    }
    reapplyUserSettings();
    updateDestinationText();
    platform::ipc::postMessage(handle(), kReSearchKeepingSelection, 0, 0);
}

void MainFrame::runSearch(bool keepPatient) {
    m_searchBar->clearConditions(keepPatient);
    m_searchBar->search();
}

void MainFrame::startProgram(const std::string& name, bool waitForIdle) {
    // The client's own arguments go along, as the program is one of the family.
    int pid = 0;
    createProcess(util::getModuleFolder(nullptr, name.c_str()), m_app.getCommandLine().c_str(), waitForIdle,
                  true, &pid);
}

void MainFrame::restartWith(int viewerWParam, int clientWParam, unsigned messageId) {
    // The program's own box, centred on the primary monitor.
    const std::string text = util::getMessage(messageId);
    const std::vector<platform::gfx::RECT> monitors = platform::desktop::display().monitors();
    const platform::gfx::RECT area = monitors.empty() ? platform::gfx::RECT{} : monitors.front();
    const int answer = m_dialogs != nullptr ? m_dialogs->messageBox(text, kRestartStyle, area)
                                            : platform::messageBox(text, {}, kRestartStyle);
    if (answer != platform::kIdOk) {
        return;
    }
    sendMessage(viewerClass(), kMainFrameCommandsCloseReq, viewerWParam, 0, true, 100, logger(),
                std::chrono::seconds(30));
    postMessage(m_app.getClientWindowName(), kMainFrameCommandsCloseReq, clientWParam, 0);
}

bool MainFrame::chooseFolder(std::string& folder) {
    if (m_app.getLocalDb() == nullptr || !m_folderChooser) {
        return false;
    }
    std::string chosen;
    if (!m_folderChooser(m_lastOpenFolder, util::getMessage(522), chosen)) {
        return false;
    }
    folder = withSlash(chosen);
    return true;
}

void MainFrame::onImport() {
    std::string folder;
    if (!chooseFolder(folder)) {
        return;
    }
    Importer importer(m_app.getTagDic(), logger(), *m_app.getLocalDb());
    importer.addPath(folder);
    const bool read = importer.import(m_progressParent);
    const DicomFileImportUtil::Tally& tally = importer.tally();
    // A take-in that took no file failed, whatever the walk says.
    if (!read || tally.handled == 0) {
        platform::messageBox(util::getMessage(kMsgImportFailed) + takeInSummary(tally), {}, platform::kMbOk);
        return;
    }
    m_lastOpenFolder = folder;
    platform::messageBox(util::getMessage(kMsgImportCompleted) + takeInSummary(tally), {}, platform::kMbOk);
    if (m_document != nullptr) {
        m_document->doSearch();
    }
}

void MainFrame::exportStudies() {
    if (m_app.isJudgementFeatureOn() && m_dialogs != nullptr && m_app.getLocalDb() != nullptr) {
        exportChosenStudies();
        return;
    }
    std::string folder;
    if (!chooseFolder(folder)) {
        return;
    }
    try {
        if (!m_app.getLocalDb()->exportAllStudiesXml(folder + kIndexFile)) {
            platform::messageBox(util::getMessage(1290), {}, platform::kMbOk);
            return;
        }
    } catch (const std::exception& e) {
        if (LogWriter* log = logger()) {
            log->writeFormat(LOG_ERROR, "%s(%d) %s", __func__, __LINE__, e.what());
        }
        platform::messageBox(util::getMessage(1287), {}, platform::kMbOk);
        return;
    }
    m_lastOpenFolder = folder;
    platform::messageBox(util::getMessage(1291), {}, platform::kMbOk);
}

void MainFrame::exportChosenStudies() {
    std::string folder = m_lastOpenFolder;
    int target = kExportAll;
    int content = kImagesAndResults;
    if (!m_dialogs->exportChoices(folder, target, content)) {
        return;
    }
    std::vector<std::string> uids;
    if (target == kExportSelected) {
        uids = m_panes != nullptr ? m_panes->selectedStudyUids() : std::vector<std::string>{};
        if (uids.empty()) {
            platform::messageBox(util::getMessage(1286), {}, platform::kMbOk);
            return;
        }
    }
    // An empty folder would be the working folder, wherever that is.
    if (folder.empty()) {
        platform::messageBox(util::getMessage(1290), {}, platform::kMbOk);
        return;
    }
    folder = withSlash(folder);
    if (content == kImagesAndResults && !m_app.getLocalDb()->exportStudiesXml(folder + kIndexFile, uids)) {
        platform::messageBox(util::getMessage(1290), {}, platform::kMbOk);
        return;
    }
    if (!exportJudgements(folder, uids)) {
        return;
    }
    m_lastOpenFolder = folder;
    platform::messageBox(util::getMessage(1291), {}, platform::kMbOk);
}

bool MainFrame::exportJudgements(const std::string& folder, const std::vector<std::string>& uids) {
    const IniFile* local = m_app.getIniFile(1);
    const std::string root = local != nullptr ? local->getString("VELTO", "ROOT", "") : "";
    if (root.empty()) {
        return true;
    }
    const std::string csv = local->getString("VELTO", "CSV", "");
    // The messages of a selection and of all studies differ by number only.
    const bool all = uids.empty();
    const std::string judgeFolder = folder + kJudgeFolder;
    std::error_code error;
    std::filesystem::create_directories(judgeFolder, error);
    if (error || !std::filesystem::is_directory(judgeFolder, error)) {
        platform::messageBox(util::getMessage(all ? 1284 : 1288), {}, platform::kMbOk);
        return false;
    }
    const std::vector<std::string> each = all ? std::vector<std::string>{""} : uids;
    for (const std::string& uid : each) {
        if (!m_app.getLocalDb()->exportJudgement(judgeFolder, withSlash(root),
                                                 csv.empty() ? csv : withSlash(csv), uid)) {
            platform::messageBox(util::getMessage(all ? 1285 : 1289), {}, platform::kMbOk);
            return false;
        }
    }
    return true;
}

void MainFrame::importStudies() {
    std::string folder;
    if (!chooseFolder(folder)) {
        return;
    }
    const std::string index = folder + kIndexFile;
    if (!platform::entryExists(index)) {
        platform::messageBox(util::getMessage(1281), {}, platform::kMbOk);
        return;
    }
    if (!m_app.getLocalDb()->importStudiesXml(index)) {
        platform::messageBox(util::getMessage(1282), {}, platform::kMbOk);
        return;
    }
    m_lastOpenFolder = folder;
    if (m_document != nullptr) {
        m_document->doSearch();
    }
}
