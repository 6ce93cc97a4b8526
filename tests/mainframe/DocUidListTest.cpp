// Study lists from UID list files: the stand-in image server as main and further servers, a
// SQLite local database, Orthanc and a DICOMweb stub whose logs count the QIDO-RS requests, and
// ky-standin windows that hear the connection notice.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ClientTestSupport.h"
#include "core/messages/Messages.h"
#include "localdb/DBManager.h"
#include "localdb/LocalDB.h"
#include "localdb/TestDatabase.h"
#include "mainframe/KyClientDoc.h"
#include "net/DicomPeers.h"
#include "net/DicomWeb.h"
#include "platform/ipc/Messaging.h"
#include "records/study/StudyInfo.h"
#include "records/study/StudyInfoList.h"
#include "server/ZubRequester.h"
#include "support/DicomWebStub.h"
#include "support/OrthancServer.h"
#include "support/PeerSkip.h"
#include "support/ZubServerProcess.h"

namespace doc_uid_list_test {

// Gives every UID its own exam, named by an E before the UID, so "1.1" becomes exam E1.1. All the
// exams share the one patient P, which is why the patient row alone is inserted with OR IGNORE: it
// comes again for the second and each later UID.
void seedStudies(const kytest::ZubServerProcess& server, const std::vector<std::string>& uids) {
    std::string sql;
    for (const std::string& uid : uids) {
        sql += "INSERT OR IGNORE INTO PatientInfo (Patient_ID, Patient_Name) VALUES ('P', 'N');";
        sql += "INSERT INTO BaseInfo VALUES ('E" + uid + "', 'P', '');";
        sql += "INSERT INTO StudyInfo (Exam_ID, Study_Instance_UID, Study_Date, Modality) VALUES ('E" + uid +
               "', '" + uid + "', '20240105', 'CT');";
    }
    server.seed(sql);
}

// Counts log lines, not occurrences: the comparison adds 0 or 1 for a line, so a request that
// holds the text twice still counts once. Tests compare the result with the exact number of
// requests they expect.
int asked(const kytest::ZubServerProcess& server, const std::string& what) {
    int count = 0;
    for (const std::string& line : server.requestLog())
        count += line.find(what) != std::string::npos;
    return count;
}

/// The Study Instance UIDs of a list in its order.
std::vector<std::string> listed(const StudyInfoList& studies) {
    std::vector<std::string> uids;
    for (const StudyInfo* study : studies)
        uids.push_back(study->getValue(StudyColumn::StudyIuid).str());
    return uids;
}

/// A client with its main server, logging at every level.
struct UidListClient {
    // The server has to run before the client can be told its URL, and the document is built last,
    // on a client that already has its main server. The studies are seeded after that, before a
    // test opens its first list.
    UidListClient()
        : client("[LOG]\nEXIST=true\nLOG_OUTPUT_LEVEL=0\n"), main(client.setMainServer(server.url())),
          document(&client.app()) {
        seedStudies(server, {"1.1", "1.2", "1.3"});
    }
    /// Writes the file and opens it as the study list.
    bool open(const std::string& text, bool forTargetList = false) {
        // Every call writes to the same file name, so a later list replaces the text of the
        // earlier one, also when it is opened as the target list.
        kytest::writeFile(client.folder() + "list.uidl", text);
        return document.openTargetList(client.folder() + "list.uidl", forTargetList);
    }
    // Joins the text of all .log files below the client folder. The directory iterator promises no
    // order between files, so a test can rely on the order of two entries only when both stand in
    // the same file.
    std::string log() const {
        std::string text;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(client.folder()))
            if (entry.path().extension() == ".log")
                text += kytest::readFile(entry.path().string());
        return text;
    }

    // The order of the members matters: they are built from the top down and destroyed from the
    // bottom up. The document points into the client's app and so goes first, and the server
    // outlives the client that talks to it.
    kytest::ZubServerProcess server;
    kytest::ClientApp client;
    ZubRequester& main;
    KyClientDoc document;
};

TEST(DocUidList, ListedInFileOrderOnceEach) {
    UidListClient run;
    kytest::HintLog hints(run.document);
    // Three lines with CRLF ends: the text after the first comma is no part of the UID, and the
    // second 1.2 is dropped while the first keeps its place. The list is therefore 1.2, 1.1,
    // against the order in which the studies were seeded.
    ASSERT_TRUE(run.open("1.2\r\n1.1,comment, more\r\n1.2\r\n"));
    EXPECT_EQ(listed(run.document.getStudies()), (std::vector<std::string>{"1.2", "1.1"}));
    EXPECT_NE(run.log().find(util::getMessage(1203)), std::string::npos);
    EXPECT_TRUE(run.client.messageBoxes.empty());
    EXPECT_EQ(hints.hints, (std::vector<int>{104, 101, 101}));
    EXPECT_TRUE(run.document.isFromUidList());
    // Opening a UID list marks the server as searched but does not count as a finished search, so
    // the two flags differ here.
    EXPECT_FALSE(run.document.isSearchDone());
    EXPECT_TRUE(run.document.isServerSearched());
    EXPECT_EQ(asked(run.server, "SelectStudy"), 1) << "one request for all UIDs";
}

TEST(DocUidList, MissingUidsAreReportedOnce) {
    // The found UIDs keep the order of the file, the missing ones are expected in text order: 9.9
    // stands before 8.8 in the second file, yet 8.8 is reported first, without the ",x" behind its
    // comma.
    const struct {
        const char* description;
        const char* text;
        std::vector<std::string> found;
        std::vector<std::string> missing;
    } cases[] = {
        {"an empty line is an empty UID", "1.1\n\n1.3\n", {"1.1", "1.3"}, {""}},
        {"unknown UIDs in text order", "9.9\n1.2\n8.8,x\n", {"1.2"}, {"8.8", "9.9"}},
        {"text that is no UID", "1.1\nx' OR '1'='1\n", {"1.1"}, {"x' OR '1'='1"}},
    };
    // Each case gets a new client, so the message boxes and the log hold what this one file caused
    // and nothing from the case before.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        UidListClient run;
        ASSERT_TRUE(run.open(c.text));
        EXPECT_EQ(listed(run.document.getStudies()), c.found);
        ASSERT_EQ(run.client.messageBoxes.size(), 1u);
        EXPECT_EQ(run.client.messageBoxes[0], util::getMessage(1200));
        // One ERROR entry: the message, then a numbered line for each missing UID.
        const std::string log = run.log();
        // Each search starts at the place of the previous hit, so the chain succeeds only if
        // ERROR, the message and the numbered UIDs follow one another in this order. A step that
        // finds nothing leaves npos, which ends the loop and fails the check after it.
        std::size_t at = log.find("ERROR");
        ASSERT_NE(at, std::string::npos) << log;
        at = log.find(util::getMessage(1200), at);
        for (std::size_t i = 0; i < c.missing.size() && at != std::string::npos; ++i)
            at = log.find("[0" + std::to_string(i + 1) + "] UID: " + c.missing[i], at);
        EXPECT_NE(at, std::string::npos) << log;
        // No number may follow the last missing UID: with 8.8 and 9.9 missing the entry holds [01]
        // and [02], and a [03] would mean that something was reported twice or wrongly. The fixed
        // "0" in front limits the table to cases with few missing UIDs.
        EXPECT_EQ(log.find("[0" + std::to_string(c.missing.size() + 1) + "] UID"), std::string::npos);
    }
}

TEST(DocUidList, AFileThatCannotBeReadLeavesTheListEmpty) {
    UidListClient run;
    // The list is filled first, so that finding it empty later proves that a failed open clears
    // the old studies. The hints are recorded from after this call on.
    ASSERT_TRUE(run.open("1.1\n"));
    kytest::HintLog hints(run.document);
    const std::string folder = run.client.folder();
    // One byte more than 16 MiB, which is enough for the file to be refused.
    kytest::writeFile(folder + "big.uidl", std::string(16 * 1024 * 1024 + 1, '1'));
    // Three ways to fail: a file that does not exist, a folder in place of a file, and a file that
    // is too large. All of them return false and give the hints 104 and 101, one 101 fewer than
    // the successful open in ListedInFileOrderOnceEach.
    for (const std::string& path : {folder + "gone.uidl", folder, folder + "big.uidl"}) {
        SCOPED_TRACE(path);
        hints.hints.clear();
        EXPECT_FALSE(run.document.openTargetList(path, false));
        EXPECT_TRUE(run.document.getStudies().empty());
        EXPECT_EQ(hints.hints, (std::vector<int>{104, 101}));
    }
    // The single request stems from the successful open at the start; none of the three failures
    // reached the server.
    EXPECT_EQ(asked(run.server, "SelectStudy"), 1);
}

TEST(DocUidList, TheTargetListChangesAloneAndLocalStudiesJoin) {
    UidListClient run;
    kytest::TestDatabase database(kytest::Backend::SQLite);
    database.applySchema();
    database.runScriptFile(kytest::TestDatabase::sourceFile("tests/localdb/fixtures/localdb-seed.sql"));
    // Ownership moves twice: the manager goes into the LocalDB and that into the app, so the
    // manager has to be opened before it is handed on.
    auto manager =
        std::make_unique<DBManager>(nullptr, run.client.app().getLogger(), "DB", database.connectString());
    manager->open();
    run.client.app().setLocalDb(std::make_unique<LocalDB>(std::move(manager), run.client.app().getLogger()));
    ASSERT_TRUE(run.open("1.2.392.2\n1.1\n"));
    EXPECT_EQ(listed(run.document.getStudies()), (std::vector<std::string>{"1.2.392.2", "1.1"}));
    EXPECT_TRUE(run.document.isLocalSearched());

    kytest::HintLog hints(run.document);
    // With the target flag set, the studies land in getTargetStudies(). The main list keeps its
    // two entries, and no view is told of a change.
    ASSERT_TRUE(run.open("1.3\n1.2.392.1\n", true));
    EXPECT_EQ(listed(run.document.getTargetStudies()), (std::vector<std::string>{"1.3", "1.2.392.1"}));
    EXPECT_EQ(listed(run.document.getStudies()), (std::vector<std::string>{"1.2.392.2", "1.1"}));
    EXPECT_TRUE(hints.hints.empty());
    EXPECT_TRUE(run.document.isFromUidList());
}

TEST(DocUidList, FurtherServersOffLineAreNotAskedAndFailuresAreNoticed) {
    UidListClient run;
    kytest::ZubServerProcess further;
    kytest::ZubServerProcess gone;
    seedStudies(further, {"2.1"});
    // OFF and FURTHER share one URL. If the off-line entry were asked as well, the log of that
    // server would show two SelectStudy requests instead of one.
    ZubRequester& off = run.client.addSubServer("OFF", further.url());
    off.setOffline(true);
    run.client.addSubServer("FURTHER", further.url());
    run.client.addSubServer("GONE", gone.url());
    kytest::TempDir windows;
    kytest::StandIn frame(windows, R"({"class": "MainFrameStandIn"})");
    kytest::StandIn viewer(windows, R"({"class": ")" + run.client.app().getImageWindowName() + R"("})");
    run.document.setMainWindow(platform::ipc::findWindow("MainFrameStandIn"));
    // Stopped only now, after its URL went into the server list, so that GONE is a configured
    // server whose request fails. The studies of the other servers must be listed all the same.
    gone.stop();
    ASSERT_TRUE(run.open("2.1\n1.1\n"));
    EXPECT_EQ(listed(run.document.getStudies()), (std::vector<std::string>{"2.1", "1.1"}));
    EXPECT_EQ(run.document.getHistorySearched(), "FURTHER,GONE") << "a failing server is named";
    EXPECT_EQ(asked(further, "SelectStudy"), 1) << "the off-line entry of the same server asks nothing";
    // The same message goes to both windows and differs in its wParam: 1 for the main frame, 0 for
    // the image viewer.
    EXPECT_TRUE(frame.waitForLog({"\"message\":1063", "\"wParam\":1", "posted"}));
    EXPECT_TRUE(viewer.waitForLog({"\"message\":1063", "\"wParam\":0", "posted"}));
}

TEST(DocUidList, EveryDicomWebServerIsAskedForEveryUid) {
    if (!kytest::OrthancServer::available())
        KY_SKIP_WITHOUT_PEER("Orthanc with its DICOMweb plugin is not installed");
    kytest::TempDir dir;
    kytest::OrthancServer orthanc(true);
    kytest::DicomWebStub stub;
    // An empty JSON array is a valid answer without studies, so whatever ends up in the list was
    // found by Orthanc.
    stub.route("/dicom-web/studies", {200, {{"Content-Type", "application/dicom+json"}}, "[]"});
    std::vector<std::string> uids;
    for (int i = 1; i <= 10; ++i)
        uids.push_back("2.25.80." + std::to_string(i));
    for (int i : {2, 5}) {
        nettest::ImageSpec spec;
        spec.studyUid = uids[i];
        spec.seriesUid = uids[i] + ".1";
        spec.sopUid = uids[i] + ".1.1";
        ASSERT_TRUE(nettest::writeImage(dir.file("i.dcm"), spec));
        orthanc.upload(dir.file("i.dcm"));
    }
    // The QIDOLABEL values are the names by which setQidoServers() picks the servers below and
    // getQidoSearched() reports them.
    kytest::ClientApp client("[DICOMWEB:1]\nQUERY=true\nQIDOLABEL=O1\nQIDORS=" + orthanc.url("/dicom-web") +
                             "\n[DICOMWEB:2]\nQUERY=true\nQIDOLABEL=S2\nQIDORS=" + stub.url("/dicom-web") +
                             "\n");
    client.app().setQidoServers(std::make_unique<DicomWebList>(
        DicomWeb::loadSearchList(client.app().getIniFile(0), *client.app().getIniFile(1), true)));
    KyClientDoc document(&client.app());
    document.loadSearchSettings();
    document.setQidoServers("O1,S2");
    std::string text;
    for (const std::string& uid : uids)
        text += uid + "\n";
    kytest::writeFile(client.folder() + "ten.uidl", text);
    ASSERT_TRUE(document.openTargetList(client.folder() + "ten.uidl", false));
    EXPECT_EQ(listed(document.getStudies()), (std::vector<std::string>{uids[2], uids[5]}));
    EXPECT_EQ(document.getQidoSearched(), "O1,S2");
    const auto requests = stub.requests();
    // Must stop the test when the number is wrong, because the loop below indexes the requests by
    // the position of the UID. It expects one request for each UID, in file order, with the UID
    // under the tag 0020000D.
    ASSERT_EQ(requests.size(), 10u);
    for (std::size_t i = 0; i < uids.size(); ++i)
        EXPECT_NE(requests[i].path.find("0020000D=" + uids[i]), std::string::npos) << requests[i].path;
    // Ten requests arrived, and ten carried a Study Instance UID of this test as their argument;
    // the two counts together rule out a query without the UID filter.
    EXPECT_EQ(orthanc.countLogged("(http) GET /dicom-web/studies"), 10);
    EXPECT_EQ(orthanc.countLogged("Arguments of QIDO-RS request: [0020000D=2.25.80."), 10);
}

} // namespace doc_uid_list_test
