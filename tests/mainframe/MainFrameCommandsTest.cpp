// The main window's commands: the menu model without hidden commands, the update rules, the
// programs it starts, the restart commands of the tray menu and the study list export and
// import of a SQLite local database and the take-in of a folder of DICOM files.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>

#include "core/files/LogWriter.h"
#include "core/messages/Language.h"
#include "core/messages/Messages.h"
#include "core/settings/IniFileMap.h"
#include "localdb/LocalDBSettings.h"
#include "localdb/LocalInstallation.h"
#include "mainframe/MainFrame.h"
#include "platform/base/MessageBox.h"
#include "platform/desktop/Menu.h"
#include "platform/ipc/MessageLoop.h"
#include "platform/ipc/Messaging.h"
#include "platform/ipc/WindowMessages.h"
#include "shell/KyClientApp.h"
#include "support/DicomFixtures.h"
#include "support/PeerSkip.h"
#include "support/QuietOdbc.h"
#include "support/TestSupport.h"

namespace {

class CommandDocument : public FrameDocument {
public:
    void loadSearchSettings() override {}
    void saveSearchSettings() override {}
    void loadUserSearchRules() override {}
    void clearConditions() override {}
    void setLocalCondition(const std::string&) override {}
    void setServerConditionForAll(const std::string&) override {}
    void setDicomCondition(const QueryCondition&) override {}
    void setQidoCondition(const QIDOQueryCondition&) override {}
    bool doSearch() override {
        ++searches;
        return true;
    }
    bool showSeriesByUID(const std::string&, const std::string&) override { return true; }
    std::string sourceOptions() const override { return ""; }
    bool isSearchDone() const override { return searchDone; }
    void clearSelection() override { ++drops; }
    bool isAnyPatients() const override { return anyPatients; }
    void setAnyPatients(bool on) override { anyPatients = on; }
    bool isSubSeriesMode() const override { return false; }
    void setSubSeriesMode(bool) override {}
    bool openTargetList(const std::string&) override { return true; }
    int searches = 0, drops = 0;
    bool searchDone = false, anyPatients = false;
};

// Keeps the calls in plain counters and lists for the tests to compare. Only button 1 has a text,
// so that a command for a button with a text and one for a button without can both be checked.
class CommandBar : public FrameSearchBar {
public:
    bool applyRequest(RequestOption&, bool) override { return true; }
    bool search() override {
        ++searches;
        return true;
    }
    void clearConditions(bool keep) override { clears.push_back(keep); }
    int openRequestedStudies(const RequestOption&, int, int) override { return 100; }
    void setDayRange(int which) override { days.push_back(which); }
    std::string dayButtonText(int which) const override { return which == 1 ? "7 days" : ""; }
    std::string patientId() const override { return patient; }
    int searches = 0;
    std::vector<bool> clears;
    std::vector<int> days;
    std::string patient;
};

class MainFrameCommandsTest : public testing::Test {
protected:
    // The environment is set by the initialisers, before the application starts and looks for its
    // home, and KyLocal.ini is written before InitInstance(). English is chosen because the tests
    // compare whole message texts. The box handler keeps each text and style and returns "answer",
    // so no dialog waits for a user.
    MainFrameCommandsTest() : m_home("KY_HOME", m_dir.path()), m_data("XDG_DATA_HOME", m_dir.path()) {
        platform::setMessageBoxHandler([this](const std::string& text, const std::string&, unsigned style) {
            boxes.push_back(text);
            styles.push_back(style);
            return answer;
        });
        util::setLanguage("en");
        kytest::writeFile(m_dir.path() + "/KyLocal.ini", "");
        app = std::make_unique<KyClientApp>();
        EXPECT_TRUE(app->KyApp::InitInstance());
        frame = std::make_unique<MainFrame>(*app);
        frame->setDocument(&document);
        frame->setSearchBar(&bar);
        // An empty "folder" plays the user who cancels the choice; otherwise its value is the
        // folder picked.
        frame->setFolderChooser([this](const std::string& start, const std::string&, std::string& chosen) {
            offered = start;
            chosen = folder;
            return !folder.empty();
        });
    }
    ~MainFrameCommandsTest() override {
        // The handler captures this fixture, so it has to be removed before the fixture is gone.
        // The language is process-wide and is put back for the tests that follow.
        platform::setMessageBoxHandler({});
        util::setLanguage("ja");
    }
    void installProgram(const std::string& name) {
        std::filesystem::copy_file(kytest::toolPath("ky-standin"), m_dir.path() + "/" + name);
        kytest::writeFile(m_dir.path() + "/" + name + ".standin.json",
                          R"({"log": ")" + m_dir.path() + "/" + name + R"(.log", "exitAfterMs": 50})");
    }
    std::string programLog(const std::string& name) {
        return kytest::readFile(m_dir.path() + "/" + name + ".log");
    }
    /// Takes in copies of the scratch folder's files with the main window's command, without a
    /// progress dialog; the one box it ends with.
    std::string takeInFiles(const kytest::TempDir& scratch, const std::vector<std::string>& names) {
        // The files are copied under a new .dcm name into a folder of their own, so that the raw
        // pixel file made beside them in the scratch folder is not taken in and counted as
        // skipped.
        kytest::TempDir takeIn;
        for (const std::string& name : names) {
            std::filesystem::copy_file(scratch.file(name), takeIn.file(name + ".dcm"));
        }
        folder = takeIn.path();
        frame->setProgressParent([] { return nullptr; });
        boxes.clear();
        frame->onCommand(32783);
        // When there is not exactly one box, the count is returned as text, so the caller's
        // comparison fails with a readable value.
        return boxes.size() == 1 ? boxes.back() : std::to_string(boxes.size()) + " boxes";
    }

    // The order matters: the folder comes first because the variables below are set to its path,
    // and the frame comes after the application it refers to, so it is destroyed before it.
    kytest::TempDir m_dir;
    kytest::ProgramReaper m_reaper{m_dir};
    kytest::ScopedEnv m_home;
    kytest::ScopedEnv m_data;
    kytest::RuntimeDir m_runtime;
    std::unique_ptr<KyClientApp> app;
    std::unique_ptr<MainFrame> frame;
    CommandDocument document;
    CommandBar bar;
    std::vector<std::string> boxes;
    std::vector<unsigned> styles;
    int answer = platform::kIdOk;
    std::string folder;
    std::string offered;
};

/// The command ids of a menu, a submenu's in its place.
void collectIds(const platform::desktop::Menu& menu, std::vector<unsigned>& ids) {
    for (std::size_t i = 0; i < menu.count(); ++i) {
        const platform::desktop::MenuItem& item = menu.at(i);
        // A submenu entry adds the commands inside it and no ID of its own, and separators add
        // nothing, so the list holds only entries that can be chosen.
        if (item.submenu) {
            collectIds(*item.submenu, ids);
        } else if (!item.isSeparator()) {
            ids.push_back(item.id);
        }
    }
}

/// The command ids of the window's menus, by menu.
std::vector<std::vector<unsigned>> menuModel(MainFrame& frame) {
    std::vector<std::vector<unsigned>> model;
    // One list is made for each top-level menu, which lets a test check the number of menus as
    // well as their commands.
    for (const auto& [title, menu] : frame.mainMenus()) {
        std::vector<unsigned> ids;
        collectIds(*menu, ids);
        model.push_back(std::move(ids));
    }
    return model;
}

bool contains(const std::vector<std::vector<unsigned>>& model, unsigned id) {
    for (const auto& menu : model) {
        if (std::find(menu.begin(), menu.end(), id) != menu.end()) {
            return true;
        }
    }
    return false;
}

} // namespace

// This is the state with an empty KyLocal.ini, no local database and no other program in the home
// folder. The second list guards against a model that leaves out too much.
TEST_F(MainFrameCommandsTest, MenuModelLeavesOutTheHiddenCommands) {
    const auto model = menuModel(*frame);
    ASSERT_EQ(model.size(), 5u);
    for (unsigned hidden : {32839u, 32772u, 32912u, 32783u, 32935u, 32936u, 32807u, 32808u, 32795u}) {
        EXPECT_FALSE(contains(model, hidden)) << hidden;
    }
    for (unsigned shown : {32930u, 32853u, 32798u, 57664u, 57665u, 32803u}) {
        EXPECT_TRUE(contains(model, shown)) << shown;
    }
}

TEST_F(MainFrameCommandsTest, RunsEachCommandByItsRule) {
    // The label of 32786 is built from the bar's "7 days" text for button 1. The bar has no text
    // for the button behind 32787, which becomes a disabled "-".
    const struct {
        unsigned id;
        bool enabled;
        bool checked;
        const char* text;
    } rules[] = {
        {32783, false, false, ""},  {32853, false, false, ""},
        {32854, false, false, ""},  {32786, true, false, "Search 7 days\tF2"},
        {32787, false, false, "-"}, {32810, false, false, ""},
        {32790, true, false, ""},   {32777, true, false, ""},
    };
    for (const auto& r : rules) {
        SCOPED_TRACE(r.id);
        const auto state = frame->updateCommand(r.id);
        EXPECT_EQ(state.enabled, r.enabled);
        EXPECT_EQ(state.checked, r.checked);
        EXPECT_EQ(state.text, r.text);
    }
    // The switch lives in the document, and the menu's check mark is read back from there.
    frame->onCommand(32790);
    EXPECT_TRUE(frame->updateCommand(32790).checked);

    // Both numbers set a day range and then search at once, the first for range 0 and the second
    // for range 2; hence two entries and two searches.
    frame->onCommand(32785);
    frame->onCommand(2021);
    EXPECT_EQ(bar.days, (std::vector<int>{0, 2}));
    EXPECT_EQ(bar.searches, 2);

    // Without a patient ID the command stops at a box and the count stays at 2. With an ID, 2025
    // first clears the conditions with the keep flag set and then searches.
    frame->onCommand(32788);
    EXPECT_EQ(boxes.size(), 1u) << "no patient ID";
    EXPECT_EQ(bar.searches, 2);
    bar.patient = "P1";
    frame->onCommand(2025);
    EXPECT_EQ(bar.clears, (std::vector<bool>{true}));
    EXPECT_EQ(bar.searches, 3);

    // The command tests its own condition when it runs, not only when the menu is drawn: called
    // before a search was done, it must do nothing. Once the document reports a finished search,
    // it is enabled and searches again.
    frame->onCommand(32853);
    EXPECT_EQ(bar.searches, 3) << "no search done yet";
    document.searchDone = true;
    EXPECT_TRUE(frame->updateCommand(32853).enabled);
    frame->onCommand(32853);
    EXPECT_EQ(bar.searches, 4);
    frame->onCommand(32854);
    EXPECT_EQ(document.drops, 1);

    frame->onCommand(2033);
    // The close is posted and not carried out within the command, so it can be seen waiting in the
    // queue.
    EXPECT_TRUE(platform::ipc::MessageLoop::hasPendingPosted(frame->handle(), platform::ipc::WM_CLOSE));
}

TEST_F(MainFrameCommandsTest, StartsTheSettingsProgramAndThePublisherOnlyWhenPresent) {
    // The publisher is not in the folder yet, so this call has nothing to start. The command is
    // given again below once the program is there.
    frame->onCommand(32912);
    installProgram("VoZadedi.exe");
    frame->onCommand(32839);
    // The program runs as a process of its own and writes its log some time after the command
    // returns, so the log is polled instead of read once.
    EXPECT_TRUE(
        kytest::waitUntil([&] { return programLog("VoZadedi.exe").find("\"argv\"") != std::string::npos; }));
    installProgram(MainFrame::kPublisherProgram);
    frame->onCommand(32912);
    EXPECT_TRUE(kytest::waitUntil(
        [&] { return programLog(MainFrame::kPublisherProgram).find("\"argv\"") != std::string::npos; }));
}

TEST_F(MainFrameCommandsTest, RestartCommandsCloseTheViewerThenTheClient) {
    // A null viewerWParam means that nothing may be sent. After OK, 32987 sends the viewer 1 and
    // leaves the client's save flag true, while 32988 sends 2 and leaves the flag false.
    const struct {
        unsigned id;
        int answer;
        const char* viewerWParam;
        std::uint64_t clientWParam;
    } cases[] = {
        {32987, platform::kIdCancel, nullptr, 0},
        {32987, platform::kIdOk, "\"wParam\":1,", 1},
        {32988, platform::kIdOk, "\"wParam\":2,", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        answer = c.answer;
        kytest::StandIn viewer(m_dir,
                               R"({"class": ")" + app->getImageWindowName() +
                                   R"(", "replies": [{"message": 1032, "reply": 100, "exit": true}]})");
        // The flag starts from false in each pass, so a true value can only come from the message
        // handled below and not from the pass before.
        app->setSaveStateOnExit(false);
        frame = std::make_unique<MainFrame>(*app);
        frame->setInitialized(true);
        frame->onCommand(c.id);
        EXPECT_EQ(styles.back(), 0x131u);
        if (c.viewerWParam == nullptr) {
            // Absence can only be shown by waiting a while; 200 ms keeps the cancelled case short.
            EXPECT_FALSE(viewer.waitForLog({"\"message\":1032"}, std::chrono::milliseconds(200)));
            EXPECT_FALSE(platform::ipc::MessageLoop::hasPendingPosted(frame->handle(), 0x408));
            continue;
        }
        EXPECT_TRUE(viewer.waitForLog({"\"message\":1032", c.viewerWParam}));
        EXPECT_TRUE(platform::ipc::MessageLoop::hasPendingPosted(frame->handle(), 0x408));
        // Message 0x408 only waits in the queue until now. Handling it is what sets the save flag,
        // so the flag is checked after the queue has been worked off.
        platform::ipc::MessageLoop::processPending();
        EXPECT_EQ(app->isSaveStateOnExit(), c.clientWParam == 1);
    }
}

TEST_F(MainFrameCommandsTest, ExportsAndImportsTheLocalStudies) {
    kytest::LocalInstallation source(kytest::Backend::SQLite);
    source.exec("INSERT INTO LocalStudy(Study_Instance_UID, Patient_ID, Patient_Name) VALUES ('1.2.3', 'P1', "
                "'Doe^J')");
    // The application takes over the LocalDB, while "source" keeps the database behind it and has
    // to live as long as the LocalDB is used.
    app->setLocalDb(std::move(source.db));
    EXPECT_TRUE(frame->updateCommand(32936).enabled);

    kytest::TempDir exportDir;
    folder.clear();
    frame->onCommand(32936);
    EXPECT_TRUE(boxes.empty()) << "a cancelled choice says nothing";

    // The folder is given without its closing slash, so that the check of getLastOpenFolder()
    // below shows the frame adding one.
    folder = exportDir.path();
    if (!folder.empty() && folder.back() == '/') {
        folder.pop_back();
    }
    frame->onCommand(32936);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes.back(), util::getMessage(1291));
    const std::string index = exportDir.path() + (exportDir.path().back() == '/' ? "" : "/") + "index.xml";
    // An independent XML parser reads the index, which shows that it is well formed without
    // relying on the client's own import.
    const auto lint = kytest::run({"xmllint", "--noout", index});
    EXPECT_EQ(lint.exitCode, 0) << lint.err;
    EXPECT_EQ(frame->getLastOpenFolder(), folder + "/");

    // A folder without an export gives a message and no search, since the list cannot have
    // changed.
    kytest::TempDir empty;
    folder = empty.path();
    frame->onCommand(32935);
    EXPECT_EQ(boxes.back(), util::getMessage(1281));
    EXPECT_EQ(document.searches, 0);

    // The import goes into a second, empty database, so the row found at the end can only have
    // come from the exported files.
    kytest::LocalInstallation target(kytest::Backend::SQLite);
    app->setLocalDb(std::move(target.db));
    folder = exportDir.path();
    const std::size_t before = boxes.size();
    frame->onCommand(32935);
    // A successful import shows no box; the repeated search is the sign of it. The last box is
    // printed on failure because it would name the reason.
    EXPECT_EQ(boxes.size(), before) << (boxes.empty() ? "" : boxes.back());
    EXPECT_EQ(document.searches, 1);
    EXPECT_EQ(target.database.shellQuery("SELECT Patient_ID FROM LocalStudy;"), "P1\n");
}

/// Makes a small CT image of study 1.2.3 with this SOP Instance UID in the folder, named by it;
/// the extra dump lines add elements.
bool makeCtImage(const kytest::TempDir& scratch, const std::string& sop, const std::string& modality = "CT",
                 const std::string& extra = "") {
    // The pixel data is 4 rows by 4 columns of 16 bits: 4 * 4 * 2 = 32 bytes. Another image size
    // needs another length here.
    kytest::writeFile(scratch.file("px.raw"), std::string(32, '\2'));
    // The extra lines go in after the patient ID even when their tags are lower, as the
    // (0008,xxxx) lines of the tests below are. All images share one study and one series UID, so
    // a second file meets the study row that the first one stored.
    const std::string dump = "(0002,0010) UI =LittleEndianExplicit\n(0008,0016) UI =CTImageStorage\n"
                             "(0008,0018) UI [" +
                             sop + "]\n(0008,0020) DA [20240115]\n(0008,0060) CS [" + modality +
                             "]\n(0010,0020) LO [P7]\n" + extra +
                             "(0020,000d) UI [1.2.3]\n(0020,000e) UI [1.2.3.1]\n(0028,0002) US 1\n"
                             "(0028,0004) CS [MONOCHROME2]\n(0028,0010) US 4\n(0028,0011) US 4\n"
                             "(0028,0100) US 16\n(0028,0101) US 12\n(0028,0102) US 11\n(0028,0103) US 0\n"
                             "(7fe0,0010) OW =" +
                             scratch.file("px.raw") + "\n";
    return dicomfix::makeFromDump(scratch, dump, sop);
}

TEST_F(MainFrameCommandsTest, TakeInRegistersTheFolderAndSearchesAgain) {
    kytest::LocalInstallation local(kytest::Backend::SQLite);
    app->setLocalDb(std::move(local.db));
    ASSERT_TRUE(app->loadTagDic(132));
    kytest::TempDir scratch;
    kytest::TempDir takeIn;
    // The second image lies in a subfolder, so the count of two files taken in shows that the
    // take-in goes down into folders.
    std::filesystem::create_directories(takeIn.file("series2"));
    for (const char* sop : {"1.2.3.1.1", "1.2.3.1.2"}) {
        ASSERT_TRUE(makeCtImage(scratch, sop));
    }
    std::filesystem::copy_file(scratch.file("1.2.3.1.1"), takeIn.file("a.dcm"));
    std::filesystem::copy_file(scratch.file("1.2.3.1.2"), takeIn.file("series2/b.dcm"));
    kytest::writeFile(takeIn.file("notes.txt"), "skipped, not DICOM");

    folder = takeIn.path();
    int dialogs = 0;
    // Returning no view leaves the take-in without a dialog, and it must still run to its end. The
    // counter shows that a view is asked for once for the whole folder, not once a file.
    frame->setProgressParent([&]() -> std::unique_ptr<ProgressView> {
        ++dialogs;
        return nullptr;
    });
    frame->onCommand(32783);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes.back(), "Importing is completed.\n2 files taken in, 1 skipped.\nNot DICOM files: 1");
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(document.searches, 1);
    EXPECT_EQ(frame->getLastOpenFolder(), takeIn.path());
    EXPECT_EQ(local.database.shellQuery("SELECT SOP_Instance_UID FROM LocalImage ORDER BY 1;"),
              "1.2.3.1.1\n1.2.3.1.2\n");
    EXPECT_TRUE(std::filesystem::exists(takeIn.file("a.dcm"))) << "a take-in copies the files";

    // A cancelled dialog fails the take-in and leaves the offered folder.
    kytest::TempDir other;
    std::filesystem::copy_file(scratch.file("1.2.3.1.1"), other.file("c.dcm"));
    folder = other.path();
    frame->setProgressParent([] {
        // The user cancels as the dialog opens.
        struct CancellingView : ProgressView {
            // The cancel request comes from open(), so it is already there when the view is first
            // shown, and the test needs no timing.
            void open(ProgressDlg& dialog, const std::string&, int) override { dialog.requestCancel(); }
            void setPosition(int) override {}
            void pump(std::chrono::milliseconds) override {}
            void close(int) override {}
        };
        return std::unique_ptr<ProgressView>(std::make_unique<CancellingView>());
    });
    frame->onCommand(32783);
    // Only the first line is compared, with its line break, so the message must be followed by the
    // counts but the counts are left open.
    EXPECT_EQ(boxes.back().substr(0, util::getMessage(1275).size() + 1), util::getMessage(1275) + "\n");
    EXPECT_EQ(frame->getLastOpenFolder(), takeIn.path());

    // A take-in that took no file failed, and says why: here the database has no tables.
    frame->setProgressParent([] { return nullptr; });
    kytest::writeFile(other.file("notes.txt"), "not DICOM");
    // The statement goes straight to the database while the client still has it open. Without the
    // study table c.dcm cannot be registered, which together with notes.txt makes the two skipped
    // files, each counted under its own reason.
    local.database.shellQuery("DROP TABLE LocalStudy;");
    frame->onCommand(32783);
    EXPECT_EQ(boxes.back(), "Failed to import\n0 files taken in, 2 skipped.\nNot DICOM files: 1\n"
                            "Refused by the local database (see the log): 1");
    EXPECT_EQ(document.searches, 1) << "no search after a failed take-in";
    EXPECT_EQ(frame->getLastOpenFolder(), takeIn.path());
}

/// A PostgreSQL port that takes connections into its queue and never answers them, as a
/// server behind a firewall that drops packets looks to the driver: each connection attempt
/// waits out its time-out. The queue tells how many attempts there were.
class SilentDatabasePort {
public:
    SilentDatabasePort() {
        kytest::quietOdbcDrivers(); // the client's connections go through psqlODBC
        // The socket must not block: takeAttempts() accepts until the queue is empty and would
        // otherwise hang there. The address leaves the port at zero, so the system picks a free
        // one, and getsockname() below tells which.
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        EXPECT_EQ(::bind(m_fd, reinterpret_cast<sockaddr*>(&address), length), 0);
        // The system completes connections into this queue without an accept() call. A client
        // therefore gets connected and then waits for an answer that does not come.
        EXPECT_EQ(::listen(m_fd, 16), 0);
        EXPECT_EQ(::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
        m_port = ntohs(address.sin_port);
    }
    ~SilentDatabasePort() { close(); }
    SilentDatabasePort(const SilentDatabasePort&) = delete;
    SilentDatabasePort& operator=(const SilentDatabasePort&) = delete;

    /// psqlODBC's connection string to the port, each attempt given up after two seconds
    /// (libpq's shortest connect time-out).
    std::string connectString() const {
        // The pqopt part is passed on to libpq; it keeps the wait short enough for a test while
        // leaving it a real time-out.
        return "DRIVER={PostgreSQL Unicode};Server=127.0.0.1;Port=" + std::to_string(m_port) +
               ";Database=postgres;UID=ky;pqopt={connect_timeout=2};";
    }
    /// Takes the queued connections off the queue: how many attempts reached the port.
    int takeAttempts() {
        // Each accepted connection is counted and closed, which ends when accept4() finds nothing
        // more and returns a negative value. The queue is empty afterwards, so a second call
        // counts only newer attempts.
        int attempts = 0;
        for (int fd; (fd = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC)) >= 0; ++attempts) {
            ::close(fd);
        }
        return attempts;
    }
    /// From now on a connection is refused at once.
    void close() {
        // The descriptor is reset after closing, so the destructor may call this again after a
        // test has done so. The member hides the system function of the same name, which is why
        // that one is called with "::".
        if (m_fd >= 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }

private:
    int m_fd = -1;
    int m_port = 0;
};

// A take-in into a database that cannot be reached waits for it once, says so once and reads no
// further file; the files are not said to be taken in. The next take-in tries to connect again.
// Texts of a file from another program may run past the widths of the local tables' columns.
// PostgreSQL refuses such a text, where SQLite keeps it whole: each is cut to its column, at a
// character boundary, the same on both databases, with a line in the log, and the files are
// taken in. The second file of the study reaches the stored study's reserve and modality upkeep.
TEST_F(MainFrameCommandsTest, TakeInCutsTextsLongerThanTheirColumnsOnEitherDatabase) {
    // Forty characters of three bytes are 120 bytes. The column takes 64, but a cut there would
    // split the 22nd character, so the stored name has to end after 21 characters, at byte 63.
    const std::string name = [] {
        std::string text;
        for (int i = 0; i < 40; ++i)
            text += "\xe5\xb1\xb1"; // 山, three bytes
        return text;
    }();
    // The two-byte character starts right after 63 letters and would end at byte 65, so the cut at
    // 64 has to drop it whole and leave just the letters D.
    const std::string description = std::string(63, 'D') + "\xc3\xa9" + std::string(10, 'E');
    const std::string longText = "(0008,0005) CS [ISO_IR 192]\n(0010,0010) PN [" + name +
                                 "]\n(0008,1030) LO [" + description + "]\n(0008,103e) LO [" +
                                 std::string(100, 'S') + "]\n";
    // The stored study's empty Reserve1 takes the second file's institution address.
    kytest::writeFile(m_dir.path() + "/KyCommon.ini", "[LOCALDB]\nRESERVE1=0008,0081\n");
    for (const kytest::Backend backend : kytest::bothBackends()) {
        SCOPED_TRACE(kytest::backendName(backend));
        if (backend == kytest::Backend::PostgreSQL && !kytest::PostgresServer::available()) {
            KY_SKIP_WITHOUT_PEER("PostgreSQL");
        }
        kytest::LocalInstallation local(backend);
        // The preference is the full modality text of the second file, so the study row has to
        // change from M to N when that file arrives. It is set before the LocalDB is handed to the
        // application.
        local.db->setModalityPreference({std::string(30, 'N')});
        app->setLocalDb(std::move(local.db));
        ASSERT_TRUE(app->loadTagDic(132));
        kytest::TempDir scratch;
        ASSERT_TRUE(makeCtImage(scratch, "1.2.3.1.1", std::string(30, 'M'), longText));
        // This file alone has the address element, 600 letters long, so Reserve1 is filled by the
        // update of the stored study and not by its first insert. It is expected at 512.
        ASSERT_TRUE(makeCtImage(scratch, "1.2.3.1.2", std::string(30, 'N'),
                                longText + "(0008,0081) ST [" + std::string(600, 'A') + "]\n"));
        EXPECT_EQ(takeInFiles(scratch, {"1.2.3.1.1", "1.2.3.1.2"}),
                  "Importing is completed.\n2 files taken in, 0 skipped.")
            << local.logText();
        // The study row keeps one modality, the preferred N, cut from 30 letters to 16. The image
        // rows checked next keep the modality of their own file.
        EXPECT_EQ(local.database.shellQuery("SELECT Patient_Name, Study_Description, Modality, "
                                            "length(Reserve1) FROM LocalStudy;"),
                  name.substr(0, 63) + "|" + std::string(63, 'D') + "|" + std::string(16, 'N') + "|512\n");
        EXPECT_EQ(local.database.shellQuery("SELECT Study_Description, Series_Description, Modality "
                                            "FROM LocalImage ORDER BY SOP_Instance_UID;"),
                  std::string(63, 'D') + "|" + std::string(64, 'S') + "|" + std::string(16, 'M') + "\n" +
                      std::string(63, 'D') + "|" + std::string(64, 'S') + "|" + std::string(16, 'N') + "\n");
        const std::string logged = local.logText();
        // The log has to name the table and column of a shortened text, the only trace that
        // something was left out.
        EXPECT_NE(logged.find("Texts cut to the widths of their columns: LocalStudy.Patient_Name"),
                  std::string::npos)
            << logged;
        EXPECT_NE(logged.find("LocalStudy.Reserve1"), std::string::npos) << logged;
        app->setLocalDb(nullptr); // its log goes with this installation
    }
}

// Texts that the tables take as a file stores them (an accession number, a station name, a
// study ID, the reserve columns) come in the file's own character set: an ISO_IR 100 file's
// accented ones are stored as UTF-8, as every other text. PostgreSQL refused their bytes, where
// SQLite kept bytes that no reader shows. The second file reaches the stored study's upkeep.
TEST_F(MainFrameCommandsTest, TakeInStoresALatin1FilesTextsAsUtf8OnEitherDatabase) {
    // The last literal is split because a hex escape takes in all hex digits that follow: "\xd1"
    // with a "1" behind it would be read as one larger number. The "e" and "a" after the escapes
    // below are set apart for the same reason.
    const std::string latin1 =
        "(0008,0005) CS [ISO_IR 100]\n(0008,0050) SH [A\xe9]\n(0008,1010) SH [St\xfc]\n"
        "(0020,0010) SH [\xd1"
        "1]\n";
    kytest::writeFile(m_dir.path() + "/KyCommon.ini", "[LOCALDB]\nRESERVE1=0008,0081\nRESERVE2=0008,1040\n");
    for (const kytest::Backend backend : kytest::bothBackends()) {
        SCOPED_TRACE(kytest::backendName(backend));
        if (backend == kytest::Backend::PostgreSQL && !kytest::PostgresServer::available()) {
            KY_SKIP_WITHOUT_PEER("PostgreSQL");
        }
        kytest::LocalInstallation local(backend);
        app->setLocalDb(std::move(local.db));
        ASSERT_TRUE(app->loadTagDic(132));
        kytest::TempDir scratch;
        // The first file fills Reserve1 and the second one Reserve2, so one column goes through
        // the insert of the study and the other through its update, and both paths must convert
        // the text.
        ASSERT_TRUE(makeCtImage(scratch, "1.2.3.1.1", "CT",
                                latin1 + "(0008,0081) ST [Stra\xdf"
                                         "e]\n"));
        ASSERT_TRUE(makeCtImage(scratch, "1.2.3.1.2", "CT",
                                latin1 + "(0008,1040) LO [Radiolog\xed"
                                         "a]\n"));
        EXPECT_EQ(takeInFiles(scratch, {"1.2.3.1.1", "1.2.3.1.2"}),
                  "Importing is completed.\n2 files taken in, 0 skipped.")
            << local.logText();
        // One Latin-1 byte becomes two in UTF-8: E9 is stored as C3 A9 and FC as C3 BC. The other
        // three accented letters follow the same rule.
        EXPECT_EQ(local.database.shellQuery(
                      "SELECT Accession_Number, Station_Name, Study_ID, Reserve1, Reserve2 FROM LocalStudy;"),
                  "A\xc3\xa9|St\xc3\xbc|\xc3\x91"
                  "1|Stra\xc3\x9f"
                  "e|Radiolog\xc3\xad"
                  "a\n");
        app->setLocalDb(nullptr); // its log goes with this installation
    }
}

TEST_F(MainFrameCommandsTest, TakeInStopsAtADatabaseThatCannotBeReached) {
    // The client reaches the port through this driver. Without it a connection would fail before
    // it got there, and the count of attempts would say nothing.
    if (kytest::run({"odbcinst", "-q", "-d", "-n", "PostgreSQL Unicode"}).exitCode != 0) {
        KY_SKIP_WITHOUT_PEER("psqlODBC (odbc-postgresql)");
    }
    SilentDatabasePort port;
    // The client's own log, where the take-in names each file the database refused.
    kytest::writeFile(m_dir.path() + "/KyLocal.ini", "[LOG]\nEXIST=true\n");
    // InitInstance() runs a second time because the fixture started the application with an empty
    // KyLocal.ini; the log setting written above takes effect only now.
    ASSERT_TRUE(app->KyApp::InitInstance());
    kytest::TempDir logFolder;
    LogWriter log(LOG_DEBUG, logFolder.path().c_str(), "localdb", 30);
    IniFileMap settings;
    settings.setString("LOCALDB", "CONNECT_STRING", port.connectString());
    app->setLocalDb(createLocalDB(settings, &log));
    ASSERT_TRUE(app->loadTagDic(132));
    kytest::TempDir scratch;
    kytest::TempDir takeIn;
    // With three files the results can be told apart: the first is refused after the wait, and the
    // other two must not be read at all.
    for (const char* sop : {"1.2.3.1.1", "1.2.3.1.2", "1.2.3.1.3"}) {
        ASSERT_TRUE(makeCtImage(scratch, sop));
        std::filesystem::copy_file(scratch.file(sop), takeIn.file(std::string(sop) + ".dcm"));
    }
    folder = takeIn.path();
    frame->setProgressParent([] { return nullptr; });
    // Counts how often the connection error stands in the database log. The log is never emptied,
    // so the count covers all take-ins so far.
    const auto said = [&] {
        const std::string text = kytest::readFile(log.currentFile());
        int n = 0;
        for (std::size_t at = text.find("DB connection error: "); at != std::string::npos;
             at = text.find("DB connection error: ", at + 1)) {
            ++n;
        }
        return n;
    };

    frame->onCommand(32783);
    ASSERT_EQ(boxes.size(), 1u);
    // One skipped and two not read add up to the three files. The unread ones are kept apart, so
    // that the user does not take them for refused.
    EXPECT_EQ(boxes.back(), "Failed to import\n0 files taken in, 1 skipped.\n"
                            "Refused by the local database (see the log): 1\n"
                            "Not read, as the local database could not be reached (see the log): 2");
    EXPECT_EQ(port.takeAttempts(), 1) << "one wait for the database, not one a file";
    EXPECT_EQ(said(), 1) << kytest::readFile(log.currentFile());
    ASSERT_NE(app->getLogger(), nullptr);
    const std::string logged = kytest::readFile(app->getLogger()->currentFile());
    const std::size_t refused = logged.find("Failed to register DB (File=" + takeIn.path());
    EXPECT_NE(refused, std::string::npos) << "the refused file is named: " << logged;
    // The search starts one character behind the first hit, so a second refused file would be
    // found here.
    EXPECT_EQ(logged.find("Failed to register DB", refused + 1), std::string::npos) << logged;
    EXPECT_EQ(document.searches, 0);

    // With the port closed a connection is refused at once, so the second take-in fails without
    // the two-second wait. Its one new error raises the count from 1 to 2, which shows that the
    // earlier failure is not remembered as final.
    port.close();
    frame->onCommand(32783);
    EXPECT_EQ(said(), 2) << "the next take-in tries again";
    EXPECT_EQ(boxes.back().substr(0, boxes.back().find('\n')), "Failed to import");
}
