// The main window in process: the close protocol, the timers and every message other programs
// send it, with a stand-in viewer, a recording document and study list, and timers the test
// drives.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <thread>

#include "ClosedDialogs.h"
#include "appbase/LoginInfo.h"
#include "core/files/LogWriter.h"
#include "core/messages/Messages.h"
#include "core/settings/IniFile.h"
#include "core/settings/IniFileManager.h"
#include "mainframe/MainFrame.h"
#include "mainframe/RequestOption.h"
#include "net/QIDOQueryCondition.h"
#include "net/QueryCondition.h"
#include "platform/base/MessageBox.h"
#include "platform/desktop/Desktop.h"
#include "platform/ipc/MessageLoop.h"
#include "platform/ipc/Messaging.h"
#include "platform/ipc/WindowMessages.h"
#include "records/study/ModalityInfo.h"
#include "server/ZubRequester.h"
#include "shell/KyClientApp.h"
#include "support/PeerSkip.h"
#include "support/TestSupport.h"
#include "support/XSession.h"
#include "support/ZubServerProcess.h"

namespace {

using platform::ipc::WM_USER;

// Timers that never fire by themselves. A frame's setTimer only leaves an entry in running, and
// the test plays the expiry by calling OnTimer with the same id, so intervals of hours or days
// cost nothing to check.
class RecordingTimers : public FrameTimers {
public:
    bool setTimer(std::uintptr_t id, std::chrono::milliseconds interval) override {
        // Setting an id that already runs replaces its interval, so there is at most one entry per
        // id and a restart cannot be told from a first start by the count alone.
        running[id] = interval.count();
        return true;
    }
    void killTimer(std::uintptr_t id) override { running.erase(id); }
    std::map<std::uintptr_t, long long> running;
};

// The calls without arguments worth keeping are appended to calls in order, each ended by a
// semicolon, so one string comparison checks both which ran and their sequence. The condition
// setters keep just the last value they were given.
class RecordingDocument : public FrameDocument {
public:
    void loadSearchSettings() override { calls += "load;"; }
    void saveSearchSettings() override { calls += "save;"; }
    void loadUserSearchRules() override { calls += "rules;"; }
    void clearConditions() override { calls += "clear;"; }
    void setLocalCondition(const std::string& where) override { local = where; }
    void setServerConditionForAll(const std::string& where) override { server = where; }
    void setDicomCondition(const QueryCondition& condition) override {
        dicomUid = condition.studyInstanceUid;
    }
    void setQidoCondition(const QIDOQueryCondition& condition) override {
        qidoAccession = condition.accessionNumber;
    }
    bool doSearch() override {
        calls += "search;";
        return true;
    }
    bool showSeriesByUID(const std::string& seriesUid, const std::string& /*sopUid*/) override {
        // An empty series UID counts as found, so a record naming only a study succeeds. A series
        // such as 7.7 gives false, which the frame turns into the reply 111.
        return seriesUid.empty() || seriesUid == "1.2.3.4";
    }
    std::string sourceOptions() const override { return sources; }
    bool isSearchDone() const override { return searchDone; }
    std::size_t studyCount() const override { return found; }
    void clearSelection() override { calls += "drop;"; }
    bool isAnyPatients() const override { return anyPatients; }
    void setAnyPatients(bool on) override { anyPatients = on; }
    bool isSubSeriesMode() const override { return subSeries; }
    void setSubSeriesMode(bool on) override { subSeries = on; }
    bool openTargetList(const std::string& path) override {
        uidLists.push_back(path);
        return true;
    }

    std::string calls, local, server, dicomUid, qidoAccession, sources;
    std::vector<std::string> uidLists;
    bool searchDone = false, anyPatients = false, subSeries = false;
    std::size_t found = 0;
};

class RecordingStudyList : public FrameStudyList {
public:
    // The list knows one study by UID, at row 0, and one by accession number, at row 2; -1 means
    // not found. Row 0 is a valid hit, so a caller that tests for a positive number would fail
    // here.
    int selectStudyByUID(const std::string& uid) override { return uid == "1.2.3" ? 0 : -1; }
    int selectStudyByAccession(const std::string& accession) override { return accession == "A'1" ? 2 : -1; }
    // The next and previous calls answer with different numbers, so a test that reads the reply of
    // the message can tell which of the two the frame called.
    int selectNextStudy() override { return 202; }
    int selectPrevStudy() override { return 201; }
    bool refreshStudy(const std::string& uid) override {
        refreshed = uid;
        return true;
    }
    std::string refreshed;
};

class RecordingBar : public FrameSearchBar {
public:
    /// Takes requests naming a patient; fill plays the bar's reading of the request's items.
    bool applyRequest(RequestOption& request, bool newRequest) override {
        // Keeps the newRequest flag of each call: true when the request first arrives, false when
        // the frame applies it again to widen a search that opened nothing.
        applied.push_back(newRequest);
        if (fill) {
            return fill(request, newRequest);
        }
        return request.m_text.find("PID=") != std::string::npos;
    }
    bool search() override {
        ++searches;
        return searchOk;
    }
    void clearConditions(bool) override { ++clears; }
    /// The next of the prepared answers (100 when none is left).
    int openRequestedStudies(const RequestOption&, int max, int) override {
        // The limit the frame passes is recorded even when no answer is prepared, so opened shows
        // both how often opening was tried and with which limit. An entry of 0 means no limit was
        // set.
        opened.push_back(max);
        if (openAnswers.empty()) {
            return 100;
        }
        const int answer = openAnswers.front();
        openAnswers.erase(openAnswers.begin());
        return answer;
    }
    void setDayRange(int which) override { days.push_back(which); }
    std::string dayButtonText(int which) const override { return which == 1 ? "7 days" : ""; }
    std::string patientId() const override { return patient; }
    std::function<bool(RequestOption&, bool)> fill;
    bool searchOk = true;
    int clears = 0;
    int searches = 0;
    std::vector<bool> applied;
    std::vector<int> opened;
    std::vector<int> openAnswers;
    std::vector<int> days;
    std::string patient;
};

/// Dialogs of which one modal dialog may be open; an outside request ends it.
class OpenDialogs : public kytest::ClosedDialogs {
public:
    bool endOpenDialog() override {
        // The old state is returned and the flag cleared in the same call, so the first request
        // finds a dialog to end and the next one finds none. ended counts the real endings, not
        // the calls.
        const bool wasOpen = open;
        ended += wasOpen ? 1 : 0;
        open = false;
        return wasOpen;
    }
    bool open = false;
    int ended = 0;
};

/// The 1029 record: study, series and SOP UID, accession number, then the viewer's text.
std::string uidRecord(const std::string& study, const std::string& series, const std::string& accession,
                      const std::string& text) {
    // The record is 324 zero bytes with the study UID at 0, the series UID at 65 and the accession
    // number at 195. The zeros left after each value end it, and the untouched bytes from 130
    // leave the SOP UID empty. Nothing checks lengths here, so a UID must stay under 65 bytes to
    // keep its terminator.
    std::string record(324, '\0');
    std::memcpy(record.data(), study.data(), study.size());
    std::memcpy(record.data() + 65, series.data(), series.size());
    std::memcpy(record.data() + 195, accession.data(), accession.size());
    // The viewer's text starts at offset 324, directly after the fixed part, and brings its own
    // terminator. A record with empty text is therefore 325 bytes long.
    return record + text + '\0';
}

// Each test gets its own temporary directory, which both environment variables point to, so
// settings and logs of one test do not reach the next. The application and frame are made by the
// test, through start or by hand when it has to stop part of the way through start-up.
class MainFrameTest : public testing::Test {
protected:
    MainFrameTest() : m_home("KY_HOME", m_dir.path()), m_data("XDG_DATA_HOME", m_dir.path()) {
        // Replaces the real message box, which would wait for a user. The lambda reads answer at
        // the moment a box is shown, so a test can change the reply between two closes, and boxes
        // tells how many questions were asked.
        platform::setMessageBoxHandler([this](const std::string& text, const std::string&, unsigned) {
            boxes.push_back(text);
            return answer;
        });
    }
    // The handler holds a pointer to this fixture and is installed globally, so it has to be taken
    // out before the fixture goes away.
    ~MainFrameTest() override { platform::setMessageBoxHandler({}); }

    /// An application on these local settings and its frame with the recording parts.
    void start(const std::string& local = "") {
        kytest::writeFile(m_dir.path() + "/KyLocal.ini", local);
        // Assigning here destroys the previous application, and the frame is built on that object.
        // A test that calls start in a loop therefore resets the frame at the end of each round.
        app = std::make_unique<KyClientApp>();
        // The qualified name calls the KyApp version without virtual dispatch. A failing ASSERT in
        // this helper leaves start but not the test that called it, so later failures in the same
        // test may just follow from this one.
        ASSERT_TRUE(app->KyApp::InitInstance());
        // The light login record the start-up publishes: without it the client counts as exiting.
        ASSERT_TRUE(app->getLoginInfo()->writeAnonymousLite(nullptr, 0));
        app->loadPrevIni("KyClient", false);
        // Waits inside the application are cut to one millisecond whatever length it asks for,
        // which keeps its retry loops working without slowing the tests.
        app->setSleeper(
            [](std::chrono::milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(1)); });
        frame = std::make_unique<MainFrame>(*app);
        // The recording parts go in before onInitDocument, because start-up already uses them: it
        // sets timers and loads the search settings.
        frame->setTimers(&timers);
        frame->setDocument(&document);
        frame->setStudyList(&studies);
        frame->setSearchBar(&bar);
        frame->onInitDocument();
        // Comes last because it ends the start-up phase. Until then the frame answers a close
        // request with 111 and does not act on WM_CLOSE.
        frame->setInitialized(true);
    }
    std::int64_t send(std::uint32_t message, std::uint64_t wParam = 0) {
        return platform::ipc::sendMessage(frame->handle(), message, wParam, 0).result;
    }
    std::int64_t copy(std::uint64_t command, const std::string& bytes) {
        // Exactly the bytes of the string are sent. A std::string does not count its terminator,
        // so tests that send text as a C string append '\0' themselves.
        return platform::ipc::sendCopyData(frame->handle(), command, bytes.data(),
                                           static_cast<std::uint32_t>(bytes.size()))
            .result;
    }
    std::unique_ptr<kytest::StandIn> viewer(const std::string& more = "") {
        return std::make_unique<kytest::StandIn>(
            m_dir, R"({"class": ")" + app->getImageWindowName() + R"(", "mutexes": [")" +
                       app->getMutexName("KYIMAGE_Ready") + "\"]" + more + "}");
    }

    kytest::TempDir m_dir;
    kytest::ProgramReaper m_reaper{m_dir};
    kytest::ScopedEnv m_home;
    kytest::ScopedEnv m_data;
    kytest::RuntimeDir m_runtime;
    // Declared before frame, so that destruction in reverse order removes the frame while the
    // application still exists.
    std::unique_ptr<KyClientApp> app;
    std::unique_ptr<MainFrame> frame;
    RecordingTimers timers;
    RecordingDocument document;
    RecordingStudyList studies;
    RecordingBar bar;
    std::vector<std::string> boxes;
    int answer = platform::kIdYes;
};

} // namespace

// Other programs find the client by its window class, so the window has to be registered even
// though it is not visible. The single load in calls also shows that a plain start neither
// searches nor clears.
TEST_F(MainFrameTest, RegistersHiddenUnderTheClientClassWithItsTitle) {
    start("[GENERAL]\nINSTANCE=\n");
    const auto info = platform::ipc::windowInfo(platform::ipc::findWindow("L_KYCLIENT_LWND"));
    ASSERT_TRUE(info.has_value());
    EXPECT_FALSE(info->visible);
    EXPECT_EQ(info->title, "Ky lite");
    EXPECT_EQ(document.calls, "load;");
}

TEST_F(MainFrameTest, ReadsTheMultiStudyAndTimerSettings) {
    // Without settings the limit is 0 and the mode 1. Text that is no number reads as 0, while -1
    // is kept as it stands and, with no mode given, comes with mode 0. An interval of 0 switches
    // the automatic close off although AUTOCLOSE is true.
    const struct {
        const char* local;
        int max;
        int mode;
        bool autoClose;
    } cases[] = {
        {"", 0, 1, false},
        {"[RECV_REQUEST]\nMULTISTUDYMAX=3\nMULTISTUDYDONTERROR=first\n", 3, 3, false},
        {"[RECV_REQUEST]\nMULTISTUDYMAX=abc\nMULTISTUDYDONTERROR=new\n", 0, 5, false},
        {"[RECV_REQUEST]\nMULTISTUDYMAX=-1\n", -1, 0, false},
        {"[MODE]\nAUTOCLOSE=true\n", 0, 1, true},
        {"[MODE]\nAUTOCLOSE=true\nAUTOCLOSE:INTERVAL=0\n", 0, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.local);
        // The recorder outlives each frame, so a timer left by one case would be counted as
        // started by the next.
        timers.running.clear();
        start(c.local);
        EXPECT_EQ(frame->getMultiStudyMax(), c.max);
        EXPECT_EQ(frame->getMultiStudyMode(), c.mode);
        EXPECT_EQ(timers.running.count(MainFrame::kAutoCloseTimer) != 0, c.autoClose);
        frame.reset();
    }
}

TEST_F(MainFrameTest, AnswersEachMessageAsTheProtocolSays) {
    start();
    // The reply is 110 because no viewer runs in this test. With a busy viewer the same message
    // gives 114.
    EXPECT_EQ(copy(1028, "x"), 110);
    EXPECT_EQ(send(WM_USER + 12), 100);
    EXPECT_TRUE(app->isRebootViewer());
    // These replies are the study list's own numbers handed through unchanged: 202 from the next
    // study, 201 from the previous one.
    EXPECT_EQ(send(WM_USER + 10), 202);
    EXPECT_EQ(send(WM_USER + 11), 201);
    EXPECT_EQ(send(WM_USER + 18), 100);

    // 0x404 without a request only schedules the browser close.
    EXPECT_EQ(send(WM_USER + 4), 100);
    EXPECT_EQ(timers.running.count(MainFrame::kCloseBrowserTimer), 1u);
    timers.running.clear();

    // An accepted request holds off a clear until it has run.
    EXPECT_EQ(copy(1027, std::string("PID=1") + '\0'), 100);
    EXPECT_TRUE(frame->isRequestPending());
    // The clear message itself is answered with 0 either way, so the proof that it was held off is
    // the bar's counter, which stays at 0.
    EXPECT_EQ(send(WM_USER + 2), 0);
    EXPECT_EQ(bar.clears, 0);
    EXPECT_EQ(send(WM_USER + 4), 100);
    EXPECT_FALSE(frame->isRequestPending());
    // A refused request is kept all the same.
    EXPECT_EQ(copy(1027, std::string("nothing") + '\0'), 111);
    ASSERT_NE(frame->getRequestOption(), nullptr);
    EXPECT_EQ(frame->getRequestOption()->m_text, "nothing");

    EXPECT_EQ(copy(1037, ""), 107);
    // The study to refresh is read at offset 65, after a first field that is left all zero here.
    // The empty data sent before is too short to hold that field and gives 107.
    std::string refresh(65, '\0');
    refresh += "9.9.9";
    refresh += '\0';
    EXPECT_EQ(copy(1037, refresh), 100);
    EXPECT_EQ(studies.refreshed, "9.9.9");
    EXPECT_EQ(copy(1076, ""), 0);
    EXPECT_EQ(copy(1044, "list.uidl"), 0);
}

TEST_F(MainFrameTest, ARequestEndsAnOpenDialogAndAnswers112) {
    start();
    OpenDialogs dialogs;
    frame->setDialogs(&dialogs);
    dialogs.open = true;
    EXPECT_EQ(copy(1027, std::string("PID=1") + '\0'), 112);
    EXPECT_EQ(dialogs.ended, 1);
    // The request that ended the dialog is dropped, not queued: the sender gets 112 and has to
    // send it again, as the next line does.
    EXPECT_FALSE(frame->isRequestPending());
    EXPECT_EQ(copy(1027, std::string("PID=1") + '\0'), 100) << "nothing open now";
    EXPECT_TRUE(frame->isRequestPending());
    EXPECT_EQ(copy(1027, std::string("nothing") + '\0'), 111);
    EXPECT_EQ(dialogs.ended, 1);
    // The dialogs object is local to this test while the frame lives on in the fixture, so the
    // pointer is taken back before the object goes out of scope.
    frame->setDialogs(nullptr);
}

TEST_F(MainFrameTest, SearchesOneStudyByUidOrAccession) {
    start();
    // A UID is checked before any condition is set, so 1.2.x leaves the local condition empty. A
    // series outside the study is noticed after the search, so its condition is there although the
    // reply is 111. A record of only five bytes works too, with the fields it does not reach taken
    // as empty.
    const struct {
        const char* description;
        std::string record;
        std::int64_t reply;
        const char* local;
    } cases[] = {
        {"by study UID", uidRecord("1.2.3", "", "", ""), 100, "Study_Instance_UID='1.2.3'"},
        {"series not in the study", uidRecord("1.2.3", "7.7", "", ""), 111, "Study_Instance_UID='1.2.3'"},
        {"UID with a letter", uidRecord("1.2.x", "", "", ""), 111, ""},
        {"neither", uidRecord("", "", "", ""), 111, ""},
        {"a record cut short", std::string("1.2.3", 5), 100, "Study_Instance_UID='1.2.3'"},
        {"by accession alone", uidRecord("", "", "A'1", ""), 100, "Accession_Number='A''1'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        // Cleared for each case, so an expected empty condition means this case set nothing and
        // not that an earlier value was overlooked.
        document.local.clear();
        timers.running.clear();
        EXPECT_EQ(copy(1029, c.record), c.reply);
        EXPECT_EQ(document.local, c.local);
        EXPECT_EQ(timers.running.count(MainFrame::kCloseBrowserTimer), 1u)
            << "the browser close is scheduled";
    }
    // These checks read what the final case left behind, so the case by accession number has to
    // stay last. The quote in A'1 is doubled inside the SQL text but reaches the QIDO condition as
    // it is. The server condition starts with AND because it continues an existing clause.
    EXPECT_EQ(document.server, " AND BaseInfo.Accession_Number='A''1'");
    EXPECT_EQ(document.qidoAccession, "A'1");
}

TEST_F(MainFrameTest, RunsARequestAsItsFlagsAsk) {
    // Opening is tried when a limit is set or m_openFound asks for it. In the widened case the
    // first search opens nothing (111), the request is applied again and accepted, and the second
    // search opens (100): two searches, limits 2 and 2, reply 100. If the second application is
    // refused, the first 111 stands after one search.
    const struct {
        const char* description;
        const char* local;
        bool noSearch, openFound, reapply, widens;
        std::vector<int> openAnswers;
        std::int64_t reply;
        int searches;
        std::vector<int> opened;
    } cases[] = {
        {"no limit: searched, nothing opened", "", false, false, false, false, {}, 100, 1, {}},
        {"opened without a limit", "", false, true, false, false, {111}, 111, 1, {0}},
        {"a limit opens",
         "[RECV_REQUEST]\nMULTISTUDYMAX=2\n",
         false,
         false,
         false,
         false,
         {202},
         202,
         1,
         {2}},
        {"widened and searched again",
         "[RECV_REQUEST]\nMULTISTUDYMAX=2\n",
         false,
         false,
         true,
         true,
         {111, 100},
         100,
         2,
         {2, 2}},
        {"nothing to widen",
         "[RECV_REQUEST]\nMULTISTUDYMAX=2\n",
         false,
         false,
         true,
         false,
         {111},
         111,
         1,
         {2}},
        {"applied only", "[RECV_REQUEST]\nMULTISTUDYMAX=2\n", true, false, false, false, {}, 100, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        start(c.local);
        // Assigned in place and not replaced by a new object, because the frame holds the address
        // of this member. The assignment drops the counters, answers and fill of the previous
        // case.
        bar = RecordingBar();
        bar.openAnswers = c.openAnswers;
        bar.fill = [&c](RequestOption& request, bool newRequest) {
            request.m_noSearch = c.noSearch;
            request.m_openFound = c.openFound;
            request.m_reapply = c.reapply;
            // True for the first application, so the request is accepted when it arrives. On the
            // second application the result depends on whether the case has something to widen.
            return newRequest || c.widens;
        };
        // The 100 here says only that the request was accepted. The search and the opening run
        // with the next message, whose reply carries their outcome.
        EXPECT_EQ(copy(1027, std::string("ID|1") + '\0'), 100);
        EXPECT_EQ(send(WM_USER + 4), c.reply);
        EXPECT_EQ(bar.searches, c.searches);
        EXPECT_EQ(bar.opened, c.opened);
        EXPECT_FALSE(frame->isRequestPending());
        frame.reset();
    }
}

TEST_F(MainFrameTest, ARequestThatOpensNothingForWantOfAStudyLimitSaysWhy) {
    const char* const said = "The request found 2 studies and opens none: [RECV_REQUEST] MULTISTUDYMAX is 0";
    // The line is logged only when studies were found and the limit kept them closed. Nothing
    // found needs no explanation, and with a limit of 2 the studies are opened.
    const struct {
        const char* local;
        std::size_t found;
        bool logged;
    } cases[] = {
        {"[LOG]\nEXIST=true\n", 2, true},
        {"[LOG]\nEXIST=true\n", 0, false},
        {"[LOG]\nEXIST=true\n[RECV_REQUEST]\nMULTISTUDYMAX=2\n", 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.local);
        start(c.local);
        document.found = c.found;
        bar.openAnswers = {100};
        EXPECT_EQ(copy(1027, std::string("PID=1") + '\0'), 100);
        EXPECT_EQ(send(WM_USER + 4), 100);
        const std::string log = kytest::readFile(app->getLogger()->currentFile());
        EXPECT_EQ(log.find(said) != std::string::npos, c.logged) << log;
        frame.reset();
        // The cases share one directory, so a log left from the first case could still hold the
        // sentence the later cases must not find.
        std::filesystem::remove(app->getLogger()->currentFile());
    }
}

TEST_F(MainFrameTest, AFailedRequestSearchNoLongerHoldsOffAClear) {
    start();
    EXPECT_EQ(copy(1027, std::string("PID=1") + '\0'), 100);
    bar.searchOk = false;
    EXPECT_EQ(send(WM_USER + 4), 111);
    EXPECT_EQ(timers.running.count(MainFrame::kCloseBrowserTimer), 0u) << "no browser close";
    // A failed search still ends the pending state. If it did not, each later clear would be held
    // off by a request that will not run again. The request itself stays readable until that clear
    // removes it.
    EXPECT_FALSE(frame->isRequestPending());
    ASSERT_NE(frame->getRequestOption(), nullptr) << "the request stays stored";
    send(WM_USER + 2);
    EXPECT_EQ(bar.clears, 1);
    EXPECT_EQ(frame->getRequestOption(), nullptr);
}

TEST_F(MainFrameTest, HandsSubSeriesRequestsToTheViewer) {
    start("[RECV_REQUEST]\nMULTISTUDYMAX=1\n");
    auto standIn = viewer(R"(, "replies": [{"dwData": 1043, "reply": 100}])");
    // A request goes to the viewer as a sub-series when its mode is exactly sub or sub_only, or
    // when it names both a series and an image. A series alone is not enough, and SUB in capitals
    // does not count as the mode.
    const struct {
        const char* openMode;
        const char* series;
        const char* image;
        bool handed;
    } cases[] = {
        {"", "1.2", "", false},        {"", "1.2", "3.4", true},  {"sub", "", "", true},
        {"sub_only", "5.6", "", true}, {"SUB", "7.8", "", false},
    };
    int handed = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.openMode) + "/" + c.series + "/" + c.image);
        bar.fill = [&c](RequestOption& request, bool) {
            request.m_openMode = c.openMode;
            request.m_series = c.series;
            request.m_image = c.image;
            request.m_option = "op";
            return true;
        };
        EXPECT_EQ(copy(1027, std::string("ID|1") + '\0'), 100);
        EXPECT_EQ(send(WM_USER + 4), 100);
        handed += c.handed ? 1 : 0;
        int logged = 0;
        for (const std::string& line : standIn->logLines()) {
            logged += line.find("\"dwData\":1043") != std::string::npos ? 1 : 0;
        }
        EXPECT_EQ(logged, handed);
    }
    EXPECT_TRUE(standIn->waitForLog({"\"dwData\":1043", "\"text\":\"5.6\""}));
}

TEST_F(MainFrameTest, OpensAUidListFileItIsSent) {
    start();
    EXPECT_EQ(copy(1044, std::string("/tmp/studies.uidl") + '\0'), 0);
    // The path is taken up to its terminator: the recorded string does not contain the '\0' that
    // was sent.
    EXPECT_EQ(document.uidLists, std::vector<std::string>{"/tmp/studies.uidl"});
}

TEST_F(MainFrameTest, HandsTheViewerTextOfAFoundStudyOver) {
    start();
    auto standIn = viewer(R"(, "replies": [{"dwData": 1051, "reply": 100}])");
    EXPECT_EQ(copy(1029, uidRecord("1.2.3", "1.2.3.4", "", "x")), 100);
    EXPECT_TRUE(standIn->waitForLog({"\"dwData\":1051", "\"text\":\"x\""}));
}

TEST_F(MainFrameTest, ABusyViewerMakesCopyDataAnswer114) {
    start();
    // Busy is played by a disabled viewer window with a dialog belonging to it. The frame reports
    // that dialog's title to the user, which is why the message box must contain Settings.
    kytest::StandIn busy(m_dir,
                         R"({"windows": [{"class": ")" + app->getImageWindowName() +
                             R"(", "enabled": false}, {"class": "Dlg", "title": "Settings", "owner": 0}]})");
    EXPECT_EQ(copy(1028, "x"), 114);
    EXPECT_EQ(copy(1029, uidRecord("1.2.3", "", "", "")), 114);
    EXPECT_EQ(send(WM_USER + 46), 114);
    ASSERT_FALSE(boxes.empty());
    EXPECT_NE(boxes.front().find("Settings"), std::string::npos);
}

TEST_F(MainFrameTest, StartsTheViewerWithTheSourcesOfTheDocument) {
    start("[OPTION]\nADD_STUDY_ONLY=true\n");
    // The three replies follow the order of the frame's checks: 107 while the document names no
    // source, 103 once there is a source but no viewer program, and 100 when the program can be
    // started.
    EXPECT_EQ(copy(1077, std::string("/Study \"1\"") + '\0'), 107) << "no source";
    document.sources = " /Local";
    EXPECT_EQ(copy(1077, std::string("/Study \"1\"") + '\0'), 103) << "no viewer program";
    std::filesystem::copy_file(kytest::toolPath("ky-standin"), m_dir.path() + "/KyImageLight.exe");
    kytest::writeFile(m_dir.path() + "/KyImageLight.exe.standin.json",
                      R"({"log": ")" + m_dir.path() + R"(/viewer.log", "exitAfterMs": 100})");
    // The quoted value holds a semicolon to show that the command line is split into arguments
    // without a shell: the started program must receive 1;rm as one argument.
    EXPECT_EQ(copy(1077, std::string("/Study \"1;rm\"") + '\0'), 100);
    // The viewer is a separate process, so its log appears some time after the reply. Reading it
    // before argv is written would make the checks below depend on timing.
    ASSERT_TRUE(kytest::waitUntil(
        [&] { return kytest::readFile(m_dir.path() + "/viewer.log").find("argv") != std::string::npos; }));
    const std::string log = kytest::readFile(m_dir.path() + "/viewer.log");
    EXPECT_NE(log.find(R"("1;rm")"), std::string::npos) << log;
    EXPECT_NE(log.find(R"("/Local")"), std::string::npos) << log;
}

TEST_F(MainFrameTest, CloseDuringStartUpWaitsAndCloseRequestSkipsTheQuestion) {
    // Sets up by hand what start does, but stops before setInitialized, because the test needs a
    // frame that is still starting.
    kytest::writeFile(m_dir.path() + "/KyLocal.ini", "");
    app = std::make_unique<KyClientApp>();
    ASSERT_TRUE(app->KyApp::InitInstance());
    app->loadPrevIni("KyClient", false);
    frame = std::make_unique<MainFrame>(*app);
    frame->setTimers(&timers);
    frame->onInitDocument();
    // The request is refused with 111 but remembered. The WM_CLOSE that follows is ignored too,
    // and after start-up ends the next one closes without a question, since the user did not start
    // it.
    EXPECT_EQ(send(WM_USER + 8), 111);
    EXPECT_TRUE(frame->isReclose());
    send(platform::ipc::WM_CLOSE);
    EXPECT_FALSE(frame->isDestroyed());
    frame->setInitialized(true);
    send(platform::ipc::WM_CLOSE);
    EXPECT_TRUE(frame->isDestroyed());
    EXPECT_TRUE(boxes.empty()) << "the close came from another program";
}

TEST_F(MainFrameTest, AsksBeforeClosingUnlessTold) {
    // In the last case the prepared answer is No and the client closes all the same: with
    // QUITDIALOG off no box is shown, so the answer is not used.
    const struct {
        const char* local;
        int answer;
        bool closed;
        std::size_t boxes;
    } cases[] = {
        {"", platform::kIdNo, false, 1},
        {"", platform::kIdYes, true, 1},
        {"[MONITOR]\nQUITDIALOG=false\n", platform::kIdNo, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.local);
        boxes.clear();
        answer = c.answer;
        start(c.local);
        send(platform::ipc::WM_CLOSE);
        EXPECT_EQ(frame->isDestroyed(), c.closed);
        EXPECT_EQ(boxes.size(), c.boxes);
        frame.reset();
    }
}

TEST_F(MainFrameTest, ABusyViewerKeepsTheClientOpenAndTheNextCloseDoesNotAsk) {
    start();
    // 1032 is WM_USER + 8, the close request the client passes on to the viewer. The reply 114
    // means the viewer is busy, and the client then stays open with its close request still set.
    auto standIn = viewer(R"(, "replies": [{"message": 1032, "reply": 114}])");
    send(platform::ipc::WM_CLOSE);
    EXPECT_FALSE(frame->isDestroyed());
    EXPECT_TRUE(frame->isCloseRequest());
    EXPECT_EQ(boxes.size(), 1u);
    answer = platform::kIdNo;
    send(platform::ipc::WM_CLOSE);
    // The user agreed at the first close and that consent is kept, so the count stays at 1. Were
    // the question asked again, the No set above would be used and the box counted.
    EXPECT_EQ(boxes.size(), 1u) << "no second question";
}

TEST_F(MainFrameTest, DestructionWritesTheLayoutButNoWindowPositionWhenHidden) {
    start();
    // A hidden run has no window position worth keeping, so RECT and WNDSTATE must not be written,
    // while the search bar, list height and automatic search settings are stored as usual.
    app->setRunHidden(true);
    frame->setSeriesListHeight(1);
    frame->setSearchBarVisible(false);
    answer = platform::kIdYes;
    send(platform::ipc::WM_CLOSE);
    ASSERT_TRUE(frame->isDestroyed());
    IniFile* previous = app->getIniFile(2);
    ASSERT_NE(previous, nullptr);
    EXPECT_EQ(previous->getString("KyClient", "SearchBar", ""), "false");
    EXPECT_EQ(previous->getString("SERIESLIST", "HEIGHT", ""), "1");
    EXPECT_EQ(previous->getString("SEARCH", "AUTORESEARCH", ""), "false");
    EXPECT_FALSE(previous->hasKey("KyClient", "RECT"));
    EXPECT_FALSE(previous->hasKey("KyClient", "WNDSTATE"));
}

TEST_F(MainFrameTest, ClosesOrHidesTheRequestingBrowser) {
    const struct {
        const char* action;
        const char* expected;
    } cases[] = {
        {"close", "\"message\":16"},
        {"true", "\"message\":16"},
        {"hide", "\"show\""},
        {"false", "\"show\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        start(std::string("[RECV_REQUEST]\nIE_CLOSE=") + c.action + "\nIE_TITLE=Request page\n");
        // The setting holds just part of the title: Request page is found inside The Request page
        // - x.
        kytest::StandIn browser(m_dir, R"({"class": "Browser", "title": "The Request page - x"})");
        EXPECT_EQ(copy(1076, ""), 0);
        // This has to be an ASSERT before the next line, because operator[] on the map creates an
        // absent entry with 0, which is exactly the interval expected there.
        ASSERT_EQ(timers.running.count(MainFrame::kCloseBrowserTimer), 1u);
        EXPECT_EQ(timers.running[MainFrame::kCloseBrowserTimer], 0);
        frame->OnTimer(MainFrame::kCloseBrowserTimer);
        EXPECT_EQ(timers.running.count(MainFrame::kCloseBrowserTimer), 0u);
        EXPECT_TRUE(browser.waitForLog({c.expected}));
        frame.reset();
    }
}

TEST_F(MainFrameTest, TheViewersCloseAfterRequestClosesTheClientOnceTheBrowserIsDone) {
    start();
    EXPECT_EQ(send(WM_USER + 46), 0);
    EXPECT_TRUE(frame->isExitAfterRequest());
    frame->OnTimer(MainFrame::kCloseBrowserTimer);
    EXPECT_TRUE(frame->isCloseRequest());
    EXPECT_FALSE(frame->isExitAfterRequest());
    // The close is posted, not carried out inside the timer call, so the test looks for it in the
    // queue. The flag for closing after the request has by then become an ordinary close request.
    EXPECT_TRUE(platform::ipc::MessageLoop::hasPendingPosted(frame->handle(), platform::ipc::WM_CLOSE));
}

namespace {

// Notes each icon change with its tip in order. The title and balloon text are kept only from the
// latest offline notice.
class RecordingTray : public FrameTray {
public:
    bool add(const std::string& tip) override {
        calls.push_back("add " + tip);
        return true;
    }
    void remove() override { calls.push_back("remove"); }
    void showNormal(const std::string& tip) override { calls.push_back("normal " + tip); }
    void showOffline(const std::string& tip, const std::string& t, const std::string& text) override {
        calls.push_back("offline " + tip);
        title = t;
        balloon = text;
    }
    std::vector<std::string> calls;
    std::string title, balloon;
};

} // namespace

TEST_F(MainFrameTest, TheAutomaticCloseWaitsForTheScreenSaver) {
    start("[MODE]\nAUTOCLOSE=true\nAUTOCLOSE:INTERVAL=500\n");
    EXPECT_EQ(timers.running[MainFrame::kAutoCloseTimer], 500);
    bool saver = false;
    // The query is asked anew at each expiry, so changing saver is enough to move the test on.
    // Without a saver the timer keeps running; with one it is stopped and the close is posted.
    frame->setScreenSaverQuery([&] { return saver; });
    frame->OnTimer(MainFrame::kAutoCloseTimer);
    EXPECT_EQ(timers.running.count(MainFrame::kAutoCloseTimer), 1u);
    EXPECT_FALSE(frame->isCloseRequest());
    saver = true;
    frame->OnTimer(MainFrame::kAutoCloseTimer);
    EXPECT_EQ(timers.running.count(MainFrame::kAutoCloseTimer), 0u);
    EXPECT_TRUE(frame->isCloseRequest());
    EXPECT_TRUE(platform::ipc::MessageLoop::hasPendingPosted(frame->handle(), platform::ipc::WM_CLOSE));
}

TEST_F(MainFrameTest, TheAutomaticCloseAsksTheXServersScreenSaver) {
    if (!kytest::XSession::available()) {
        KY_SKIP_WITHOUT_PEER("Xvfb, openbox, wmctrl, xprop, xmessage, xwd or xset is not installed");
    }
    kytest::XSession session;
    ASSERT_TRUE(session.ready());
    // Brings the saver into the off state first, so the first expiry below has a known starting
    // point. This test sets no query of its own and so exercises the one the frame uses by
    // default.
    kytest::run({"xset", "s", "reset"});
    start("[MODE]\nAUTOCLOSE=true\nAUTOCLOSE:INTERVAL=500\n");
    ASSERT_EQ(timers.running.count(MainFrame::kAutoCloseTimer), 1u);
    frame->OnTimer(MainFrame::kAutoCloseTimer);
    EXPECT_EQ(timers.running.count(MainFrame::kAutoCloseTimer), 1u) << "no saver yet";
    EXPECT_FALSE(frame->isCloseRequest());

    // An ASSERT, because the checks after it mean nothing unless the saver really came on.
    ASSERT_EQ(kytest::run({"xset", "s", "activate"}).exitCode, 0);
    frame->OnTimer(MainFrame::kAutoCloseTimer);
    EXPECT_EQ(timers.running.count(MainFrame::kAutoCloseTimer), 0u);
    EXPECT_TRUE(frame->isCloseRequest());
    EXPECT_TRUE(platform::ipc::MessageLoop::hasPendingPosted(frame->handle(), platform::ipc::WM_CLOSE));
}

TEST_F(MainFrameTest, AutomaticReSearchRunsOnlyWithMinutesAboveZeroAndNotHidden) {
    const struct {
        const char* previous;
        bool hidden;
        long long interval;
    } cases[] = {
        {"[SEARCH]\nAUTORESEARCH=true\nAUTORESEARCH_MINUTE=2\n", false, 120000},
        {"[SEARCH]\nAUTORESEARCH=true\nAUTORESEARCH_MINUTE=0\n", false, -1},
        {"[SEARCH]\nAUTORESEARCH=true\nAUTORESEARCH_MINUTE=2\n", true, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.previous);
        kytest::writeFile(m_dir.path() + "/KyLocal.ini", "");
        app = std::make_unique<KyClientApp>();
        ASSERT_TRUE(app->KyApp::InitInstance());
        app->loadPrevIni("KyClient", false);
        // The previous text of the case is not written to a file. It labels the trace and decides
        // the minutes here, 0 or 2, which go straight into the loaded settings before the frame
        // reads them. Two minutes give 2 x 60000 = 120000 ms.
        app->getIniFile(2)->setInt("SEARCH", "AUTORESEARCH_MINUTE",
                                   std::string(c.previous).find("MINUTE=0") != std::string::npos ? 0 : 2);
        app->getIniFile(2)->setBool("SEARCH", "AUTORESEARCH", true);
        app->setRunHidden(c.hidden);
        timers.running.clear();
        frame = std::make_unique<MainFrame>(*app);
        frame->setTimers(&timers);
        frame->setSearchBar(&bar);
        frame->onInitDocument();
        const auto timer = timers.running.find(MainFrame::kReSearchTimer);
        // -1 stands for no timer at all, which is expected for zero minutes and for a hidden run.
        EXPECT_EQ(timer == timers.running.end() ? -1 : timer->second, c.interval);
        if (c.interval > 0) {
            const int before = bar.clears;
            frame->OnTimer(MainFrame::kReSearchTimer);
            EXPECT_EQ(timers.running[MainFrame::kReSearchTimer], c.interval) << "started again";
            EXPECT_EQ(bar.clears, before);
        }
        frame.reset();
    }
}

TEST_F(MainFrameTest, ALongAutomaticIntervalIsKeptExactlyInPiecesATimerHolds) {
    // 999,999 minutes is 59,999,940,000 ms: far beyond an int, and beyond one timer (2^31 - 1
    // ms), so the timer runs 27 full pieces and one of the rest before the search.
    kytest::writeFile(m_dir.path() + "/KyLocal.ini", "");
    app = std::make_unique<KyClientApp>();
    ASSERT_TRUE(app->KyApp::InitInstance());
    app->loadPrevIni("KyClient", false);
    app->getIniFile(2)->setInt("SEARCH", "AUTORESEARCH_MINUTE", 999999);
    app->getIniFile(2)->setBool("SEARCH", "AUTORESEARCH", true);
    frame = std::make_unique<MainFrame>(*app);
    frame->setTimers(&timers);
    frame->setSearchBar(&bar);
    frame->onInitDocument();
    // The second round shows that the whole interval is built up again after a search. In each
    // round 27 pieces of 2,147,483,647 ms leave 2,017,881,531 ms for the last one.
    for (int round = 0; round < 2; ++round) {
        long long total = 0;
        int pieces = 0;
        const int before = bar.searches;
        // Runs until the bar has searched. The bound of 100 pieces ends the loop if that search
        // does not come, and the checks below then fail instead of the test hanging.
        while (bar.searches == before && pieces < 100) {
            const long long piece = timers.running.at(MainFrame::kReSearchTimer);
            EXPECT_GT(piece, 0);
            EXPECT_LE(piece, 0x7FFFFFFFLL);
            total += piece;
            ++pieces;
            frame->OnTimer(MainFrame::kReSearchTimer);
        }
        EXPECT_EQ(bar.searches, before + 1);
        EXPECT_EQ(total, 999999LL * 60000) << "round " << round;
        EXPECT_EQ(pieces, 28);
    }
}

TEST_F(MainFrameTest, OfflineServersShowInTheBalloonAndStartTheReconnection) {
    kytest::writeFile(m_dir.path() + "/KyLocal.ini", "[SERVER]\nAUTO_RECONNECT_CYCLE=5\n");
    app = std::make_unique<KyClientApp>();
    ASSERT_TRUE(app->KyApp::InitInstance());
    app->setRequester(std::make_unique<ZubRequester>(nullptr));
    const std::string longName(120, 'x');
    // The names take 16, 121 and 126 bytes with the line breaks between them, 263 together and so
    // more than the 255 the balloon may have even before its headline. The multi-byte characters
    // make a cut at an arbitrary byte detectable.
    for (const std::string& name :
         {std::string("山田サーバ"), longName, longName + "\xE5\xB1\xB1\xE5\xB1\xB1"}) {
        auto server = std::make_unique<ZubRequester>(nullptr);
        server->setName(name);
        server->setOffline(true);
        app->addSubServer(std::move(server));
    }
    app->saveServerStatus();
    RecordingTray tray;
    frame = std::make_unique<MainFrame>(*app);
    frame->setTimers(&timers);
    frame->setTray(&tray);
    frame->onInitDocument();
    frame->setInitialized(true);
    ASSERT_TRUE(frame->hasTrayIcon());
    EXPECT_EQ(send(WM_USER + 39, 1), 0);
    EXPECT_EQ(timers.running[MainFrame::kReconnectTimer], 5000);
    ASSERT_EQ(tray.calls.back(), "offline Ky Morvel");
    EXPECT_LE(tray.balloon.size(), 255u);
    EXPECT_EQ(tray.balloon.find(util::getMessage(1297) + "山田サーバ\n"), 0u) << tray.balloon;
    // Python's strict UTF-8 decoding raises an error on a split character, and ok is then not
    // printed.
    const auto checked =
        kytest::runPython("import sys\nsys.stdin.buffer.read().decode('utf-8')\nprint('ok')\n", tray.balloon);
    EXPECT_EQ(checked.out, "ok\n") << "cut at a whole character";
    EXPECT_LE(tray.title.size(), 63u);

    // Once no server is offline, the same message brings back the normal icon and stops the
    // reconnection timer.
    for (const auto& server : app->getSubServers()) {
        server->setOffline(false);
    }
    app->saveServerStatus();
    EXPECT_EQ(send(WM_USER + 39, 1), 0);
    EXPECT_EQ(tray.calls.back(), "normal Ky Morvel");
    EXPECT_EQ(timers.running.count(MainFrame::kReconnectTimer), 0u);
    frame.reset();
}

TEST_F(MainFrameTest, AReconnectedServerIsToldToThisEditionsViewerAndLongCyclesStayInATimer) {
    // A real server process, so that the reconnection made by the timer can succeed.
    kytest::ZubServerProcess server;
    // Five seconds become 5000 ms. The long cycle is cut to the largest interval one timer holds,
    // 0x7FFFFFFF ms, and is not split into pieces as the automatic search is.
    const struct {
        const char* cycle;
        long long interval;
    } cases[] = {
        {"5", 5000},
        // 3,000,000 s is 3e9 ms: beyond an int, and beyond one timer.
        {"3000000", 0x7FFFFFFFLL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cycle);
        kytest::writeFile(m_dir.path() + "/KyLocal.ini",
                          std::string("[SERVER]\nAUTO_RECONNECT_CYCLE=") + c.cycle + "\n");
        app = std::make_unique<KyClientApp>();
        ASSERT_TRUE(app->KyApp::InitInstance());
        app->setRequester(std::make_unique<ZubRequester>(nullptr));
        auto history = std::make_unique<ZubRequester>(nullptr);
        history->setServerUrl(server.url(), "");
        history->setName("History");
        history->setOffline(true);
        app->addSubServer(std::move(history));
        app->saveServerStatus();
        timers.running.clear();
        frame = std::make_unique<MainFrame>(*app);
        frame->setTimers(&timers);
        frame->onInitDocument();
        frame->setInitialized(true);
        EXPECT_EQ(send(WM_USER + 39, 1), 0);
        EXPECT_EQ(timers.running[MainFrame::kReconnectTimer], c.interval);

        // The viewer has to be there before the timer runs, since it is told at the moment the
        // server comes back. 1063 is WM_USER + 39, the same message the test sends to the frame.
        auto standIn = viewer();
        frame->OnTimer(MainFrame::kReconnectTimer);
        EXPECT_FALSE(app->isAnySubServerOffline());
        EXPECT_TRUE(standIn->waitForLog({"\"message\":1063", "posted"})) << "the viewer hears of it";
        // The timer is checked after the queued messages have been handled, because the frame also
        // learns of the new state through its message loop.
        platform::ipc::MessageLoop::processPending();
        EXPECT_EQ(timers.running.count(MainFrame::kReconnectTimer), 0u);
        frame.reset();
    }
}

TEST_F(MainFrameTest, TheStartShowsModalitiesByTheUsersNamesWhenAsked) {
    const struct {
        const char* convert;
        const char* shown;
    } cases[] = {{"true", "Chest CT"}, {"false", "CT"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.convert);
        kytest::writeFile(m_dir.path() + "/KyLocal.ini", "");
        app = std::make_unique<KyClientApp>();
        ASSERT_TRUE(app->KyApp::InitInstance());
        auto user = std::make_unique<IniFileManager>();
        // These settings exist only in memory for the test, so destroying the manager must not
        // write them out.
        user->setNoSaveOnDestroy();
        user->setValue("SEARCH", "CONVMODALITY", c.convert);
        user->setValue("SEARCH", "SEARCH_MODALITY", "Chest CT|CT-CHEST/MR");
        app->setUserIni(std::move(user));
        // Fills the map with a name neither case expects. The start has to replace it with Chest
        // CT or do away with it, leaving plain CT; if it left the map alone, Other would show.
        loadModalityNameMap("Other|CT-CHEST");
        frame = std::make_unique<MainFrame>(*app);
        frame->setTimers(&timers);
        frame->onInitDocument();
        EXPECT_EQ(getModalityDisplayName("CT", "CHEST"), c.shown);
        frame.reset();
    }
    // The name map is global and outlives the fixture, so it is emptied for the tests that follow.
    loadModalityNameMap("");
}

namespace {

// One screen of fixed size and resolution, so the rectangle computed by the layout reset is the
// same on each machine.
class WorkArea : public platform::desktop::Display {
public:
    std::vector<platform::gfx::RECT> monitors() const override { return {{0, 0, 1920, 1040}}; }
    int dpi() const override { return 96; }
};

} // namespace

TEST_F(MainFrameTest, ACloseThatAsksForTheLayoutResetStoresItAtExit) {
    // The display is set for the whole process, so the test puts back nullptr at its end.
    platform::desktop::setDisplay(std::make_shared<WorkArea>());
    start();
    // A position that starts at x = 2000, to the right of the 1920 pixel wide screen. The reset
    // must replace it with a rectangle inside the work area.
    app->getIniFile(2)->setString("KyClient", "RECT", "2000,10,2600,700");
    // The parameter 1 asks for the layout reset along with the close. The reply 100 comes back
    // first, and the window is destroyed when the pending messages run.
    EXPECT_EQ(send(WM_USER + 8, 1), 100);
    platform::ipc::MessageLoop::processPending();
    ASSERT_TRUE(frame->isDestroyed());
    // The settings file is read only after ExitInstance, which is where the stored layout is
    // expected to be on disk.
    EXPECT_EQ(app->ExitInstance(), 0);
    const std::string path = app->getProfileFileName();
    // The optionxform setting keeps the capitals of the keys, and strict=False lets the parser
    // accept repeated sections or keys.
    const auto read = kytest::runPython("import configparser\nc=configparser.RawConfigParser(strict=False)\n"
                                        "c.optionxform=str\nc.read('" +
                                        path + "')\nprint(c['KyClient']['RECT'])\n");
    EXPECT_EQ(read.out, "30,30,975,535\n") << read.err << path;
    platform::desktop::setDisplay(nullptr);
}
