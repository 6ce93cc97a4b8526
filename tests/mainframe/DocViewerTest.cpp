// The viewer command line of a study and what follows a hand-over: the stand-in image server
// (studies, patient links, action log), a ky-standin viewer that answers the show request, and
// a Python UDP receiver for the audit datagram.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "ClientTestSupport.h"
#include "appbase/LoginInfo.h"
#include "mainframe/KyClientDoc.h"
#include "mainframe/RequestOption.h"
#include "records/study/ImageInfo.h"
#include "records/study/SeriesInfo.h"
#include "records/study/StudyInfo.h"
#include "records/study/StudyInfoList.h"
#include "server/ZubRequester.h"
#include "support/ZubServerProcess.h"

namespace doc_viewer_test {

/// Studies of the stand-in: exam, patient and Study Instance UID.
void seedStudies(const kytest::ZubServerProcess& server, const std::vector<std::vector<std::string>>& rows) {
    std::string sql;
    // A row needs all three entries, in the order exam, patient, study UID. OR IGNORE lets several
    // exams name the same patient.
    for (const auto& row : rows) {
        sql += "INSERT OR IGNORE INTO PatientInfo (Patient_ID, Patient_Name) VALUES ('" + row[1] + "', 'N');";
        sql += "INSERT INTO BaseInfo VALUES ('" + row[0] + "', '" + row[1] + "', '');";
        sql += "INSERT INTO StudyInfo (Exam_ID, Study_Instance_UID, Study_Date, Modality) VALUES ('" +
               row[0] + "', '" + row[2] + "', '20240105', 'CT');";
    }
    server.seed(sql);
}

/// A document whose last search found the listed UIDs on the main server (and the further
/// servers given), as a UID list file asks them.
struct ListedStudies {
    // The local settings are appended behind the [SERVER] section, so they have to open a section
    // of their own. The options file must be in place before setUpServer() asks the server for it.
    // The patient of 1.2.5 has a double quote in the ID, which the viewer command line cannot
    // carry.
    ListedStudies(const std::string& local, const std::vector<std::string>& uids)
        : client("[SERVER]\nOPTION=" + server.url() + "\n" + local), document(&client.app()) {
        kytest::writeFile(server.dataFolder() + "options.ini", "ACTIONLOG=true\n");
        seedStudies(server, {{"E1", "P1", "1.2.3"}, {"E2", "P2", "1.2.4"}, {"E3", "P\"3", "1.2.5"}});
        // A constructor cannot use the ASSERT macros of GoogleTest, which return from the
        // function; an exception ends the test instead.
        if (!client.app().setUpServer(false, false))
            throw std::runtime_error("the stand-in gave no options");
        client.app().loadAuditSettings();
        document.loadSearchSettings();
        // Both modes start switched off, so that /AnyPatient and /SubSeries appear only in lines
        // of tests that turn them on.
        document.setAnyPatients(false);
        document.setSubSeriesMode(false);
        open(uids);
    }
    // Runs a new search over the list file. A test calls it again when it has added servers after
    // the constructor. An empty vector writes an empty file, which still has to open without an
    // error.
    void open(const std::vector<std::string>& uids) {
        std::string text;
        for (const std::string& uid : uids)
            text += uid + "\n";
        kytest::writeFile(client.folder() + "list.uidl", text);
        if (!document.openTargetList(client.folder() + "list.uidl", false))
            throw std::runtime_error("the list was not read");
    }
    // Searches the present list at each call, so a test gets the current object after a re-read
    // and need not keep an old pointer. A UID that was not listed gives null.
    StudyInfo* study(const std::string& uid) {
        for (StudyInfo* s : document.getStudies())
            if (s->getValue(StudyColumn::StudyIuid) == uid)
                return s;
        return nullptr;
    }
    // The defaults describe one study opened alone: it is the first and the last, so its line has
    // both /Add and /LastData.
    std::string line(const std::string& uid, bool following = false, bool last = true,
                     const RequestOption* request = nullptr, SeriesInfo* series = nullptr,
                     ImageInfo* image = nullptr) {
        return document.makeViewerLine(study(uid), series, image, following, request, last);
    }

    kytest::ZubServerProcess server;
    kytest::ClientApp client;
    KyClientDoc document;
};

/// A UDP receiver that writes each datagram it gets as a line of hex to a file.
class AuditReceiver {
public:
    // The script creates the .ready file only after it has bound the port, and the constructor
    // waits for that file. Without the wait a datagram sent early would be lost, since UDP does
    // not repeat it.
    AuditReceiver() : m_port(kytest::freeLoopbackPort()) {
        const std::string script = "import socket, sys\n"
                                   "s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)\n"
                                   "s.bind(('127.0.0.1', int(sys.argv[1])))\n"
                                   "open(sys.argv[2] + '.ready', 'w').close()\n"
                                   "while True:\n"
                                   "    data = s.recv(65536)\n"
                                   "    with open(sys.argv[2], 'a') as out:\n"
                                   "        out.write(data.hex() + '\\n')\n";
        kytest::writeFile(m_dir.file("receiver.py"), script);
        m_process = std::make_unique<kytest::ChildProcess>(std::vector<std::string>{
            "/usr/bin/python3", m_dir.file("receiver.py"), std::to_string(m_port), m_dir.file("got")});
        kytest::waitUntil([this] { return std::filesystem::exists(m_dir.file("got.ready")); });
    }
    int port() const { return m_port; }
    /// The datagrams received so far, as text.
    std::string received() const { return kytest::fromHex(kytest::readFile(m_dir.file("got"))); }

private:
    // Declared before the process, so the child is gone before the folder with its script and
    // output is removed.
    kytest::TempDir m_dir;
    int m_port;
    // Held by pointer because the process can start only after the constructor body has written
    // the script.
    std::unique_ptr<kytest::ChildProcess> m_process;
};

TEST(DocViewer, CommandLinesOfTheOptionsTable) {
    ListedStudies run("", {"1.2.3", "1.2.4"});
    ASSERT_TRUE(run.study("1.2.3") != nullptr);
    EXPECT_EQ(run.line("1.2.3"), R"(/PID "P1" /Study "1.2.3" /Add /Server /LastData)");
    run.document.setSubSeriesMode(true);
    run.document.setAnyPatients(true);
    EXPECT_EQ(run.line("1.2.3"), R"(/PID "P1" /Study "1.2.3" /Add /SubSeries /AnyPatient /Server /LastData)");
    run.document.setSubSeriesMode(false);
    run.document.setAnyPatients(false);

    // Three studies opened together.
    EXPECT_EQ(run.line("1.2.3", false, false), R"(/PID "P1" /Study "1.2.3" /Add /Server)");
    // The following flag drops /Add, and the cleared last flag drops /LastData. Of three studies
    // opened together the first has only /Add, the middle one neither and the last only /LastData.
    EXPECT_EQ(run.line("1.2.4", true, false), R"(/PID "P2" /Study "1.2.4" /Server)");
    EXPECT_EQ(run.line("1.2.3", true, true), R"(/PID "P1" /Study "1.2.3" /Server /LastData)");

    // A series and an image whose frame number is empty; then with frame 2.
    StudyInfo* study = run.study("1.2.3");
    auto* series = new SeriesInfo(study, false);
    study->addChild(series);
    series->setValue(SeriesColumn::SeriesIuid, "1.2.3.1");
    series->setValue(SeriesColumn::SeriesNumber, "4");
    auto* image = new ImageInfo(study, false, 0);
    image->setAttribute(ImageAttribute::SopInstanceUid, "1.2.3.1.9");
    series->addImage(image);
    // The image has no frame number yet, so /Frame is missing altogether and does not show up with
    // an empty value. Series and image come before /Add.
    EXPECT_EQ(
        run.line("1.2.3", false, true, nullptr, series, image),
        R"(/PID "P1" /Study "1.2.3" /Series "1.2.3.1" /SeriesNo "4" /SOP "1.2.3.1.9" /Add /Server /LastData)");
    image->setAttribute(ImageAttribute::FrameNumber, "2");
    EXPECT_NE(
        run.line("1.2.3", false, true, nullptr, series, image).find(R"(/SOP "1.2.3.1.9" /Frame "2" /Add)"),
        std::string::npos);

    // A request: RESTORE alone adds only "/Restore"; its texts come in their order.
    RequestOption request(&run.document);
    request.m_restore = true;
    EXPECT_EQ(run.line("1.2.3", false, true, &request),
              R"(/PID "P1" /Study "1.2.3" /Add /Restore /Server /LastData)");
    // The same request is filled further, so m_restore stays set. /Restore now stands between
    // /Report and /OpenAs, which shows that the place of an option is fixed and does not depend on
    // the order of the assignments.
    request.m_stage = "S";
    request.m_studyDate8 = "20240105";
    request.m_modality = "CT";
    request.m_judge = "J";
    request.m_report = "R";
    request.m_openMode = "sub";
    EXPECT_EQ(run.line("1.2.3", false, true, &request),
              R"(/PID "P1" /Study "1.2.3" /Add /Stage "S" /StudyDate "20240105" /Modality "CT" /Judge "J" )"
              R"(/Report "R" /Restore /OpenAs "sub" /Server /LastData)");
    // A value with a double quote is left out; a patient ID with one shows nothing.
    request.m_judge = "a\"b";
    // The option name goes together with its value; a bare /Judge would be as wrong as a broken
    // quote.
    EXPECT_EQ(run.line("1.2.3", false, true, &request).find("/Judge"), std::string::npos);
}

TEST(DocViewer, HistoryAndHospitalOptions) {
    kytest::ZubServerProcess further1;
    kytest::ZubServerProcess further2;
    // Starts with an empty list, because the further servers can be added only once the client
    // exists. The search that matters is the open() below.
    ListedStudies run("[HOSPITAL_RULE]\nSEARCH_REFPATIENT=true\nSEARCH_REFPATIENT_WITH_HOSPITAL_CODE=true\n"
                      "SEARCH_HOSPITAL_ID=H9\n",
                      {});
    // One patient with a different group for each hospital: H9 is the hospital of the settings, H2
    // that of the second further server. The group in a command line thus tells which hospital ID
    // was used for the lookup.
    run.server.seed(
        "INSERT INTO PatientRefInfo VALUES ('P1', 'H0', 'G0'), ('P1', 'H9', 'G9'), ('P1', 'H2', 'G2');");
    run.client.addSubServer("H1", further1.url());
    // The third argument is the server's own hospital ID. H1 is added without one.
    run.client.addSubServer("H2", further2.url(), "H2");
    seedStudies(further2, {{"F1", "P1", "9.9.1"}});
    run.open({"1.2.3", "9.9.1"});
    // H1 holds no studies but was asked, and so it is named too.
    EXPECT_EQ(run.document.getHistorySearched(), "H1,H2");
    EXPECT_EQ(run.line("1.2.3"), R"(/PID "P1" /Study "1.2.3" /Add /Server /History "H1,H2" /HospitalID "H9" )"
                                 R"(/GroupID "G9" /LastData)");
    // A study of a server with its own hospital ID looks its group up with that ID.
    EXPECT_NE(run.line("9.9.1").find(R"(/HospitalID "H9" /GroupID "G2" /LastData)"), std::string::npos)
        << run.line("9.9.1");
}

TEST(DocViewer, AHandOverIsLoggedAuditedAndReRead) {
    // Created first, since its port goes into the settings of the client.
    AuditReceiver audit;
    ListedStudies run("[ATNA]\nUSE=true\nHOST=127.0.0.1\nPORT=" + std::to_string(audit.port()) +
                          "\n[OPTION]\nREADJUDGE=true\n",
                      {"1.2.3", "1.2.5"});
    ASSERT_TRUE(run.client.app().getLoginInfo()->writeAnonymousLite(nullptr, 0));
    run.client.app().setViewerCommandLine("/VLOCALE|en");
    kytest::TempDir viewerDir;
    KyClientApp& app = run.client.app();
    // Takes the window class and the two mutex names that the app itself computes, so that the app
    // finds it as its running viewer. It answers the message with dwData 1038 with 100, and with
    // that showImage() succeeds.
    kytest::StandIn viewer(viewerDir, R"({"class": ")" + app.getImageWindowName() + R"(", "mutexes": [")" +
                                          app.getMutexName("KYIMAGE") + R"(", ")" +
                                          app.getMutexName("KYIMAGE_Ready") +
                                          R"("], "replies": [{"dwData": 1038, "reply": 100}]})");
    kytest::HintLog hints(run.document);
    ASSERT_TRUE(run.document.isReadJudge());
    // Opening the list has already sent a SelectStudy, so only log lines from this position on can
    // prove the re-read.
    const std::size_t before = run.server.requestLog().size();

    ASSERT_TRUE(run.document.showImage(run.study("1.2.3"), nullptr, nullptr, false, nullptr, true))
        << (run.client.messageBoxes.empty() ? std::string() : run.client.messageBoxes.back()) << "\n"
        << kytest::readFile(viewer.logPath());
    EXPECT_TRUE(viewer.waitForLog({R"("dwData":1038)", R"(/PID \"P1\" /Study \"1.2.3\")"}));
    // Reads the server's database directly. The single row holds the exam, the action and a note
    // that is the exam ID again; the constructor's ACTIONLOG=true is what switches this log on.
    const kytest::RunResult actions =
        kytest::run({"sqlite3", run.server.databasePath(),
                     "SELECT Exam_ID || '|' || Action || '|' || Note FROM OperationLog"});
    EXPECT_EQ(actions.out, "E1|view|E1\n");
    // The datagram passes through another process and a file, so its arrival has to be polled for.
    EXPECT_TRUE(kytest::waitUntil([&] {
        return audit.received().find("show image: P1 ") != std::string::npos;
    })) << audit.received();
    EXPECT_EQ(hints.hints, std::vector<int>{102}) << "the re-read tells the views";
    bool reRead = false;
    const std::vector<std::string> log = run.server.requestLog();
    for (std::size_t i = before; i < log.size(); ++i)
        reRead = reRead || log[i].find("SelectStudy") != std::string::npos;
    EXPECT_TRUE(reRead);

    // A patient ID with a double quote: nothing is handed over or recorded.
    const std::size_t messages = viewer.logLines().size();
    // Study 1.2.5 belongs to the patient P"3. The call fails before the viewer gets a message, and
    // the action log keeps the one row of the first hand-over.
    EXPECT_FALSE(run.document.showImage(run.study("1.2.5"), nullptr, nullptr, false, nullptr, true));
    EXPECT_EQ(viewer.logLines().size(), messages);
    EXPECT_EQ(kytest::run({"sqlite3", run.server.databasePath(), "SELECT COUNT(*) FROM OperationLog"}).out,
              "1\n");

    // By UID: the current study at a series; a UID the study lacks shows nothing.
    EXPECT_FALSE(run.document.showSeriesByUID("", "")) << "no current study";
    // Fetched again, because the hand-over has re-read the list since the first lookup.
    StudyInfo* study = run.study("1.2.3");
    auto* series = new SeriesInfo(study, false);
    study->addChild(series);
    series->setValue(SeriesColumn::SeriesIuid, "1.2.3.7");
    // showSeriesByUID() takes no study and works on the current one, so nothing can be shown
    // before this selection.
    run.document.selectStudy(study);
    // The three calls differ in one point each: a series the study lacks, a known series with an
    // unknown image, and the known series with an empty image UID, which asks for the series as a
    // whole and succeeds.
    EXPECT_FALSE(run.document.showSeriesByUID("1.2.3.8", ""));
    EXPECT_FALSE(run.document.showSeriesByUID("1.2.3.7", "1.2.3.7.1")) << "no such image";
    ASSERT_TRUE(run.document.showSeriesByUID("1.2.3.7", ""));
    EXPECT_TRUE(viewer.waitForLog({R"(/Series \"1.2.3.7\")"}));
}

} // namespace doc_viewer_test
