// One search over DICOM peers and DICOMweb servers: DCMTK's dcmqrscp as C-FIND peers, Orthanc
// as QIDO-RS servers, the conditions made by the search bar's window.

#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ClientTestSupport.h"
#include "mainframe/KyClientDoc.h"
#include "mainframe/SearchBar.h"
#include "mainframe/SearchBarForm.h"
#include "net/DicomPeers.h"
#include "net/DicomWeb.h"
#include "net/QIDOQueryCondition.h"
#include "net/SCPInfoList.h"
#include "records/study/StudyInfoList.h"
#include "support/OrthancServer.h"
#include "support/PeerSkip.h"

namespace {

/// Three studies of two patients on three days.
std::vector<nettest::ImageSpec> corpusSpecs() {
    // The dates are chosen so that patient and date filter separately: a search from 2024/01/05
    // drops only 2.25.31, and PID001 drops only 2.25.33.
    std::vector<nettest::ImageSpec> specs;
    const struct {
        const char* patient;
        const char* study;
        const char* date;
    } rows[] = {{"PID001", "2.25.31", "20240102"},
                {"PID001", "2.25.32", "20240110"},
                {"PID002", "2.25.33", "20240110"}};
    for (const auto& row : rows) {
        nettest::ImageSpec spec;
        spec.patientId = row.patient;
        spec.studyUid = row.study;
        spec.seriesUid = std::string(row.study) + ".1";
        spec.sopUid = std::string(row.study) + ".1.1";
        spec.studyDate = row.date;
        spec.modality = "CT";
        specs.push_back(spec);
    }
    return specs;
}

// Returns the paths in the order of the specs. The tests rely on this when they hand files out by
// index: files[0] is 2.25.31, files[1] is 2.25.32 and files[2] is 2.25.33.
std::vector<std::string> writeCorpus(const kytest::TempDir& dir,
                                     const std::vector<nettest::ImageSpec>& specs) {
    std::vector<std::string> files;
    for (const nettest::ImageSpec& spec : specs) {
        files.push_back(dir.file(spec.sopUid + ".dcm"));
        // GoogleTest's fatal assertions need a void function, so a failed write is thrown and ends
        // the test before a server is given a missing file.
        if (!nettest::writeImage(files.back(), spec))
            throw std::runtime_error("cannot write " + files.back());
    }
    return files;
}

// The caller owns the entry until it moves it into the list. All peers share one AE title and
// host, so the name is what the tests choose them by and what a failed search reports.
std::unique_ptr<SCPInfo> peer(const std::string& name, int port) {
    auto made = std::make_unique<SCPInfo>();
    made->name = name;
    made->aeTitle = "QRSCP";
    made->host = "127.0.0.1";
    made->port = port;
    made->query = true;
    made->connectTimeout = made->findTimeout = 10000;
    return made;
}

} // namespace

TEST(DocSearchPeers, DicomPeersAskedWithTheBarsIdentifier) {
    if (!nettest::QrScp::available())
        KY_SKIP_WITHOUT_PEER("DCMTK's dcmqrscp is not installed");
    kytest::TempDir dir;
    const std::vector<std::string> files = writeCorpus(dir, corpusSpecs());
    nettest::StoreScp store;
    // The patient's two studies are split over the peers, 2.25.31 here and 2.25.32 on the second,
    // so finding both takes an answer from each.
    nettest::QrScp first({files[0]}, store.port());
    nettest::QrScp second({files[1], files[2]}, store.port());
    const int closed = kytest::freeLoopbackPort();

    kytest::ClientApp client("[DICOM]\nAE_TITLE=KYCLIENT\n");
    ASSERT_TRUE(client.app().loadTagDic(132));
    auto peers = std::make_unique<SCPInfoList>();
    peers->add(peer("ONE", first.port()));
    // Registered but not chosen at first, so the early searches succeed although this peer cannot
    // answer.
    peers->add(peer("GONE", closed));
    peers->add(peer("TWO", second.port()));
    client.app().setDicomServers(std::move(peers));
    KyClientDoc document(&client.app());
    kytest::BarWindow shown(client, &document);
    SearchBar& bar = shown.bar;

    // The bar's condition: patient PID001 from 2024/01/05 on; both chosen peers answer, and the
    // study of 2024/01/02 stays out, so the date went with the patient ID.
    document.setDicomServers("ONE,TWO");
    // The text stays in the bar for the whole test, so every later search still asks for PID001.
    QTest::keyClicks(bar.form()->control(SearchBar::kPatientId), "PID001");
    QTest::keyClicks(qobject_cast<QComboBox*>(bar.form()->control(SearchBar::kDateFrom))->lineEdit(),
                     "2024/01/05");
    ASSERT_TRUE(bar.search());
    EXPECT_EQ(kytest::sortedUids(document.getStudies()), std::vector<std::string>{"2.25.32"});
    // ONE counts as searched although its only study, 2.25.31, is too early to match.
    EXPECT_EQ(document.getDicomSearched(), "ONE,TWO");

    // The update-date kind sends no date: every study of the patient.
    qobject_cast<QComboBox*>(bar.form()->control(SearchBar::kDateKind))->setCurrentIndex(1);
    ASSERT_TRUE(bar.search());
    EXPECT_EQ(kytest::sortedUids(document.getStudies()), (std::vector<std::string>{"2.25.31", "2.25.32"}));

    // The first chosen peer that fails ends the DICOM part: the later one is not asked. The one
    // that failed is named.
    document.setDicomServers("GONE,TWO");
    EXPECT_FALSE(bar.search());
    // TWO holds the matching 2.25.32, so an empty list shows that it added nothing after GONE
    // failed.
    EXPECT_TRUE(document.getStudies().empty());
    EXPECT_EQ(document.getFailedSources(), std::vector<std::string>{"GONE"});
    document.setDicomServers("TWO,GONE");
    EXPECT_FALSE(bar.search()) << "a failure after an answer fails the run too";
    // Here TWO came first with 2.25.32 to offer, yet a failed run keeps no partial result.
    EXPECT_TRUE(document.getStudies().empty());
    EXPECT_EQ(document.getFailedSources(), std::vector<std::string>{"GONE"});
    document.setDicomServers("TWO");
    EXPECT_TRUE(bar.search());
    // The failure named by the previous run must not carry over into a successful one.
    EXPECT_TRUE(document.getFailedSources().empty());
}

TEST(DocSearchPeers, TwoDicomWebServersMerged) {
    if (!kytest::OrthancServer::available())
        KY_SKIP_WITHOUT_PEER("Orthanc with its DICOMweb plugin is not installed");
    kytest::TempDir dir;
    const std::vector<std::string> files = writeCorpus(dir, corpusSpecs());
    kytest::OrthancServer one;
    kytest::OrthancServer two;
    // The servers overlap in 2.25.32: four uploads, but three distinct studies.
    one.upload(files[0]);
    one.upload(files[1]);
    two.upload(files[1]);
    two.upload(files[2]);
    // The labels O1 and O2 are the names that setQidoServers takes below. The servers must exist
    // first, since their URLs go into the settings.
    kytest::ClientApp client("[DICOMWEB:1]\nQUERY=true\nQIDOLABEL=O1\nQIDORS=" + one.url("/dicom-web") +
                             "\n[DICOMWEB:2]\nQUERY=true\nQIDOLABEL=O2\nQIDORS=" + two.url("/dicom-web") +
                             "\n");
    client.app().setQidoServers(std::make_unique<DicomWebList>(
        DicomWeb::loadSearchList(client.app().getIniFile(0), *client.app().getIniFile(1), true)));
    KyClientDoc document(&client.app());
    document.loadSearchSettings();
    EXPECT_EQ(document.getQidoServerNames(), "") << "none chosen by default";
    document.setQidoServers("O1,O2");
    // Cleared before the new condition is set, so that the patient ID alone limits the search.
    document.clearConditions();
    QIDOQueryCondition condition;
    // The wildcard covers PID001 and PID002, so the whole corpus matches.
    condition.patientId = "PID00*";
    document.setQidoCondition(condition);
    ASSERT_TRUE(document.doSearch());
    EXPECT_EQ(kytest::sortedUids(document.getStudies()),
              (std::vector<std::string>{"2.25.31", "2.25.32", "2.25.33"}))
        << "the study both servers hold is listed once";
    EXPECT_EQ(document.getQidoSearched(), "O1,O2");
    EXPECT_EQ(document.getSearchServerText(), "Search server: O1/O2");
    document.setQidoServers("O2");
    ASSERT_TRUE(document.doSearch());
    // The condition is unchanged and only the server choice differs: 2.25.31 is lost with O1,
    // while 2.25.32 remains because O2 holds it as well.
    EXPECT_EQ(kytest::sortedUids(document.getStudies()), (std::vector<std::string>{"2.25.32", "2.25.33"}));
}
