// Loading the series of the selected study from the source it came from: the stand-in image
// server with DICOM files in its store, a SQLite local database through ODBC, DCMTK's dcmqrscp
// at series and image query level and Orthanc over DICOMweb. A ky-standin viewer hears the
// connection notice.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ClientTestSupport.h"
#include "SeededLocalDb.h"
#include "core/files/LogWriter.h"
#include "dicom/Uids.h"
#include "localdb/DBManager.h"
#include "localdb/LocalDB.h"
#include "localdb/TestDatabase.h"
#include "mainframe/KyClientDoc.h"
#include "net/DicomPeers.h"
#include "net/DicomWeb.h"
#include "net/SCPInfo.h"
#include "records/study/ImageInfo.h"
#include "records/study/SeriesInfo.h"
#include "records/study/StudyInfo.h"
#include "records/study/StudyInfoList.h"
#include "server/ZubRequester.h"
#include "support/OrthancServer.h"
#include "support/PeerSkip.h"
#include "support/ZubServerProcess.h"

namespace doc_series_test {

// Also the root of the other UIDs: series adds the series number and then the image number, so
// image 2 of series 1 is 2.25.50.1.2.
constexpr const char* kStudyUid = "2.25.50";
/// The user's settings that exclude secondary captures from loaded series.
const std::string kExcludeCaptures = "[EXCLUSION_SOP_CLASS]\nEXCLUSION_SERIES=true\n";
// Goes into the first settings argument of ClientApp, while the switch above goes into the second.
// Excluding takes both: with the class listed but the switch missing, all images stay.
const std::string kCaptureClass =
    std::string("[EXCLUSION_SOP_CLASS]\nSOP_CLASS=") + uids::kSecondaryCaptureImageStorage + "\n";

/// A series of count images of one class, numbered from 1.
std::vector<nettest::ImageSpec> series(const std::string& number, const std::string& modality,
                                       const std::string& bodyPart, int count,
                                       const std::string& sopClass = uids::kComputedRadiographyImageStorage) {
    // The number is used as text in the UIDs and as an integer for the series number, so it has to
    // be numeric; std::stoi throws otherwise.
    std::vector<nettest::ImageSpec> specs;
    for (int i = 1; i <= count; ++i) {
        nettest::ImageSpec spec;
        spec.patientId = "P50";
        spec.studyUid = kStudyUid;
        spec.seriesUid = std::string(kStudyUid) + "." + number;
        spec.sopUid = spec.seriesUid + "." + std::to_string(i);
        spec.seriesNumber = std::stoi(number);
        spec.instanceNumber = i;
        spec.modality = modality;
        spec.bodyPart = bodyPart;
        spec.sopClass = sopClass;
        specs.push_back(spec);
    }
    return specs;
}

/// The study: CR of the chest and of the hand (three images each), and a CT series whose third
/// image is a secondary capture.
std::vector<nettest::ImageSpec> studySpecs() {
    std::vector<nettest::ImageSpec> all = series("1", "CR", "CHEST", 3);
    std::vector<nettest::ImageSpec> ct = series("3", "CT", "", 3, uids::kCTImageStorage);
    // Only the class changes. The image stays in the CT series, so excluding it shortens that
    // series to two images instead of removing it.
    ct[2].sopClass = uids::kSecondaryCaptureImageStorage;
    for (const auto& more : {series("2", "CR", "HAND", 3), ct})
        all.insert(all.end(), more.begin(), more.end());
    return all;
}

/// Two CT images in series 1 and a secondary capture in series 2.
std::vector<nettest::ImageSpec> ctAndCaptureSeries() {
    // Here the capture is alone in its series, so excluding it takes the whole series away, in
    // contrast to studySpecs.
    std::vector<nettest::ImageSpec> specs = series("1", "CT", "", 2, uids::kCTImageStorage);
    const auto captures = series("2", "OT", "", 1, uids::kSecondaryCaptureImageStorage);
    specs.insert(specs.end(), captures.begin(), captures.end());
    return specs;
}

// Returns the paths in the order of the specs. The folder must exist and end with a separator,
// because the file name is appended directly. A failed write throws, as gtest's ASSERT macros
// cannot be used in a function that returns a value.
std::vector<std::string> writeFiles(const std::string& folder, const std::vector<nettest::ImageSpec>& specs) {
    std::vector<std::string> files;
    for (const auto& spec : specs) {
        files.push_back(folder + spec.sopUid + ".dcm");
        if (!nettest::writeImage(files.back(), spec))
            throw std::runtime_error("cannot write " + files.back());
    }
    return files;
}

/// The study record a search would have made, owned by the document's list.
StudyInfo* listStudy(KyClientDoc& document, int source, const std::string& uid = kStudyUid) {
    // The record has no link to its source yet. The caller adds the requester, DICOM peer or
    // DICOMweb server that loadSeries is to ask; without its database, a local study cannot be
    // loaded.
    auto* study = new StudyInfo(source);
    study->setValue(StudyColumn::StudyIuid, uid);
    study->setValue(StudyColumn::ExamId, uid);
    study->setValue(StudyColumn::PatientId, "P50");
    document.getStudies().push_back(study);
    return study;
}

std::vector<std::string> seriesUids(const StudyInfo& study) {
    std::vector<std::string> uids;
    // getSeries returns null past the last series, which ends the loop, so a study without series
    // gives an empty list.
    for (unsigned i = 0; SeriesInfo* s = study.getSeries(i); ++i)
        uids.push_back(s->getValue(SeriesColumn::SeriesIuid).str());
    return uids;
}

// Empty when the series has no thumbnail image, so a comparison with an expected UID fails instead
// of reading through null.
std::string thumbnailUid(SeriesInfo* series) {
    const ImageInfo* image = series->getThumbnailImage(false);
    return image != nullptr ? image->getAttribute(ImageAttribute::SopInstanceUid) : std::string();
}

int asked(const kytest::ZubServerProcess& server, const std::string& what) {
    int count = 0;
    for (const std::string& line : server.requestLog())
        count += line.find(what) != std::string::npos;
    return count;
}

TEST(DocSeries, ImageServerStudyIsLoadedOnceWithItsRepresentativeImages) {
    kytest::ZubServerProcess server;
    // The store folder has to exist before writeFiles puts the images there.
    kytest::run({"mkdir", "-p", server.dataFolder() + "dicom"});
    writeFiles(server.dataFolder() + "dicom/", studySpecs());
    kytest::ClientApp client(kCaptureClass,
                             "[SEARCH]\nSEARCH_MODALITY=CR/CR-CHEST/CT\n[TOPIMAGE]\nCR=last|0\n"
                             "CR|CHEST=center|0\n" +
                                 kExcludeCaptures);
    ZubRequester& main = client.setMainServer(server.url());
    KyClientDoc document(&client.app());
    // Comes before the study is selected, because the exclusion and the image choice checked below
    // come from the settings.
    document.loadSearchSettings();
    kytest::HintLog hints(document);
    StudyInfo* study = listStudy(document, kSourceImageServer);
    // The series are asked from the requester kept in the study.
    study->setRequester(&main);

    document.selectStudy(study);
    EXPECT_EQ(document.getCurrentStudy(), study);
    EXPECT_EQ(document.getCurrentSeries(), nullptr);
    ASSERT_EQ(seriesUids(*study), (std::vector<std::string>{"2.25.50.1", "2.25.50.2", "2.25.50.3"}))
        << (client.messageBoxes.empty() ? "" : client.messageBoxes[0]);
    // Both CR series hold images 1 to 3. The rule for modality and body part goes before the one
    // for the modality alone: center gives image 2 for the chest, last gives image 3 for the hand.
    // CT has no rule here and shows its first image.
    EXPECT_EQ(thumbnailUid(study->getSeries(0)), "2.25.50.1.2") << "CR of the chest: the CR-CHEST rule";
    EXPECT_EQ(thumbnailUid(study->getSeries(1)), "2.25.50.2.3") << "CR of the hand: the CR rule";
    EXPECT_EQ(study->getSeries(2)->getImageCount(), 2) << "the secondary capture is excluded";
    EXPECT_EQ(thumbnailUid(study->getSeries(2)), "2.25.50.3.1");

    // Selected again: nothing is asked, the views hear 102 again.
    document.selectStudy(study);
    // Still one request after two selections: a study that has its series is not loaded again.
    EXPECT_EQ(asked(server, "SelectSeriesImage19"), 1);
    EXPECT_EQ(hints.hints, (std::vector<int>{102, 102}));
    document.selectSeries(study->getSeries(1));
    EXPECT_EQ(document.getCurrentSeries(), study->getSeries(1));
    EXPECT_EQ(hints.hints.back(), 103);

    // Switching the sub-series mode reloads the current study, and only it.
    StudyInfo* other = listStudy(document, kSourceImageServer, "2.25.51");
    // A series added by hand, so that it can be seen to disappear. The study has no requester and
    // is not the current one, so nothing fills it again.
    other->addChild(new SeriesInfo(other, false));
    hints.hints.clear();
    document.setSubSeriesMode(!document.isSubSeriesMode());
    EXPECT_EQ(hints.hints, (std::vector<int>{102, 102}));
    EXPECT_EQ(document.getCurrentStudy(), study);
    // Three series again, and the request count below rises from 1 to 2: they were dropped and
    // fetched anew, not kept.
    EXPECT_EQ(study->getChildCount(), 3u);
    EXPECT_EQ(other->getChildCount(), 0u);
    EXPECT_EQ(asked(server, "SelectSeriesImage19"), 2);
}

TEST(DocSeries, SubSeriesSwitchWithoutCurrentStudyUnloadsEveryStudy) {
    // No server is set up, so the switch has to manage without any request.
    kytest::ClientApp client;
    KyClientDoc document(&client.app());
    kytest::HintLog hints(document);
    for (const char* uid : {"2.25.60", "2.25.61"}) {
        StudyInfo* study = listStudy(document, kSourceImageServer, uid);
        study->addChild(new SeriesInfo(study, false));
    }
    // Passing the present mode must leave the loaded series alone and send no hint.
    document.setSubSeriesMode(document.isSubSeriesMode());
    EXPECT_TRUE(hints.hints.empty()) << "the same mode changes nothing";
    document.setSubSeriesMode(!document.isSubSeriesMode());
    for (const StudyInfo* study : document.getStudies())
        EXPECT_EQ(study->getChildCount(), 0u);
    EXPECT_EQ(document.getCurrentStudy(), nullptr);
    // The same two hints as with a current study, although there is nothing to load again.
    EXPECT_EQ(hints.hints, (std::vector<int>{102, 102}));
}

TEST(DocSeries, LocalDatabaseStudyLosesItsExcludedImages) {
    for (const bool excluding : {false, true}) {
        SCOPED_TRACE(excluding);
        // Declared before the client and so destroyed after it: the client's connection is gone
        // before the database is.
        kytest::TestDatabase database(kytest::Backend::SQLite);
        kytest::ClientApp client(kCaptureClass, excluding ? kExcludeCaptures : "");
        kytest::giveSeededLocalDb(client, database);
        KyClientDoc document(&client.app());
        document.loadSearchSettings();
        StudyInfoList found(true);
        // The record comes from a real search of the database, which links it to its source. The
        // one made by listStudy further down lacks that link.
        ASSERT_TRUE(client.app().getLocalDb()->searchStudyByUID(&found, "1.2.392.1"));
        ASSERT_EQ(found.size(), 1u);
        StudyInfo* study = found.front();
        // Taken out of the search's list before it goes into the document's, so that two lists do
        // not hold the same record.
        found.clear();
        document.getStudies().push_back(study);
        ASSERT_TRUE(document.loadSeries(study));
        // Series 1 and 0 hold only secondary captures.
        EXPECT_EQ(study->getChildCount(), excluding ? 2u : 4u);

        StudyInfo* unlinked = listStudy(document, kSourceLocalDatabase, "1.2.392.2");
        EXPECT_FALSE(document.loadSeries(unlinked)) << "a local study without its database";
        EXPECT_FALSE(document.loadSeries(nullptr));
    }
}

TEST(DocSeries, DicomPeerSeriesByQueryLevel) {
    // The peer is an outside program, so the test is skipped where it is not installed.
    if (!nettest::QrScp::available())
        KY_SKIP_WITHOUT_PEER("DCMTK's dcmqrscp is not installed");
    kytest::TempDir dir;
    const std::vector<nettest::ImageSpec> specs = ctAndCaptureSeries();
    const std::vector<std::string> files = writeFiles(dir.path(), specs);
    // Has to run before dcmqrscp, which is given its port.
    nettest::StoreScp store;
    nettest::QrScp qrscp(files, store.port());
    const struct {
        int level;
        std::size_t series;
        int images;
    } cases[] = {
        {1, 2, 0}, // series level: no images, so no SOP class to exclude
        {2, 2, 2}, // image level: dcmqrscp returns no SOP class, so nothing can be excluded either
        {0, 0, 0}, // study level: nothing asked, and still an answer
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        // Logging is switched on because the last check of each case reads the log file.
        kytest::ClientApp client("[LOG]\nEXIST=true\n[DICOM]\nAE_TITLE=KYCLIENT\n" + kCaptureClass,
                                 kExcludeCaptures);
        ASSERT_TRUE(client.app().loadTagDic(132));
        // The study keeps a pointer to this local object. The document, declared later, is
        // destroyed before it.
        SCPInfo peer;
        peer.name = "QR";
        peer.aeTitle = "QRSCP";
        peer.host = "127.0.0.1";
        peer.port = qrscp.port();
        peer.query = true;
        peer.queryLevel = c.level;
        peer.connectTimeout = peer.findTimeout = 10000;
        KyClientDoc document(&client.app());
        document.loadSearchSettings();
        StudyInfo* study = listStudy(document, kSourceDicomPeer);
        study->setSCPInfo(&peer);
        // True for all three levels: a study-level peer has no series to give, and that counts as
        // an answer, not as a failure.
        ASSERT_TRUE(document.loadSeries(study));
        ASSERT_EQ(study->getChildCount(), c.series);
        // With study level there is no series to look into. Otherwise the first one, with its two
        // CT images, shows whether image records were fetched.
        if (c.series != 0) {
            EXPECT_EQ(study->getSeries(0)->getImageCount(), c.images);
        }
        // Why a study of a study-level peer stays empty is logged, as that is all one sees.
        const std::string log = kytest::readFile(client.app().getLogger()->currentFile());
        // The message must be there for level 0 and must be missing for the other two.
        EXPECT_EQ(log.find("DICOM peer QR is queried for studies only") != std::string::npos, c.level == 0)
            << log;
    }
}

TEST(DocSeries, DicomWebStudySeriesFromOrthanc) {
    if (!kytest::OrthancServer::available())
        KY_SKIP_WITHOUT_PEER("Orthanc with its DICOMweb plugin is not installed");
    kytest::TempDir dir;
    const std::vector<nettest::ImageSpec> specs = ctAndCaptureSeries();
    kytest::OrthancServer orthanc;
    // The images are uploaded once and serve both passes, as loading changes nothing on the
    // server.
    for (const std::string& file : writeFiles(dir.path(), specs))
        orthanc.upload(file);
    for (const bool excluding : {false, true}) {
        SCOPED_TRACE(excluding);
        kytest::ClientApp client("[DICOMWEB:1]\nQUERY=true\nQIDOLABEL=O1\nQIDORS=" +
                                     orthanc.url("/dicom-web") + "\n" + kCaptureClass,
                                 excluding ? kExcludeCaptures : "");
        // Reads the server from the [DICOMWEB:1] section given above and hands the list over to
        // the app.
        client.app().setQidoServers(std::make_unique<DicomWebList>(
            DicomWeb::loadSearchList(client.app().getIniFile(0), *client.app().getIniFile(1), true)));
        KyClientDoc document(&client.app());
        document.loadSearchSettings();
        StudyInfo* study = listStudy(document, kSourceDicomWeb);
        // A plain pointer into the list that the app owns, so that list must stay in place while
        // the study is in use.
        study->setDicomWeb(client.app().getQidoServers()->front().get());
        ASSERT_TRUE(document.loadSeries(study));
        // The capture's series disappears when excluding, so unlike dcmqrscp this source supplies
        // the SOP class that the exclusion needs.
        EXPECT_EQ(study->getChildCount(), excluding ? 1u : 2u);
    }
}

TEST(DocSeries, AFailingServerLeavesTheStudyUnloadedAndTellsTheViewer) {
    kytest::ZubServerProcess main;
    // Started so that it has an address to register, and stopped before the study is selected.
    kytest::ZubServerProcess gone;
    kytest::ClientApp client;
    client.setMainServer(main.url());
    ZubRequester& failing = client.addSubServer("GONE", gone.url());
    KyClientDoc document(&client.app());
    kytest::TempDir viewerDir;
    kytest::StandIn viewer(viewerDir, R"({"windows": [{"class": ")" + client.app().getImageWindowName() +
                                          R"(", "title": "KyImage"}]})");
    gone.stop();
    StudyInfo* study = listStudy(document, kSourceImageServer);
    study->setRequester(&failing);
    document.selectStudy(study);
    EXPECT_EQ(document.getCurrentStudy(), study) << "current even when loading failed";
    // The failed load leaves no half-filled study behind.
    EXPECT_EQ(study->getChildCount(), 0u);
    // The failure marks the requester, not just this study: a later search skips a server in this
    // state.
    EXPECT_TRUE(failing.isOffline());
    EXPECT_TRUE(viewer.waitForLog({"\"message\":1063", "posted"}));
}

TEST(DocSeries, AnnotationMarksNeedTheKeyOfTheirFrame) {
    kytest::ZubServerProcess server;
    // Two annotated images: 2.25.70.1.1 at frame 2, and 2.25.70.2.1 with an empty frame.
    server.seed("INSERT INTO AnnotationValid VALUES ('E1', '2.25.70', '2.25.70.1.1', '2', 1, 'u', ''),"
                " ('E1', '2.25.70', '2.25.70.2.1', '', 1, 'u', '');");
    kytest::ClientApp client;
    ZubRequester& main = client.setMainServer(server.url());
    KyClientDoc document(&client.app());
    StudyInfo* study = listStudy(document, kSourceImageServer, "2.25.70");
    // Replaces the UID that listStudy sets, so that the study matches the seeded exam E1.
    study->setValue(StudyColumn::ExamId, "E1");
    study->setRequester(&main);
    // Series 1: frames 1 and 3 of a multi-frame image, then frame 2; series 2: its frame 1;
    // series 3: nothing annotated.
    const struct {
        const char* sop;
        std::vector<const char*> frames;
        bool marked;
    } rows[] = {
        {"2.25.70.1.1", {"1", "3", "2"}, true}, {"2.25.70.2.1", {"1"}, false}, {"2.25.70.3.1", {"2"}, false}};
    // A mark needs image UID and frame to agree. In series 1 the third image, frame 2, matches, so
    // the search must not stop at the first image of that UID. In series 2 the seeded frame is
    // empty and the image has frame 1, so there is no match.
    for (const auto& row : rows) {
        auto* series = new SeriesInfo(study, false);
        study->addChild(series);
        for (const char* frame : row.frames) {
            auto* image = new ImageInfo(study, false, 0);
            image->setAttribute(ImageAttribute::SopInstanceUid, row.sop);
            image->setAttribute(ImageAttribute::FrameNumber, frame);
            series->addImage(image);
        }
        // All three start out marked, so the run has to take marks away from series 2 and 3 as
        // well as leave the one on series 1.
        series->setAnnotationMark(true);
    }
    client.app().setAnnotationMark(false);
    document.markAnnotatedSeries(study);
    // Series 2 is the one to look at, since it would lose its mark if the call did its work.
    EXPECT_TRUE(study->getSeries(1)->hasAnnotationMark()) << "the switch off changes nothing";

    client.app().setAnnotationMark(true);
    document.markAnnotatedSeries(study);
    for (unsigned i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(study->getSeries(i)->hasAnnotationMark(), rows[i].marked);
        // The column shown in the list has to follow the flag: filled for a marked series, empty
        // for the others.
        EXPECT_EQ(study->getSeries(i)->getValue(SeriesColumn::AnnotationMark).empty(), !rows[i].marked);
    }

    // A fetch that fails changes nothing.
    server.stop();
    document.markAnnotatedSeries(study);
    // Series 1 is the one still marked at this point. Had the failed fetch been taken for an
    // answer without annotations, its mark would be gone.
    EXPECT_TRUE(study->getSeries(0)->hasAnnotationMark());
}

} // namespace doc_series_test
