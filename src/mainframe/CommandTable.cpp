#include "mainframe/CommandTable.h"

#include "core/messages/Messages.h"
#include "platform/desktop/Menu.h"

namespace commands {

namespace {

using enum Handler;
using enum Rule;

// The labels' messages: our own wording, numbered from kLabels.
constexpr unsigned kLabels = 3400;
constexpr unsigned label(unsigned offset) {
    return kLabels + offset;
}

const std::vector<Command> kTable = {
    // File
    {cmd::kSettingsProgram, "settings program", label(5), nullptr, Frame, Always},
    {cmd::kUserSettings, "user settings", label(6), nullptr, Frame, Always},
    {cmd::kEditPresets, "edit search presets", label(7), nullptr, Frame, Always},
    {cmd::kManageUsers, "user management", label(8), nullptr, Frame, Always},
    {cmd::kChangePassword, "change password", label(9), nullptr, Frame, Always},
    {cmd::kFileTypes, "file associations", label(10), nullptr, Frame, Always},
    {cmd::kOperationLog, "operation log", label(11), nullptr, Frame, Always},
    {cmd::kPublisherList, "publisher request list", label(12), nullptr, Frame, Always},
    {cmd::kProjectManagement, "project management", label(13), nullptr, Frame, Never},
    {cmd::kCsvFolder, "CSV output folder", label(14), nullptr, Frame, Never},
    {cmd::kAnyPatients, "prohibit showing several patients", label(15), nullptr, Frame, AnyPatients},
    {cmd::kSubSeries, "sub-series", label(16), nullptr, Frame, SubSeries},
    {cmd::kTakeIn, "take in", label(17), nullptr, Frame, LocalDb},
    {cmd::kImport, "import", label(18), nullptr, Frame, LocalDb},
    {cmd::kExport, "export", label(19), nullptr, Frame, LocalDb},
    {cmd::kSaveResult, "save search result", label(20), nullptr, Panes, Pane},
    {cmd::kExit, "exit", label(21), nullptr, Frame, Always},
    // Search
    {cmd::kSearchDestinations, "search destinations", label(22), nullptr, Frame, Always},
    {cmd::kSearchConditions, "search conditions", label(23), "Ctrl+F", Frame, BarHidden},
    {cmd::kCalendar, "calendar", label(24), "Ctrl+Space", Frame, BarVisible},
    {cmd::kToday, "today", label(25), "F1", Frame, Always},
    {cmd::kDayRange1, "day range 1", label(26), "F2", Frame, DayButton1},
    {cmd::kDayRange2, "day range 2", label(27), "F3", Frame, DayButton2},
    {cmd::kPatientOnly, "patient information only", label(28), "F12", Frame, Always},
    {cmd::kDetailSearch, "detail search", label(29), nullptr, Frame, Always},
    {cmd::kAutoReSearch, "automatic re-search", label(30), nullptr, Frame, AutoReSearch},
    {cmd::kRefresh, "refresh", label(31), "F5", Frame, SearchDone},
    {cmd::kClearResult, "clear result", label(32), "Esc", Frame, SearchDone},
    {cmd::kPresetMenu, "search presets", label(33), nullptr, Frame, Always},
    {cmd::kToolsMenu, "tools", label(34), nullptr, Frame, Always},
    {cmd::kFirstPreset, "search preset", label(77), nullptr, Frame, Always},
    {cmd::kFirstProgram, "external program", label(75), nullptr, Frame, Always},
    {cmd::kFirstConditionProgram, "external program with the search conditions", label(76), nullptr, Frame,
     Always},
    // The search bar's buttons
    {cmd::kCalendarButton, "calendar button", label(24), nullptr, Frame, BarVisible},
    {cmd::kTodayButton, "today button", label(25), nullptr, Frame, Always},
    {cmd::kDayButton1, "day button 1", label(26), nullptr, Frame, Always},
    {cmd::kDayButton2, "day button 2", label(27), nullptr, Frame, Always},
    {cmd::kClearButton, "clear button", label(32), nullptr, Frame, Always},
    {cmd::kSearchButton, "search button", label(1), nullptr, Frame, Always},
    {cmd::kPatientButton, "patient information button", label(28), nullptr, Frame, Always},
    {cmd::kPresetButton, "presets button", label(33), nullptr, Frame, Always},
    {cmd::kToolsButton, "tools button", label(34), nullptr, Frame, Always},
    {cmd::kDetailButton, "detail search button", label(29), nullptr, Frame, Always},
    {cmd::kExitButton, "exit button", label(21), nullptr, Frame, Always},
    // Operation: the study list's commands
    {cmd::kShow, "show", label(35), nullptr, Panes, Pane},
    {cmd::kDicomSave, "DICOM save", label(36), nullptr, Panes, Pane},
    {cmd::kDownloadSave, "DICOM save, download", label(37), nullptr, Panes, Pane},
    {cmd::kDicomTransfer, "DICOM transfer", label(38), nullptr, Panes, Pane},
    {cmd::kFtpTransfer, "FTP transfer", label(39), nullptr, Panes, Pane},
    {cmd::kSearchPatient, "search this patient", label(40), nullptr, Frame, CurrentStudy},
    {cmd::kDelete, "delete", label(41), nullptr, Panes, Pane},
    {cmd::kFilterByItem, "filter by item", label(42), nullptr, Panes, Pane},
    {cmd::kFilterByDate, "filter by date", label(43), nullptr, Panes, Pane},
    {cmd::kClearFilter, "clear filters", label(44), nullptr, Panes, Pane},
    {cmd::kOpenFolder, "open folder", label(45), nullptr, Panes, Pane},
    {cmd::kSelectAll, "select all", label(46), nullptr, Panes, Pane},
    {cmd::kCopyItem, "copy item", label(47), nullptr, Panes, Pane},
    {cmd::kAddTargetList, "add to the target list", label(49), nullptr, Panes, Pane},
    {cmd::kEditStudyInfo, "study information", label(50), nullptr, Panes, Pane},
    {cmd::kReadingRequest, "reading request", label(51), nullptr, Panes, Pane},
    {cmd::kPatientLink, "patient link", label(52), nullptr, Panes, Pane},
    {cmd::kEditProtocol, "edit protocol", label(53), nullptr, Panes, Pane},
    {cmd::kLoadAnnotations, "load annotations", label(54), nullptr, Panes, Pane},
    {cmd::kEditCycle, "cycle information", label(55), nullptr, Panes, Pane},
    {cmd::kDeleteAnnotations, "delete annotations", label(56), nullptr, Panes, Pane},
    {cmd::kDeleteJudgeResults, "delete judgement results", label(57), nullptr, Panes, Pane},
    {cmd::kJudgeResultsCsv, "judgement results CSV", label(58), nullptr, Panes, Pane},
    {cmd::kEditComment, "comment", label(59), nullptr, Panes, Pane},
    {cmd::kJudgeNotRead, "judgement not read", label(61), nullptr, Panes, Pane},
    {cmd::kJudgeRead, "judgement read", label(62), nullptr, Panes, Pane},
    {cmd::kJudgeOnHold, "judgement on hold", label(63), nullptr, Panes, Pane},
    {cmd::kJudgeNormal, "judgement normal", label(64), nullptr, Panes, Pane},
    {cmd::kJudgeAbnormal, "judgement abnormal", label(65), nullptr, Panes, Pane},
    // View
    {cmd::kTargetList, "target study list", label(66), nullptr, Frame, Pane},
    {cmd::kSearchPanel, "search condition panel", label(67), nullptr, Frame, SearchPanel},
    {cmd::kStatusBar, "status bar", label(68), nullptr, Frame, StatusBar},
    {cmd::kThumbnails, "thumbnails", label(69), nullptr, Panes, Pane},
    // Help
    {cmd::kHelp, "help", label(70), nullptr, Frame, Always},
    {cmd::kHistory, "revision history", label(71), nullptr, Frame, Always},
    {cmd::kAbout, "about", label(72), nullptr, Frame, Always},
    // The tray menu
    {cmd::kViewerOnMainMonitor, "viewer on the main monitor", label(73), nullptr, Frame, Always},
    {cmd::kResetPrevious, "reset previous values", label(74), nullptr, Frame, Always},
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
    {label(0),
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
    {label(1),
     {cmd::kSearchDestinations, S, cmd::kSearchConditions, cmd::kCalendar, cmd::kToday, cmd::kDayRange1,
      cmd::kDayRange2, cmd::kPatientOnly, cmd::kDetailSearch, S, cmd::kAutoReSearch, cmd::kRefresh,
      cmd::kClearResult}},
    {label(2), joined({kStudyOpenAndSend, kStudyReading, {S, cmd::kSearchPatient}})},
    {label(3), {cmd::kTargetList, cmd::kSearchPanel, cmd::kStatusBar, cmd::kThumbnails}},
    {label(4), {cmd::kHelp, cmd::kHistory, S, cmd::kAbout}},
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
            platform::desktop::Menu& judgement = menu->appendPopup(util::getMessage(label(60)));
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
