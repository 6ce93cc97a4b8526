// The command table and the main window's commands built from it: every id a menu names is a
// command of the table with a label in both languages, every command reaches a handler that
// does something the fakes see, and the commands with logic of their own (calendar, presets,
// search conditions, external programs, this patient's studies, the tray menu, the bars).

#include <gtest/gtest.h>

#include <QPushButton>
#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "appbase/LoginInfo.h"
#include "core/desktop/ToolBarResources.h"
#include "core/files/LogWriter.h"
#include "core/messages/Language.h"
#include "core/messages/Messages.h"
#include "core/settings/IniFile.h"
#include "core/settings/IniFileMap.h"
#include "mainframe/CommandTable.h"
#include "mainframe/MainFrame.h"
#include "mainframe/SearchBarForm.h"
#include "mainframe/SearchPreset.h"
#include "net/ConditionDate.h"
#include "platform/base/MessageBox.h"
#include "platform/desktop/Menu.h"
#include "platform/ipc/MessageLoop.h"
#include "platform/ipc/WindowMessages.h"
#include "profiles/ToolInfoList.h"
#include "records/study/StudyInfo.h"
#include "shell/CAboutDlg.h"
#include "shell/ClientToolBars.h"
#include "shell/KyClientApp.h"
#include "support/TestSupport.h"

namespace command_table_test {

/// What the fakes saw, one entry a call.
using Trace = std::vector<std::string>;

// The document the window drives. It records only the calls the tests look for and answers the
// rest quietly, while the tests set its public fields to choose what it reports.
class Document : public FrameDocument {
public:
    explicit Document(Trace& trace) : m_trace(trace) {}
    void loadSearchSettings() override {}
    void saveSearchSettings() override {}
    void loadUserSearchRules() override {}
    void clearConditions() override {}
    void setLocalCondition(const std::string&) override {}
    void setServerConditionForAll(const std::string&) override {}
    void setDicomCondition(const QueryCondition&) override {}
    void setQidoCondition(const QIDOQueryCondition&) override {}
    bool doSearch() override { return m_trace.push_back("doc search"), true; }
    bool showSeriesByUID(const std::string&, const std::string&) override { return true; }
    std::string sourceOptions() const override { return {}; }
    bool isSearchDone() const override { return true; }
    void clearSelection() override { m_trace.push_back("drop result"); }
    bool isAnyPatients() const override { return anyPatients; }
    void setAnyPatients(bool on) override { m_trace.push_back("any patients"), anyPatients = on; }
    bool isSubSeriesMode() const override { return subSeries; }
    void setSubSeriesMode(bool on) override { m_trace.push_back("sub-series"), subSeries = on; }
    bool openTargetList(const std::string&) override { return true; }
    // An empty currentPatient means there is no current study. The false result is what leaves the
    // search for this patient disabled until a test sets an id.
    bool currentPatientId(std::string& id) const override {
        id = currentPatient;
        return !currentPatient.empty();
    }
    // The attempt is recorded before the answer, so a study whose patient id is "unloadable" still
    // appears in the trace although its load fails.
    bool loadSeries(StudyInfo& study) override {
        m_trace.push_back("series " + study.getValue(StudyColumn::PatientId).str());
        return study.getValue(StudyColumn::PatientId).str() != "unloadable";
    }
    bool anyPatients = false, subSeries = false;
    std::string currentPatient;

private:
    Trace& m_trace;
};

// The search bar the window drives. Its patient field is real state: a preset or a command that
// sets it changes what the next search records, so "search P7" after "preset Chest" shows that the
// preset's patient was in place before the search ran.
class Bar : public FrameSearchBar {
public:
    explicit Bar(Trace& trace) : m_trace(trace) {}
    bool applyRequest(RequestOption&, bool) override { return true; }
    bool search() override { return m_trace.push_back("search " + patient), true; }
    void clearConditions(bool keep) override { m_trace.push_back(keep ? "clear keeping patient" : "clear"); }
    int openRequestedStudies(const RequestOption&, int, int) override { return 100; }
    void setDayRange(int which) override { m_trace.push_back("days " + std::to_string(which)); }
    std::string dayButtonText(int which) const override { return which == 1 ? "7 days" : "3 days ago"; }
    std::string patientId() const override { return patient; }
    void setPatientId(const std::string& text) override { patient = text; }
    std::string fromDate() const override { return from; }
    std::string toDate() const override { return to; }
    // Records the new dates without storing them in from and to, so those keep what the test gave
    // and the trace alone shows what was written.
    void setDates(const std::string& f, const std::string& t) override {
        m_trace.push_back("dates " + f + "-" + t);
    }
    // The corner below the button comes from this rectangle: left 10 and bottom 40 give the "at
    // 10,40" that the calendar test expects.
    bool buttonRect(int, platform::gfx::RECT& rect) const override { return rect = {10, 20, 60, 40}, true; }
    void storeToPreset(SearchPreset& preset) override { preset.patientId = patient; }
    void applyPreset(const SearchPreset& preset) override {
        m_trace.push_back("preset " + preset.name);
        patient = preset.patientId;
    }
    void clearExtraConditions() override { m_trace.push_back("clear extras"); }
    bool fillStudyFromConditions(StudyInfo& study) override {
        study.setValue(StudyColumn::PatientId, patient);
        return true;
    }
    // Keeps the menu rather than opening it, so a test can read its items after the command has
    // returned.
    bool showMenuAtButton(int id, std::shared_ptr<platform::desktop::Menu> menu) override {
        m_trace.push_back("menu at " + std::to_string(id));
        shown = std::move(menu);
        return true;
    }
    std::string patient, from, to;
    std::shared_ptr<platform::desktop::Menu> shown;

private:
    Trace& m_trace;
};

// The panes below the bar. They record the commands passed to them and serve the selection and the
// disabled ids a test puts in.
class Panes : public FramePanes {
public:
    explicit Panes(Trace& trace) : m_trace(trace) {}
    // Accepts an id only when its row in the table belongs to the panes. Other ids get false and
    // leave no trace, so the frame has to handle them itself.
    bool onPaneCommand(unsigned id) override {
        const commands::Command* command = commands::find(static_cast<int>(id));
        if (command == nullptr || command->owner != commands::Owner::Panes) {
            return false;
        }
        m_trace.push_back("pane " + std::to_string(id));
        return true;
    }
    // Reports a state for whatever id it is asked about: enabled unless the test listed the id in
    // disabled, and never checked.
    bool paneCommandState(unsigned id, bool& enabled, bool& checked) override {
        enabled = disabled.count(id) == 0;
        checked = false;
        return true;
    }
    std::set<unsigned> disabled;
    std::vector<std::string> selectedStudyUids() override { return {}; }
    void reselectStudies(std::vector<std::string>) override {}
    void showTargetList(bool toggle) override {
        m_trace.push_back(toggle ? "toggle target list" : "target list");
    }
    void recreateFilterBar() override { m_trace.push_back("filter bar"); }
    void setDestinationText(const std::string&) override {}
    // Counted apart from the trace, because this update follows each command and would otherwise
    // turn up in every exact trace comparison.
    void updateToolButtons() override { ++toolButtonUpdates; }
    void activateStudyList() override {}
    int seriesPaneHeight() const override { return 100; }
    bool destinationButtonCorner(int& x, int& y) override { return x = 1, y = 2, true; }
    // The pointers are borrowed from selected, which owns the studies. They stay good only while
    // the test leaves that list alone.
    std::vector<StudyInfo*> selectedStudies() override {
        std::vector<StudyInfo*> studies;
        for (auto& study : selected) {
            studies.push_back(study.get());
        }
        return studies;
    }
    std::vector<std::unique_ptr<StudyInfo>> selected;
    int toolButtonUpdates = 0;

private:
    Trace& m_trace;
};

// The dialogs, closed without opening. Most answer as if cancelled, so a command's trace ends at
// its dialog; the calendar, the search conditions and the preset editor give results that the
// command can go on with.
class Dialogs : public MainDialogs {
public:
    explicit Dialogs(Trace& trace) : m_trace(trace) {}
    bool detailSearch(SearchDocument&) override { return m_trace.push_back("detail search"), false; }
    bool chooseSearchSources(int, int, SearchSourceChoice&) override {
        return m_trace.push_back("sources"), false;
    }
    bool autoReSearch(bool&, int&) override { return m_trace.push_back("auto re-search"), false; }
    bool exportChoices(std::string&, int&, int&) override { return false; }
    void fileTypes() override { m_trace.push_back("file types"); }
    bool userSettings(bool&) override { return m_trace.push_back("user settings"), false; }
    bool manageUsers(bool) override { return m_trace.push_back("users"), false; }
    bool changePassword() override { return m_trace.push_back("password"), false; }
    void showOperationLog() override { m_trace.push_back("operation log"); }
    int messageBox(const std::string& text, unsigned, const platform::gfx::RECT&) override {
        m_trace.push_back("box " + text);
        return platform::kIdCancel;
    }
    // Records what the command offered, writing an invalid date as nothing, and then replaces both
    // dates with the test's picks. A pick left at its default therefore clears that end of the
    // range.
    void calendar(ConditionDate& from, ConditionDate& to, int x, int y) override {
        const auto shown = [](const ConditionDate& date) { return date.isValid() ? date.text() : ""; };
        m_trace.push_back("calendar " + shown(from) + "-" + shown(to) + " at " + std::to_string(x) + "," +
                          std::to_string(y));
        from = pickedFrom;
        to = pickedTo;
    }
    // The patient id is recorded before it is changed, so the trace shows what came in. The preset
    // is edited even when acceptConditions is false, which lets a test see that a refused dialog's
    // changes are not used.
    bool searchConditions(SearchPreset& preset) override {
        m_trace.push_back("conditions " + preset.patientId);
        preset.name = "edited";
        preset.patientId = "P9";
        return acceptConditions;
    }
    bool editPresets() override { return m_trace.push_back("edit presets"), true; }
    ConditionDate pickedFrom, pickedTo;
    bool acceptConditions = true;

private:
    Trace& m_trace;
};

// Stands in for the menu at the mouse pointer and keeps the last one for the test to read.
class Menus : public FrameMenus {
public:
    explicit Menus(Trace& trace) : m_trace(trace) {}
    void trackAtCursor(std::shared_ptr<platform::desktop::Menu> menu) override {
        m_trace.push_back("menu at cursor");
        shown = std::move(menu);
    }
    std::shared_ptr<platform::desktop::Menu> shown;

private:
    Trace& m_trace;
};

/// The window with the bars it shows or hides.
class Frame : public MainFrame {
public:
    Frame(KyClientApp& app, Trace& trace) : MainFrame(app), m_trace(trace) {}

protected:
    // Writes the wanted visibility of both bars instead of laying anything out: "bars
    // search/status" when both show, "bars -/-" when neither does.
    void showControlBars() override {
        m_trace.push_back(std::string("bars ") + (isSearchBarVisible() ? "search" : "-") + "/" +
                          (isStatusBarVisible() ? "status" : "-"));
    }

private:
    Trace& m_trace;
};

// Collects the command ids in the order they are shown. A submenu is replaced by the ids inside
// it, its own id is left out, and separators are skipped.
std::vector<unsigned> ids(const platform::desktop::Menu& menu) {
    std::vector<unsigned> found;
    for (std::size_t i = 0; i < menu.count(); ++i) {
        const platform::desktop::MenuItem& item = menu.at(i);
        if (item.submenu) {
            const std::vector<unsigned> inner = ids(*item.submenu);
            found.insert(found.end(), inner.begin(), inner.end());
        } else if (!item.isSeparator()) {
            found.push_back(item.id);
        }
    }
    return found;
}

// Reads the top level only, with a dash for each separator, so a submenu contributes just its
// title.
std::vector<std::string> texts(const platform::desktop::Menu& menu) {
    std::vector<std::string> found;
    for (std::size_t i = 0; i < menu.count(); ++i) {
        found.push_back(menu.at(i).isSeparator() ? "-" : menu.at(i).text);
    }
    return found;
}

/// Every id a menu of the table names, the twenty-item lists in full.
std::set<int> everyMenuId() {
    std::set<int> all;
    for (const auto& menu : commands::mainMenu()) {
        all.insert(menu.items.begin(), menu.items.end());
    }
    for (const auto* items : {&commands::trayMenu(), &commands::studyPopup(), &commands::seriesPopup()}) {
        all.insert(items->begin(), items->end());
    }
    all.insert(std::begin(cmd::kReadJudgeCommands), std::end(cmd::kReadJudgeCommands));
    // The lists are filled at run time, so their ids are generated by position. Presets go through
    // presetCommand because their twenty ids do not follow one another; the other three lists
    // simply count up from their first id.
    for (int position = 0; position < cmd::kListSize; ++position) {
        for (int id : {cmd::presetCommand(position), cmd::kFirstProgram + position,
                       cmd::kFirstConditionProgram + position, cmd::kFirstTrayTool + position}) {
            all.insert(id);
        }
    }
    // Zero and the judgement submenu's own id stand for no command. Callers look up each remaining
    // id in the table and some use the row without checking it, so these two must go.
    all.erase(0);
    all.erase(commands::kJudgementSubmenu);
    return all;
}

// A client, its window and the fakes, all writing to one trace so that the order of calls across
// them can be compared. The order of the members matters: the folder exists before the variables
// that point to it, the trace before the fakes that refer to it, and the window is declared last
// so that it is destroyed before the application and the fakes.
class CommandTableTest : public testing::Test {
protected:
    CommandTableTest() : m_home("KY_HOME", m_dir.path()), m_data("XDG_DATA_HOME", m_dir.path()) {
        // Boxes shown through the platform land in the same trace as those of the fake dialogs,
        // with the same "box " prefix, but are answered with OK instead of Cancel.
        platform::setMessageBoxHandler([this](const std::string& text, const std::string&, unsigned) {
            trace.push_back("box " + text);
            return platform::kIdOk;
        });
        util::setLanguage("en");
        start("");
    }
    /// The client on these local settings with every right, and its window with the fakes.
    void start(const std::string& local) {
        // A test may call start again for other settings. The old window was built on the old
        // application, so it is dropped before that application is replaced.
        frame.reset();
        kytest::writeFile(m_dir.path() + "/KyLocal.ini", local);
        app = std::make_unique<KyClientApp>();
        // The qualified call runs the base start alone and passes by any override in the client,
        // whose full start is not wanted here.
        EXPECT_TRUE(app->KyApp::InitInstance());
        // Empty user settings held in memory. They must be set before a test calls user(), which
        // uses the pointer without a check.
        app->setUserIni(std::make_unique<IniFileMap>());
        app->setAboutRunner([this](CAboutDlg&) { trace.push_back("about"); });
        frame = std::make_unique<Frame>(*app, trace);
        frame->setDocument(&document);
        frame->setSearchBar(&bar);
        frame->setPanes(&panes);
        frame->setDialogs(&dialogs);
        frame->setMenus(&menus);
        frame->setInitialized(true);
        grantEveryRight();
    }
    ~CommandTableTest() override {
        // The handler captures this fixture, so it is removed before the members are destroyed.
        // The language is shared by the whole process and is put back to the "ja" that the other
        // tests here also leave behind.
        platform::setMessageBoxHandler({});
        util::setLanguage("ja");
    }
    IniFile& user() { return *app->getUserIni(); }
    /// Every right and the administrator's role but the one that forbids saving the list, and
    /// the study comments on: every command of the table may run.
    void grantEveryRight() { setRights(4, ~rights::kNonListOutput, true); }
    // Study comments are switched in two places, the login and the local settings, and both are
    // kept equal so that a command depending on either one sees the same answer.
    void setRights(int role, std::uint32_t granted, bool comments) {
        app->getLoginInfo()->setRights(role, granted);
        app->getLoginInfo()->setUseStudyComment(comments);
        app->getIniFile(0)->setBool("OPTION", "USE_STUDY_COMMENT", comments);
    }
    /// Sends the command to the window as another program's WM_COMMAND does.
    void post(unsigned id) {
        platform::ipc::Message command;
        command.window = frame->handle();
        command.message = platform::ipc::WM_COMMAND;
        command.wParam = id;
        // Goes in through the window procedure, where a command is first checked against its rule.
        // A direct call to onCommand skips the enabled state, as the test of posted commands
        // shows.
        frame->windowProc(command);
    }
    /// A stand-in program in the test folder that logs its argv; the path.
    std::string installProgram(const std::string& name) {
        const std::string path = m_dir.path() + "/" + name;
        // The copy throws when the name is already there, so a test installs each program name
        // once.
        std::filesystem::copy_file(kytest::toolPath("ky-standin"), path);
        kytest::writeFile(path + ".standin.json", R"({"log": ")" + path + R"(.log", "exitAfterMs": 50})");
        return path;
    }
    std::string programLog(const std::string& name) {
        return kytest::readFile(m_dir.path() + "/" + name + ".log");
    }
    /// The external program lists: one program of the search menu, one tool of the tray.
    void installTools() {
        // Each list has a LIST key naming its entries and a section per entry, such as
        // "FINDPROGRAM:Viewer", holding the path. Both lists are loaded from settings in memory
        // and then handed to the application, so no restart is needed.
        const std::string program = installProgram("program");
        const std::string tool = installProgram("tool");
        IniFileMap settings;
        settings.setValue("FINDPROGRAM", "LIST", "Viewer");
        settings.setValue("FINDPROGRAM:Viewer", "EXE", program);
        settings.setValue("TRAYPROGRAM", "LIST", "Tool");
        settings.setValue("TRAYPROGRAM:Tool", "EXE", tool);
        auto find = std::make_unique<ToolInfoList>();
        find->load(settings, "FINDPROGRAM", false, 16);
        auto tray = std::make_unique<ToolInfoList>();
        tray->load(settings, "TRAYPROGRAM", false, 16);
        app->setToolLists(std::move(find), std::move(tray));
    }
    int runsOf(const std::string& name) {
        const std::string log = programLog(name);
        int runs = 0;
        // Each run logs its arguments under one "argv" key, so counting the key counts the runs.
        for (std::size_t at = log.find("\"argv\""); at != std::string::npos;
             at = log.find("\"argv\"", at + 1)) {
            ++runs;
        }
        return runs;
    }

    kytest::TempDir m_dir;
    kytest::ProgramReaper m_reaper{m_dir};
    kytest::ScopedEnv m_home;
    kytest::ScopedEnv m_data;
    kytest::RuntimeDir m_runtime;
    Trace trace;
    Document document{trace};
    Bar bar{trace};
    Panes panes{trace};
    Dialogs dialogs{trace};
    Menus menus{trace};
    std::unique_ptr<KyClientApp> app;
    std::unique_ptr<Frame> frame;
};

} // namespace command_table_test

using namespace command_table_test;

// A menu can only offer what the table knows, and the label must exist in both languages. Ids are
// checked for duplicates first, since a lookup by id could not tell two rows apart.
TEST(CommandTable, EveryMenuIdIsACommandWithALabelInBothLanguages) {
    std::set<int> seen;
    for (const commands::Command& command : commands::table()) {
        EXPECT_TRUE(seen.insert(command.id).second) << "twice: " << command.name;
    }
    for (const char* language : {"en", "ja"}) {
        util::setLanguage(language);
        for (int id : everyMenuId()) {
            const commands::Command* command = commands::find(id);
            // Stops the test here, because the next line reads the row through this pointer.
            ASSERT_NE(command, nullptr) << id;
            EXPECT_FALSE(util::getMessage(command->label).empty()) << language << " " << command->name;
        }
        for (const auto& menu : commands::mainMenu()) {
            EXPECT_FALSE(util::getMessage(menu.title).empty()) << language;
        }
    }
    util::setLanguage("en");
    EXPECT_EQ(util::getMessage(commands::find(cmd::kRefresh)->label), "Refresh");
    // This id belongs to no row. Later tests use it again as the unknown command.
    EXPECT_EQ(commands::find(32999), nullptr);
    util::setLanguage("ja");
}

TEST(CommandTable, ShortcutsAreTheAcceleratorsOfTheWindow) {
    std::vector<std::pair<std::string, int>> shortcuts;
    for (const commands::Command& command : commands::table()) {
        if (command.shortcut != nullptr) {
            shortcuts.emplace_back(command.shortcut, command.id);
        }
    }
    // Sorted by key text so that the order of the table's rows does not matter. The order is by
    // character, which puts "F12" before "F2".
    std::sort(shortcuts.begin(), shortcuts.end());
    const std::vector<std::pair<std::string, int>> expected = {
        {"Ctrl+F", 32822}, {"Ctrl+Space", 32784}, {"Esc", 32854}, {"F1", 32785},
        {"F12", 32788},    {"F2", 32786},         {"F3", 32787},  {"F5", 32853}};
    EXPECT_EQ(shortcuts, expected);
    util::setLanguage("en");
    // The tab parts the label from its shortcut, which lets a menu align the keys in a column of
    // their own.
    EXPECT_EQ(commands::menuText(*commands::find(cmd::kRefresh)), "Refresh\tF5");
    util::setLanguage("ja");
}

// The presets lie in two blocks that run in opposite directions. Positions 0 to 9 go up from 32828
// to 32837, while positions 10 to 19 go down from 32962 to 32953, so position 10 has the highest
// id. Code that adds a position to the first id would go wrong from the eleventh preset on.
TEST(CommandTable, ListPositionsMapBothWays) {
    const struct {
        int position;
        int preset;
    } presets[] = {{0, 32828}, {9, 32837}, {10, 32962}, {19, 32953}};
    for (const auto& p : presets) {
        EXPECT_EQ(cmd::presetCommand(p.position), p.preset);
        EXPECT_EQ(cmd::presetPosition(p.preset), p.position);
        // The twenty ids of a list share one row, that of its first id, so the row's own id cannot
        // tell which entry was chosen; the position has to come from the id that was sent.
        EXPECT_EQ(commands::find(p.preset)->id, cmd::kFirstPreset);
    }
    // 32838 and 32952 lie just outside the two blocks, one past the end of the first and one
    // before the start of the second.
    EXPECT_EQ(cmd::presetPosition(32838), -1);
    EXPECT_EQ(cmd::presetPosition(32952), -1);
    // The program list is a plain run of twenty: 32882 is its last entry, position 19, and 32883
    // is already outside.
    EXPECT_EQ(cmd::listPosition(cmd::kFirstProgram, 32882), 19);
    EXPECT_EQ(cmd::listPosition(cmd::kFirstProgram, 32883), -1);
    EXPECT_EQ(commands::find(32982)->id, cmd::kFirstTrayTool);
}

TEST_F(CommandTableTest, EveryCommandReachesAHandlerThatDoesSomethingSeen) {
    // Without a visible effect in these fakes: the settings and publisher programs are started
    // (MainFrameCommandsTest sees the processes), the manual and history open a page and the
    // search conditions open while the bar is hidden, the tools menu shows programs and this
    // patient's search needs a current study (all below), the detailed search needs the search
    // controller (ClientCommandsTest), the take-in, import and export a local database
    // (MainFrameCommandsTest), and project management and the CSV folder are shown disabled.
    const std::set<int> quiet = {cmd::kSettingsProgram,  cmd::kPublisherList, cmd::kProjectManagement,
                                 cmd::kCsvFolder,        cmd::kHelp,          cmd::kHistory,
                                 cmd::kTakeIn,           cmd::kImport,        cmd::kExport,
                                 cmd::kToolsMenu,        cmd::kToolsButton,   cmd::kSearchPatient,
                                 cmd::kSearchConditions, cmd::kDetailSearch,  cmd::kDetailButton};
    // Runs every id on one window in turn. The trace is emptied each time, so an entry can only
    // come from the command under test, and the trace scope names the command when a check fails.
    for (int id : everyMenuId()) {
        SCOPED_TRACE(commands::find(id)->name + std::string(" ") + std::to_string(id));
        trace.clear();
        EXPECT_TRUE(frame->onCommand(static_cast<unsigned>(id)));
        // True for the ids of the four lists. listHead gives a different id for every entry but
        // the first, so the four first ids are named one by one. The lists are empty in this test,
        // so choosing an entry has nothing to show.
        const bool listed = commands::listHead(id) != id || id == cmd::kFirstPreset ||
                            id == cmd::kFirstProgram || id == cmd::kFirstConditionProgram ||
                            id == cmd::kFirstTrayTool;
        if (id == cmd::kExit || id == cmd::kExitButton) {
            // Exit only posts a close message, so it is looked for in the queue. The window stays
            // alive and the loop can go on with the remaining ids.
            EXPECT_TRUE(
                platform::ipc::MessageLoop::hasPendingPosted(frame->handle(), platform::ipc::WM_CLOSE));
        } else if (quiet.count(id) == 0 && !listed) {
            EXPECT_FALSE(trace.empty());
        }
    }
    EXPECT_FALSE(frame->onCommand(32999)) << "no command";
}

// The count must rise by exactly one, whether the command is the panes' or the frame's own. The
// unknown id 32999 is included: the update does not depend on a command having run.
TEST_F(CommandTableTest, EveryCommandLeavesTheFilterBarsButtonsInStep) {
    // Posted, chosen from a menu or pressed on a bar: the buttons then show the new states.
    for (int id : {cmd::kTargetList, cmd::kAutoReSearch, cmd::kRefresh, 32999}) {
        const int before = panes.toolButtonUpdates;
        frame->onCommand(static_cast<unsigned>(id));
        EXPECT_EQ(panes.toolButtonUpdates, before + 1) << id;
    }
}

TEST_F(CommandTableTest, APostedCommandRunsOnlyWhileItsRuleEnablesIt) {
    const auto post = [this](unsigned id) {
        platform::ipc::Message command;
        command.window = frame->handle();
        command.message = platform::ipc::WM_COMMAND;
        command.wParam = id;
        frame->windowProc(command);
    };
    // Nothing selected: the list disables Delete, and a posted Delete asks nothing.
    panes.disabled = {cmd::kDelete};
    // The list reports Delete as disabled, so the posted message stops at the rule and never
    // reaches the panes.
    post(cmd::kDelete);
    EXPECT_TRUE(trace.empty());
    panes.disabled.clear();
    post(cmd::kDelete);
    EXPECT_EQ(trace, Trace{"pane " + std::to_string(cmd::kDelete)});
    // Called directly, as the search bar's own buttons do, it runs as before.
    trace.clear();
    panes.disabled = {cmd::kDelete};
    // The same id, still disabled, now goes straight to onCommand, which runs it without asking
    // for its state.
    frame->onCommand(cmd::kDelete);
    EXPECT_EQ(trace, Trace{"pane " + std::to_string(cmd::kDelete)});
}

// Unlike the enabled state, a missing right is checked on both routes. Each case is first refused
// twice, once posted and once called directly, and then run once with the right granted.
TEST_F(CommandTableTest, APostedCommandThatNeedsAMissingRightDoesNotRun) {
    const auto pane = [](int id) { return "pane " + std::to_string(id); };
    // Each case pairs a command with the single trace entry it leaves when allowed. The preset
    // menu and the preset button both open their menu at the button, since the bar is showing.
    const struct {
        int id;
        std::string ran;
    } cases[] = {
        {cmd::kEditPresets, "edit presets"},
        {cmd::kPresetMenu, "menu at " + std::to_string(cmd::kPresetButton)},
        {cmd::kPresetButton, "menu at " + std::to_string(cmd::kPresetButton)},
        {cmd::kSaveResult, pane(cmd::kSaveResult)},
        {cmd::kDicomSave, pane(cmd::kDicomSave)},
        {cmd::kDownloadSave, pane(cmd::kDownloadSave)},
        {cmd::kDicomTransfer, pane(cmd::kDicomTransfer)},
        {cmd::kReadingRequest, pane(cmd::kReadingRequest)},
        {cmd::kEditComment, pane(cmd::kEditComment)},
    };
    // Starts again with logging on, because refusals are read back from the log file.
    start("[LOG]\nEXIST=true\n");
    const auto logText = [this] {
        // The logger names no file until it has one, and that counts as an empty log, so the first
        // length taken may be zero.
        const std::string file = app->getLogger()->currentFile();
        return file.empty() ? std::string() : kytest::readFile(file);
    };
    for (const auto& c : cases) {
        const char* name = commands::find(c.id)->name;
        SCOPED_TRACE(name);
        // Without the right: nothing runs, by whichever route, and each refusal is logged once.
        setRights(0, rights::kNonListOutput, false);
        // Remembers the length of the log, so only what this case adds is searched below and
        // earlier refusals do not count.
        const std::size_t before = logText().size();
        trace.clear();
        post(static_cast<unsigned>(c.id));
        EXPECT_TRUE(frame->onCommand(static_cast<unsigned>(c.id))) << "refused counts as handled";
        EXPECT_EQ(trace, Trace{});
        const std::string logged = logText().substr(before);
        std::size_t lines = 0;
        for (std::size_t at = logged.find(name); at != std::string::npos; at = logged.find(name, at + 1)) {
            ++lines;
        }
        // One line for the post and one for the direct call. A single line would mean that one of
        // the routes refused silently.
        EXPECT_EQ(lines, 2u) << logged;
        // With it the same post runs the command.
        grantEveryRight();
        post(static_cast<unsigned>(c.id));
        // The trace was empty after the refusals, so its one entry comes from this post.
        EXPECT_EQ(trace, Trace{c.ran});
    }
    // Hidden by the edition, not by a right: the settings program still sends it.
    setRights(0, 0, false);
    // Even with no rights at all, this posted command runs. Being hidden from the menus does not
    // block it; only a missing right does.
    trace.clear();
    post(cmd::kUserSettings);
    EXPECT_EQ(trace, Trace{"user settings"});
}

// The tool tip is the menu label stripped of its access key in both languages, while dots such as
// those of "Save search result..." stay.
TEST(CommandTable, ToolTipsAreTheLabelsWithoutTheirMnemonics) {
    struct Case {
        const char* language;
        int id;
        const char* tip;
    };
    for (const Case& c :
         {Case{"en", cmd::kShow, "Show"}, Case{"en", cmd::kExit, "Exit"},
          Case{"en", cmd::kSaveResult, "Save search result..."}, Case{"ja", cmd::kShow, "表示"},
          Case{"ja", cmd::kExit, "終了"}, Case{"ja", cmd::kRefresh, "再検索"}}) {
        util::setLanguage(c.language);
        EXPECT_EQ(commands::toolTipText(static_cast<unsigned>(c.id)), c.tip) << c.language << " " << c.id;
    }
    util::setLanguage("ja");
}

// The exact comparison shows two things for each row owned by the panes: the command arrives with
// its id unchanged, and the frame does nothing visible of its own beside it.
TEST_F(CommandTableTest, PanesGetTheirCommandsAndTheFrameItsOwn) {
    for (const commands::Command& command : commands::table()) {
        trace.clear();
        if (command.owner != commands::Owner::Panes) {
            continue;
        }
        frame->onCommand(static_cast<unsigned>(command.id));
        EXPECT_EQ(trace, Trace{"pane " + std::to_string(command.id)}) << command.name;
    }
}

TEST_F(CommandTableTest, CalendarRewritesBothDateFieldsFromTheDialog) {
    // The first case offers two real dates and picks only a start, so the end is written empty:
    // "dates 2024/02/01-". In the second, "2024015" has seven digits and "20241399" names month
    // 13; neither is a date, so both are offered as nothing. The end pick stays empty in both
    // cases.
    const struct {
        const char* from;
        const char* to;
        ConditionDate picked;
        const char* offered;
        const char* written;
    } cases[] = {
        {"20240105", "20240131", ConditionDate::of(2024, 2, 1), "calendar 20240105-20240131 at 10,40",
         "dates 2024/02/01-"},
        {"2024015", "20241399", ConditionDate{}, "calendar - at 10,40", "dates -"},
    };
    for (const auto& c : cases) {
        trace.clear();
        bar.from = c.from;
        bar.to = c.to;
        dialogs.pickedFrom = c.picked;
        frame->onCommand(cmd::kCalendar);
        // Exactly two entries, the dialog and the writing of the dates. A search would add a
        // third, and the check also guards the two reads by index below.
        ASSERT_EQ(trace.size(), 2u);
        EXPECT_EQ(trace[0], c.offered);
        EXPECT_EQ(trace[1], c.written) << "no search follows";
    }
    frame->setSearchBarVisible(false);
    trace.clear();
    // The calendar opens below a button of the bar, so without the bar the command is disabled.
    // The direct call that follows passes by that state and must still do nothing.
    EXPECT_FALSE(frame->updateCommand(cmd::kCalendarButton).enabled);
    frame->onCommand(cmd::kCalendarButton);
    EXPECT_TRUE(trace.empty()) << "only while the bar shows";
}

TEST_F(CommandTableTest, SearchConditionsOnlyWhileTheBarIsHidden) {
    bar.patient = "P1";
    // The dialog takes the place of the bar, so the command is disabled while the bar shows, and
    // its handler checks this again for direct calls.
    EXPECT_FALSE(frame->updateCommand(cmd::kSearchConditions).enabled);
    frame->onCommand(cmd::kSearchConditions);
    EXPECT_TRUE(trace.empty());
    frame->setSearchBarVisible(false);
    EXPECT_TRUE(frame->updateCommand(cmd::kSearchConditions).enabled);
    frame->onCommand(cmd::kSearchConditions);
    // The dialog starts from the bar's patient P1 and changes it to P9. The accepted preset is put
    // into the hidden bar first, and the search then reads P9 from there.
    EXPECT_EQ(trace, (Trace{"conditions P1", "preset edited", "search P9"}));
    trace.clear();
    dialogs.acceptConditions = false;
    frame->onCommand(cmd::kSearchConditions);
    // The bar still holds P9 from the accepted round, so that is what is offered. After the
    // refusal neither a preset nor a search follows.
    EXPECT_EQ(trace, Trace{"conditions P9"});
}

TEST_F(CommandTableTest, PresetMenuListsTheFilledPresetsAndAppliesThem) {
    SearchPreset named;
    named.name = "Chest";
    named.patientId = "P7";
    // Two slots are filled, position 0 with a name and position 10 without one. They lie in
    // different id blocks, so the menu has to use the mapping of both.
    named.save(user(), 0);
    SearchPreset modalityOnly;
    modalityOnly.modalities = "CT";
    modalityOnly.save(user(), 10);
    util::setLanguage("en");
    frame->onCommand(cmd::kPresetButton);
    ASSERT_TRUE(bar.shown);
    // Empty slots are left out but the numbers are those of the slots: position 10 shows as 11,
    // not 2. A preset without a name gets "Preset" and its number. Only the first of these two
    // entries has an access key and a key hint.
    EXPECT_EQ(texts(*bar.shown),
              (std::vector<std::string>{"&1 : Chest\tnum0", "11 : Preset11", "-", "Edit search presets..."}));
    EXPECT_EQ(ids(*bar.shown), (std::vector<unsigned>{32828, 32962, 32827}));

    trace.clear();
    frame->onCommand(32828);
    // The order matters: the preset fills the bar, the search reads the bar, and the extra
    // conditions are cleared only after the search has used them.
    EXPECT_EQ(trace, (Trace{"preset Chest", "search P7", "clear extras"}));
    trace.clear();
    frame->onCommand(32962);
    ASSERT_EQ(trace.size(), 1u) << "modalities alone are no main condition";
    EXPECT_EQ(trace[0], "box " + util::getMessage(1296));
    // With this setting on, a search without a main condition is allowed, so the same preset goes
    // through all three steps instead of ending in the message box.
    user().setBool("SEARCH", "FINDALL", true);
    trace.clear();
    frame->onCommand(32962);
    EXPECT_EQ(trace.size(), 3u);
    trace.clear();
    // Position 1 was never saved. Its id is valid, yet choosing it must neither change the bar nor
    // search.
    frame->onCommand(32829);
    EXPECT_TRUE(trace.empty()) << "an empty slot is not applied";

    frame->setSearchBarVisible(false);
    trace.clear();
    // With the bar hidden there is no button to hang the menu on, so the same menu opens at the
    // mouse pointer.
    frame->onCommand(cmd::kPresetMenu);
    EXPECT_EQ(trace, Trace{"menu at cursor"});
    trace.clear();
    frame->onCommand(cmd::kEditPresets);
    EXPECT_EQ(trace, Trace{"edit presets"});
    util::setLanguage("ja");
}

// One program list serves two commands: kFirstProgram runs an entry once for each selected study,
// kFirstConditionProgram runs it once with a study filled from the bar's fields.
TEST_F(CommandTableTest, ExternalProgramsRunForTheSelectionOrTheConditions) {
    frame->onCommand(cmd::kToolsButton);
    EXPECT_TRUE(trace.empty()) << "an empty program list shows no menu";
    installTools();
    frame->onCommand(cmd::kToolsButton);
    ASSERT_TRUE(bar.shown);
    EXPECT_EQ(ids(*bar.shown), std::vector<unsigned>{32886});

    // The failing study is placed in the middle, so the test also shows that the studies after it
    // are still handled.
    for (const char* patient : {"P1", "unloadable", "P3"}) {
        panes.selected.push_back(std::make_unique<StudyInfo>(kSourceImageServer));
        panes.selected.back()->setValue(StudyColumn::PatientId, patient);
    }
    trace.clear();
    frame->onCommand(cmd::kFirstProgram);
    // All three studies are asked for their series before a run. The second fails, which leaves
    // two runs for three selected studies.
    EXPECT_EQ(trace, (Trace{"series P1", "series unloadable", "series P3"}));
    EXPECT_TRUE(kytest::waitUntil([&] { return runsOf("program") == 2; }))
        << "the unloadable study is skipped";

    bar.patient = "P5";
    // The third run overall: the count continues from the two above, since the log is not emptied
    // between them.
    frame->onCommand(cmd::kFirstConditionProgram);
    EXPECT_TRUE(kytest::waitUntil([&] { return runsOf("program") == 3; }));
    // The list holds one program, so position 1 names nothing. Its lack of effect is checked at
    // the end, after the tray tool's run has been seen.
    frame->onCommand(cmd::kFirstProgram + 1);
    frame->onCommand(cmd::kFirstTrayTool);
    EXPECT_TRUE(kytest::waitUntil([&] { return runsOf("tool") == 1; }));
    EXPECT_EQ(runsOf("program"), 3) << "no second program";
}

TEST_F(CommandTableTest, TrayMenuShowsAtTheCursorWithTheToolsFirst) {
    // The tray passes on every mouse event over its icon. Only some open the menu: 0x200 does not,
    // 0x205 does.
    frame->onTrayNotify(0x200);
    EXPECT_TRUE(trace.empty()) << "a mouse move";
    frame->onTrayNotify(0x205);
    ASSERT_TRUE(menus.shown);
    // The options hide the settings program, the associations and the publisher list.
    EXPECT_EQ(ids(*menus.shown), (std::vector<unsigned>{57664, 32987, 32988, 57665}));
    installTools();
    menus.shown.reset();
    platform::ipc::Message click;
    click.window = frame->handle();
    click.message = 0x42B;
    click.lParam = 0x201;
    // The same notification, this time as the message the window receives, with the mouse event in
    // lParam. The menu was reset before, so the one found now was built by this click.
    frame->windowProc(click);
    ASSERT_TRUE(menus.shown);
    ASSERT_TRUE(menus.shown->at(0).submenu);
    util::setLanguage("en");
    EXPECT_EQ(menus.shown->at(0).text, "External tool");
    util::setLanguage("ja");
    // The tools sit in a submenu at the top, and ids() puts the contents of a submenu in its
    // place. The one tool, 32963, therefore comes first, followed by the same four commands as
    // before.
    EXPECT_EQ(ids(*menus.shown), (std::vector<unsigned>{32963, 57664, 32987, 32988, 57665}));
}

TEST_F(CommandTableTest, SearchForTheCurrentPatient) {
    EXPECT_FALSE(frame->updateCommand(cmd::kSearchPatient).enabled);
    frame->onCommand(cmd::kSearchPatient);
    EXPECT_TRUE(trace.empty());
    document.currentPatient = "P42";
    bar.patient = "old";
    EXPECT_TRUE(frame->updateCommand(cmd::kSearchPatient).enabled);
    frame->onCommand(cmd::kSearchPatient);
    // The bar is cleared completely, without keeping the patient, so that old conditions do not
    // narrow the search. The fake keeps its text on a clear, so P42 instead of "old" shows that
    // the patient was set before the search.
    EXPECT_EQ(trace, (Trace{"clear", "search P42"}));
}

TEST_F(CommandTableTest, WithoutASearchBarItsCommandsDoNothing) {
    // The window must cope with having no bar at all, not just a hidden one. The bar is also
    // marked hidden and a current patient is given, so that the search conditions and the patient
    // search are not held back by their own rules first.
    frame->setSearchBar(nullptr);
    frame->setSearchBarVisible(false);
    document.currentPatient = "P42";
    bar.patient = "P1";
    for (const int id :
         {cmd::kClearResult, cmd::kClearButton, cmd::kSearchButton, cmd::kToday, cmd::kDayRange1,
          cmd::kPatientOnly, cmd::kSearchPatient, cmd::kSearchConditions, cmd::kCalendar}) {
        frame->onCommand(static_cast<unsigned>(id));
        EXPECT_TRUE(trace.empty()) << id << ": " << (trace.empty() ? "" : trace.front());
        trace.clear();
    }
}

TEST_F(CommandTableTest, PanelAndStatusBarCommandsShowAndHideTheBars) {
    frame->onCommand(cmd::kSearchPanel);
    // Both commands toggle. The search panel also has the filter bar rebuilt, while the status bar
    // below leaves it alone, as its single trace entry shows.
    EXPECT_EQ(trace, (Trace{"bars -/status", "filter bar"}));
    EXPECT_FALSE(frame->updateCommand(cmd::kSearchPanel).checked);
    trace.clear();
    frame->onCommand(cmd::kStatusBar);
    EXPECT_EQ(trace, Trace{"bars -/-"});
    EXPECT_FALSE(frame->updateCommand(cmd::kStatusBar).checked);
    // A second use of each command brings its bar back, and the check marks follow the visibility.
    frame->onCommand(cmd::kSearchPanel);
    frame->onCommand(cmd::kStatusBar);
    EXPECT_TRUE(frame->updateCommand(cmd::kSearchPanel).checked);
    EXPECT_TRUE(frame->updateCommand(cmd::kStatusBar).checked);
}

TEST_F(CommandTableTest, HelpAndHistoryOpenTheirPagesInTheBrowser) {
    const std::string browser = installProgram("browser");
    kytest::writeFile(m_dir.path() + "/KyLocal.ini",
                      "[BROWSER]\nIE_BROWSER_MANUAL=true\nIE_BROWSER_HISTORY=true\n"
                      "IE_BROWSER_PATH=" +
                          browser + "\n");
    app = std::make_unique<KyClientApp>();
    ASSERT_TRUE(app->KyApp::InitInstance());
    frame = std::make_unique<Frame>(*app, trace);
    app->setPageAddresses("http://server/manual", "http://server/history");
    frame->onCommand(cmd::kHelp);
    // The browser is a process of its own and writes its log some time after the command returns,
    // so the test waits for the address to appear.
    EXPECT_TRUE(
        kytest::waitUntil([&] { return programLog("browser").find("server/manual") != std::string::npos; }));
    frame->onCommand(cmd::kHistory);
    EXPECT_TRUE(
        kytest::waitUntil([&] { return programLog("browser").find("server/history") != std::string::npos; }));
}

TEST_F(CommandTableTest, HidesTheCommandsThatOptionsRightsAndSourcesRemove) {
    // The rows' hide rules, which the window gives the application it runs in.
    kytest::writeFile(m_dir.path() + "/KyLocal.ini", "[FTP]\nUSE=true\n");
    auto client = std::make_unique<KyClientApp>();
    ASSERT_TRUE(client->KyApp::InitInstance());
    // The application has no hide rules by itself. Creating the main window below supplies them,
    // and the window stays alive while the cases are checked.
    EXPECT_FALSE(client->isHiddenCommand(cmd::kSettingsProgram, nullptr)) << "no window, no rules";
    const MainFrame window(*client);
    LoginInfo* login = client->getLoginInfo();
    // The pairs change one thing at a time. 32795 is hidden with no rights and shown with 0x2;
    // 32909 needs 0x2 and role 4, so role 3 does not suffice. 32789 works the other way round: the
    // bit 0x80000000 hides it and no rights show it. 32839 and 32783 stay hidden with every bit
    // set, and 12345, which has no rule, is shown.
    const struct {
        unsigned id;
        std::uint32_t rights;
        int role;
        bool hidden;
    } cases[] = {
        {32839, 0xffffffff, 4, true}, {32783, 0xffffffff, 4, true}, {32795, 0, 4, true},
        {32795, 0x2, 4, false},       {32909, 0x2, 3, true},        {32909, 0x2, 4, false},
        {32789, 0x80000000, 4, true}, {32789, 0, 4, false},         {32797, 0, 4, false},
        {32807, 0, 4, true},          {32821, 0, 4, true},          {32821, 0x800, 4, false},
        {32991, 0xffffffff, 4, true}, {12345, 0, 4, false},         {32803, 0, 4, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        login->setRights(c.role, c.rights);
        EXPECT_EQ(client->isHiddenCommand(c.id, nullptr), c.hidden);
    }
}

// Compares two sets in both directions: each row of the table must be reachable from somewhere,
// and each place must lead to a row. A command added to only one side fails here.
TEST(CommandTable, EveryRowHasAHandlerAndAPlaceAndEveryPlaceIsARow) {
    // The places a command is reached from: the menus, the judgement submenu, the main toolbar
    // (the filter bar's buttons), the shortcuts, the search bar's buttons, and the menus the
    // lists of twenty fill at run time (the presets, the programs of the study list and of the
    // tools button, the tray's tools).
    std::map<int, std::string> places;
    const auto place = [&places](int id, const std::string& where) {
        if (id != 0 && id != commands::kJudgementSubmenu) {
            // List entries are filed under the first id of their list, as the table has one row
            // for all twenty. emplace keeps the first place found, so a failure message names that
            // one.
            places.emplace(commands::listHead(id), where);
        }
    };
    for (const auto& menu : commands::mainMenu()) {
        for (int id : menu.items) {
            place(id, "menu " + util::getMessage(menu.title));
        }
    }
    for (const auto& [items, where] : {std::pair{&commands::trayMenu(), "tray menu"},
                                       std::pair{&commands::studyPopup(), "study list menu"},
                                       std::pair{&commands::seriesPopup(), "series list menu"}}) {
        for (int id : *items) {
            place(id, where);
        }
    }
    for (int id : cmd::kReadJudgeCommands) {
        place(id, "judgement submenu");
    }
    // The toolbars must be registered before they can be looked up by id below.
    clienttoolbars::registerToolBars();
    ToolBarResource toolbar;
    ASSERT_TRUE(findToolBarResource(clienttoolbars::kMainToolBar, toolbar));
    for (unsigned id : toolbar.commandIds) {
        place(static_cast<int>(id), "main toolbar");
    }
    for (const commands::Command& command : commands::table()) {
        if (command.shortcut != nullptr) {
            place(command.id, command.shortcut);
        }
    }
    // Both layouts of the bar are built, so a button present in just one of them counts too. A
    // button's object name is its command id; a name that is no number becomes 0, which place
    // ignores.
    for (int form : {SearchBarForm::kTemplate, SearchBarForm::kTemplateWithKeyImageNote}) {
        SearchBarForm bar(form, nullptr);
        for (const QPushButton* button : bar.findChildren<QPushButton*>()) {
            place(button->objectName().toInt(), "search bar button " + button->objectName().toStdString());
        }
    }
    // The menus filled at run time cannot be read from a fixed list, so the first id of each is
    // entered by hand to stand for all its entries.
    place(cmd::kFirstPreset, "preset menu");
    place(cmd::kFirstProgram, "study list menu's programs");
    place(cmd::kFirstConditionProgram, "tools menu");
    place(cmd::kFirstTrayTool, "tray menu's tools");

    std::set<int> rows;
    for (const commands::Command& command : commands::table()) {
        SCOPED_TRACE(command.name);
        rows.insert(command.id);
        EXPECT_NE(command.run, nullptr) << "no handler";
        EXPECT_EQ(places.count(command.id), 1u) << "reached from nowhere";
    }
    // The opposite direction: an id offered by a menu, toolbar, shortcut or button without a row
    // would do nothing when chosen.
    for (const auto& [id, where] : places) {
        EXPECT_EQ(rows.count(id), 1u) << id << " of the " << where << " is no row of the table";
    }
    // The menu-icon toolbar only lends pictures, but to commands of the table too.
    ASSERT_TRUE(findToolBarResource(clienttoolbars::kMenuToolBar, toolbar));
    for (unsigned id : toolbar.commandIds) {
        // Zero is let through because it marks a place without a command, as it does in the other
        // lists.
        EXPECT_TRUE(id == 0 || rows.count(static_cast<int>(id)) == 1) << id;
    }
}
