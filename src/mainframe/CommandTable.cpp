/*
 * Answers from one table what a command id runs, how its menu item shows and whether it is hidden
 * or refused. find first reduces an id inside a preset, program or tool list to the list's first
 * id, then looks up the row; the handler and the state rule still receive the original id, from
 * which they work out the position. run tests for a refusal before it calls a handler, and ids
 * without a row fall through to the panes. The menu layouts hold only ids, which buildMenu turns
 * into items with the texts of their rows.
 */
#include "mainframe/CommandTable.h"

#include "appbase/LoginInfo.h"
#include "core/files/LogWriter.h"
#include "core/messages/MessageIds.h"
#include "core/messages/Messages.h"
#include "core/settings/IniFile.h"
#include "core/system/SystemHelpers.h"
#include "mainframe/MainFrame.h"
#include "mainframe/SearchBarCommands.h"
#include "platform/desktop/Menu.h"
#include "platform/ipc/Messaging.h"
#include "platform/ipc/WindowMessages.h"
#include "platform/os/Files.h"
#include "profiles/ToolInfoList.h"
#include "records/study/StudyInfo.h"
#include "shell/KyClientApp.h"

namespace commands {

namespace {

using enum Owner;

// ---- handlers: a member of the owner, called with nothing or with the list position ----------

template <auto Method> bool onFrame(Targets& t, int) {
    (t.frame.*Method)();
    // Whatever the method returns is dropped: true means that the command was handled, not that it
    // achieved something.
    return true;
}
// The method is a template argument, so each row gets a plain function that fits the Handler
// pointer type; a lambda that captured the method would not convert to it.
template <auto Method> bool onSearch(Targets& t, int) {
    (t.search.*Method)();
    return true;
}
/// A search bar command with a fixed argument (the day button).
template <auto Method, int Argument> bool onSearchWith(Targets& t, int) {
    (t.search.*Method)(Argument);
    return true;
}
/// The frame's administration dialogs, chosen by the id.
bool adminDialog(Targets& t, int id) {
    // The id is passed on unchanged, so one handler serves several rows and the frame tells the
    // dialogs apart.
    t.frame.runAdministrationDialog(static_cast<unsigned>(id));
    return true;
}
/// What the study view, the series view or the target list runs.
bool toPanes(Targets& t, int id) {
    // This is the one handler of the table that can return false, either because there are no
    // panes or because none of them took the command. run hands that result to its caller.
    return t.panes != nullptr && t.panes->onPaneCommand(static_cast<unsigned>(id));
}
/// Closes the window as its close box does.
bool closeWindow(Targets& t, int) {
    platform::ipc::postMessage(t.frame.handle(), platform::ipc::WM_CLOSE, 0, 0);
    return true;
}
/// The publisher request queue, when its program is installed.
bool startPublisherList(Targets& t, int) {
    // When the program is absent nothing starts, yet the command still counts as handled.
    if (platform::entryExists(util::getModuleFolder(nullptr, MainFrame::kPublisherProgram))) {
        t.frame.startProgram(MainFrame::kPublisherProgram, false);
    }
    return true;
}
/// The tray's external tool of the id's position.
bool runTrayTool(Targets& t, int id) {
    KyClientApp& app = t.frame.app();
    if (ToolInfoList* tools = app.getTrayTools()) {
        // run reaches this row only through listHead, which sends here ids with a non-negative
        // position in the tray list, so the cast to an unsigned type does not meet a negative
        // number.
        tools->execute(static_cast<std::size_t>(cmd::listPosition(cmd::kFirstTrayTool, id)),
                       app.getLoginInfo(), app.getProfilePath("Temp"));
    }
    return true;
}
/// The document's switches: several patients in the viewer (the destination text says so) and
/// the sub-series mode.
bool toggleAnyPatients(Targets& t, int) {
    if (FrameDocument* document = t.frame.document()) {
        document->setAnyPatients(!document->isAnyPatients());
        // Refreshed after the flag is flipped, so that the text is made from the new setting.
        t.frame.updateDestinationText();
    }
    return true;
}
bool toggleSubSeries(Targets& t, int) {
    if (FrameDocument* document = t.frame.document()) {
        document->setSubSeriesMode(!document->isSubSeriesMode());
    }
    return true;
}
/// Searches again while a search result shows.
bool refresh(Targets& t, int) {
    // run does not consult the state rules, so this repeats the test of searchDone. Without it, a
    // refresh sent while its menu item is disabled would start a search with no result showing.
    if (t.frame.document() != nullptr && t.frame.document()->isSearchDone()) {
        t.frame.onReSearch();
    }
    return true;
}
/// The external program of the id's position for each selected study, its series loaded.
bool runProgram(Targets& t, int id) {
    KyClientApp& app = t.frame.app();
    const ToolInfoList* tools = app.getFindTools();
    FrameDocument* document = t.frame.document();
    if (tools == nullptr || t.panes == nullptr || document == nullptr) {
        // A missing tool list, pane set or document leaves nothing to run on; the command is still
        // reported as handled.
        return true;
    }
    // Worked out once, before the loop: every selected study goes to the same tool.
    const auto position = static_cast<std::size_t>(cmd::listPosition(cmd::kFirstProgram, id));
    const std::string temp = app.getProfilePath("Temp");
    for (StudyInfo* study : t.panes->selectedStudies()) {
        // The series are loaded before the tool sees the study. A study whose series do not load
        // is skipped and the loop goes on, whereas a false from execute ends it. With three
        // studies selected and the second failing to load, the tool runs for the first and third;
        // if execute returns false for the first, the other two are not even loaded.
        if (document->loadSeries(*study) && !tools->execute(position, study, app.getLoginInfo(), temp)) {
            break;
        }
    }
    return true;
}
/// Shown disabled: nothing in the program handles it.
bool nothing(Targets&, int) {
    return true;
}

// ---- enabling and checking rules -------------------------------------------------------------

CommandState stateWith(bool enabled, bool checked = false) {
    // The text stays empty here, which leaves the item's own text in place. Of the rules below,
    // only dayButton fills it.
    CommandState state;
    state.enabled = enabled;
    state.checked = checked;
    return state;
}

CommandState always(const MainFrame&, int) {
    return stateWith(true);
}
/// Shown disabled: nothing handles it in this edition.
CommandState never(const MainFrame&, int) {
    return stateWith(false);
}
CommandState localDb(const MainFrame& f, int) {
    return stateWith(f.app().getLocalDb() != nullptr);
}
/// A search completed.
CommandState searchDone(const MainFrame& f, int) {
    return stateWith(f.document() != nullptr && f.document()->isSearchDone());
}
/// The search bar exists and is hidden.
CommandState barHidden(const MainFrame& f, int) {
    // hasBar is asked as well because a frame without a search bar also has none visible; without
    // that test the command would be enabled with nothing to show.
    return stateWith(f.searchCommands().hasBar() && !f.isSearchBarVisible());
}
CommandState barShown(const MainFrame& f, int) {
    return stateWith(f.searchCommands().isBarShown());
}
/// Named and enabled after the first or second day button.
template <int Button> CommandState dayButton(const MainFrame& f, int) {
    CommandState state;
    // One call does two jobs: its result says whether the button is usable, and it writes the
    // button's name into state.text, which then replaces the label of the row.
    state.enabled = f.searchCommands().dayButtonState(Button, state.text);
    return state;
}
/// The document has a current study.
CommandState currentStudy(const MainFrame& f, int) {
    // Needed only as the output argument of currentPatientId. The rule uses the returned bool and
    // drops the id itself.
    std::string patientId;
    return stateWith(f.document() != nullptr && f.document()->currentPatientId(patientId));
}
/// Checked while the viewer may show several patients.
CommandState anyPatients(const MainFrame& f, int) {
    // Without a document the item stays enabled but unchecked, and toggleAnyPatients then changes
    // nothing.
    return stateWith(true, f.document() != nullptr && f.document()->isAnyPatients());
}
CommandState subSeries(const MainFrame& f, int) {
    return stateWith(true, f.document() != nullptr && f.document()->isSubSeriesMode());
}
/// Checked while the automatic search runs.
CommandState autoReSearch(const MainFrame& f, int) {
    // Both conditions count: with the automatic search switched on but an interval of 0 minutes,
    // the item shows unchecked.
    return stateWith(true, f.isAutoReSearch() && f.getAutoReSearchMinutes() > 0);
}
/// Enabled with a search bar, checked while it shows.
CommandState searchPanel(const MainFrame& f, int) {
    return stateWith(f.searchCommands().hasBar(), f.searchCommands().isBarShown());
}
CommandState statusBar(const MainFrame& f, int) {
    return stateWith(true, f.isStatusBarVisible());
}
/// The study or series view's rule; disabled where no pane knows the command.
CommandState pane(const MainFrame& f, int id) {
    CommandState state;
    if (f.panes() == nullptr ||
        !f.panes()->paneCommandState(static_cast<unsigned>(id), state.enabled, state.checked)) {
        // CommandState starts out enabled, so without this reset a command that no pane knows, or
        // any pane command while there are no panes, would show as available.
        state.enabled = false;
    }
    return state;
}

// ---- hide rules: what the options, rights and sources of the client remove --------------------

/// Not offered in this edition.
bool inNoEdition(KyClientApp&) {
    // The rows use this as a plain offer rule, not through byRight. Their commands therefore stay
    // out of the menus, yet run still calls their handlers when the id is sent.
    return true;
}
bool withoutJudgement(KyClientApp& app) {
    return !app.isJudgementFeatureOn();
}
bool withoutLocalDb(KyClientApp& app) {
    return app.getLocalDb() == nullptr;
}
template <std::uint32_t Right> bool withoutRight(KyClientApp& app) {
    // The right is a template argument because a HideTest receives nothing but the application;
    // each right used in the table becomes a function of its own.
    return !app.hasRight(Right);
}
bool withNonListOutputRight(KyClientApp& app) {
    // The sense is the reverse of withoutRight: here holding the right is what hides the command.
    return app.hasRight(rights::kNonListOutput);
}
bool withoutDownloadRights(KyClientApp& app) {
    // Both conditions must be met to keep the command. A role below kRoleAdmin hides it even when
    // the DICOM right is present, and so does a missing right for a role that is high enough.
    return app.getUserRole() < kRoleAdmin || !app.hasRight(rights::kDicom);
}
bool withoutFtp(KyClientApp& app) {
    const IniFile* local = app.getIniFile(1);
    // The transfer has to be switched on explicitly: a missing file, a missing entry and a false
    // entry all hide the command.
    return local == nullptr || !local->getBool("FTP", "USE", false);
}
bool withoutStudyComments(KyClientApp& app) {
    const IniFile* common = app.getIniFile(0);
    // Two switches must agree: the option in the settings file and the flag in the login
    // information. Either one being off hides the comment command, and so does a missing settings
    // file.
    return common == nullptr || !common->getBool("OPTION", "USE_STUDY_COMMENT", false) ||
           !app.getLoginInfo()->useStudyComment;
}
bool withoutManual(KyClientApp& app) {
    return app.getManualUrl().empty();
}
bool withoutHistory(KyClientApp& app) {
    return app.getHistoryUrl().empty();
}

// Its test is null, which isHidden reads as never hidden.
constexpr HideRule kShown{};
/// A hide rule of a right: the command is refused where it runs as well.
constexpr HideRule byRight(HideTest test) {
    // Kind::Right is what isRefused looks for. A bare test written in a row converts to a HideRule
    // of Kind::Offer instead, which hides the command but lets it run, so adding or dropping
    // byRight in a row changes whether the command can be run and not just whether it shows.
    return {HideRule::Kind::Right, test};
}
using SBC = SearchBarCommands;

// Each row must have an id of its own, because find stops at the first match and a second row with
// the same id would never be reached. A list of presets, programs or tools has a single row, under
// its first id. The search bar's buttons have separate ids and rows, which lets their rules differ
// from those of the menu items: kDayRange1 follows dayButton<1> and can be disabled, while
// kDayButton1 uses always. The state rule only affects how an item shows; a handler that needs a
// condition has to test it itself.
const std::vector<Command> kTable = {
    // File
    {cmd::kSettingsProgram, "settings program", msg::kSettingsProgram, nullptr, Frame, always,
     [](Targets& t, int) { return t.frame.startProgram(MainFrame::kSettingsProgram, true), true; },
     inNoEdition},
    {cmd::kUserSettings, "user settings", msg::kUserSettings, nullptr, Frame, always,
     onFrame<&MainFrame::onUserSettings>, inNoEdition},
    {cmd::kEditPresets, "edit search presets", msg::kEditSearchPresets, nullptr, Frame, always,
     onFrame<&MainFrame::onEditPresets>, byRight(withoutRight<rights::kNoPreset>)},
    {cmd::kManageUsers, "user management", msg::kUserManagementCommand, nullptr, Frame, always, adminDialog,
     inNoEdition},
    {cmd::kChangePassword, "change password", msg::kChangePasswordCommand, nullptr, Frame, always,
     adminDialog, inNoEdition},
    {cmd::kFileTypes, "file associations", msg::kFileAssociations, nullptr, Frame, always, adminDialog,
     inNoEdition},
    {cmd::kOperationLog, "operation log", msg::kOperationLog, nullptr, Frame, always, adminDialog,
     inNoEdition},
    {cmd::kPublisherList, "publisher request list", msg::kPublisherRequestList, nullptr, Frame, always,
     startPublisherList, inNoEdition},
    {cmd::kProjectManagement, "project management", msg::kProjectManagement, nullptr, Frame, never, nothing,
     inNoEdition},
    {cmd::kCsvFolder, "CSV output folder", msg::kCSVOutputFolder, nullptr, Frame, never, nothing,
     inNoEdition},
    {cmd::kAnyPatients, "prohibit showing several patients", msg::kProhibitShowingSeveralPatients, nullptr,
     Frame, anyPatients, toggleAnyPatients, inNoEdition},
    {cmd::kSubSeries, "sub-series", msg::kSubSeries, nullptr, Frame, subSeries, toggleSubSeries, kShown},
    {cmd::kTakeIn, "take in", msg::kTakeIn, nullptr, Frame, localDb, onFrame<&MainFrame::onImport>,
     withoutLocalDb},
    {cmd::kImport, "import", msg::kImport, nullptr, Frame, localDb, onFrame<&MainFrame::importStudies>,
     withoutLocalDb},
    {cmd::kExport, "export", msg::kExportCommand, nullptr, Frame, localDb, onFrame<&MainFrame::exportStudies>,
     withoutLocalDb},
    {cmd::kSaveResult, "save search result", msg::kSaveSearchResult, nullptr, Panes, pane, toPanes,
     byRight(withNonListOutputRight)},
    {cmd::kExit, "exit", msg::kExitCommand, nullptr, Frame, always, closeWindow, kShown},
    // Search
    {cmd::kSearchDestinations, "search destinations", msg::kSearchDestinations, nullptr, Frame, always,
     onFrame<&MainFrame::onQueryFrom>, kShown},
    {cmd::kSearchConditions, "search conditions", msg::kSearchConditions, "Ctrl+F", SearchBar, barHidden,
     onSearch<&SBC::searchConditions>, kShown},
    {cmd::kCalendar, "calendar", msg::kCalendarCommand, "Ctrl+Space", SearchBar, barShown,
     onSearch<&SBC::calendar>, kShown},
    {cmd::kToday, "today", msg::kTodayCommand, "F1", SearchBar, always, onSearchWith<&SBC::searchDays, 0>,
     kShown},
    {cmd::kDayRange1, "day range 1", msg::kDayRange1, "F2", SearchBar, dayButton<1>,
     onSearchWith<&SBC::searchDays, 1>, kShown},
    {cmd::kDayRange2, "day range 2", msg::kDayRange2, "F3", SearchBar, dayButton<2>,
     onSearchWith<&SBC::searchDays, 2>, kShown},
    {cmd::kPatientOnly, "patient information only", msg::kPatientInformationOnly, "F12", SearchBar, always,
     onSearch<&SBC::searchPatientOnly>, kShown},
    {cmd::kDetailSearch, "detail search", msg::kDetailSearch, nullptr, SearchBar, always,
     onSearch<&SBC::detailSearch>, kShown},
    {cmd::kAutoReSearch, "automatic re-search", msg::kAutomaticReSearch, nullptr, Frame, autoReSearch,
     onFrame<&MainFrame::onAutoReSearch>, kShown},
    {cmd::kRefresh, "refresh", msg::kRefresh, "F5", Frame, searchDone, refresh, kShown},
    {cmd::kClearResult, "clear result", msg::kClearResult, "Esc", SearchBar, searchDone,
     onSearch<&SBC::clearResult>, kShown},
    {cmd::kPresetMenu, "search presets", msg::kSearchPresets, nullptr, SearchBar, always,
     onSearch<&SBC::showPresetMenu>, byRight(withoutRight<rights::kNoPreset>)},
    {cmd::kToolsMenu, "tools", msg::kToolsCommand, nullptr, SearchBar, always,
     onSearch<&SBC::showProgramMenu>, kShown},
    {cmd::kFirstPreset, "search preset", msg::kSearchPresetCommand, nullptr, SearchBar, always,
     [](Targets& t, int id) { return t.search.applyPreset(cmd::presetPosition(id)), true; }, kShown},
    {cmd::kFirstProgram, "external program", msg::kExternalProgram, nullptr, Frame, always, runProgram,
     kShown},
    {cmd::kFirstConditionProgram, "external program with the search conditions",
     msg::kExternalProgramSearchConditions, nullptr, SearchBar, always,
     [](Targets& t, int id) {
         // The position is counted from the first id of this list, so it must name the same
         // constant as the row. The comma drops the call's result and makes the lambda return
         // true, as the other short handlers in the table do.
         return t.search.runConditionProgram(cmd::listPosition(cmd::kFirstConditionProgram, id)), true;
     },
     kShown},
    // The search bar's buttons
    {cmd::kCalendarButton, "calendar button", msg::kCalendarCommand, nullptr, SearchBar, barShown,
     onSearch<&SBC::calendar>, kShown},
    {cmd::kTodayButton, "today button", msg::kTodayCommand, nullptr, SearchBar, always,
     onSearchWith<&SBC::searchDays, 0>, kShown},
    {cmd::kDayButton1, "day button 1", msg::kDayRange1, nullptr, SearchBar, always,
     onSearchWith<&SBC::searchDays, 1>, kShown},
    {cmd::kDayButton2, "day button 2", msg::kDayRange2, nullptr, SearchBar, always,
     onSearchWith<&SBC::searchDays, 2>, kShown},
    {cmd::kClearButton, "clear button", msg::kClearResult, nullptr, SearchBar, always,
     onSearch<&SBC::clearConditions>, kShown},
    {cmd::kSearchButton, "search button", msg::kSearchMenu, nullptr, SearchBar, always,
     onSearch<&SBC::search>, kShown},
    {cmd::kPatientButton, "patient information button", msg::kPatientInformationOnly, nullptr, SearchBar,
     always, onSearch<&SBC::searchPatientOnly>, kShown},
    {cmd::kPresetButton, "presets button", msg::kSearchPresets, nullptr, SearchBar, always,
     onSearch<&SBC::showPresetMenu>, byRight(withoutRight<rights::kNoPreset>)},
    {cmd::kToolsButton, "tools button", msg::kToolsCommand, nullptr, SearchBar, always,
     onSearch<&SBC::showProgramMenu>, kShown},
    {cmd::kDetailButton, "detail search button", msg::kDetailSearch, nullptr, SearchBar, always,
     onSearch<&SBC::detailSearch>, kShown},
    {cmd::kExitButton, "exit button", msg::kExitCommand, nullptr, Frame, always, closeWindow, kShown},
    // Operation: the study list's commands
    {cmd::kShow, "show", msg::kShow, nullptr, Panes, pane, toPanes, kShown},
    {cmd::kDicomSave, "DICOM save", msg::kSaveWithDicomSaveTool, nullptr, Panes, pane, toPanes,
     byRight(withoutRight<rights::kDicom>)},
    {cmd::kDownloadSave, "DICOM save, download", msg::kDownloadWithDicomSaveTool, nullptr, Panes, pane,
     toPanes, byRight(withoutDownloadRights)},
    {cmd::kDicomTransfer, "DICOM transfer", msg::kDICOMTransfer, nullptr, Panes, pane, toPanes,
     byRight(withoutRight<rights::kOnSendDicom>)},
    {cmd::kFtpTransfer, "FTP transfer", msg::kFTPTransfer, nullptr, Panes, pane, toPanes, withoutFtp},
    {cmd::kSearchPatient, "search this patient", msg::kSearchPatientSStudies, nullptr, SearchBar,
     currentStudy, onSearch<&SBC::searchCurrentPatient>, kShown},
    {cmd::kDelete, "delete", msg::kDeleteCommand, nullptr, Panes, pane, toPanes, withoutLocalDb},
    {cmd::kFilterByItem, "filter by item", msg::kFilterByItem, nullptr, Panes, pane, toPanes, kShown},
    {cmd::kFilterByDate, "filter by date", msg::kFilterByDate, nullptr, Panes, pane, toPanes, kShown},
    {cmd::kClearFilter, "clear filters", msg::kClearFilters, nullptr, Panes, pane, toPanes, kShown},
    {cmd::kOpenFolder, "open folder", msg::kOpenStudySFolder, nullptr, Panes, pane, toPanes, kShown},
    {cmd::kSelectAll, "select all", msg::kSelectAllCommand, nullptr, Panes, pane, toPanes, kShown},
    {cmd::kCopyItem, "copy item", msg::kCopyItem, nullptr, Panes, pane, toPanes, kShown},
    {cmd::kAddTargetList, "add to the target list", msg::kAddTargetList, nullptr, Panes, pane, toPanes,
     kShown},
    {cmd::kEditStudyInfo, "study information", msg::kStudyInformation, nullptr, Panes, pane, toPanes,
     inNoEdition},
    {cmd::kReadingRequest, "reading request", msg::kReadingRequest, nullptr, Panes, pane, toPanes,
     byRight(withoutRight<rights::kRequest>)},
    {cmd::kPatientLink, "patient link", msg::kLinkAnotherPatient, nullptr, Panes, pane, toPanes, inNoEdition},
    {cmd::kEditProtocol, "edit protocol", msg::kEditProtocol, nullptr, Panes, pane, toPanes, withoutLocalDb},
    {cmd::kLoadAnnotations, "load annotations", msg::kLoadAnnotationsFromViewer, nullptr, Panes, pane,
     toPanes, withoutLocalDb},
    {cmd::kEditCycle, "cycle information", msg::kCycleInformation, nullptr, Panes, pane, toPanes,
     withoutJudgement},
    {cmd::kDeleteAnnotations, "delete annotations", msg::kDeleteAnnotationFiles, nullptr, Panes, pane,
     toPanes, withoutLocalDb},
    {cmd::kDeleteJudgeResults, "delete judgement results", msg::kDeleteJudgementResults, nullptr, Panes, pane,
     toPanes, withoutJudgement},
    {cmd::kJudgeResultsCsv, "judgement results CSV", msg::kJudgementResultsAsCSV, nullptr, Panes, pane,
     toPanes, withoutJudgement},
    {cmd::kEditComment, "comment", msg::kCommentCommand, nullptr, Panes, pane, toPanes,
     byRight(withoutStudyComments)},
    {cmd::kJudgeNotRead, "judgement not read", msg::kNotRead, nullptr, Panes, pane, toPanes, inNoEdition},
    {cmd::kJudgeRead, "judgement read", msg::kRead, nullptr, Panes, pane, toPanes, inNoEdition},
    {cmd::kJudgeOnHold, "judgement on hold", msg::kHold, nullptr, Panes, pane, toPanes, inNoEdition},
    {cmd::kJudgeNormal, "judgement normal", msg::kJudgedNormal, nullptr, Panes, pane, toPanes, inNoEdition},
    {cmd::kJudgeAbnormal, "judgement abnormal", msg::kAbnormal, nullptr, Panes, pane, toPanes, inNoEdition},
    // View
    {
        cmd::kTargetList, "target study list", msg::kTargetStudyList, nullptr, Frame, pane,
        [](Targets& t, int) {
            // The frame owns this row although its state comes from the panes, so the handler has
            // to allow for there being none. It passes true each time: choosing the command again
            // does not close the list.
            if (t.panes != nullptr) {
                t.panes->showTargetList(true);
            }
            return true;
        },
        kShown},
    {cmd::kSearchPanel, "search condition panel", msg::kSearchConditionPanel, nullptr, Frame, searchPanel,
     onFrame<&MainFrame::toggleSearchPanel>, kShown},
    {cmd::kStatusBar, "status bar", msg::kStatusBar, nullptr, Frame, statusBar,
     onFrame<&MainFrame::toggleStatusBar>, kShown},
    {cmd::kThumbnails, "thumbnails", msg::kThumbnails, nullptr, Panes, pane, toPanes, kShown},
    // Help
    {cmd::kHelp, "help", msg::kHelpCommand, nullptr, Frame, always,
     [](Targets& t, int) { return t.frame.app().showManual(t.frame.handle()), true; }, withoutManual},
    {cmd::kHistory, "revision history", msg::kRevisionHistory, nullptr, Frame, always,
     [](Targets& t, int) { return t.frame.app().showHistory(t.frame.handle()), true; }, withoutHistory},
    {cmd::kAbout, "about", msg::kAbout, nullptr, Frame, always,
     [](Targets& t, int) { return t.frame.app().onAppAbout(), true; }, kShown},
    // The tray menu
    {cmd::kViewerOnMainMonitor, "viewer on the main monitor", msg::kShowViewerMainDisplay, nullptr, Frame,
     always, [](Targets& t, int) { return t.frame.restartWith(1, 1, msg::kShowImageViewerMain), true; },
     kShown},
    {cmd::kResetPrevious, "reset previous values", msg::kResetPreviousValues, nullptr, Frame, always,
     [](Targets& t, int) { return t.frame.restartWith(2, 0, msg::kResetPreviousValueApplication), true; },
     kShown},
    {cmd::kFirstTrayTool, "external tool", kExternalToolTitle, nullptr, Frame, always, runTrayTool, kShown},
};

// Zero is reserved in the layouts: buildMenu tests for it first, so a command with that id could
// not appear in a menu.
constexpr int S = 0; // a separator

/// The lists joined in order.
std::vector<int> joined(std::initializer_list<std::vector<int>> parts) {
    std::vector<int> all;
    for (const std::vector<int>& part : parts) {
        // Parts are copied as they are, separators included, and nothing is put between them. A
        // part must bring its own separator at the seam.
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

/// The study commands that open and send the selection, shared by the Operation menu and the
/// study list's context menu, and the reading and file commands after them.
const std::vector<int> kStudyOpenAndSend = {
    cmd::kShow,          S, cmd::kDicomSave, cmd::kDownloadSave, cmd::kDicomTransfer, cmd::kFtpTransfer, S,
    cmd::kAddTargetList, S};
// Unlike the list above, this one does not end with a separator. Whatever follows it has to start
// with one, as the Operation menu does before kSearchPatient.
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

// Globals of one source file are initialised in the order they are written. The two shared study
// lists must therefore stay above this table and above kStudyPopup, or joined would read vectors
// that are not yet constructed.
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

// The separator that ends kStudyOpenAndSend divides it from the filter commands, and the one after
// kSelectAll divides those from the reading commands.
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
    // Presets are asked for on their own because their positions come from presetPosition, while
    // the other three lists share listPosition. In both cases a negative position means that the
    // id lies outside the list.
    if (cmd::presetPosition(id) >= 0) {
        return cmd::kFirstPreset;
    }
    for (int first : {cmd::kFirstProgram, cmd::kFirstConditionProgram, cmd::kFirstTrayTool}) {
        if (cmd::listPosition(first, id) >= 0) {
            return first;
        }
    }
    // An ordinary command is its own head, so find can use this result for any id.
    return id;
}

// The pointer leads into the constant table, so callers may keep it but do not own it. For an id
// inside a list it gives the list's row, whose id differs from the one asked for; the fifth
// external program, for instance, yields the row of kFirstProgram.
const Command* find(int id) {
    const int head = listHead(id);
    for (const Command& command : kTable) {
        if (command.id == head) {
            return &command;
        }
    }
    return nullptr;
}

bool run(Targets& targets, int id) {
    // Asked before the lookup, so that a refused command reaches neither its handler nor the
    // panes. Returning true keeps the caller from treating the command as unhandled.
    if (isRefused(targets.frame.app(), id)) {
        return true;
    }
    // The row is found by the head of a list, but the handler below is given the original id; with
    // the head instead, every entry of a list would act as its first.
    const Command* command = find(id);
    // What the main window does not know goes to the panes, as MFC routes a command from the
    // frame to its views.
    return command != nullptr ? command->run(targets, id) : toPanes(targets, id);
}

CommandState stateOf(const MainFrame& frame, int id) {
    // Hide rules play no part here: a command can be enabled by its state rule and still be hidden
    // or refused.
    const Command* command = find(id);
    return command != nullptr ? command->state(frame, id) : pane(frame, id);
}

bool isHidden(KyClientApp& app, int id) {
    const Command* command = find(id);
    // The order matters: the row is checked first, then the test pointer, which is null for
    // kShown, and only then is the test called.
    return command != nullptr && command->hidden.hides != nullptr && command->hidden.hides(app);
}

bool isRefused(KyClientApp& app, int id) {
    const Command* command = find(id);
    // Only a rule made by byRight can refuse. For a client without the DICOM right, kDicomSave is
    // hidden and this goes on to return true; with FTP switched off, kFtpTransfer is hidden just
    // the same, but its rule is an offer, so the answer is false and the command runs when sent.
    if (command == nullptr || command->hidden.kind != HideRule::Kind::Right || !isHidden(app, id)) {
        return false;
    }
    // The refusal does not depend on the log: without a logger it happens silently. Each call that
    // refuses writes a line, so isHidden is the better choice for merely building menus.
    if (LogWriter* log = app.getLogger()) {
        log->writeFormat(LOG_WARNING, "The command \"%s\" needs a right this client lacks: not run",
                         command->name);
    }
    return true;
}

std::vector<unsigned> listIds(int first) {
    std::vector<unsigned> ids;
    // The ids run without gaps from first to first + kListSize - 1, whether or not a preset or
    // tool exists at each position.
    for (int i = 0; i < cmd::kListSize; ++i) {
        ids.push_back(static_cast<unsigned>(first + i));
    }
    return ids;
}

std::string menuText(const Command& command) {
    std::string text = util::getMessage(command.label);
    // The tab divides the label from the shortcut, which menus show in a column of its own. A null
    // shortcut leaves the label alone, without a trailing tab.
    if (command.shortcut != nullptr) {
        text.append(1, '\t').append(command.shortcut);
    }
    return text;
}

std::string toolTipText(unsigned id) {
    const Command* command = find(static_cast<int>(id));
    // Without a row, the id itself serves as the message number.
    const std::string label = util::getMessage(command != nullptr ? command->label : id);
    std::string text;
    // Removes the mnemonic marks in one pass. In "&Show" the "&" matches none of the branches that
    // write something, so it is dropped and "Show" remains; a lone "&" at the end disappears in
    // the same way.
    for (std::size_t i = 0; i < label.size(); ++i) {
        // "(&X)" after a Japanese label goes whole.
        if (label.compare(i, 2, "(&") == 0 && i + 3 < label.size() && label[i + 3] == ')') {
            // Together with the loop's own step this passes over four characters: in "表示(&S)" the
            // bracket, the "&", the letter and the closing bracket all go, leaving "表示".
            i += 3;
        } else if (label[i] != '&') {
            text += label[i];
        } else if (i + 1 < label.size() && label[i + 1] == '&') {
            text += '&';
            // Steps over the second "&" of the pair so that it is not examined again. "&&&S" thus
            // gives "&S": the first two make one "&" and the third is a mnemonic mark. Without the
            // step, the second and third would count as another pair and add an extra "&".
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

// Neither isHidden nor stateOf is consulted, so the menu holds each known command of the list,
// hidden ones included, in its default state. Applying those rules is left to the caller. An id
// without a row is left out silently.
std::shared_ptr<platform::desktop::Menu> buildMenu(const std::vector<int>& items) {
    auto menu = std::make_shared<platform::desktop::Menu>();
    for (int id : items) {
        if (id == S) {
            menu->appendSeparator();
        } else if (id == kJudgementSubmenu) {
            // The submenu stands for a group of commands rather than for one, so it takes its
            // title straight from a message and is recognised before the lookup by id.
            platform::desktop::Menu& judgement = menu->appendPopup(util::getMessage(msg::kReadingJudgement));
            for (int command : cmd::kReadJudgeCommands) {
                // The result of find is used without a null test, so every id in
                // kReadJudgeCommands must have a row in the table.
                judgement.appendCommand(static_cast<unsigned>(command), menuText(*find(command)));
            }
        } else if (const Command* command = find(id)) {
            // The item keeps the id from the list, while its text comes from the row that find
            // returned. For an entry inside a preset or tool list, that text is the common label
            // of the whole list.
            menu->appendCommand(static_cast<unsigned>(id), menuText(*command));
        }
    }
    return menu;
}

} // namespace commands
