/*
 * Drives ZubRequester against a local server process and small Python servers, checking both what
 * the caller gets and what the server logged as sent. Answers reach a ZubHandler as records, or
 * come back as text, lines or settings, and failed requests surface as ZubReadException, whose
 * text messageOf captures. The message table has to be loaded before such texts are compared,
 * which the fixture does for its own tests. The last groups check quote doubling, code page
 * conversion and the scan for ASCII and zero bytes without a server.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <string>
#include <string_view>
#include <thread>

#include "core/files/LogWriter.h"
#include "core/messages/Messages.h"
#include "core/settings/IniFileMap.h"
#include "core/text/TextUtil.h"
#include "platform/net/HttpConnection.h"
#include "platform/os/CodePage.h"
#include "records/study/StudyInfo.h"
#include "records/study/StudyInfoList.h"
#include "server/AnswerBounds.h"
#include "server/BodyPartCodeMaster.h"
#include "server/ServerText.h"
#include "server/StudyResultHandler.h"
#include "server/ZubHandler.h"
#include "server/ZubRequester.h"
#include "support/ZubServerProcess.h"

namespace {

using kytest::ZubServerProcess;

/// Collects the fields of each row.
class RowsHandler : public ZubHandler {
public:
    // A row has to begin before its fields arrive: onField appends to rows.back(), which is
    // undefined while the list is empty.
    void onRowBegin() override { rows.emplace_back(); }
    void onField(ZubStream& stream, std::int32_t length) override {
        rows.back().push_back(readText(stream, length));
    }
    std::vector<std::vector<std::string>> rows;
};

/// Keeps the raw answer.
class RawHandler : public ZubHandler {
public:
    // Reads the answer to its end with the control bytes left in, so that it can be compared byte
    // for byte with what another client received.
    void onRawResponse(platform::net::HttpResponse& response) override { bytes = response.readAll(); }
    std::string bytes;
};

// Turns the outcome of a call into one string to compare. Success gives "(no exception)", which
// differs from the failure texts the tests expect. An exception of another type is not caught here
// and fails the test.
std::string messageOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const ZubReadException& e) {
        return e.what();
    }
    return "(no exception)";
}

// gtest builds a new fixture object for each test, so each one has its own server process and log
// folder, and counts such as requestLog().size() start at 0.
class ZubRequesterTest : public ::testing::Test {
protected:
    void SetUp() override {
        util::loadMessageTable("en");
        requester.setServerUrl(server.url(), "");
    }

    // The members are built in this order and destroyed in reverse: log needs the path of logs,
    // and requester keeps the address of log, so the log must outlive it. Moving requester up
    // would hand it a log that does not exist yet.
    ZubServerProcess server;
    kytest::TempDir logs;
    LogWriter log{0, logs.path().c_str(), "server", 30};
    ZubRequester requester{&log};
};

TEST_F(ZubRequesterTest, SendsTheBodyAndHeaderTheServerExpects) {
    ASSERT_TRUE(requester.echo());
    EXPECT_FALSE(requester.isOffline());
    // One line means that echo costs one request, with no probing before it.
    const auto lines = server.requestLog();
    ASSERT_EQ(lines.size(), 1u);
    // path, Accept, Content-Type (none), body
    EXPECT_EQ(lines[0],
              "/ZubServer/ZubServer.dll\tUser-Agent: HttpRequester\t\tMfcISAPICommand=echo&test\\r\\n");
}

TEST_F(ZubRequesterTest, TextsTravelInTheServerCodePage) {
    // An option is on for the exact word "true": "True" counts as off, and so does a name that the
    // file does not hold, without an error.
    kytest::writeFile(server.dataFolder() + "options.ini", "FLAG=true\nUPPER=True\n");
    EXPECT_TRUE(requester.getOptionState("FLAG"));
    EXPECT_FALSE(requester.getOptionState("UPPER"));
    EXPECT_FALSE(requester.getOptionState("MISSING"));
    EXPECT_EQ(requester.getServerVersion(), "4.0.0.0");

    // This source is UTF-8, so the text is converted first to put code page 932 bytes on the
    // server's disk. The requester has to convert them back for the comparisons below to hold.
    const std::string ini = util::utf8ToAnsi("[SERVER]\nLABEL=画像サーバ\n\nEND=1", "CP932");
    ::mkdir((server.dataFolder() + "profiles").c_str(), 0700);
    kytest::writeFile(server.dataFolder() + "profiles/KyCommon.ini", ini);
    std::vector<std::string> lines;
    // The last argument drops empty lines. The file has [SERVER], LABEL, an empty line and END=1,
    // so true gives three lines and false gives four. requestString returns the first line alone.
    requester.requestLines("getProfile", "NAME=KyCommon.ini", lines, true);
    EXPECT_EQ(lines, (std::vector<std::string>{"[SERVER]", "LABEL=画像サーバ", "END=1"}));
    requester.requestLines("getProfile", "NAME=KyCommon.ini", lines, false);
    EXPECT_EQ(lines.size(), 4u);
    EXPECT_EQ(requester.requestString("getProfile", "NAME=KyCommon.ini"), "[SERVER]");

    ASSERT_TRUE(
        requester.putOperationLog("user1", "E1", "open", "P1", "山田^太郎", "20200102", "CT", "a&b=c"));
    RowsHandler rows;
    server.seed("CREATE TABLE IF NOT EXISTS Check_ (x TEXT);");
    // With an empty second argument the table alone is asked for, otherwise a column of it as
    // well. Something that does not exist is an ordinary false, not an exception.
    EXPECT_TRUE(requester.checkDBExist("OperationLog", ""));
    EXPECT_TRUE(requester.checkDBExist("OperationLog", "Patient_Name"));
    EXPECT_FALSE(requester.checkDBExist("OperationLog", "Nothing"));
    EXPECT_FALSE(requester.checkDBExist("NoTable", ""));
    EXPECT_FALSE(requester.checkDBExist("x' OR '1'='1", ""));
    const auto body = server.requestLog().back();
    // The whole text has to arrive as one value of the field table: each quote goes out as %27, a
    // space as + and the equals sign as %3D.
    EXPECT_NE(body.find("table=x%27+OR+%271%27%3D%271"), std::string::npos) << body;
    std::string logLine;
    // Other requests have followed the log entry, so it is looked up by its command and not taken
    // from the end. In code page 932, 山 is 8E 52, and since 0x52 is the letter R it goes out as
    // %8ER; 田 is 93 63 and gives %93c in the same way.
    for (const auto& line : server.requestLog())
        if (line.find("KyputLog") != std::string::npos)
            logLine = line;
    // The Japanese name went out percent-encoded in CP932.
    EXPECT_NE(logLine.find("NAME=%8ER%93c%5E%91%BE%98Y"), std::string::npos) << logLine;
}

TEST_F(ZubRequesterTest, CommonSettingsAreFetchedOnceAndConverted) {
    ::mkdir((server.dataFolder() + "profiles").c_str(), 0700);
    kytest::writeFile(
        server.dataFolder() + "profiles/KyCommon.ini",
        util::utf8ToAnsi("[SERVER]\r\nLABEL=画像サーバ\r\n[OPTION]\r\nBLANKSORTING=true\r\n", "CP932"));
    // The first call asks the server and keeps the parsed settings; the second returns the same
    // object without a request, so the log still holds one line. The pointer belongs to the
    // requester and must not be deleted by the caller.
    IniFile* settings = requester.getProfile();
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->getString("SERVER", "LABEL", ""), "画像サーバ");
    EXPECT_TRUE(settings->getBool("OPTION", "BLANKSORTING", false));
    EXPECT_EQ(requester.getProfile(), settings);
    EXPECT_EQ(server.requestLog().size(), 1u);
    EXPECT_NE(server.requestLog()[0].find("MfcISAPICommand=getProfile&NAME=KyCommon.ini\\r\\n"),
              std::string::npos);

    // A server that cannot be reached gives null here and no exception, so callers have to test
    // the pointer before using it.
    ZubRequester down(nullptr);
    down.setServerUrl("http://127.0.0.1:" + std::to_string(kytest::freeLoopbackPort()) + "/x", "");
    EXPECT_EQ(down.getProfile(), nullptr);
    IniFileMap local;
    local.setString("SERVER", "SERVER_CODEPAGE", "UTF-8");
    // The code page is read from the settings object passed in, so it can come from local settings
    // without asking the server.
    requester.loadServerCodePage(local);
    EXPECT_EQ(requester.getServerCodePage(), "UTF-8");
}

// Two kinds of failure end in the same exception type: a bad HTTP status, and an error record
// inside an ordinary answer, whose text becomes the message. The requester stays online after
// both, because the server did answer.
TEST_F(ZubRequesterTest, ErrorStatusAndErrorRecordsBecomeExceptions) {
    EXPECT_EQ(messageOf([&] { requester.requestString("noSuchFunction", ""); }), "bad http status(404)");
    RowsHandler rows;
    EXPECT_EQ(messageOf([&] { requester.request("sqlminus", "file=unknown.sql", rows); }),
              "unknown template: unknown.sql");
    // The condition is encoded so that its equals sign and spaces stay inside the value of where
    // and do not start a new field. The test searches for part of the message, because it does not
    // fix the rest of the text.
    const std::string refused = messageOf([&] {
        requester.request("sqlminus",
                          "file=SelectStudy20Count.sql&where=" + util::urlEncode(" AND 1=1; DROP TABLE x"),
                          rows);
    });
    EXPECT_NE(refused.find("condition refused"), std::string::npos) << refused;
    EXPECT_FALSE(requester.isOffline());
}

// The log text depends on the parameters. With Save=1 the entry speaks of a failed save and its
// brackets hold the value of pid alone, P42, although &x=1 follows it.
TEST_F(ZubRequesterTest, HandlerErrorIsLoggedWithThePatient) {
    ExecSQLHandler handler;
    EXPECT_EQ(messageOf([&] { requester.request("sqlminus", "file=none.sql&Save=1&pid=P42&x=1", handler); }),
              "unknown template: none.sql");
    EXPECT_NE(kytest::readFile(log.currentFile())
                  .find("Failed to save association with unknown template: none.sql[P42]"),
              std::string::npos);
    // Without Save=1 the brackets hold everything behind "pid=" up to the end of the parameters,
    // so P7&x=1 and not just P7.
    EXPECT_EQ(messageOf([&] { requester.request("sqlminus", "file=none.sql&pid=P7&x=1", handler); }),
              "unknown template: none.sql");
    EXPECT_NE(kytest::readFile(log.currentFile()).find("none.sql[P7&x=1]"), std::string::npos);
}

// The values of pass and PASSWD are replaced up to the next &, whatever the case of the name, and
// user=a stays readable. Searching for the raw values as well catches an entry elsewhere in the
// log that writes the parameters unmasked.
TEST_F(ZubRequesterTest, PasswordsNeverReachTheLog) {
    requester.requestString("echo", "user=a&pass=secret&PASSWD=hidden");
    const std::string text = kytest::readFile(log.currentFile());
    EXPECT_NE(text.find("FUNCTION  : echo"), std::string::npos);
    EXPECT_NE(text.find("PARAMETER : user=a&pass=***&PASSWD=***"), std::string::npos);
    EXPECT_EQ(text.find("secret"), std::string::npos);
    EXPECT_EQ(text.find("hidden"), std::string::npos);
}

TEST_F(ZubRequesterTest, CurlReceivesTheSameBytes) {
    // The three rows are tied together by P1 and E1 and describe one study, which is why a single
    // row is expected below.
    server.seed("INSERT INTO PatientInfo (Patient_ID, Patient_Name, Patient_Name_Unicode) VALUES ('P1', "
                "'山田^太郎', 'Ｙ');"
                "INSERT INTO BaseInfo VALUES ('E1', 'P1', 'A1');"
                "INSERT INTO StudyInfo (Exam_ID, Study_Instance_UID, Study_Date, Modality) VALUES ('E1', "
                "'1.2.3', '20200102', 'CT');");
    const std::string params =
        "file=SelectStudy26.sql&where=" + util::urlEncode(" AND (StudyInfo.Modality='CT')");
    RawHandler raw;
    requester.requestStream("sqlminus", params, raw);
    ASSERT_TRUE(kytest::haveProgram("curl"));
    // --noproxy keeps curl from sending a loopback request to a proxy named in the environment,
    // and --data-binary sends the body with its CR LF unchanged. Both clients thus send the same
    // body.
    const auto result = kytest::run({"curl", "-s", "--noproxy", "*", "--data-binary",
                                     "MfcISAPICommand=sqlminus&" + params + "\r\n", server.url()});
    ASSERT_EQ(result.exitCode, 0);
    EXPECT_EQ(raw.bytes, result.out);
    // 0x02 is the byte that closes a record stream, so finding it last shows that the answer was
    // read to its end.
    EXPECT_EQ(static_cast<unsigned char>(raw.bytes.back()), 0x02);

    RowsHandler rows;
    requester.request("sqlminus", params, rows);
    // The sizes are asserted first because the indexes 0, 4 and 12 below are not checked by
    // operator[].
    ASSERT_EQ(rows.rows.size(), 1u);
    ASSERT_EQ(rows.rows[0].size(), 88u);
    EXPECT_EQ(rows.rows[0][4], "山田^太郎");
    EXPECT_EQ(rows.rows[0][12], "1.2.3");
}

TEST_F(ZubRequesterTest, ChunkedUploadReassemblesTheFile) {
    // The second number is the size of a piece to send. It is kept small so that the text below
    // needs several requests.
    requester.setBufferSize(131072, 300);
    std::string value;
    for (int i = 0; i < 100; ++i)
        value += "KEY" + std::to_string(i) + "=値" + std::to_string(i) + "\r\n";
    requester.putChunked("putProfile", "TYPE=Local&NAME=" + util::urlEncode("user_local.ini"), value);
    const std::string stored = kytest::readFile(server.dataFolder() + "profiles/Local/user_local.ini");
    // Compared in the server's code page, because the upload is converted before it is cut. A
    // piece lost, repeated or out of order would show here.
    EXPECT_EQ(stored, util::utf8ToAnsi(value, "CP932"));
    const auto lines = server.requestLog();
    ASSERT_GT(lines.size(), 2u);
    // The first piece goes without notranc and the later ones carry it, which lets the server tell
    // the beginning of a file from its continuation; last=1 marks the final piece. Sending notranc
    // from the start would blur that difference.
    EXPECT_EQ(lines.front().find("notranc"), std::string::npos);
    EXPECT_EQ(lines.front().find("&last=1"), std::string::npos);
    for (std::size_t i = 1; i < lines.size(); ++i)
        EXPECT_NE(lines[i].find("&notranc=1"), std::string::npos);
    EXPECT_NE(lines.back().find("&last=1"), std::string::npos);
    // The prefix leaves less than 256 of the 300 bytes: the pieces keep that lower bound.
    const auto pieceBytes = [](const std::string& line) {
        // The 6 skips "&data=" itself. An escaped byte takes three characters, so two are taken
        // off for each percent sign: A%3D1 has five characters and one percent sign and stands for
        // 3 bytes.
        const std::string data = line.substr(line.find("&data=") + 6);
        return data.size() - 2 * static_cast<std::size_t>(std::count(data.begin(), data.end(), '%'));
    };
    // i + 1 < size leaves out the last piece, which may be shorter. Unlike size() - 1, it does not
    // wrap around when the list is empty.
    for (std::size_t i = 0; i + 1 < lines.size(); ++i)
        EXPECT_EQ(pieceBytes(lines[i]), 256u) << lines[i];
    EXPECT_LE(pieceBytes(lines.back()), 256u);
    // The pieces carry no line end, unlike the other requests.
    for (const auto& line : lines)
        EXPECT_EQ(line.find("\\r\\n"), std::string::npos) << line;

    // An empty value sends nothing at all, so the call neither creates nor empties the file on the
    // server. A short value is first and last piece at once: it has last=1 and no notranc.
    const std::size_t before = server.requestLog().size();
    requester.putChunked("putProfile", "NAME=empty.ini", "");
    EXPECT_EQ(server.requestLog().size(), before);
    requester.putChunked("putProfile", "NAME=one.ini", "A=1");
    const std::string one = server.requestLog().back();
    EXPECT_NE(one.find("&last=1&data=A%3D1"), std::string::npos) << one;
    EXPECT_EQ(one.find("notranc"), std::string::npos);
}

TEST_F(ZubRequesterTest, LockedPiecesAreSentAgain) {
    ::mkdir((server.dataFolder() + "profiles").c_str(), 0700);
    // The server takes this file beside the target as a sign that the target is held, and it
    // answers so until the file is gone.
    const std::string lock = server.dataFolder() + "profiles/held.ini.lock";
    kytest::writeFile(lock, "");
    // putChunked blocks while it repeats a held piece, so it runs on another thread and leaves
    // this one free to remove the lock.
    auto upload =
        std::async(std::launch::async, [&] { requester.putChunked("putProfile", "NAME=held.ini", "A=1"); });
    // Tries come about half a second apart, so those near 0, 500 and 1000 ms meet the lock and a
    // later one succeeds. That is why at least three requests are expected in the log.
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    ::unlink(lock.c_str());
    // get waits for the upload to end and rethrows what it threw, so a failure on the other thread
    // is not lost.
    EXPECT_NO_THROW(upload.get());
    EXPECT_EQ(kytest::readFile(server.dataFolder() + "profiles/held.ini"), "A=1");
    EXPECT_GE(server.requestLog().size(), 3u);
}

TEST_F(ZubRequesterTest, TenLockedAnswersGiveUpAfterFiveSeconds) {
    ::mkdir((server.dataFolder() + "profiles").c_str(), 0700);
    // This lock is not removed during the test, so the upload has to give up by itself.
    kytest::writeFile(server.dataFolder() + "profiles/held.ini.lock", "");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(messageOf([&] { requester.putChunked("putProfile", "NAME=held.ini", "A=1"); }),
              "held in the other terminals");
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // Ten requests in about five seconds mean a pause of some 500 ms after each, the tenth
    // included; nine pauses would end near 4500 ms and miss the lower bound. The upper bound
    // leaves time for the requests themselves.
    EXPECT_GE(elapsed, std::chrono::milliseconds(4900));
    EXPECT_LT(elapsed, std::chrono::seconds(9));
    EXPECT_EQ(server.requestLog().size(), 10u);
}

// A sub server goes offline at the first failed connection and from then on refuses requests
// without trying, so that a dead server does not cost a wait each time. echo is the call that
// still goes out and brings it back.
TEST_F(ZubRequesterTest, SubServerStaysOfflineUntilEchoSucceeds) {
    ZubRequester sub(&log);
    sub.setUpSubServer("Other", server.url(), "H1", "");
    EXPECT_TRUE(sub.isSubServer());
    EXPECT_FALSE(sub.isMainServer());
    server.stop();
    RowsHandler rows;
    EXPECT_THROW(sub.request("sqlminus", "file=checkTableExist.sql&table=x", rows), ZubReadException);
    EXPECT_TRUE(sub.isOffline());
    EXPECT_NE(kytest::readFile(log.currentFile()).find("context:[1] error code:[12029]"), std::string::npos);
    EXPECT_THROW(requester.request("sqlminus", "file=checkTableExist.sql&table=x", rows), ZubReadException);
    EXPECT_FALSE(requester.isOffline()); // the main server keeps trying
    server.restart();
    // The server is up again, yet the refusal comes at once: the state is cleared by a successful
    // echo and not by the server's return.
    EXPECT_EQ(messageOf([&] { sub.request("sqlminus", "file=checkTableExist.sql&table=x", rows); }),
              "not connected");
    // While offline, requestString gives an empty string and putOperationLog gives false, whereas
    // request throws. Sending the command echo through requestString does not count as echo() and
    // leaves the state as it is.
    EXPECT_EQ(sub.requestString("echo", "x"), "");
    EXPECT_FALSE(sub.putOperationLog("u", "", "", "", "", "", "", ""));
    EXPECT_TRUE(sub.echo());
    EXPECT_FALSE(sub.isOffline());
    EXPECT_NO_THROW(sub.request("sqlminus", "file=checkTableExist.sql&table=x", rows));
}

TEST_F(ZubRequesterTest, EchoNeedsTheExactWord) {
    // The stand-in echoes the parameter text; only "test" followed by a line feed alone counts.
    EXPECT_EQ(requester.requestString("echo", "TEST"), "TEST");
    // %0D reaches the server as a carriage return. requestString takes off the line feed and
    // leaves the carriage return, so the text is not equal to "test", and echo() would not accept
    // it.
    EXPECT_EQ(requester.requestString("echo", "test%0D"), "test\r");
    EXPECT_TRUE(requester.echo());
}

TEST_F(ZubRequesterTest, VersionFallsBackWhenTheServerCannotBeAsked) {
    ZubRequester down(nullptr);
    down.setServerUrl("http://127.0.0.1:" + std::to_string(kytest::freeLoopbackPort()) + "/x", "");
    EXPECT_EQ(down.getServerVersion(), "0.0.0.0");
    EXPECT_FALSE(down.echo());
    EXPECT_TRUE(down.isOffline());
    EXPECT_FALSE(down.getOptionState("X"));
}

TEST(ZubRequesterSetUp, ParsesUrlsAndChainsTheThinSliceServer) {
    ZubRequester requester(nullptr);
    requester.setServerUrl("https://images.example:8443/zub/ZubServer.dll?x=1", "http://thin.example/t");
    EXPECT_EQ(requester.getScheme(), platform::net::kSchemeHttps);
    EXPECT_EQ(requester.getHost(), "images.example");
    EXPECT_EQ(requester.getPort(), 8443);
    EXPECT_EQ(requester.getObjectPath(), "/zub/ZubServer.dll?x=1");
    // A second URL makes setServerUrl create a further requester for it, which the first one owns
    // and hands out here. With an empty second URL there is none and the pointer is null.
    ASSERT_NE(requester.getThinSlice(), nullptr);
    EXPECT_TRUE(requester.getThinSlice()->isThinSlice());
    EXPECT_FALSE(requester.getThinSlice()->isMainServer());
    // Buffer sizes and the thumbnail flag set on the main requester are passed on to the thin
    // slice one, which exists by now.
    requester.setBufferSize(1000, 500);
    requester.setMakeAnyPathThumbnail(true);
    EXPECT_EQ(requester.getThinSlice()->getSendChunkSize(), 500);
    EXPECT_TRUE(requester.getThinSlice()->isMakeAnyPathThumbnail());
    // This setting is not passed on: accepting an own certificate from one server says nothing
    // about the other.
    EXPECT_TRUE(requester.setAcceptOwnCert(true));
    EXPECT_FALSE(requester.getThinSlice()->isAcceptOwnCert());

    // FTP is recognised as a scheme but leaves the host empty, so a request throws. The requester
    // stays online, because an unusable URL is not a lost connection.
    ZubRequester ftp(nullptr);
    ftp.setServerUrl("ftp://files.example/x", "");
    EXPECT_EQ(ftp.getScheme(), platform::net::kSchemeFtp);
    EXPECT_EQ(ftp.getHost(), "");
    EXPECT_EQ(ftp.getThinSlice(), nullptr);
    RowsHandler rows;
    EXPECT_THROW(ftp.request("echo", "test", rows), ZubReadException);
    EXPECT_FALSE(ftp.isOffline());
}

TEST(ZubRequesterSetUp, StudiesLinkToTheirServerAndItsThinSliceServer) {
    ZubRequester requester(nullptr);
    requester.setServerUrl("http://images.example/zub", "http://thin.example/zub");
    requester.setName("Web Server");
    // Has to come before getValue(40) below, which gives the name that was set on the requester of
    // the study.
    server::installStudySourceNames();
    StudyInfo study(kSourceImageServer);
    EXPECT_EQ(study.getRequester(true), nullptr);
    // The study holds a plain pointer to an object it does not own, so the requester has to live
    // longer than the study. Asking with true leads on to the thin slice server, and before this
    // call there is nothing to lead to.
    study.setRequester(&requester);
    EXPECT_EQ(study.getValue(40), "Web Server");
    EXPECT_EQ(study.getRequester(false), &requester);
    EXPECT_EQ(study.getRequester(true), requester.getThinSlice());
    // The caller owns what clone returns, so it goes straight into a unique_ptr. The copy points
    // to the same requester and not to a copy of it.
    std::unique_ptr<StudyInfo> copy(study.clone(false));
    EXPECT_EQ(copy->getRequester(false), &requester);
}

// A server that answers every POST with one status: Python's own HTTP server.
constexpr const char* kStatusServer = R"PY(
import http.server, sys
class Handler(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        self.rfile.read(int(self.headers.get('Content-Length', 0)))
        self.send_response(int(sys.argv[2]))
        self.send_header('Content-Length', '0')
        self.end_headers()
    def log_message(self, *args):
        pass
http.server.HTTPServer(('127.0.0.1', int(sys.argv[1])), Handler).serve_forever()
)PY";

// Both statuses give the caller the same kind of exception; the difference is in the log, where
// 500 leaves a warning and 999 does not.
TEST(ZubRequesterStatus, BadStatusIsLoggedExcept999) {
    ASSERT_TRUE(kytest::haveProgram("python3"));
    util::loadMessageTable("en");
    for (const auto& [status, warned] : {std::pair{500, true}, std::pair{999, false}}) {
        const int port = kytest::freeLoopbackPort();
        kytest::ChildProcess server(
            {"python3", "-c", kStatusServer, std::to_string(port), std::to_string(status)});
        // Python needs a moment before it listens. Without this wait the request could be refused,
        // and the test would see a connection error instead of the status.
        ASSERT_TRUE(kytest::waitForPort(port));
        kytest::TempDir logs;
        LogWriter log{0, logs.path().c_str(), "server", 30};
        ZubRequester requester(&log);
        requester.setServerUrl("http://127.0.0.1:" + std::to_string(port) + "/zub", "");
        EXPECT_EQ(messageOf([&] { requester.requestString("version", ""); }),
                  "bad http status(" + std::to_string(status) + ")");
        const std::string warning = "HTTP Responce : " + std::to_string(status);
        // Compares whether the text was found with whether it should be, so a warning that appears
        // for 999 fails as much as one missing for 500.
        EXPECT_EQ(kytest::readFile(log.currentFile()).find(warning) != std::string::npos, warned) << status;
    }
}

// A server whose every answer is the record stream sys.argv[2] names: "rows N" (N rows of one
// short field, then the end) or "bytes N" (rows of 64 KiB fields for some N bytes); or a text
// answer: "text N" (a section, then lines of 64 KiB for some N bytes) or "line N" (one line of
// some N bytes without a line feed).
constexpr const char* kRecordServer = R"PY(
import http.server, sys
kind, count = sys.argv[2], int(sys.argv[3])
class Handler(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        self.rfile.read(int(self.headers.get('Content-Length', 0)))
        self.send_response(200)
        self.end_headers()
        try:
            if kind == 'rows':
                row = b'\x03\x00\x05\x011\x04\x00'
                self.wfile.write(b'\x01\x00' + row * count + b'\x02')
            elif kind in ('text', 'line'):
                piece = b'K=' + b'x' * 65532 + b'\n' if kind == 'text' else b'x' * 65535
                self.wfile.write(b'[S]\n')
                for _ in range(count // 65536):
                    self.wfile.write(piece)
            else:
                row = b'\x03\x00\x05\x84\x80\x00' + b'x' * 65536 + b'\x04\x00'
                self.wfile.write(b'\x01\x00')
                for _ in range(count // 65536):
                    self.wfile.write(row)
                self.wfile.write(b'\x02')
        except OSError:
            pass
    def log_message(self, *args):
        pass
http.server.HTTPServer(('127.0.0.1', int(sys.argv[1])), Handler).serve_forever()
)PY";

/// Asks a record server of the kind and count with call; the message of its exception.
std::string askRecordServer(const std::string& kind, std::size_t count,
                            const std::function<void(ZubRequester&)>& call) {
    // Each call has its own port and server process. Both are local to the call, so the process
    // goes away on return and one case cannot disturb the next.
    const int port = kytest::freeLoopbackPort();
    kytest::ChildProcess server(
        {"python3", "-c", kRecordServer, std::to_string(port), kind, std::to_string(count)});
    // This text equals none of the expected messages, so a Python server that does not start fails
    // the case with a readable reason.
    if (!kytest::waitForPort(port))
        return "(no server)";
    ZubRequester requester(nullptr);
    requester.setServerUrl("http://127.0.0.1:" + std::to_string(port) + "/zub", "");
    return messageOf([&] { call(requester); });
}

// A record answer once had no bound: a million rows of one short field took 1.5 GB. Its bytes
// and the records it adds are bounded as a DICOMweb answer's are; the message names the bound.
TEST(ZubRequesterBounds, RecordAnswersEndAtTheirBounds) {
    ASSERT_TRUE(kytest::haveProgram("python3"));
    util::loadMessageTable("en");
    struct Case {
        std::string kind;
        std::size_t count;
        std::string message;
    };
    // Each of the first two cases meets one bound alone. 100001 short rows are less than 1 MB, far
    // below the byte bound. Rows with 64 KiB fields pass 134217728 bytes at about 2048 rows, far
    // below 100000 records. The third case has exactly 100000 records and must pass, so the bound
    // itself is allowed.
    const Case cases[] = {
        {"rows", answer_bounds::kMaxAnswerRecords + 1,
         "The answer holds more than 100000 records; it was not read further."},
        {"bytes", answer_bounds::kMaxRecordAnswerBytes + 65536,
         "The answer is larger than 134217728 bytes; it was not read further."},
        {"rows", answer_bounds::kMaxAnswerRecords, "(no exception)"},
    };
    for (const Case& c : cases) {
        const std::string message = askRecordServer(c.kind, c.count, [](ZubRequester& requester) {
            StudyInfoList list(true);
            StudyResultHandler handler(&requester, &list);
            requester.request("SelectStudy", "", handler, -1);
            // Runs when request returns, which is the case exactly at the bound. If request
            // throws, this line is skipped and the message alone decides.
            EXPECT_LE(list.size(), answer_bounds::kMaxAnswerRecords);
        });
        EXPECT_EQ(message, c.message) << c.kind;
    }
}

// The settings, line and first-line answers were read whole without a bound: an image server
// answering a settings file without end took gigabytes. They end at the record answer's bound.
TEST(ZubRequesterBounds, TextAnswersEndAtTheirBound) {
    ASSERT_TRUE(kytest::haveProgram("python3"));
    util::loadMessageTable("en");
    const std::string passed = "The answer is larger than 134217728 bytes; it was not read further.";
    // The server divides this by 65536 and sends 2049 pieces of 65535 bytes behind the four bytes
    // of "[S]" and its line feed. That makes 134281219 bytes, 63491 over the bound of 134217728.
    const std::size_t past = answer_bounds::kMaxRecordAnswerBytes + 65536;
    const auto ini = [](ZubRequester& requester) {
        IniFileMap settings;
        requester.requestIni("getProfile", "", settings);
        // Reached with the small answer: 65536 gives a single piece, whose value is the 65532
        // characters behind "K=".
        EXPECT_EQ(settings.getValue("S", "K", "").size(), 65532u);
    };
    const auto lines = [](ZubRequester& requester) {
        std::vector<std::string> read;
        requester.requestLines("getImagePath", "", read, false);
        // One piece gives two lines, the section and the K line.
        EXPECT_EQ(read.size(), 2u);
    };
    // The first line is complete after four bytes, so the endless line behind it is not needed.
    // This call must therefore succeed on an answer that makes requestLines fail.
    const auto first = [](ZubRequester& requester) {
        EXPECT_EQ(requester.requestString("version", ""), "[S]");
    };
    const struct {
        const char* kind;
        std::size_t count;
        std::function<void(ZubRequester&)> call;
        std::string message;
    } cases[] = {
        {"text", past, ini, passed},
        {"text", past, lines, passed},
        {"line", past, first, "(no exception)"},
        {"line", past, lines, passed},
        {"text", 65536, ini, "(no exception)"},
        {"text", 65536, lines, "(no exception)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(askRecordServer(c.kind, c.count, c.call), c.message) << c.kind << " " << c.count;
    }
}

// The setter takes the 0 without complaint and the next request refuses it. The log stays empty,
// so the check comes before anything is sent. The English table is loaded here because this test
// does not use the fixture.
TEST(ZubRequesterSetUp, RefusedBufferSize) {
    util::loadMessageTable("en");
    ZubServerProcess server;
    ZubRequester requester(nullptr);
    requester.setServerUrl(server.url(), "");
    requester.setBufferSize(0, 2048);
    EXPECT_EQ(messageOf([&] { requester.requestString("echo", "test"); }),
              "invalid buffer size\nThe parameter is incorrect.");
    EXPECT_TRUE(server.requestLog().empty());
}

// Two quotes in an SQL literal stand for one, so O'Neil stays a single literal. The quotes that
// were added must not be doubled again: two become four and no more.
TEST(EscapeSQLQuotes, DoublesEveryQuoteOnce) {
    EXPECT_EQ(escapeSQLQuotes("O'Neil"), "O''Neil");
    EXPECT_EQ(escapeSQLQuotes("''"), "''''");
    EXPECT_EQ(escapeSQLQuotes("plain"), "plain");
}

TEST(FormText, KeepsTheShapeOfEachCharacter) {
    struct Case {
        std::string utf8;
        std::string wire;
    };
    // The text is already form-encoded, and each character keeps the form it came in. %E3%83%86 is
    // テ, or 83 65 in code page 932; 0x65 is the letter e, so %83e results. A raw テ becomes the raw
    // bytes 83 65, and an escaped ASCII character such as %7E stays escaped. With UTF-8 as the
    // target nothing changes.
    for (const Case& c :
         {Case{"a=%E3%83%86&b=1", "a=%83e&b=1"}, Case{"raw=テ+%2F", "raw=\x83\x65+%2F"},
          Case{"x=%E3%83%86%E3%82%B9%E3%83%88", "x=%83e%83X%83g"}, Case{"plain=1%7E", "plain=1%7E"}}) {
        EXPECT_EQ(recodeFormText(c.utf8, "CP932"), c.wire) << c.utf8;
        EXPECT_EQ(recodeFormText(c.utf8, "UTF-8"), c.utf8);
    }
}

// Texts of the server's code page come out as the system converts them, whether the code
// page 932 table holds them or they go the general way (a cut pair, bytes the page refuses).
TEST(FormText, ServerTextsConvertAsTheSystemDoes) {
    const std::string texts[] = {"plain",
                                 "\x89\xE6\x91\x9C\x83T\x81[\x83o",
                                 "\xB1\xB2 kana",
                                 "cut \x89",
                                 "\x81\x20 bad trail",
                                 "\x80\xA0\xFD",
                                 "\xE3\x81\x82"};
    // Each text goes through each page, so bytes that are right in one are malformed in another:
    // E3 81 82 is one character in UTF-8, but in code page 932 it ends with a lead byte that has
    // no partner. The system's own conversion is the reference, and a conversion without a result
    // appears as "<failed>".
    for (const char* page : {"CP932", "ms932", "UTF-8", "EUC-JP"})
        for (const std::string& text : texts)
            EXPECT_EQ(textFromServer(text, page),
                      platform::CodePageConverter(page, "UTF-8", platform::Lookup::SystemOnly)
                          .convert(text)
                          .value_or("<failed>"))
                << page << " " << text;
}

// Words of eight bytes are tested at once: a high byte anywhere, inside a word or in the tail
// after the last whole word, makes the text other than ASCII.
TEST(FormText, AsciiIsFoundAtEveryPosition) {
    // Lengths 0 to 15 bring each tail of 0 to 7 bytes, first alone and then behind one whole word;
    // 16 to 19 add a second word. Length 0 has no bytes and counts as ASCII.
    for (std::size_t length = 0; length <= 19; ++length) {
        std::string text(length, 'a');
        EXPECT_TRUE(isPlainAscii(text)) << length;
        for (std::size_t at = 0; at < length; ++at) {
            text[at] = '\x80';
            EXPECT_FALSE(isPlainAscii(text)) << length << " " << at;
            // 0x7F is the highest ASCII value. Leaving it on the places already passed checks that
            // it is not taken for a high byte while the 0x80 moves on.
            text[at] = '\x7F';
        }
    }
}

// A field is cut at its first zero byte and checked for ASCII in one pass of eight-byte words:
// the cut and the answer must be those of a byte-by-byte walk wherever the zero byte and a high
// byte fall (inside a word, at its edges, in the tail; a 0x01 or 0x80 beside the zero, which
// the word test could mistake for one).
TEST(FormText, TextBeforeZeroCutsAndChecksAtEveryPosition) {
    // The slow reference. Without a zero byte, find gives npos and substr keeps the whole text. A
    // high byte behind the cut does not count against ASCII, because the check sees the cut text
    // alone.
    const auto expected = [](const std::string& bytes, bool& ascii) {
        const std::string_view text = std::string_view(bytes).substr(0, bytes.find('\0'));
        ascii = isPlainAscii(text);
        return text.size();
    };
    for (std::size_t length = 0; length <= 19; ++length) {
        // The loop runs up to length inclusive: a position equal to length means that the byte
        // does not occur, and the guards below then skip writing it. The loop over high works the
        // same way.
        for (std::size_t zero = 0; zero <= length; ++zero) {
            for (std::size_t high = 0; high <= length; ++high) {
                for (const char beside : {'\x01', '\x80', 'a'}) {
                    std::string bytes(length, 'a');
                    // The order of the three writes matters where positions coincide. The
                    // neighbour comes first, the high byte may replace it, and the zero byte is
                    // written last, so it is present whenever zero < length.
                    if (zero + 1 < length)
                        bytes[zero + 1] = beside;
                    if (high < length)
                        bytes[high] = '\xE3';
                    if (zero < length)
                        bytes[zero] = '\0';
                    bool ascii = false;
                    bool wanted = false;
                    const std::size_t cut = textBeforeZero(bytes, ascii).size();
                    ASSERT_EQ(cut, expected(bytes, wanted)) << length << " " << zero << " " << high;
                    ASSERT_EQ(ascii, wanted) << length << " " << zero << " " << high;
                    // The copying pass gives the same answers and writes the cut bytes alone
                    // (the room past the field's bytes stays as it was).
                    std::string room(length + 8, '#');
                    // Starts as the opposite of the right answer, so a function that forgets to
                    // set it fails.
                    bool copiedAscii = !wanted;
                    ASSERT_EQ(copyTextBeforeZero(bytes, room.data(), copiedAscii), cut);
                    ASSERT_EQ(copiedAscii, wanted);
                    ASSERT_EQ(room.substr(0, cut), bytes.substr(0, cut)) << length << " " << zero;
                    // Checked from length and not from cut: a copy in whole words may write
                    // between the two, but not beyond the field's own size. For a field of 5 bytes
                    // the room has 13, and the last 8 must still be '#'.
                    ASSERT_EQ(room.substr(length), std::string(8, '#')) << length << " " << zero;
                }
            }
        }
    }
}

} // namespace
