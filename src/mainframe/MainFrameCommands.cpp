// The main window's commands: menus, the search bar's buttons and the tray menu, with their
// update rules, and the study list export and import of the local database.

#include <cstdio>
#include <filesystem>

#include <boost/format.hpp>

#include "appbase/LoginInfo.h"
#include "core/desktop/CursorStack.h"
#include "core/desktop/WindowUtil.h"
#include "core/files/LogWriter.h"
#include "core/messages/MessageIds.h"
#include "core/messages/Messages.h"
#include "core/settings/IniFile.h"
#include "core/system/ProcessUtil.h"
#include "core/system/SystemHelpers.h"
#include "localdb/LocalDB.h"
#include "mainframe/CommandTable.h"
#include "mainframe/MainFrame.h"
#include "mainframe/SearchPreset.h"
#include "platform/base/MessageBox.h"
#include "platform/desktop/Desktop.h"
#include "platform/desktop/Menu.h"
#include "platform/ipc/Messaging.h"
#include "platform/ipc/WindowMessages.h"
#include "platform/os/Files.h"
#include "profiles/ToolInfoList.h"
#include "records/study/ModalityInfo.h"
#include "records/study/StudyInfo.h"
#include "shell/DicomFileImportUtil.h"
#include "shell/KyClientApp.h"

namespace {

// Both exports write this name and importStudyIndexes starts from it, so they must agree. That
// method spells out the numbered names after it in a format of its own, which has to change along
// with this one.
constexpr const char* kIndexFile = "index.xml";
// The slash at the end is part of the value: exportJudgements passes the joined path on as a
// folder, and the folder in front of it must already end with a slash.
constexpr const char* kJudgeFolder = "judge/";
/// The export choices: all or the selected studies; images with the judgement results or
/// the results alone.
constexpr int kExportAll = 0;
constexpr int kExportSelected = 1;
constexpr int kImagesAndResults = 0;
// restartWith gives this one message number to both the viewer and the client; only the wParam
// tells each of them which kind of close is wanted.
constexpr std::uint32_t kMainFrameCommandsCloseReq = platform::ipc::WM_USER + 8;
/// The main window repeats its search and keeps the selection.
constexpr std::uint32_t kReSearchKeepingSelection = platform::ipc::WM_USER + 44;
// Cancel is the second button and so the default: pressing Enter without reading does not restart
// anything.
constexpr unsigned kRestartStyle = platform::kMbOkCancel | platform::kMbIconWarning | platform::kMbDefButton2;

/// The take-in's import: each DICOM file read is registered in the local database as a copy
/// of the file. A database that cannot be reached stops the reading: every later file would
/// wait out the connect time-out again and fail the same way (the log said why once).
class Importer : public DicomFileImportUtil {
public:
    // The database is held by reference and must outlive the importer, which onImport ensures by
    // making the importer a local of its own. The logger may be null and is tested before it is
    // used here.
    Importer(const CTagDic* dictionary, LogWriter* logger, LocalDB& localDb)
        : DicomFileImportUtil(dictionary, logger, false, false), m_localDb(localDb), m_logger(logger) {}
    bool importFile(SFDicomFile& file, const std::string& path) override {
        if (m_localDb.registerDicom(&file, kRegisterCopy, "", path, "")) {
            return true;
        }
        if (m_logger != nullptr) {
            m_logger->write(LOG_ERROR,
                            (boost::format(util::getMessage(msg::kFailedRegisterDBFile)) % path).str());
        }
        // The file is logged before this test, so the file at which the database went away is
        // named as well. The flag outlives the reading, and onImport uses it to report the files
        // left unread.
        if (m_localDb.isUnreachable()) {
            m_databaseUnreachable = true;
            stopReading();
        }
        return false;
    }
    bool databaseUnreachable() const { return m_databaseUnreachable; }

private:
    static constexpr int kRegisterCopy = 2;
    LocalDB& m_localDb;
    LogWriter* m_logger;
    bool m_databaseUnreachable = false;
};

// Lets callers join a file name directly: "/data/out" becomes "/data/out/", while a path ending in
// either kind of slash is kept as it is. An empty folder stays empty, since adding a slash would
// turn it into the root of the file system.
std::string withSlash(const std::string& folder) {
    return folder.empty() || folder.back() == '/' || folder.back() == '\\' ? folder : folder + '/';
}

/// How many files the take-in took and skipped, and why, below the box's first line: "%d files
/// taken in, %d skipped." and one line for each reason a file was skipped; with unreachable,
/// how many files were left unread because the database could not be reached.
std::string takeInSummary(const DicomFileImportUtil::Tally& tally, bool unreachable) {
    // The text starts with a line break because the callers put it straight behind their own first
    // line.
    std::string text =
        "\n" +
        (boost::format(util::getMessage(msg::kTakenAndSkipped)) % tally.handled % tally.skipped()).str();
    const std::pair<unsigned, int> reasons[] = {{msg::kSkippedNotDicom, tally.notDicom},
                                                {msg::kSkippedNoPixelData, tally.noPixelData},
                                                {msg::kSkippedUnreadable, tally.unreadable},
                                                {msg::kSkippedRefused, tally.refused}};
    // Reasons with a count of 0 get no line. With 2 files that are not DICOM, 1 refused and 0 for
    // the others, two reason lines follow the totals, in the order of this table.
    for (const auto& [message, count] : reasons) {
        if (count > 0)
            text += "\n" + (boost::format(util::getMessage(message)) % count).str();
    }
    if (unreachable) {
        text +=
            "\n" + (boost::format(util::getMessage(msg::kUnreadDatabaseUnreachable)) % tally.unread).str();
    }
    return text;
}

} // namespace

namespace {

// These are the Windows mouse message numbers WM_LBUTTONDOWN and, below, WM_RBUTTONUP, which the
// icon's callback carries in its lParam.
constexpr std::uint64_t kTrayLeftButtonDown = 0x201;
constexpr std::uint64_t kTrayRightButtonUp = 0x205;

} // namespace

// The menu is made from the table first and then cut down in place, so what is hidden follows the
// options and rights at the time of the call. Both the menu bar and the tray menu come through
// here.
std::shared_ptr<platform::desktop::Menu> MainFrame::cleanedMenu(const std::vector<int>& items) {
    std::shared_ptr<platform::desktop::Menu> menu = commands::buildMenu(items);
    m_app.removeOptionMenu(menu.get(), nullptr);
    return menu;
}

std::vector<std::pair<std::string, std::shared_ptr<platform::desktop::Menu>>> MainFrame::mainMenus() {
    std::vector<std::pair<std::string, std::shared_ptr<platform::desktop::Menu>>> menus;
    for (const commands::MenuLayout& layout : commands::mainMenu()) {
        menus.emplace_back(util::getMessage(layout.title), cleanedMenu(layout.items));
    }
    return menus;
}

// Puts the menu together in two parts, the external tools and then the table's items, and copies
// both item by item into one new menu.
std::shared_ptr<platform::desktop::Menu> MainFrame::trayMenu() {
    auto menu = std::make_shared<platform::desktop::Menu>();
    const ToolInfoList* tools = m_app.getTrayTools();
    // Without tools the submenu is left out altogether, so no empty entry shows.
    if (tools != nullptr && tools->size() > 0) {
        std::shared_ptr<platform::desktop::Menu> toolItems;
        const std::vector<unsigned> ids = commands::listIds(cmd::kFirstTrayTool);
        tools->createMenu(toolItems, ids.data(), cmd::kListSize, false);
        // The pointer starts out null and createMenu may leave it so; the title is added only once
        // there is a menu to put under it.
        if (toolItems) {
            platform::desktop::Menu& submenu =
                menu->appendPopup(util::getMessage(commands::kExternalToolTitle));
            // The submenu is filled before anything more is appended to the menu, so the reference
            // is not used after later appends. Only the id and text of a tool are copied.
            for (std::size_t i = 0; i < toolItems->count(); ++i) {
                submenu.appendCommand(toolItems->at(i).id, toolItems->at(i).text);
            }
        }
    }
    const std::shared_ptr<platform::desktop::Menu> items = cleanedMenu(commands::trayMenu());
    for (std::size_t i = 0; i < items->count(); ++i) {
        // The state goes along with the id and text, so an item keeps here whatever state the
        // cleaned menu gave it.
        const platform::desktop::MenuItem& item = items->at(i);
        if (item.isSeparator()) {
            menu->appendSeparator();
        } else {
            menu->appendCommand(item.id, item.text, item.state);
        }
    }
    return menu;
}

// The menu is built at the moment of the click, so it shows the tools and options of that moment.
// Other mouse messages, and clicks while no menus are installed, are ignored; the answer is 0 in
// every case.
std::int64_t MainFrame::onTrayNotify(std::uint64_t lParam) {
    if ((lParam == kTrayLeftButtonDown || lParam == kTrayRightButtonUp) && m_menus != nullptr) {
        m_menus->trackAtCursor(trayMenu());
    }
    return 0;
}

// The rule itself lives in the command's row of the table, next to its handler; this only hands
// over the window the rule looks at.
MainFrame::CommandState MainFrame::updateCommand(unsigned id) const {
    return commands::stateOf(*this, static_cast<int>(id));
}

bool MainFrame::onCommand(unsigned id) {
    // The studies the command was given (the selection, the current study) stay valid while it
    // asks in boxes or waits in nested loops, where a re-search or another program may empty
    // the list.
    const StudyListHold hold = holdStudies();
    const bool handled = runCommand(id);
    // A command may change what the filter bar's buttons show (a search, a toggle).
    if (m_panes != nullptr) {
        // This also runs for a command nobody handled, and it runs while the hold on the studies
        // is still in place, as that ends only on return.
        m_panes->updateToolButtons();
    }
    return handled;
}

// prepareForCommand has to come first: it may make the form a command acts on, and the targets
// read m_panes only afterwards, so panes installed during the preparation are seen.
bool MainFrame::runCommand(unsigned id) {
    prepareForCommand();
    commands::Targets targets{*this, *m_searchCommands, m_panes};
    return commands::run(targets, static_cast<int>(id));
}

// The window and the search bar's commands are both given the pointer. This setter and the three
// after it are the places that keep the two in step, so assigning the member alone would leave the
// commands with the earlier object. Null is handed on too.
void MainFrame::setDocument(FrameDocument* document) {
    m_document = document;
    m_searchCommands->setDocument(document);
}

void MainFrame::setSearchBar(FrameSearchBar* bar) {
    m_searchBar = bar;
    m_searchCommands->setSearchBar(bar);
}

void MainFrame::setDialogs(MainDialogs* dialogs) {
    m_dialogs = dialogs;
    m_searchCommands->setDialogs(dialogs);
}

void MainFrame::setMenus(FrameMenus* menus) {
    m_menus = menus;
    m_searchCommands->setMenus(menus);
}

// The flag is turned before showControlBars, which shows the bars as the flags say. The filter bar
// is made anew after that, and its destination text is set last because the new bar has yet to be
// given one. Without a search bar even the flag stays as it was.
void MainFrame::toggleSearchPanel() {
    if (m_searchBar == nullptr) {
        return;
    }
    m_searchBarVisible = !m_searchBarVisible;
    showControlBars();
    if (m_panes != nullptr) {
        m_panes->recreateFilterBar();
    }
    updateDestinationText();
}

void MainFrame::toggleStatusBar() {
    m_statusBarVisible = !m_statusBarVisible;
    showControlBars();
}

// The user store is written only when the dialog reports a change to keep; otherwise nothing is
// saved.
void MainFrame::onEditPresets() {
    if (m_dialogs != nullptr && m_dialogs->editPresets()) {
        m_app.saveUserIni();
    }
}

void MainFrame::updateSearchDestinations() {
    if (m_searchBar != nullptr) {
        m_searchBar->updateExtraKeyState();
    }
    updateDestinationText();
}

// Does nothing until both the panes and the document are installed, so callers need not check for
// either.
void MainFrame::updateDestinationText() {
    if (m_panes != nullptr && m_document != nullptr) {
        m_panes->setDestinationText(m_document->searchServerText());
    }
}

void MainFrame::onQueryFrom() {
    int x = 0;
    int y = 0;
    // The corner is asked for last, after the test of m_panes it depends on; it fills x and y, and
    // without a button to open under the command ends here.
    if (m_dialogs == nullptr || m_document == nullptr || m_panes == nullptr ||
        !m_panes->destinationButtonCorner(x, y)) {
        return;
    }
    // The choice goes in with the document's present sources and comes back edited; it reaches the
    // document only when the dialog was confirmed.
    MainDialogs::SearchSourceChoice choice = m_document->searchSources();
    if (!m_dialogs->chooseSearchSources(x, y, choice)) {
        return;
    }
    m_document->setSearchSources(choice);
    updateSearchDestinations();
    // The search goes through onCommand rather than straight to the document, so it gets the same
    // hold on the studies and the same update of the filter bar as a refresh from the menu.
    onCommand(cmd::kRefresh);
}

void MainFrame::runAdministrationDialog(unsigned id) {
    // Their results change nothing in the main window.
    if (m_dialogs == nullptr) {
        return;
    }
    switch (id) {
    case cmd::kFileTypes:
        m_dialogs->fileTypes();
        break;
    case cmd::kManageUsers:
        m_dialogs->manageUsers(m_app.getServerOptions().userEdit);
        break;
    case cmd::kChangePassword:
        m_dialogs->changePassword();
        break;
    case cmd::kOperationLog:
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
    // The timer stops before the dialog opens, so no automatic search starts behind it. The
    // interval then begins anew even after Cancel: with 5 minutes set and 3 already gone, the next
    // search comes 5 minutes after the dialog closes.
    stopTimer(kReSearchTimer);
    // The dialog edits copies, so Cancel leaves the switch and the minutes untouched.
    bool enabled = m_autoReSearch;
    int minutes = m_autoReSearchMinutes;
    if (m_dialogs->autoReSearch(enabled, minutes)) {
        m_autoReSearch = enabled;
        m_autoReSearchMinutes = minutes;
    }
    // Being switched on with 0 minutes counts as off: the timer stopped above is not started
    // again.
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
    // The request is only ever raised here; settings that need no restart do not take back one
    // raised earlier.
    if (viewerRestart) {
        m_app.setRebootViewer(true);
    }
    const ScopedCursor wait(CursorStack::kWait);
    m_app.saveUserIni();
    // The modality names and the search rules are loaded before reapplyUserSettings makes the
    // search bar and the lists again, so the new controls find the new values.
    loadModalityNames();
    if (m_document != nullptr) {
        m_document->loadUserSearchRules();
    }
    reapplyUserSettings();
    updateSearchDestinations();
    // Posted rather than run directly: the search starts from the message loop, after this command
    // has returned and its wait cursor is gone.
    platform::ipc::postMessage(handle(), kReSearchKeepingSelection, 0, 0);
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
    // With no monitor reported the box gets an empty rectangle instead of reading the front of an
    // empty list.
    const platform::gfx::RECT area = monitors.empty() ? platform::gfx::RECT{} : monitors.front();
    const int answer = m_dialogs != nullptr ? m_dialogs->messageBox(text, kRestartStyle, area)
                                            : platform::messageBox(text, {}, kRestartStyle);
    if (answer != platform::kIdOk) {
        return;
    }
    // The viewer's close goes out first, and its outcome is not looked at. The client's own is
    // only posted, so this handler can finish before its window acts on it.
    sendMessage(viewerClass(), kMainFrameCommandsCloseReq, viewerWParam, 0, true, 100, logger(),
                std::chrono::seconds(30));
    postMessage(m_app.getClientWindowName(), kMainFrameCommandsCloseReq, clientWParam, 0);
}

// On success the caller has a folder ready for joining names and knows the local database exists,
// which is why onImport, exportStudies and importStudies use it without a test. The last folder is
// only the starting point here; the callers store the new one once their work has succeeded.
bool MainFrame::chooseFolder(std::string& folder) {
    if (m_app.getLocalDb() == nullptr || !m_folderChooser) {
        return false;
    }
    std::string chosen;
    if (!m_folderChooser(m_lastOpenFolder, util::getMessage(msg::kChooseFolder), chosen)) {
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
        platform::messageBox(util::getMessage(msg::kFailedImport) +
                                 takeInSummary(tally, importer.databaseUnreachable()),
                             {}, platform::kMbOk);
        return;
    }
    // Remembered only now, so a failed take-in leaves the next dialog starting at the folder that
    // last worked.
    m_lastOpenFolder = folder;
    platform::messageBox(util::getMessage(msg::kImportingCompleted) + takeInSummary(tally, false), {},
                         platform::kMbOk);
    if (m_document != nullptr) {
        m_document->doSearch();
    }
}

void MainFrame::exportStudies() {
    // Without dialogs the choices cannot be asked for, so the plain export of all studies below
    // runs even with the feature on. A missing database also falls through and is turned away by
    // chooseFolder.
    if (m_app.isJudgementFeatureOn() && m_dialogs != nullptr && m_app.getLocalDb() != nullptr) {
        exportChosenStudies();
        return;
    }
    std::string folder;
    if (!chooseFolder(folder)) {
        return;
    }
    try {
        // A refusal and an exception end in different messages, 1290 and 1287, so a user's report
        // tells which of the two happened; only the exception is logged here.
        if (!m_app.getLocalDb()->exportAllStudiesXml(folder + kIndexFile)) {
            platform::messageBox(util::getMessage(msg::kExportingFailed1290), {}, platform::kMbOk);
            return;
        }
    } catch (const std::exception& e) {
        if (LogWriter* log = logger()) {
            log->writeFormat(LOG_ERROR, "%s(%d) %s", __func__, __LINE__, e.what());
        }
        platform::messageBox(util::getMessage(msg::kExportingFailed1287), {}, platform::kMbOk);
        return;
    }
    m_lastOpenFolder = folder;
    platform::messageBox(util::getMessage(msg::kExportingCompleted), {}, platform::kMbOk);
}

// Expects the dialogs and the local database to be there; exportStudies tests both before calling.
void MainFrame::exportChosenStudies() {
    std::string folder = m_lastOpenFolder;
    int target = kExportAll;
    int content = kImagesAndResults;
    if (!m_dialogs->exportChoices(folder, target, content)) {
        return;
    }
    std::vector<std::string> uids;
    // An empty list means all studies to the export calls below. A selection that turns out empty
    // must therefore stop here, or asking for the selected studies would export every one of them.
    if (target == kExportSelected) {
        uids = m_panes != nullptr ? m_panes->selectedStudyUids() : std::vector<std::string>{};
        if (uids.empty()) {
            platform::messageBox(util::getMessage(msg::kStudyNotSelected), {}, platform::kMbOk);
            return;
        }
    }
    // An empty folder would be the working folder, wherever that is.
    if (folder.empty()) {
        platform::messageBox(util::getMessage(msg::kExportingFailed1290), {}, platform::kMbOk);
        return;
    }
    folder = withSlash(folder);
    // When only the results are wanted, no index file is written and the export goes straight on
    // to the judgements.
    if (content == kImagesAndResults && !m_app.getLocalDb()->exportStudiesXml(folder + kIndexFile, uids)) {
        platform::messageBox(util::getMessage(msg::kExportingFailed1290), {}, platform::kMbOk);
        return;
    }
    // exportJudgements has already shown its message when it fails, so none is added here.
    if (!exportJudgements(folder, uids)) {
        return;
    }
    m_lastOpenFolder = folder;
    platform::messageBox(util::getMessage(msg::kExportingCompleted), {}, platform::kMbOk);
}

bool MainFrame::exportJudgements(const std::string& folder, const std::vector<std::string>& uids) {
    const IniFile* local = m_app.getIniFile(1);
    const std::string root = local != nullptr ? local->getString("VELTO", "ROOT", "") : "";
    // No configured folder means there are no judgements to export, which counts as success so
    // that the study export can still complete.
    if (root.empty()) {
        return true;
    }
    // The pointer needs no test here: a root that is not empty can only have come from an existing
    // settings file.
    const std::string csv = local->getString("VELTO", "CSV", "");
    // The messages of a selection and of all studies differ by number only.
    const bool all = uids.empty();
    const std::string judgeFolder = folder + kJudgeFolder;
    // The judgements name patients: their folder is private, as every folder of patient data.
    std::error_code error = platform::makeFolders(judgeFolder);
    // Both checks are needed: the first catches a folder that could not be made, the second a path
    // that exists but is something other than a folder.
    if (error || !std::filesystem::is_directory(judgeFolder, error)) {
        platform::messageBox(util::getMessage(all ? msg::kFailedExportMeasurementResult
                                                  : msg::kFailedExportMeasurementResult1288),
                             {}, platform::kMbOk);
        return false;
    }
    // All studies are one call with an empty uid, while a selection is one call for each study:
    // three uids give three calls, an empty list gives one. The loop ends at the first failure,
    // and nothing here removes what earlier calls exported.
    const std::vector<std::string> each = all ? std::vector<std::string>{""} : uids;
    for (const std::string& uid : each) {
        if (!m_app.getLocalDb()->exportJudgement(judgeFolder, withSlash(root),
                                                 csv.empty() ? csv : withSlash(csv), uid)) {
            platform::messageBox(util::getMessage(all ? msg::kFailedExportMeasurementResult1285
                                                      : msg::kFailedExportMeasurementResult1289),
                                 {}, platform::kMbOk);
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
    // With the judgement results, an export may hold them alone: the user says whether the
    // images come in too; the results come in either way.
    const bool judgements = m_app.isJudgementFeatureOn();
    // The question is asked only with the feature on; with it off, images is true at once and the
    // import is the plain one.
    const bool images = !judgements || platform::messageBox(util::getMessage(msg::kImportImagesToo), {},
                                                            platform::kMbYesNo) == platform::kIdYes;
    if (images && !importStudyIndexes(folder)) {
        return;
    }
    // importJudgements fails without a message of its own, unlike importStudyIndexes, so its
    // failure is told here.
    if (judgements && !importJudgements(folder)) {
        platform::messageBox(util::getMessage(msg::kFailedImport1282), {}, platform::kMbOk);
        return;
    }
    m_lastOpenFolder = folder;
    if (m_document != nullptr) {
        m_document->doSearch();
    }
}

bool MainFrame::importStudyIndexes(const std::string& folder) {
    const std::string index = folder + kIndexFile;
    if (!platform::entryExists(index)) {
        platform::messageBox(util::getMessage(msg::kImportingFailedIndexXml), {}, platform::kMbOk);
        return false;
    }
    // An export too large for one file goes on in index1.xml, index2.xml, ...
    std::string next = index;
    // The number belongs to the file after the one being read: the first pass reads index.xml and
    // names index1.xml, the second reads that and names index2.xml. The first missing name ends
    // the loop, so with index1.xml and index3.xml but no index2.xml, index3.xml is not read.
    for (int number = 1; platform::entryExists(next); ++number) {
        // A failure stops the run at this file; the index files read before it are not taken back
        // here.
        if (!m_app.getLocalDb()->importStudiesXml(next)) {
            platform::messageBox(util::getMessage(msg::kFailedImport1282), {}, platform::kMbOk);
            return false;
        }
        next = (boost::format("%sindex%d.xml") % folder % number).str();
    }
    return true;
}

// The way back of exportJudgements, with the same two settings: the export's judge folder is the
// source and the configured root the target. Without a root there is nowhere to put results, and
// that counts as success.
bool MainFrame::importJudgements(const std::string& folder) {
    const IniFile* local = m_app.getIniFile(1);
    const std::string root = local != nullptr ? local->getString("VELTO", "ROOT", "") : "";
    if (root.empty()) {
        return true;
    }
    const std::string csv = local->getString("VELTO", "CSV", "");
    // makeFolders returns an error code, so a true value here means that the folder could not be
    // made.
    if (platform::makeFolders(root)) {
        return false;
    }
    return m_app.getLocalDb()->importJudgement(folder + kJudgeFolder, withSlash(root),
                                               csv.empty() ? csv : withSlash(csv));
}
