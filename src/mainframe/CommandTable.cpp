#include "mainframe/CommandTable.h"

#include "core/messages/MessageIds.h"
#include "core/messages/Messages.h"
#include "platform/desktop/Menu.h"

namespace commands {

namespace {

using enum Handler;
using enum Rule;

const std::vector<Command> kTable = {
    // File
    {cmd::kSettingsProgram, "settings program", msg::kSettingsProgram, nullptr, Frame, Always},
    {cmd::kUserSettings, "user settings", msg::kUserSettings, nullptr, Frame, Always},
    {cmd::kEditPresets, "edit search presets", msg::kEditSearchPresets, nullptr, Frame, Always},
    {cmd::kManageUsers, "user management", msg::kUserManagementCommand, nullptr, Frame, Always},
    {cmd::kChangePassword, "change password", msg::kChangePasswordCommand, nullptr, Frame, Always},
    {cmd::kFileTypes, "file associations", msg::kFileAssociations, nullptr, Frame, Always},
    {cmd::kOperationLog, "operation log", msg::kOperationLog, nullptr, Frame, Always},
    {cmd::kPublisherList, "publisher request list", msg::kPublisherRequestList, nullptr, Frame, Always},
    {cmd::kProjectManagement, "project management", msg::kProjectManagement, nullptr, Frame, Never},
    {cmd::kCsvFolder, "CSV output folder", msg::kCSVOutputFolder, nullptr, Frame, Never},
    {cmd::kAnyPatients, "prohibit showing several patients", msg::kProhibitShowingSeveralPatients, nullptr,
     Frame, AnyPatients},
    {cmd::kSubSeries, "sub-series", msg::kSubSeries, nullptr, Frame, SubSeries},
    {cmd::kTakeIn, "take in", msg::kTakeIn, nullptr, Frame, LocalDb},
    {cmd::kImport, "import", msg::kImport, nullptr, Frame, LocalDb},
    {cmd::kExport, "export", msg::kExportCommand, nullptr, Frame, LocalDb},
    {cmd::kSaveResult, "save search result", msg::kSaveSearchResult, nullptr, Panes, Pane},
    {cmd::kExit, "exit", msg::kExitCommand, nullptr, Frame, Always},
    // Search
    {cmd::kSearchDestinations, "search destinations", msg::kSearchDestinations, nullptr, Frame, Always},
    {cmd::kSearchConditions, "search conditions", msg::kSearchConditions, "Ctrl+F", Frame, BarHidden},
    {cmd::kCalendar, "calendar", msg::kCalendarCommand, "Ctrl+Space", Frame, BarVisible},
    {cmd::kToday, "today", msg::kTodayCommand, "F1", Frame, Always},
    {cmd::kDayRange1, "day range 1", msg::kDayRange1, "F2", Frame, DayButton1},
    {cmd::kDayRange2, "day range 2", msg::kDayRange2, "F3", Frame, DayButton2},
    {cmd::kPatientOnly, "patient information only", msg::kPatientInformationOnly, "F12", Frame, Always},
    {cmd::kDetailSearch, "detail search", msg::kDetailSearch, nullptr, Frame, Always},
    {cmd::kAutoReSearch, "automatic re-search", msg::kAutomaticReSearch, nullptr, Frame, AutoReSearch},
    {cmd::kRefresh, "refresh", msg::kRefresh, "F5", Frame, SearchDone},
    {cmd::kClearResult, "clear result", msg::kClearResult, "Esc", Frame, SearchDone},
    {cmd::kPresetMenu, "search presets", msg::kSearchPresets, nullptr, Frame, Always},
    {cmd::kToolsMenu, "tools", msg::kToolsCommand, nullptr, Frame, Always},
    {cmd::kFirstPreset, "search preset", msg::kSearchPresetCommand, nullptr, Frame, Always},
    {cmd::kFirstProgram, "external program", msg::kExternalProgram, nullptr, Frame, Always},
    {cmd::kFirstConditionProgram, "external program with the search conditions",
     msg::kExternalProgramSearchConditions, nullptr, Frame, Always},
    // The search bar's buttons
    {cmd::kCalendarButton, "calendar button", msg::kCalendarCommand, nullptr, Frame, BarVisible},
    {cmd::kTodayButton, "today button", msg::kTodayCommand, nullptr, Frame, Always},
    {cmd::kDayButton1, "day button 1", msg::kDayRange1, nullptr, Frame, Always},
    {cmd::kDayButton2, "day button 2", msg::kDayRange2, nullptr, Frame, Always},
    {cmd::kClearButton, "clear button", msg::kClearResult, nullptr, Frame, Always},
    {cmd::kSearchButton, "search button", msg::kSearchMenu, nullptr, Frame, Always},
    {cmd::kPatientButton, "patient information button", msg::kPatientInformationOnly, nullptr, Frame, Always},
    {cmd::kPresetButton, "presets button", msg::kSearchPresets, nullptr, Frame, Always},
    {cmd::kToolsButton, "tools button", msg::kToolsCommand, nullptr, Frame, Always},
    {cmd::kDetailButton, "detail search button", msg::kDetailSearch, nullptr, Frame, Always},
    {cmd::kExitButton, "exit button", msg::kExitCommand, nullptr, Frame, Always},
    // Operation: the study list's commands
    {cmd::kShow, "show", msg::kShow, nullptr, Panes, Pane},
    {cmd::kDicomSave, "DICOM save", msg::kSaveWithDicomSaveTool, nullptr, Panes, Pane},
    {cmd::kDownloadSave, "DICOM save, download", msg::kDownloadWithDicomSaveTool, nullptr, Panes, Pane},
    {cmd::kDicomTransfer, "DICOM transfer", msg::kDICOMTransfer, nullptr, Panes, Pane},
    {cmd::kFtpTransfer, "FTP transfer", msg::kFTPTransfer, nullptr, Panes, Pane},
    {cmd::kSearchPatient, "search this patient", msg::kSearchPatientSStudies, nullptr, Frame, CurrentStudy},
    {cmd::kDelete, "delete", msg::kDeleteCommand, nullptr, Panes, Pane},
    {cmd::kFilterByItem, "filter by item", msg::kFilterByItem, nullptr, Panes, Pane},
    {cmd::kFilterByDate, "filter by date", msg::kFilterByDate, nullptr, Panes, Pane},
    {cmd::kClearFilter, "clear filters", msg::kClearFilters, nullptr, Panes, Pane},
    {cmd::kOpenFolder, "open folder", msg::kOpenStudySFolder, nullptr, Panes, Pane},
    {cmd::kSelectAll, "select all", msg::kSelectAllCommand, nullptr, Panes, Pane},
    {cmd::kCopyItem, "copy item", msg::kCopyItem, nullptr, Panes, Pane},
    {cmd::kAddTargetList, "add to the target list", msg::kAddTargetList, nullptr, Panes, Pane},
    {cmd::kEditStudyInfo, "study information", msg::kStudyInformation, nullptr, Panes, Pane},
    {cmd::kReadingRequest, "reading request", msg::kReadingRequest, nullptr, Panes, Pane},
    {cmd::kPatientLink, "patient link", msg::kLinkAnotherPatient, nullptr, Panes, Pane},
    {cmd::kEditProtocol, "edit protocol", msg::kEditProtocol, nullptr, Panes, Pane},
    {cmd::kLoadAnnotations, "load annotations", msg::kLoadAnnotationsFromViewer, nullptr, Panes, Pane},
    {cmd::kEditCycle, "cycle information", msg::kCycleInformation, nullptr, Panes, Pane},
    {cmd::kDeleteAnnotations, "delete annotations", msg::kDeleteAnnotationFiles, nullptr, Panes, Pane},
    {cmd::kDeleteJudgeResults, "delete judgement results", msg::kDeleteJudgementResults, nullptr, Panes,
     Pane},
    {cmd::kJudgeResultsCsv, "judgement results CSV", msg::kJudgementResultsAsCSV, nullptr, Panes, Pane},
    {cmd::kEditComment, "comment", msg::kCommentCommand, nullptr, Panes, Pane},
    {cmd::kJudgeNotRead, "judgement not read", msg::kNotRead, nullptr, Panes, Pane},
    {cmd::kJudgeRead, "judgement read", msg::kRead, nullptr, Panes, Pane},
    {cmd::kJudgeOnHold, "judgement on hold", msg::kHold, nullptr, Panes, Pane},
    {cmd::kJudgeNormal, "judgement normal", msg::kJudgedNormal, nullptr, Panes, Pane},
    {cmd::kJudgeAbnormal, "judgement abnormal", msg::kAbnormal, nullptr, Panes, Pane},
    // View
    {cmd::kTargetList, "target study list", msg::kTargetStudyList, nullptr, Frame, Pane},
    {cmd::kSearchPanel, "search condition panel", msg::kSearchConditionPanel, nullptr, Frame, SearchPanel},
    {cmd::kStatusBar, "status bar", msg::kStatusBar, nullptr, Frame, StatusBar},
    {cmd::kThumbnails, "thumbnails", msg::kThumbnails, nullptr, Panes, Pane},
    // Help
    {cmd::kHelp, "help", msg::kHelpCommand, nullptr, Frame, Always},
    {cmd::kHistory, "revision history", msg::kRevisionHistory, nullptr, Frame, Always},
    {cmd::kAbout, "about", msg::kAbout, nullptr, Frame, Always},
    // The tray menu
    {cmd::kViewerOnMainMonitor, "viewer on the main monitor", msg::kShowViewerMainDisplay, nullptr, Frame,
     Always},
    {cmd::kResetPrevious, "reset previous values", msg::kResetPreviousValues, nullptr, Frame, Always},
    {cmd::kFirstTrayTool, "external tool", kExternalToolTitle, nullptr, Frame, Always},
};

constexpr int S = 0; // a separator

/// The lists joined in order.
std::vector<int> joined(std::initializer_list<std::vector<int>> parts) {
    std::vector<int> all;
    for (const std::vector<int>& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

/// The study commands that open and send the selection, shared by the Operation menu and the
/// study list's context menu, and the reading and file commands after them.
const std::vector<int> kStudyOpenAndSend = {
    cmd::kShow,          S, cmd::kDicomSave, cmd::kDownloadSave, cmd::kDicomTransfer, cmd::kFtpTransfer, S,
    cmd::kAddTargetList, S};
const std::vector<int> kStudyReading = {cmd::kReadingRequest,
                                        cmd::kEditComment,
                                        cmd::kPatientLink,
                                        kJudgementSubmenu,
                                        S,
                                        cmd::kLoadAnnotations,
                                        cmd::kDeleteAnnotations,
                                        cmd::kEditCycle,
                                        cmd::kDeleteJudgeResults,
                                        cmd::kJudgeResultsCsv,
                                        S,
                                        cmd::kOpenFolder,
                                        cmd::kEditStudyInfo,
                                        cmd::kDelete};

const std::vector<MenuLayout> kMainMenu = {
    {msg::kFile,
     {cmd::kSettingsProgram,
      cmd::kUserSettings,
      cmd::kEditPresets,
      S,
      cmd::kManageUsers,
      cmd::kChangePassword,
      cmd::kFileTypes,
      cmd::kOperationLog,
      cmd::kPublisherList,
      cmd::kProjectManagement,
      cmd::kCsvFolder,
      S,
      cmd::kAnyPatients,
      cmd::kSubSeries,
      S,
      cmd::kTakeIn,
      cmd::kImport,
      cmd::kExport,
      S,
      cmd::kSaveResult,
      S,
      cmd::kExit}},
    {msg::kSearchMenu,
     {cmd::kSearchDestinations, S, cmd::kSearchConditions, cmd::kCalendar, cmd::kToday, cmd::kDayRange1,
      cmd::kDayRange2, cmd::kPatientOnly, cmd::kDetailSearch, S, cmd::kAutoReSearch, cmd::kRefresh,
      cmd::kClearResult}},
    {msg::kOperationMenu, joined({kStudyOpenAndSend, kStudyReading, {S, cmd::kSearchPatient}})},
    {msg::kView, {cmd::kTargetList, cmd::kSearchPanel, cmd::kStatusBar, cmd::kThumbnails}},
    {msg::kHelp, {cmd::kHelp, cmd::kHistory, S, cmd::kAbout}},
};

const std::vector<int> kTrayMenu = {
    cmd::kSettingsProgram,     cmd::kFileTypes,     cmd::kAbout, cmd::kPublisherList,
    cmd::kViewerOnMainMonitor, cmd::kResetPrevious, S,           cmd::kExit};

const std::vector<int> kStudyPopup =
    joined({kStudyOpenAndSend,
            {cmd::kFilterByItem, cmd::kFilterByDate, cmd::kClearFilter, cmd::kCopyItem, cmd::kSelectAll, S},
            kStudyReading});

const std::vector<int> kSeriesPopup = {cmd::kShow, cmd::kEditProtocol, S, cmd::kSubSeries, cmd::kThumbnails};

} // namespace

const std::vector<Command>& table() {
    return kTable;
}

int listHead(int id) {
    if (cmd::presetPosition(id) >= 0) {
        return cmd::kFirstPreset;
    }
    for (int first : {cmd::kFirstProgram, cmd::kFirstConditionProgram, cmd::kFirstTrayTool}) {
        if (cmd::listPosition(first, id) >= 0) {
            return first;
        }
    }
    return id;
}

const Command* find(int id) {
    const int head = listHead(id);
    for (const Command& command : kTable) {
        if (command.id == head) {
            return &command;
        }
    }
    return nullptr;
}

std::string menuText(const Command& command) {
    std::string text = util::getMessage(command.label);
    if (command.shortcut != nullptr) {
        text.append(1, '\t').append(command.shortcut);
    }
    return text;
}

std::string toolTipText(unsigned id) {
    const Command* command = find(static_cast<int>(id));
    const std::string label = util::getMessage(command != nullptr ? command->label : id);
    std::string text;
    for (std::size_t i = 0; i < label.size(); ++i) {
        // "(&X)" after a Japanese label goes whole.
        if (label.compare(i, 2, "(&") == 0 && i + 3 < label.size() && label[i + 3] == ')') {
            i += 3;
        } else if (label[i] != '&') {
            text += label[i];
        } else if (i + 1 < label.size() && label[i + 1] == '&') {
            text += '&';
            ++i;
        }
    }
    return text;
}

const std::vector<MenuLayout>& mainMenu() {
    return kMainMenu;
}

const std::vector<int>& trayMenu() {
    return kTrayMenu;
}

const std::vector<int>& studyPopup() {
    return kStudyPopup;
}

const std::vector<int>& seriesPopup() {
    return kSeriesPopup;
}

std::shared_ptr<platform::desktop::Menu> buildMenu(const std::vector<int>& items) {
    auto menu = std::make_shared<platform::desktop::Menu>();
    for (int id : items) {
        if (id == S) {
            menu->appendSeparator();
        } else if (id == kJudgementSubmenu) {
            platform::desktop::Menu& judgement = menu->appendPopup(util::getMessage(msg::kReadingJudgement));
            for (int command : cmd::kReadJudgeCommands) {
                judgement.appendCommand(static_cast<unsigned>(command), menuText(*find(command)));
            }
        } else if (const Command* command = find(id)) {
            menu->appendCommand(static_cast<unsigned>(id), menuText(*command));
        }
    }
    return menu;
}

} // namespace commands
