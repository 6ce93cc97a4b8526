#pragma once

/// The client's command ids, named once: the menus, the tool and search bar buttons, the
/// context menus, the tray menu, the shortcuts and other programs' WM_COMMAND all use these
/// numbers, which stay the wire form. The search bar's buttons send their control ids.
namespace cmd {

// ---- the File menu ---------------------------------------------------------------------------
constexpr int kSettingsProgram = 32839;
constexpr int kUserSettings = 32772;
constexpr int kEditPresets = 32827;
constexpr int kManageUsers = 32773;
constexpr int kChangePassword = 32774;
constexpr int kFileTypes = 32775;
constexpr int kOperationLog = 32776;
constexpr int kPublisherList = 32912;
/// Shown disabled: nothing in the program handles them.
constexpr int kProjectManagement = 32810;
constexpr int kCsvFolder = 32811;
constexpr int kAnyPatients = 32790;
constexpr int kSubSeries = 32806;
constexpr int kTakeIn = 32783;
constexpr int kImport = 32935;
constexpr int kExport = 32936;
constexpr int kSaveResult = 32789;
constexpr int kExit = 57665;

// ---- the Search menu and the search bar's buttons ---------------------------------------------
constexpr int kSearchDestinations = 32930;
constexpr int kSearchConditions = 32822;
constexpr int kCalendar = 32784;
constexpr int kToday = 32785;
constexpr int kDayRange1 = 32786;
constexpr int kDayRange2 = 32787;
constexpr int kPatientOnly = 32788;
constexpr int kDetailSearch = 32952;
constexpr int kAutoReSearch = 32777;
constexpr int kRefresh = 32853;
constexpr int kClearResult = 32854;
constexpr int kPresetMenu = 32821;
constexpr int kToolsMenu = 32906;
constexpr int kCalendarButton = 2018;
constexpr int kTodayButton = 2019;
constexpr int kDayButton1 = 2020;
constexpr int kDayButton2 = 2021;
constexpr int kClearButton = 2023;
constexpr int kSearchButton = 2024;
constexpr int kPatientButton = 2025;
constexpr int kPresetButton = 2026;
constexpr int kToolsButton = 2027;
constexpr int kDetailButton = 2032;
constexpr int kExitButton = 2033;

// ---- the Operation menu: the study list's commands --------------------------------------------
constexpr int kShow = 32791;
constexpr int kDicomSave = 32795;
constexpr int kDownloadSave = 32909;
constexpr int kDicomTransfer = 32796;
constexpr int kFtpTransfer = 32797;
constexpr int kSearchPatient = 32798;
constexpr int kDelete = 32799;
constexpr int kFilterByItem = 32800;
constexpr int kFilterByDate = 32801;
constexpr int kClearFilter = 32802;
constexpr int kOpenFolder = 32803;
constexpr int kSelectAll = 32804;
constexpr int kCopyItem = 32814;
constexpr int kAddTargetList = 32819;
constexpr int kEditStudyInfo = 32852;
constexpr int kReadingRequest = 32860;
constexpr int kPatientLink = 32884;
constexpr int kEditProtocol = 32932;
constexpr int kLoadAnnotations = 32938;
constexpr int kEditCycle = 32939;
constexpr int kDeleteAnnotations = 32941;
constexpr int kDeleteJudgeResults = 32946;
constexpr int kJudgeResultsCsv = 32950;
constexpr int kEditComment = 32991;
/// Reading judgement: not read, read, on hold, normal, abnormal (see readJudgeState).
constexpr int kJudgeNotRead = 32918;
constexpr int kJudgeRead = 32919;
constexpr int kJudgeOnHold = 32920;
constexpr int kJudgeNormal = 32921;
constexpr int kJudgeAbnormal = 32922;
constexpr int kReadJudgeCommands[] = {kJudgeNotRead, kJudgeRead, kJudgeOnHold, kJudgeNormal, kJudgeAbnormal};
/// The judgement state each command sets, in the order of kReadJudgeCommands: normal is
/// state 4 and abnormal state 3.
constexpr int kReadJudgeStates[] = {0, 1, 2, 4, 3};
constexpr int kReadJudgeCount = 5;

/// The state a judgement command sets; -1 for another command.
constexpr int readJudgeState(int command) {
    for (int i = 0; i < kReadJudgeCount; ++i) {
        if (kReadJudgeCommands[i] == command) {
            return kReadJudgeStates[i];
        }
    }
    return -1;
}

/// The judgement command that sets the state; 0 for a state no command sets.
constexpr int readJudgeCommand(int state) {
    for (int i = 0; i < kReadJudgeCount; ++i) {
        if (kReadJudgeStates[i] == state) {
            return kReadJudgeCommands[i];
        }
    }
    return 0;
}

// ---- the View and Help menus ------------------------------------------------------------------
constexpr int kTargetList = 32817;
constexpr int kSearchPanel = 32843;
constexpr int kStatusBar = 59393;
constexpr int kThumbnails = 32805;
constexpr int kHelp = 32807;
constexpr int kHistory = 32808;
constexpr int kAbout = 57664;

// ---- the tray menu ----------------------------------------------------------------------------
constexpr int kViewerOnMainMonitor = 32987;
constexpr int kResetPrevious = 32988;

// ---- lists of twenty, by position 0 to 19 -----------------------------------------------------
constexpr int kListSize = 20;
/// Search presets: positions 0 to 9 count up from this id, 10 to 19 down from kLastPresetDown.
constexpr int kFirstPreset = 32828;
constexpr int kLastPresetDown = 32962;
/// The external programs for the selected studies, and the same with the search conditions.
constexpr int kFirstProgram = 32863;
constexpr int kFirstConditionProgram = 32886;
/// The external tools of the tray menu.
constexpr int kFirstTrayTool = 32963;

/// The preset command of a position 0 to 19.
constexpr int presetCommand(int position) {
    return position < 10 ? kFirstPreset + position : kLastPresetDown - (position - 10);
}

/// The position 0 to 19 of a preset command; -1 for another command.
constexpr int presetPosition(int command) {
    if (command >= kFirstPreset && command < kFirstPreset + 10) {
        return command - kFirstPreset;
    }
    if (command <= kLastPresetDown && command > kLastPresetDown - 10) {
        return 10 + (kLastPresetDown - command);
    }
    return -1;
}

/// The position 0 to 19 of a command in the list starting at first; -1 outside it.
constexpr int listPosition(int first, int command) {
    return command >= first && command < first + kListSize ? command - first : -1;
}

} // namespace cmd
