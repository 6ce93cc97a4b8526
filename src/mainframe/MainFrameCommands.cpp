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
#include "core/text/DateUtil.h"
#include "localdb/LocalDB.h"
#include "mainframe/CommandTable.h"
#include "mainframe/MainFrame.h"
#include "mainframe/SearchPreset.h"
#include "net/ConditionDate.h"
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

/// "%d files taken in, %d skipped." and one line for each reason a file was skipped.

/// How many files the take-in took and skipped, and why, below the box's first line.
std::string takeInSummary(const DicomFileImportUtil::Tally& tally) {
    std::string text =
        "\n" +
        (boost::format(util::getMessage(msg::kTakenAndSkipped)) % tally.handled % tally.skipped()).str();
    const std::pair<unsigned, int> reasons[] = {{msg::kSkippedNotDicom, tally.notDicom},
                                                {msg::kSkippedNoPixelData, tally.noPixelData},
                                                {msg::kSkippedRefused, tally.refused}};
    for (const auto& [message, count] : reasons) {
        if (count > 0)
            text += "\n" + (boost::format(util::getMessage(message)) % count).str();
    }
    return text;
}

} // namespace

namespace {

/// The command ids of a menu, a submenu's in its place.
void collectIds(const platform::desktop::Menu& menu, std::vector<unsigned>& ids) {
    for (std::size_t i = 0; i < menu.count(); ++i) {
        const platform::desktop::MenuItem& item = menu.at(i);
        if (item.submenu) {
            collectIds(*item.submenu, ids);
        } else if (!item.isSeparator()) {
            ids.push_back(item.id);
        }
    }
}

/// A text of a message pattern filled with the numbers and an optional name.
template <typename... Args> std::string formatted(const std::string& pattern, Args... args) {
    char text[512];
    std::snprintf(text, sizeof text, pattern.c_str(), args...);
    return text;
}

/// The preset menu's item of a position: the first ten carry a mnemonic and their number key.
std::string presetText(int position, const std::string& name) {
    const int number = position + 1;
    if (position < 10) {
        return name.empty() ? formatted(util::getMessage(msg::kPresetNum), number, number, position)
                            : formatted("&%d : %s\tnum%d", number, name.c_str(), position);
    }
    return name.empty() ? formatted(util::getMessage(msg::kPreset), number, number)
                        : formatted("%d : %s", number, name.c_str());
}

/// A date field's eight digits as a date; anything else is no date.
ConditionDate dateOfField(const std::string& text) {
    ConditionDate date;
    if (text.size() != 8 || text.find_first_not_of("0123456789") != std::string::npos) {
        return date;
    }
    date =
        ConditionDate::of(std::stoi(text.substr(0, 4)), static_cast<unsigned>(std::stoi(text.substr(4, 2))),
                          static_cast<unsigned>(std::stoi(text.substr(6, 2))));
    if (!date.isValid()) {
        date.status = ConditionDate::Invalid;
    }
    return date;
}

/// A date in the date fields' display form; empty for no date.
std::string fieldTextOf(const ConditionDate& date) {
    if (!date.isValid()) {
        return {};
    }
    return util::convertDate(formatted("%04d/%02u/%02u", static_cast<int>(date.date.year()),
                                       static_cast<unsigned>(date.date.month()),
                                       static_cast<unsigned>(date.date.day())),
                             true);
}

/// The ids of a list of twenty from its first id.
std::vector<unsigned> listIds(int first) {
    std::vector<unsigned> ids;
    for (int i = 0; i < cmd::kListSize; ++i) {
        ids.push_back(static_cast<unsigned>(first + i));
    }
    return ids;
}

constexpr std::uint64_t kTrayLeftButtonDown = 0x201;
constexpr std::uint64_t kTrayRightButtonUp = 0x205;

} // namespace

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

std::vector<std::vector<unsigned>> MainFrame::menuModel() {
    std::vector<std::vector<unsigned>> model;
    for (const auto& [title, menu] : mainMenus()) {
        std::vector<unsigned> ids;
        collectIds(*menu, ids);
        model.push_back(std::move(ids));
    }
    return model;
}

std::vector<unsigned> MainFrame::trayMenuModel() {
    std::vector<unsigned> ids;
    collectIds(*cleanedMenu(commands::trayMenu()), ids);
    return ids;
}

std::shared_ptr<platform::desktop::Menu> MainFrame::trayMenu() {
    auto menu = std::make_shared<platform::desktop::Menu>();
    const ToolInfoList* tools = m_app.getTrayTools();
    if (tools != nullptr && tools->size() > 0) {
        std::shared_ptr<platform::desktop::Menu> toolItems;
        const std::vector<unsigned> ids = listIds(cmd::kFirstTrayTool);
        tools->createMenu(toolItems, ids.data(), cmd::kListSize, false);
        if (toolItems) {
            platform::desktop::Menu& submenu =
                menu->appendPopup(util::getMessage(commands::kExternalToolTitle));
            for (std::size_t i = 0; i < toolItems->count(); ++i) {
                submenu.appendCommand(toolItems->at(i).id, toolItems->at(i).text);
            }
        }
    }
    const std::shared_ptr<platform::desktop::Menu> items = cleanedMenu(commands::trayMenu());
    for (std::size_t i = 0; i < items->count(); ++i) {
        const platform::desktop::MenuItem& item = items->at(i);
        if (item.isSeparator()) {
            menu->appendSeparator();
        } else {
            menu->appendCommand(item.id, item.text, item.state);
        }
    }
    return menu;
}

std::int64_t MainFrame::onTrayNotify(std::uint64_t lParam) {
    if ((lParam == kTrayLeftButtonDown || lParam == kTrayRightButtonUp) && m_menus != nullptr) {
        m_menus->trackAtCursor(trayMenu());
    }
    return 0;
}

std::shared_ptr<platform::desktop::Menu> MainFrame::presetMenu() {
    auto menu = std::make_shared<platform::desktop::Menu>();
    const IniFile* user = m_app.getUserIni();
    bool listed = false;
    for (int position = 0; user != nullptr && position < SearchPreset::kCount; ++position) {
        SearchPreset preset;
        preset.load(*user, position, logger());
        if (preset.blank) {
            continue;
        }
        menu->appendCommand(static_cast<unsigned>(cmd::presetCommand(position)),
                            presetText(position, preset.name));
        listed = true;
    }
    if (listed) {
        menu->appendSeparator();
    }
    menu->appendCommand(cmd::kEditPresets, commands::menuText(*commands::find(cmd::kEditPresets)));
    return menu;
}

MainFrame::CommandState MainFrame::ruleState(int rule, unsigned id) const {
    using commands::Rule;
    CommandState state;
    const bool searchDone = m_document != nullptr && m_document->isSearchDone();
    switch (static_cast<Rule>(rule)) {
    case Rule::Always:
        break;
    case Rule::Never:
        state.enabled = false;
        break;
    case Rule::LocalDb:
        state.enabled = m_app.getLocalDb() != nullptr;
        break;
    case Rule::SearchDone:
        state.enabled = searchDone;
        break;
    case Rule::BarHidden:
        state.enabled = m_searchBar != nullptr && !m_searchBarVisible;
        break;
    case Rule::BarVisible:
        state.enabled = m_searchBar != nullptr && m_searchBarVisible;
        break;
    case Rule::DayButton1:
    case Rule::DayButton2: {
        const bool first = static_cast<Rule>(rule) == Rule::DayButton1;
        const std::string caption = m_searchBar ? m_searchBar->dayButtonText(first ? 1 : 2) : "";
        state.enabled = !caption.empty();
        state.text = caption.empty()
                         ? "-"
                         : formatted(util::getMessage(msg::kSearch), caption.c_str(), first ? "F2" : "F3");
        break;
    }
    case Rule::CurrentStudy: {
        std::string patientId;
        state.enabled = m_document != nullptr && m_document->currentPatientId(patientId);
        break;
    }
    case Rule::AnyPatients:
        state.checked = m_document != nullptr && m_document->isAnyPatients();
        break;
    case Rule::SubSeries:
        state.checked = m_document != nullptr && m_document->isSubSeriesMode();
        break;
    case Rule::AutoReSearch:
        state.checked = m_autoReSearch && m_autoReSearchMinutes > 0;
        break;
    case Rule::SearchPanel:
        state.enabled = m_searchBar != nullptr;
        state.checked = m_searchBar != nullptr && m_searchBarVisible;
        break;
    case Rule::StatusBar:
        state.checked = m_statusBarVisible;
        break;
    case Rule::Pane:
        if (m_panes == nullptr || !m_panes->paneCommandState(id, state.enabled, state.checked)) {
            state.enabled = false;
        }
        break;
    }
    return state;
}

MainFrame::CommandState MainFrame::updateCommand(unsigned id) const {
    const commands::Command* command = commands::find(static_cast<int>(id));
    return ruleState(static_cast<int>(command != nullptr ? command->rule : commands::Rule::Pane), id);
}

bool MainFrame::onCommand(unsigned id) {
    const bool handled = runCommand(id);
    // A command may change what the filter bar's buttons show (a search, a toggle).
    if (m_panes != nullptr) {
        m_panes->updateToolButtons();
    }
    return handled;
}

bool MainFrame::runCommand(unsigned id) {
    prepareForCommand();
    const int command = static_cast<int>(id);
    if (const int position = cmd::listPosition(cmd::kFirstTrayTool, command); position >= 0) {
        if (ToolInfoList* tools = m_app.getTrayTools()) {
            tools->execute(static_cast<std::size_t>(position), m_app.getLoginInfo(),
                           m_app.getProfilePath("Temp"));
        }
        return true;
    }
    if (const int position = cmd::presetPosition(command); position >= 0) {
        applyPreset(position);
        return true;
    }
    if (const int position = cmd::listPosition(cmd::kFirstProgram, command); position >= 0) {
        runProgram(position);
        return true;
    }
    if (const int position = cmd::listPosition(cmd::kFirstConditionProgram, command); position >= 0) {
        runConditionProgram(position);
        return true;
    }
    switch (command) {
    case cmd::kSettingsProgram:
        startProgram(kSettingsProgramFile, true);
        break;
    case cmd::kPublisherList:
        if (platform::entryExists(util::getModuleFolder(nullptr, kPublisherProgram))) {
            startProgram(kPublisherProgram, false);
        }
        break;
    case cmd::kAnyPatients:
        if (m_document != nullptr) {
            m_document->setAnyPatients(!m_document->isAnyPatients());
            updateDestinationText();
        }
        break;
    case cmd::kSubSeries:
        if (m_document != nullptr) {
            m_document->setSubSeriesMode(!m_document->isSubSeriesMode());
        }
        break;
    case cmd::kExport:
        exportStudies();
        break;
    case cmd::kImport:
        importStudies();
        break;
    case cmd::kTakeIn:
        onImport();
        break;
    case cmd::kAbout:
        m_app.onAppAbout();
        break;
    case cmd::kExit:
        platform::ipc::postMessage(handle(), platform::ipc::WM_CLOSE, 0, 0);
        break;
    case cmd::kHelp:
        m_app.showManual(handle());
        break;
    case cmd::kHistory:
        m_app.showHistory(handle());
        break;
    case cmd::kToday:
    case cmd::kTodayButton:
    case cmd::kDayRange1:
    case cmd::kDayButton1:
    case cmd::kDayRange2:
    case cmd::kDayButton2:
        if (m_searchBar != nullptr) {
            m_searchBar->setDayRange(command == cmd::kToday || command == cmd::kTodayButton      ? 0
                                     : command == cmd::kDayRange1 || command == cmd::kDayButton1 ? 1
                                                                                                 : 2);
            m_searchBar->search();
        }
        break;
    case cmd::kPatientOnly:
    case cmd::kPatientButton:
        if (m_searchBar != nullptr) {
            if (m_searchBar->patientId().empty()) {
                platform::messageBox(util::getMessage(msg::kPatientIDNotSpecified1293), {}, platform::kMbOk);
            } else {
                runSearch(true);
            }
        }
        break;
    case cmd::kRefresh:
        if (m_document != nullptr && m_document->isSearchDone()) {
            onReSearch();
        }
        break;
    case cmd::kClearResult:
        if (m_searchBar != nullptr) {
            m_searchBar->clearConditions(false);
        }
        if (m_document != nullptr) {
            m_document->clearSelection();
        }
        break;
    case cmd::kClearButton:
        if (m_searchBar != nullptr) {
            m_searchBar->clearConditions(false);
        }
        break;
    case cmd::kSearchButton:
        if (m_searchBar != nullptr) {
            m_searchBar->search();
        }
        break;
    case cmd::kExitButton:
        platform::ipc::postMessage(handle(), platform::ipc::WM_CLOSE, 0, 0);
        break;
    case cmd::kViewerOnMainMonitor:
        restartWith(1, 1, 1299);
        break;
    case cmd::kResetPrevious:
        restartWith(2, 0, 1300);
        break;
    case cmd::kDetailSearch:
    case cmd::kDetailButton:
        // The dialog searches by itself; its result changes nothing here.
        if (m_dialogs != nullptr && m_document != nullptr) {
            if (SearchDocument* view = m_document->searchDocument()) {
                m_dialogs->detailSearch(*view);
            }
        }
        break;
    case cmd::kSearchDestinations:
        onQueryFrom();
        break;
    case cmd::kAutoReSearch:
        onAutoReSearch();
        break;
    case cmd::kUserSettings:
        onUserSettings();
        break;
    case cmd::kFileTypes:
    case cmd::kManageUsers:
    case cmd::kChangePassword:
    case cmd::kOperationLog:
        runAdministrationDialog(id);
        break;
    case cmd::kSearchPanel:
        if (m_searchBar != nullptr) {
            m_searchBarVisible = !m_searchBarVisible;
            showControlBars();
            if (m_panes != nullptr) {
                m_panes->recreateFilterBar();
            }
            updateDestinationText();
        }
        break;
    case cmd::kStatusBar:
        m_statusBarVisible = !m_statusBarVisible;
        showControlBars();
        break;
    case cmd::kCalendar:
    case cmd::kCalendarButton:
        onCalendar();
        break;
    case cmd::kSearchConditions:
        onSearchConditions();
        break;
    case cmd::kPresetMenu:
    case cmd::kPresetButton:
        showPopupAt(cmd::kPresetButton, presetMenu());
        break;
    case cmd::kEditPresets:
        onEditPresets();
        break;
    case cmd::kToolsMenu:
    case cmd::kToolsButton:
        showProgramMenu();
        break;
    case cmd::kSearchPatient:
        onSearchPatient();
        break;
    case cmd::kTargetList:
        if (m_panes != nullptr) {
            m_panes->showTargetList(true);
        }
        break;
    case cmd::kProjectManagement:
    case cmd::kCsvFolder:
        // Shown disabled: nothing in the program handles them.
        break;
    default:
        // What the main window does not handle goes to the panes, as MFC routes a command from
        // the frame to its views.
        return m_panes != nullptr && m_panes->onPaneCommand(id);
    }
    return true;
}

void MainFrame::showPopupAt(int buttonId, std::shared_ptr<platform::desktop::Menu> menu) {
    // At the bar's button while the bar shows, else at the cursor.
    if (m_searchBar != nullptr && m_searchBarVisible && m_searchBar->showMenuAtButton(buttonId, menu)) {
        return;
    }
    if (m_menus != nullptr) {
        m_menus->trackAtCursor(std::move(menu));
    }
}

void MainFrame::onCalendar() {
    if (m_searchBar == nullptr || !m_searchBarVisible || m_dialogs == nullptr) {
        return;
    }
    ConditionDate from = dateOfField(m_searchBar->fromDate());
    ConditionDate to = dateOfField(m_searchBar->toDate());
    platform::gfx::RECT button{};
    m_searchBar->buttonRect(cmd::kCalendarButton, button);
    m_dialogs->calendar(from, to, button.left, button.bottom);
    // Cancelled or not, the fields show the dates as they stand.
    m_searchBar->setDates(fieldTextOf(from), fieldTextOf(to));
}

void MainFrame::onSearchConditions() {
    if (m_searchBar == nullptr || m_searchBarVisible || m_dialogs == nullptr) {
        return;
    }
    SearchPreset conditions;
    m_searchBar->storeToPreset(conditions);
    if (m_dialogs->searchConditions(conditions)) {
        m_searchBar->applyPreset(conditions);
        m_searchBar->search();
    }
}

void MainFrame::onEditPresets() {
    if (m_dialogs != nullptr && m_dialogs->editPresets()) {
        m_app.saveUserIni();
    }
}

void MainFrame::applyPreset(int position) {
    const IniFile* user = m_app.getUserIni();
    if (m_searchBar == nullptr || user == nullptr) {
        return;
    }
    SearchPreset preset;
    preset.load(*user, position, logger());
    if (preset.blank) {
        return;
    }
    if (!user->getBool("SEARCH", "FINDALL", false) && preset.isEmpty(true)) {
        platform::messageBox(util::getMessage(msg::kSearchConditionNotSpecified), {}, platform::kMbOk);
        return;
    }
    m_searchBar->applyPreset(preset);
    m_searchBar->search();
    m_searchBar->clearExtraConditions();
}

void MainFrame::showProgramMenu() {
    const ToolInfoList* tools = m_app.getFindTools();
    if (tools == nullptr || tools->size() == 0) {
        return;
    }
    std::shared_ptr<platform::desktop::Menu> menu;
    const std::vector<unsigned> ids = listIds(cmd::kFirstConditionProgram);
    tools->createMenu(menu, ids.data(), cmd::kListSize, false);
    if (menu) {
        showPopupAt(cmd::kToolsButton, std::move(menu));
    }
}

void MainFrame::runProgram(int position) {
    const ToolInfoList* tools = m_app.getFindTools();
    if (tools == nullptr || m_panes == nullptr || m_document == nullptr) {
        return;
    }
    const std::string temp = m_app.getProfilePath("Temp");
    for (StudyInfo* study : m_panes->selectedStudies()) {
        if (!m_document->loadSeries(*study)) {
            continue;
        }
        if (!tools->execute(static_cast<std::size_t>(position), study, m_app.getLoginInfo(), temp)) {
            break;
        }
    }
}

void MainFrame::runConditionProgram(int position) {
    const ToolInfoList* tools = m_app.getFindTools();
    if (tools == nullptr || m_searchBar == nullptr) {
        return;
    }
    // A record of the conditions, found by no source.
    constexpr int kNoSource = 0;
    StudyInfo study(kNoSource);
    if (m_searchBar->fillStudyFromConditions(study)) {
        tools->execute(static_cast<std::size_t>(position), &study, m_app.getLoginInfo(),
                       m_app.getProfilePath("Temp"));
    }
}

void MainFrame::onSearchPatient() {
    std::string patientId;
    if (m_searchBar == nullptr || m_document == nullptr || !m_document->currentPatientId(patientId)) {
        return;
    }
    m_searchBar->clearConditions(false);
    m_searchBar->setPatientId(patientId);
    m_searchBar->search();
}

void MainFrame::updateSearchDestinations() {
    if (m_searchBar != nullptr) {
        m_searchBar->updateExtraKeyState();
    }
    updateDestinationText();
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
    updateSearchDestinations();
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
    updateSearchDestinations();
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
        platform::messageBox(util::getMessage(msg::kFailedImport) + takeInSummary(tally), {},
                             platform::kMbOk);
        return;
    }
    m_lastOpenFolder = folder;
    platform::messageBox(util::getMessage(msg::kImportingCompleted) + takeInSummary(tally), {},
                         platform::kMbOk);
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
    if (content == kImagesAndResults && !m_app.getLocalDb()->exportStudiesXml(folder + kIndexFile, uids)) {
        platform::messageBox(util::getMessage(msg::kExportingFailed1290), {}, platform::kMbOk);
        return;
    }
    if (!exportJudgements(folder, uids)) {
        return;
    }
    m_lastOpenFolder = folder;
    platform::messageBox(util::getMessage(msg::kExportingCompleted), {}, platform::kMbOk);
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
        platform::messageBox(util::getMessage(msg::kImportingFailedIndexXml), {}, platform::kMbOk);
        return;
    }
    if (!m_app.getLocalDb()->importStudiesXml(index)) {
        platform::messageBox(util::getMessage(msg::kFailedImport1282), {}, platform::kMbOk);
        return;
    }
    m_lastOpenFolder = folder;
    if (m_document != nullptr) {
        m_document->doSearch();
    }
}
