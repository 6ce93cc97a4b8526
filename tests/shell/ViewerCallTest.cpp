// The hand-off to the viewer: the application object in process, the viewer played by ky-standin
// (as a running viewer with its mutexes, window and reply rules, or copied as "KyImageLight.exe"
// into the program folder to be started). The stand-in logs the raw command line and every
// message with its payload in hex; the client's own log shows the attempts.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "appbase/LoginInfo.h"
#include "core/messages/Messages.h"
#include "platform/base/MessageBox.h"
#include "platform/desktop/Beep.h"
#include "shell/KyClientApp.h"
#include "support/TestSupport.h"

namespace viewer_call_test {

using nlohmann::json;

constexpr const char* kViewerWindow = "L_KYIMAGE_LWND";
constexpr const char* kRunning = "L_KYIMAGE_LMT";
constexpr const char* kReady = "L_KYIMAGE_Ready_LMT";

class ViewerCallTest : public testing::Test {
protected:
    // m_home and m_data take the path of m_dir, so m_dir has to stay declared before them: members
    // are built in the order of their declaration, whatever this list says.
    ViewerCallTest() : m_home("KY_HOME", m_dir.path()), m_data("XDG_DATA_HOME", m_dir.path()) {
        // The ini has to be in place before start() creates the application. clientLog() finds its
        // lines only because logging is set here.
        kytest::writeFile(m_dir.path() + "/KyLocal.ini", "[LOG]\nEXIST=true\nLOG_OUTPUT_LEVEL=0\n");
        // Each box is answered with OK at once, so no test blocks on a dialog. Its text is kept in
        // boxes, where a test can tell "no box" from "the wrong box".
        platform::setMessageBoxHandler([this](const std::string& text, const std::string&, unsigned) {
            boxes.push_back(text);
            return platform::kIdOk;
        });
    }
    // The handler captures this and is held outside the fixture, so it is taken out before the
    // members go away.
    ~ViewerCallTest() override { platform::setMessageBoxHandler({}); }

    /// The application as the start-up leaves it for the hand-off; with publishLogin the light
    /// login record without the exit flag.
    void start(bool publishLogin = true) {
        // Tests with a table of cases call this once per case. On a repeated call the new
        // application is constructed first and the old one destroyed only by the assignment. The
        // function has to return void, because the ASSERT macros leave it with a plain return.
        app = std::make_unique<KyClientApp>();
        // The qualified name runs the step of KyApp itself, bypassing any override in KyClientApp.
        ASSERT_TRUE(app->KyApp::InitInstance());
        if (publishLogin) {
            ASSERT_TRUE(app->getLoginInfo()->writeAnonymousLite(nullptr, 0));
        }
        // callShowImage puts this text behind the caller's line, which is why the tests expect it
        // at the end.
        app->setViewerCommandLine("/VLOCALE|ja");
        app->setViewerCallRetry(3);
        app->setRunHidden(true);
        // Pauses are only noted, in milliseconds, and return at once. Tests can therefore check
        // the exact waiting pattern without spending the time; those that need real time reset the
        // sleeper with {}.
        app->setSleeper([this](std::chrono::milliseconds time) { pauses.push_back(time.count()); });
    }

    /// A running viewer: its window (or none), its mutexes and its reply rules.
    std::unique_ptr<kytest::StandIn> viewer(const std::string& replies, bool ready = true, bool window = true,
                                            bool enabled = true) {
        // The script is JSON put together from pieces. With ready set, this part reads {"mutexes":
        // ["L_KYIMAGE_LMT", "L_KYIMAGE_Ready_LMT"]; the outer brace stays open until the replies
        // are added in the return statement.
        std::string script = R"({"mutexes": [")" + std::string(kRunning) + '"' +
                             (ready ? std::string(R"(, ")") + kReady + '"' : std::string()) + "]";
        if (window) {
            // The "Print" dialog is in the script whether or not the main window is enabled. Only
            // the enabled flag of the main window differs between a viewer that takes messages and
            // one the client treats as blocked by a dialog.
            script += std::string(R"(, "windows": [{"class": ")") + kViewerWindow + R"(", "enabled": )" +
                      (enabled ? "true" : "false") + R"(}, {"class": "Dlg", "title": "Print", "owner": 0}])";
        }
        return std::make_unique<kytest::StandIn>(m_dir, script + R"(, "replies": )" + replies + "}");
    }

    /// ky-standin copied as the viewer program of the program folder, with the script it
    /// starts with; its log is started.log.
    void installViewerProgram(const std::string& script = "") {
        const std::string program = m_dir.path() + "/KyImageLight.exe";
        // copy_file throws when the target exists, and a test may call this once per case. The
        // script beside the program is still written anew each time.
        if (!std::filesystem::exists(program)) {
            std::filesystem::copy_file(kytest::toolPath("ky-standin"), program);
        }
        // Without an extra script the file reads {"log": "<folder>/started.log", "exitAfterMs":
        // 3000}. The client, not the test, starts this process, so no StandIn object owns it and
        // it is told to end by itself.
        kytest::writeFile(program + ".standin.json", R"({"log": ")" + startedLog() +
                                                         R"(", "exitAfterMs": 3000)" +
                                                         (script.empty() ? "" : ", " + script) + "}");
    }
    std::string startedLog() const { return m_dir.path() + "/started.log"; }
    /// The start event of a viewer started from the program folder; null when none came.
    json started(bool wait = true) const {
        // Starting a process takes a moment, so the log is polled until the event appears. Tests
        // that expect no viewer pass false and look once, instead of sitting out the wait.
        if (wait) {
            kytest::waitUntil([this] { return !events(startedLog(), "start").empty(); });
        }
        const auto found = events(startedLog(), "start");
        return found.empty() ? json() : found.front();
    }

    /// The started viewer's arguments: its argv without the program, and its command line
    /// after the quoted program path.
    static json arguments(const json& start) {
        json argv = start["argv"];
        argv.erase(argv.begin());
        return argv;
    }
    // The search starts at 1 to pass the opening quote and find the closing one; end + 2 then
    // skips that quote and the blank. "/d/KyImageLight.exe" /PID "P1" (with its quotes) gives /PID
    // "P1". A line that stops at the closing quote gives an empty string, not an out-of-range
    // substr.
    static std::string commandArguments(const json& start) {
        const std::string line = start["commandLine"];
        const std::size_t end = line.find('"', 1);
        return end == std::string::npos || end + 2 > line.size() ? std::string() : line.substr(end + 2);
    }

    // Reads a log with one JSON object per line and keeps those whose "event" is kind, in log
    // order. The log may be read while its process is still writing.
    static std::vector<json> events(const std::string& logFile, const std::string& kind) {
        std::vector<json> found;
        const std::string text = kytest::readFile(logFile);
        std::size_t begin = 0;
        while (begin < text.size()) {
            const std::size_t end = text.find('\n', begin);
            // Parsing without exceptions turns an unfinished last line into a discarded value,
            // which is skipped; a later poll can pick it up whole. Without a final newline end is
            // npos, and substr clamps the huge count to the rest of the text.
            const json line = json::parse(text.substr(begin, end - begin), nullptr, false);
            if (!line.is_discarded() && line.value("event", "") == kind) {
                found.push_back(line);
            }
            begin = end == std::string::npos ? text.size() : end + 1;
        }
        return found;
    }
    static std::vector<json> messages(const kytest::StandIn& standIn) {
        return events(standIn.logPath(), "message");
    }

    /// Every line the client logged so far.
    std::string clientLog() const {
        std::string text;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(m_dir.path())) {
            // Only .log files directly inside a folder named "log" belong to the client.
            // started.log, which has the same extension, lies in the program folder and is left
            // out.
            if (entry.path().extension() == ".log" && entry.path().parent_path().filename() == "log") {
                text += kytest::readFile(entry.path().string());
            }
        }
        return text;
    }
    static int occurrences(const std::string& text, const std::string& part) {
        int count = 0;
        for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
            ++count;
        }
        return count;
    }

    // Destruction runs in reverse order: the application goes before the runtime folder, the
    // environment values and the reaper, and the temporary folder they all work in goes last.
    kytest::TempDir m_dir;
    kytest::ProgramReaper m_reaper{m_dir};
    kytest::ScopedEnv m_home;
    kytest::ScopedEnv m_data;
    kytest::RuntimeDir m_runtime;
    std::unique_ptr<KyClientApp> app;
    std::vector<std::string> boxes;
    std::vector<long> pauses;
};

TEST_F(ViewerCallTest, NoViewerRunningStartsOneWithTheLineAndTheClientsOwn) {
    installViewerProgram();
    start();
    ASSERT_TRUE(app->callShowImage(R"(/PID "P1" /Study "1.2.3")"));
    const json start = started();
    ASSERT_FALSE(start.is_null());
    // The raw line still has the quotes the caller wrote, while the argv check below sees them
    // removed. Both are compared because a quoting mistake could show in only one of them.
    EXPECT_EQ(commandArguments(start), R"(/PID "P1" /Study "1.2.3" /VLOCALE|ja)");
    EXPECT_EQ(arguments(start), json::array({"/PID", "P1", "/Study", "1.2.3", "/VLOCALE|ja"}));
    EXPECT_TRUE(events(startedLog(), "message").empty()) << "a new viewer gets the line, no 1038";
    EXPECT_TRUE(boxes.empty());
}

TEST_F(ViewerCallTest, TheLaunchKeyEndsTheLineInDoubleQuotes) {
    // The expected lines lack /VLOCALE|ja although start() sets it: executeKyImage is called
    // directly here and adds the key alone. The second row shows that an empty line gets no
    // leading blank.
    const struct {
        const char* arguments;
        const char* commandLine;
    } cases[] = {
        {"/Study \"1.2\"", "/Study \"1.2\" /Key \"K 1\""},
        {"", "/Key \"K 1\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        // Otherwise started() could return the start event of the previous case at once.
        std::filesystem::remove(startedLog());
        installViewerProgram();
        start();
        app->setRawCommandLine("/Key:\"K 1\"");
        ASSERT_TRUE(app->readCommandLine());
        ASSERT_EQ(app->getLaunchKey(), "K 1");
        ASSERT_TRUE(app->executeKyImage(true, c.arguments));
        EXPECT_EQ(commandArguments(started()), c.commandLine);
    }
}

TEST_F(ViewerCallTest, EachReplyOfTheRunningViewerEndsAsThePartOfTheClientSays) {
    const std::string line = "/PID \"P1\"";
    const std::string text = line + " /VLOCALE|ja";
    // One row per outcome: the reply decides between success, a beep and a box. In the last row
    // the disabled window ends the call before anything is sent, and the box has to name the
    // dialog that is open.
    const struct {
        const char* description;
        const char* replies;
        bool enabled;
        bool result;
        int sends;
        int beeps;
        unsigned boxMessage; ///< 0: no box
        const char* boxPart; ///< text the box holds
    } cases[] = {
        {"done", R"([{"dwData": 1038, "reply": 100}])", true, true, 1, 0, 0, ""},
        {"busy: a beep, no box", R"([{"dwData": 1038, "reply": 114}])", true, false, 1, 1, 0, ""},
        {"another answer", R"([{"dwData": 1038, "reply": 111}])", true, false, 1, 0, 1175, ""},
        {"a dialog of the viewer is open", "[]", false, false, 0, 0, 1301, "Print"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        start();
        boxes.clear();
        auto standIn = viewer(c.replies, true, true, c.enabled);
        // The counter is not reset between the cases, so only its growth is compared.
        const int beepsBefore = platform::desktop::beepCount();
        EXPECT_EQ(app->callShowImage(line), c.result);
        const std::vector<json> sent = messages(*standIn);
        ASSERT_EQ(static_cast<int>(sent.size()), c.sends);
        if (c.sends == 1) {
            EXPECT_EQ(sent[0]["message"], 74);
            EXPECT_EQ(sent[0]["dwData"], 1038);
            // The count includes the terminating zero: /PID "P1" /VLOCALE|ja has 21 characters, so
            // cbData is 22.
            EXPECT_EQ(sent[0]["cbData"], text.size() + 1);
            EXPECT_EQ(sent[0]["hex"], kytest::toHex(text) + "00") << "the text with its zero byte";
        }
        EXPECT_EQ(platform::desktop::beepCount() - beepsBefore, c.beeps);
        if (c.boxMessage == 0) {
            EXPECT_TRUE(boxes.empty());
        } else {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_NE(boxes[0].find(c.boxPart), std::string::npos) << boxes[0];
            // An empty boxPart means that the box shows the bare catalog text, which is then
            // compared in full. A text with a dialog title filled in is searched for that title.
            if (*c.boxPart == '\0') {
                EXPECT_EQ(boxes[0], util::getMessage(c.boxMessage));
            }
        }
        EXPECT_TRUE(pauses.empty()) << "the viewer was ready at the first probe";
    }
}

TEST_F(ViewerCallTest, AViewerWithoutItsWindowIsAskedAgainAsOftenAsTheRetrySays) {
    for (const int retry : {3, 0}) {
        SCOPED_TRACE(retry);
        start();
        boxes.clear();
        pauses.clear();
        app->setViewerCallRetry(retry);
        auto standIn = viewer("[]", true, false);
        EXPECT_FALSE(app->callShowImage("/PID \"P1\""));
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0], util::getMessage(1176));
        // The retry number counts the repeats, not the sends: 3 gives four sends with three pauses
        // between them, 0 gives one send and no pause.
        EXPECT_EQ(pauses, std::vector<long>(retry, 500));
        const std::string log = clientLog();
        // The attempt number runs one past the retry number, so with 3 the last line reads (4/3),
        // and with 0 the only line is (1/0).
        for (int attempt = 1; attempt <= retry + 1; ++attempt) {
            EXPECT_EQ(occurrences(log, "Failed to send message to KyImage (" + std::to_string(attempt) + "/" +
                                           std::to_string(retry) + ")"),
                      1)
                << attempt;
        }
        EXPECT_EQ(occurrences(log, "Failed to send message to KyImage ("), retry + 1);
        // The next application starts a log of its own.
        const std::string logFolder = app->getProfilePath("log");
        // The application is ended before its log folder is removed. Lines left from the first
        // round would spoil the counts of the second.
        app.reset();
        std::filesystem::remove_all(logFolder);
    }
}

TEST_F(ViewerCallTest, TheRetriesKeepRealTime) {
    start();
    // An empty sleeper brings back real waiting, which this test measures.
    app->setSleeper({});
    auto standIn = viewer("[]", true, false);
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_FALSE(app->callShowImage("/PID \"P1\""));
    const auto spent = std::chrono::steady_clock::now() - begin;
    // Four sends have three gaps, so 3 x 500 ms is the least time possible. The upper limit only
    // catches a runaway loop and leaves room for a slow machine.
    EXPECT_GE(spent, std::chrono::milliseconds(1500)) << "four sends 500 ms apart";
    EXPECT_LT(spent, std::chrono::seconds(10));
}

TEST_F(ViewerCallTest, ARestartIsAskedFirstAndARefusalKeepsTheFlag) {
    start();
    auto standIn = viewer(R"([{"message": 1066, "reply": 206}, {"dwData": 1038, "reply": 100}])");
    app->setRebootViewer(true);
    EXPECT_FALSE(app->callShowImage("/PID \"P1\""));
    EXPECT_TRUE(app->isRebootViewer());
    const std::vector<json> sent = messages(*standIn);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["message"], 1066);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(ViewerCallTest, AnAgreedRestartClosesTheViewerAndStartsANewOneWithTheLine) {
    installViewerProgram();
    start();
    auto standIn = viewer(R"([{"message": 1066, "reply": 1}, {"message": 1032, "reply": 100, "exit": true,
                              "exitDelayMs": 200}])");
    app->setRebootViewer(true);
    ASSERT_TRUE(app->callShowImage("/PID \"P1\""));
    EXPECT_FALSE(app->isRebootViewer());
    const std::vector<json> sent = messages(*standIn);
    // No 1038 follows the two messages: the line reaches the new viewer on its command line
    // instead.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0]["message"], 1066);
    EXPECT_EQ(sent[1]["message"], 1032);
    EXPECT_TRUE(standIn->waitForExit(std::chrono::seconds(1)).has_value()) << "the close waited for its end";
    EXPECT_EQ(arguments(started()), json::array({"/PID", "P1", "/VLOCALE|ja"}));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(ViewerCallTest, AViewerThatNeverGoesIsWaitedForWithinTheLimit) {
    installViewerProgram();
    start();
    app->setViewerCloseWaitLimit(std::chrono::milliseconds(2000));
    auto standIn = viewer(R"([{"message": 1066, "reply": 1}, {"message": 1032, "reply": 0}])");
    app->setRebootViewer(true);
    EXPECT_FALSE(app->callShowImage("/PID \"P1\""));
    // The sleeper returns at once, yet there are exactly 2000 / 500 = 4 pauses. The limit is
    // therefore used up by the pauses asked for, not by the clock.
    EXPECT_EQ(pauses, std::vector<long>(4, 500)) << "2 s of probes 500 ms apart";
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], util::getMessage(1173));
    EXPECT_NE(clientLog().find("did not end within 2000 ms"), std::string::npos);
    EXPECT_TRUE(started(false).is_null()) << "no second viewer";
}

TEST_F(ViewerCallTest, AViewerThatNeverBecomesReadyIsProbed21Times) {
    start();
    auto standIn = viewer(R"([{"dwData": 1038, "reply": 100}])", false);
    EXPECT_FALSE(app->callShowImage("/PID \"P1\""));
    // The 21 pauses stand for 10.5 s, which are noted but not spent. The viewer would have
    // accepted the line, so the empty message list below shows that readiness is required before
    // sending.
    EXPECT_EQ(pauses, std::vector<long>(21, 500));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], util::getMessage(1174));
    EXPECT_NE(clientLog().find(util::getMessage(1177)), std::string::npos);
    EXPECT_TRUE(messages(*standIn).empty());
}

TEST_F(ViewerCallTest, AViewerBecomingReadyLaterIsWaitedFor) {
    start();
    // Real pauses are needed here: noted ones would use up all probes long before the 1200 ms have
    // passed.
    app->setSleeper({});
    auto standIn = std::make_unique<kytest::StandIn>(
        m_dir, std::string(R"({"mutexes": [")") + kRunning + R"("], "laterMutexes": [{"name": ")" + kReady +
                   R"(", "afterMs": 1200}], "class": ")" + kViewerWindow +
                   R"(", "replies": [{"dwData": 1038, "reply": 100}]})");
    EXPECT_TRUE(app->callShowImage("/PID \"P1\""));
    EXPECT_EQ(messages(*standIn).size(), 1u);
}

TEST_F(ViewerCallTest, AClientAboutToExitStartsAndSendsNothing) {
    installViewerProgram();
    // The application must not publish its own record, which would carry no exit flag; the one
    // published below is to be found instead.
    start(false);
    // The light login record, published by another program with its exit flag set.
    const kytest::RunResult hash =
        kytest::runPython("import hashlib; print(hashlib.md5(b'L').hexdigest(), end='')");
    // The digest is used as the shared memory name as it is; end='' keeps a newline out of it.
    ASSERT_EQ(hash.exitCode, 0);
    // Two hex digits make a byte, so this is 729 zero bytes followed by 01: the exit flag sits at
    // offset 729 of the 860-byte record.
    const std::string block = std::string(729 * 2, '0') + "01";
    auto publisher =
        std::make_unique<kytest::StandIn>(m_dir, R"({"sharedMemory": [{"name": ")" + hash.out +
                                                     R"(", "size": 860, "hex": ")" + block + R"("}]})");
    // Both kinds of message would be answered with 100, so silence can only come from the exit
    // flag. Each entry point is called on its own below because each has to check the flag.
    auto standIn = viewer(R"([{"dwData": 1038, "reply": 100}, {"dwData": 1043, "reply": 100}])");
    EXPECT_FALSE(app->callShowImage("/PID \"P1\""));
    EXPECT_FALSE(app->waitKyImageReady());
    EXPECT_FALSE(app->executeKyImage(true, "/PID \"P1\""));
    EXPECT_EQ(app->sendSubSeriesRequest("1.2", "1.2.3", ""), 0);
    EXPECT_TRUE(messages(*standIn).empty());
    EXPECT_TRUE(started(false).is_null());
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(pauses.empty());
}

TEST_F(ViewerCallTest, TheRequestRecordHasThreeZeroPaddedFields) {
    start();
    auto standIn = viewer(R"([{"dwData": 1043, "reply": 107}])");
    // 63 ASCII bytes and a two-byte character: the character would end beyond 64 bytes.
    const std::string longOption = std::string(63, 'o') + "\xc3\xa9" + "tail";
    // The return value is the viewer's reply passed through; 0 is what the caller gets when
    // nothing was sent.
    EXPECT_EQ(app->sendSubSeriesRequest("1.2.840.1", "1.2.840.1.7", longOption), 107);
    const std::vector<json> sent = messages(*standIn);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["dwData"], 1043);
    // Three fields of 65 bytes, each with up to 64 bytes of text and at least one zero.
    EXPECT_EQ(sent[0]["cbData"], 195);
    // Python unpacks the record independently of the client's code. It checks that everything
    // behind the text is zero, and decoding as UTF-8 would fail on half a character. The long
    // option has to end after its 63 letters, because a cut at 64 bytes would split the two-byte
    // one.
    const kytest::RunResult fields =
        kytest::runPython("import struct, sys\n"
                          "raw = bytes.fromhex(sys.stdin.read())\n"
                          "assert len(raw) == 195\n"
                          "for f in struct.unpack('65s65s65s', raw):\n"
                          "    text = f.rstrip(b'\\0')\n"
                          "    assert f[len(text):] == b'\\0' * (65 - len(text))\n"
                          "    print(text.decode('utf-8'))\n",
                          sent[0]["hex"].get<std::string>());
    ASSERT_EQ(fields.exitCode, 0) << fields.err;
    EXPECT_EQ(fields.out, "1.2.840.1\n1.2.840.1.7\n" + std::string(63, 'o') + "\n");

    // Not ready: nothing is sent.
    standIn.reset();
    // The ready viewer was ended first, so that its ready mutex is not mistaken for one of this
    // viewer.
    auto notReady = viewer(R"([{"dwData": 1043, "reply": 100}])", false);
    EXPECT_EQ(app->sendSubSeriesRequest("1.2", "1.2.3", ""), 0);
    EXPECT_TRUE(messages(*notReady).empty());
}

} // namespace viewer_call_test
