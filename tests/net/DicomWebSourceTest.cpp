// The DICOMweb image source: images of studies found on a DICOMweb server load over WADO-RS
// (Orthanc); other studies go to the source it was installed over.
#include <gtest/gtest.h>

#include <memory>

#include "dicom/SFDicomFile.h"
#include "image/ZubImage.h"
#include "imagerec/ImageSource.h"
#include "net/DicomWeb.h"
#include "net/DicomWebCorpus.h"
#include "net/DicomWebSource.h"
#include "net/DicomWebTestSupport.h"
#include "net/QIDOQueryCondition.h"
#include "records/study/ImageInfo.h"
#include "records/study/StudyInfo.h"
#include "records/study/StudyInfoList.h"
#include "support/DicomFixtures.h"
#include "support/DicomWebStub.h"

namespace {

/// Records what reaches the source below the DICOMweb one.
class RecordingSource : public ImageSource {
public:
    // Counts the call and keeps the request's fields, so the test can tell both whether a request
    // was passed down and whether it arrived unchanged. No pixels are loaded.
    void loadImage(const ImageLoadRequest& request) override {
        ++loads;
        lastImage = &request.image;
        lastType = request.imageType;
        lastWithHeader = request.withHeader;
    }
    // The null result is what the test later expects back through the DICOMweb source for a study
    // that is not its own.
    std::unique_ptr<SFDicomFile> fetchImageDicomFile(LogWriter*, const CTagDic&, ImageInfo&, int) override {
        ++fetches;
        return nullptr;
    }
    bool isRetrieveFrame(const ImageInfo&) const override { return false; }
    bool retrieveFrames(ImageInfo&, LogWriter*) override { return false; }
    int loads = 0;
    int fetches = 0;
    // An address for comparing identity; it is valid only while the test's image lives.
    const ImageInfo* lastImage = nullptr;
    // The start values here and below differ from what the forwarded request should leave, so a
    // call that never arrives can't pass as a correct one.
    int lastType = -1;
    bool lastWithHeader = false;
};

} // namespace

TEST(DicomWebSourceTest, LoadsDicomWebStudiesAndPassesTheOthersOn) {
    nettest::WebCorpus* corpus = nettest::webCorpus();
    ASSERT_NE(corpus, nullptr) << "Orthanc with its DICOMweb plugin and DCMTK are needed";
    // The image record below sets no transfer syntax. The setting names the syntax in which the
    // chosen instance is stored.
    const auto local =
        nettest::settings("[DICOMWEB:1]\nQIDORS=" + corpus->qidoUrl() + "\nWADOURL=" + corpus->qidoUrl() +
                          "\nWADO_TRANSFER_SYNTAX=1.2.840.10008.1.2.1\n");
    DicomWeb server(true, 1);
    server.load(nullptr, *local);
    // Shared ownership lets the test go on reading the counters after the source has been given
    // its pointer.
    auto below = std::make_shared<RecordingSource>();
    DicomWebSource source(below);
    const nettest::WebInstance& instance = corpus->find("1.2.840.10008.1.2.1");

    StudyInfo study(kSourceDicomWeb);
    study.setValue(StudyColumn::StudyIuid, instance.studyUid);
    // The source is built with only the one below it, so the server to load from is reached
    // through the study.
    study.setDicomWeb(&server);
    ImageInfo image(&study, false, 0);
    image.setAttribute(ImageAttribute::SeriesInstanceUid, instance.seriesUid);
    image.setAttribute(ImageAttribute::SopInstanceUid, instance.sopUid);
    nettest::TrafficLogs logs(false);
    // imageType is left at its default; the same default is checked further down on the forwarded
    // request.
    source.loadImage(
        {.image = image, .dictionary = *dicomfix::dictionary(), .log = logs.log.get(), .withHeader = true});
    ASSERT_NE(image.getPixelImage(), nullptr) << logs.mainText();
    for (int y = 0; y < instance.rows; ++y)
        for (int x = 0; x < instance.columns; ++x)
            ASSERT_EQ(image.getPixelImage()->pixelValue(x, y, 0), nettest::corpusPixel(x, y, 0, 16));
    // The whole instance is fetched through the same source, and its UID shows that the right one
    // came back.
    const std::unique_ptr<SFDicomFile> file =
        source.fetchImageDicomFile(logs.log.get(), *dicomfix::dictionary(), image, 2);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->getTrimmedString(0x0008, 0x0018), instance.sopUid);
    EXPECT_FALSE(source.isRetrieveFrame(image));
    // The counters only ever go up, so a sum of 0 proves that neither kind of request reached the
    // source below.
    EXPECT_EQ(below->loads + below->fetches, 0);

    // A study from the local database with no DICOMweb server attached: both calls must go down,
    // once each.
    StudyInfo local2(kSourceLocalDatabase);
    ImageInfo other(&local2, false, 0);
    source.loadImage({.image = other, .dictionary = *dicomfix::dictionary(), .withHeader = true});
    EXPECT_EQ(source.fetchImageDicomFile(nullptr, *dicomfix::dictionary(), other, 2), nullptr);
    EXPECT_EQ(below->loads, 1);
    // The source below gets the request as it was asked.
    EXPECT_EQ(below->lastImage, &other);
    // Not set by the caller, so this shows that the default survived the forwarding.
    EXPECT_EQ(below->lastType, ImageLoadRequest::kDicomPixels);
    EXPECT_TRUE(below->lastWithHeader);
    EXPECT_EQ(below->fetches, 1);
}

// Sections are read by rising number and reading stops at the first gap: 1 and 2 are loaded, 3 is
// absent, so 4 is not reached. The same condition is then sent to both servers to show how their
// settings change the query.
TEST(DicomWebSearchListTest, SectionsInOrderUntilOneIsMissingAndConditionsWithTheServersFuzzyMatching) {
    kytest::DicomWebStub stub;
    kytest::DicomWebStub::Answer none;
    // 204 means a search that worked and found nothing, so searchStudy must still return true with
    // no study in the list.
    none.status = 204;
    stub.route("/one/studies", none);
    stub.route("/two/studies", none);
    // Section 1 leaves fuzzy matching and the include field at their defaults, while section 2
    // sets both, so the two recorded paths differ by these settings.
    const auto local = nettest::settings("[DICOMWEB:1]\nQUERY=true\nQIDORS=" + stub.url("/one") +
                                         "\n[DICOMWEB:2]\nQIDORS=" + stub.url("/two") +
                                         "\nFUZZY_MATCHING=true\nUSE_INCLUDEFIELD_ALL=false\n"
                                         "[DICOMWEB:4]\nQIDORS=http://never/\n");
    const auto servers = DicomWeb::loadSearchList(nullptr, *local, true);
    ASSERT_EQ(servers.size(), 2u);
    EXPECT_EQ(servers[0]->getServerNumber(), 1);
    EXPECT_TRUE(servers[0]->isQueryEnabled());
    EXPECT_EQ(servers[1]->getSection(), "DICOMWEB:2");
    QIDOQueryCondition condition;
    condition.patientName = "Yamada";
    condition.patientId = "P1";
    StudyInfoList list(true);
    ASSERT_TRUE(servers[0]->searchStudy(nullptr, list, condition, nullptr, 0));
    // The last argument is the limit: 5 becomes limit=5 in the path, while the 0 above adds no
    // limit.
    ASSERT_TRUE(servers[1]->searchStudy(nullptr, list, condition, nullptr, 5));
    const auto requests = stub.requests();
    ASSERT_EQ(requests.size(), 2u);
    // By default the name is sent as typed and all fields are asked for.
    EXPECT_EQ(requests[0].path, "/one/studies?00100010=Yamada&00100020=P1&includefield=all");
    // With fuzzy matching the name is wrapped in asterisks and the flag follows it; the patient ID
    // stays exact. Turning the include setting off drops includefield=all.
    EXPECT_EQ(requests[1].path, "/two/studies?00100010=*Yamada*&fuzzymatching=true&00100020=P1&limit=5");
}
