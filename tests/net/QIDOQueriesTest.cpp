// The series, instance and thumbnail queries of a DICOMweb study against the DICOMweb stub:
// deferred series, frames of multi-frame instances, paging and inline thumbnails.
#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>

#include "core/messages/Messages.h"
#include "core/streams/ZubStream.h"
#include "image/ZubImage.h"
#include "net/DicomWeb.h"
#include "net/DicomWebTestSupport.h"
#include "net/QIDOClient.h"
#include "records/study/ImageInfo.h"
#include "records/study/SeriesInfo.h"
#include "records/study/StudyInfo.h"
#include "records/study/StudyInfoList.h"
#include "support/DicomWebStub.h"

namespace {

using kytest::DicomWebStub;

// The stub routes below spell the same 1.2.3 into their paths by hand, so a change here has to be
// made there too.
constexpr const char* kStudy = "1.2.3";

// Writes one series of a DICOM JSON answer: UID, modality CT, series number 1, the declared number
// of instances and the institution. The text is joined without escaping, so a quote in an argument
// would break the JSON. extra lands directly after the last attribute and therefore has to begin
// with a comma.
std::string series(const std::string& uid, int images, const std::string& institution,
                   const std::string& extra = {}) {
    return "{\"0020000E\":{\"vr\":\"UI\",\"Value\":[\"" + uid +
           "\"]},\"00080060\":{\"vr\":\"CS\",\"Value\":[\"CT\"]}," +
           "\"00200011\":{\"vr\":\"IS\",\"Value\":[1]},\"00201209\":{\"vr\":\"IS\",\"Value\":[" +
           std::to_string(images) + "]},\"00080080\":{\"vr\":\"LO\",\"Value\":[\"" + institution + "\"]}" +
           extra + "}";
}

// Writes one instance of a DICOM JSON answer, a CT image with its instance number. frames is text
// rather than a number so that a test can tell a missing frame count from a count of zero.
std::string instance(const std::string& uid, int number, const std::string& frames = {}) {
    std::string text = "{\"00080018\":{\"vr\":\"UI\",\"Value\":[\"" + uid +
                       "\"]},\"00080016\":{\"vr\":\"UI\",\"Value\":[\"1.2.840.10008.5.1.4.1.1.2\"]},"
                       "\"00200013\":{\"vr\":\"IS\",\"Value\":[" +
                       std::to_string(number) + "]}";
    // An empty text leaves 00280008 out altogether, while "0" sends the attribute with the value
    // 0; the paging test uses both forms.
    if (!frames.empty())
        text += ",\"00280008\":{\"vr\":\"IS\",\"Value\":[" + frames + "]}";
    return text + "}";
}

// Wraps a body as a DICOM JSON answer and leaves the status at the stub's default. A non-empty
// warning becomes a Warning header, which is how a test announces that more results are waiting.
DicomWebStub::Answer json(const std::string& body, const std::string& warning = {}) {
    DicomWebStub::Answer answer;
    answer.headers = {{"Content-Type", "application/dicom+json"}};
    if (!warning.empty())
        answer.headers.emplace_back("Warning", warning);
    answer.body = body;
    return answer;
}

// Gives a test its own stub, logs and study. Clients come from server(), which a test may call
// again with other settings while the stub's routes and request list carry on.
class QIDOQueries : public ::testing::Test {
protected:
    // Loads a client from settings text that points at the stub. extra is appended inside the same
    // section, so it must hold whole KEY=value lines. onlySeries decides whether a load may stop
    // after the series query; the deferring argument of loadSeries has no such effect without it.
    std::unique_ptr<DicomWeb> server(const std::string& extra = {}, bool onlySeries = true) {
        const auto local = nettest::settings("[DICOMWEB:1]\nQIDORS=" + stub.url("/q") +
                                             "\nRETRIEVE_ONLY_SERIES=" + (onlySeries ? "true" : "false") +
                                             "\nRETRIEVE_CLIENT_THUMBNAIL_TYPE=5\n" + extra);
        auto made = std::make_unique<DicomWeb>(true, 1);
        made->load(nullptr, *local);
        return made;
    }
    void SetUp() override {
        util::loadMessageTable("en"); // the failure texts compared are the English ones
        study.setValue(StudyColumn::StudyIuid, kStudy);
    }
    // The cast is unchecked, so a test first asserts the child count or a successful load before
    // it asks for a series.
    SeriesInfo& seriesAt(int index) { return *static_cast<SeriesInfo*>(study.getChild(index)); }

    DicomWebStub stub;
    nettest::TrafficLogs logs{true};
    StudyInfo study{kSourceDicomWeb};
};

} // namespace

// The series answer declares 3 and 2 instances, and the images found afterwards have to come from
// those counts alone, because no instance route exists yet.
TEST_F(QIDOQueries, DeferredSeriesGetPlaceholdersWithoutAskingForInstances) {
    stub.route("/q/studies/1.2.3/series",
               json("[" + series("1.2.3.1", 3, "First") + "," + series("1.2.3.2", 2, "Second") + "]"));
    const auto web = server();
    ASSERT_TRUE(web->loadSeries(&study, logs.log.get(), true));
    ASSERT_EQ(study.getChildCount(), 2);
    SeriesInfo& first = seriesAt(0);
    ASSERT_EQ(first.getImageCount(), 3);
    // A placeholder takes its series UID and modality from the series answer, and its frame number
    // is its index counted from zero: "0", "1", "2".
    for (int i = 0; i < 3; ++i) {
        const ImageInfo* image = first.getImage(static_cast<unsigned>(i));
        EXPECT_EQ(image->getAttribute(ImageAttribute::FrameNumber), std::to_string(i));
        EXPECT_EQ(image->getAttribute(ImageAttribute::SeriesInstanceUid), "1.2.3.1");
        EXPECT_EQ(image->getAttribute(ImageAttribute::Modality), "CT");
        EXPECT_FALSE(image->isSplitFrame());
    }
    EXPECT_EQ(first.getValue(SeriesColumn::ImageCount), "3");
    EXPECT_EQ(seriesAt(1).getImageCount(), 2);
    // The two series name different institutions, so this shows that the second one does not
    // overwrite the first.
    EXPECT_EQ(study.getValue(StudyColumn::InstitutionNameReceived), "First") << "the first series only";
    // One request is the series query itself; asking for the instances of both series would have
    // made three.
    EXPECT_EQ(stub.requests().size(), 1u);

    // Deferring needs the server's series-only retrieval.
    StudyInfo other(kSourceDicomWeb);
    other.setValue(StudyColumn::StudyIuid, kStudy);
    // The series route from above still declares 3 and 2 instances. Both instance lists are empty,
    // so a count of "0" can only come from the instance queries and not from the declared number.
    stub.route("/q/studies/1.2.3/series/1.2.3.1/instances", json("[]"));
    stub.route("/q/studies/1.2.3/series/1.2.3.2/instances", json("[]"));
    ASSERT_TRUE(server({}, false)->loadSeries(&other, logs.log.get(), true));
    EXPECT_EQ(static_cast<SeriesInfo*>(other.getChild(0))->getValue(SeriesColumn::ImageCount), "0")
        << "without deferring the count is that of the records";
}

// The XML answer declares three instances, as the JSON one did, yet the series is expected without
// images; its UID must still be read.
TEST_F(QIDOQueries, DeferredXmlSeriesHaveNoPlaceholders) {
    DicomWebStub::Answer answer;
    answer.headers = {{"Content-Type", "multipart/related; type=\"application/dicom+xml\"; boundary=B"}};
    // One part with one series. The delimiter lines must match the boundary=B of the header, and
    // the closing one ends in two more dashes.
    answer.body =
        "--B\r\n\r\n<NativeDicomModel><DicomAttribute tag=\"0020000E\" vr=\"UI\"><Value number=\"1\">1.2.3.1"
        "</Value></DicomAttribute><DicomAttribute tag=\"00201209\" vr=\"IS\"><Value number=\"1\">3</Value>"
        "</DicomAttribute></NativeDicomModel>\r\n--B--\r\n";
    stub.route("/q/studies/1.2.3/series", answer);
    ASSERT_TRUE(server("QIDO_ACCEPT_TYPE=1\n")->loadSeries(&study, logs.log.get(), true));
    ASSERT_EQ(study.getChildCount(), 1);
    EXPECT_EQ(seriesAt(0).getImageCount(), 0);
    EXPECT_EQ(seriesAt(0).getValue(SeriesColumn::SeriesIuid), "1.2.3.1");
}

// Two pages of instances are read: the first answer's Warning header leads to a second request,
// and the second answer carries none, which ends the paging.
TEST_F(QIDOQueries, FramesBecomeRecordsAndPagesFollowTheWarning) {
    const std::string warning = "299 stub \"There are 1 additional results\"";
    stub.route("/q/studies/1.2.3/series", json("[" + series("1.2.3.1", 0, "X") + "]"));
    // This page holds two instances but makes five records, four frames and one. The next offset
    // is 2, so paging has to count instances and not records. The frame count of "0" must still
    // give one record.
    stub.route(
        "/q/studies/1.2.3/series/1.2.3.1/instances",
        json("[" + instance("1.2.3.1.1", 1, "4") + "," + instance("1.2.3.1.2", 2, "0") + "]", warning));
    stub.route("/q/studies/1.2.3/series/1.2.3.1/instances?offset=2",
               json("[" + instance("1.2.3.1.3", 3) + "]"));
    ASSERT_TRUE(server()->loadSeries(&study, logs.log.get(), false));
    SeriesInfo& only = seriesAt(0);
    // The four-frame instance gives four records, the others one each.
    ASSERT_EQ(only.getImageCount(), 6);
    EXPECT_TRUE(only.isDeclaredMultiFrame());
    int fourFrame = 0;
    // Frames of one instance share its SOP Instance UID, so counting that UID gives the number of
    // records made from it.
    for (int i = 0; i < only.getImageCount(); ++i)
        fourFrame += only.getImage(static_cast<unsigned>(i))->getSopInstanceUID() == "1.2.3.1.1" ? 1 : 0;
    EXPECT_EQ(fourFrame, 4);
    // The last request being the second page shows that nothing more was asked after an answer
    // without the header.
    EXPECT_EQ(stub.requests().back().path, "/q/studies/1.2.3/series/1.2.3.1/instances?offset=2");
    EXPECT_EQ(study.getValue(StudyColumn::SeriesCount), "1");
}

TEST_F(QIDOQueries, InlineThumbnailsAndTheirFailures) {
    // Width and height differ so that swapping them would show.
    const std::string jpeg = nettest::makeJpeg(logs.dir, 12, 10);
    // The picture travels as base64 text in the Value array of 554110A1. The leading comma is
    // needed because series() appends this text after its last attribute.
    const std::string thumb = ",\"554110A1\":{\"vr\":\"OB\",\"Value\":[\"" + nettest::toBase64(jpeg) + "\"]}";
    ImageInfo image(&study, false, 0);
    image.setAttribute(ImageAttribute::SeriesInstanceUid, "1.2.3.1");
    // The stub keeps routes with their query string, so the client has to send these two
    // parameters spelled and ordered as they are here.
    const std::string path = "/q/studies/1.2.3/series?SeriesInstanceUID=1.2.3.1&includefield=all";

    stub.route(path, json("[" + series("1.2.3.1", 1, "X", thumb) + "]"));
    const auto web = server();
    ASSERT_TRUE(web->canQidoThumbnail(&image));
    web->retrieveQidoThumbnail(&image, logs.log.get());
    ASSERT_NE(image.getPixelImage(), nullptr);
    EXPECT_EQ(image.getPixelImage()->width(), 12);
    EXPECT_EQ(image.getPixelImage()->height(), 10);
    // A width of 256 around a centre of 128 covers the grey levels of an 8-bit picture.
    EXPECT_EQ(image.getWindowWidth(), 256.0);
    EXPECT_EQ(image.getWindowCenter(), 128.0);

    struct Case {
        std::string body;
        std::string message;
    };
    // The cases go one step further each time: no thumbnail attribute, an attribute with an empty
    // value, a value whose bytes do not read as a JPEG. The last is an answer that is not valid
    // JSON.
    const Case failures[] = {
        {"[" + series("1.2.3.1", 1, "X") + "]", "not found thumbnail."},
        {"[" + series("1.2.3.1", 1, "X", ",\"554110A1\":{\"vr\":\"OB\",\"Value\":[\"\"]}") + "]",
         "empty(554110A1)"},
        {"[" + series("1.2.3.1", 1, "X", ",\"554110A1\":{\"vr\":\"OB\",\"Value\":[\"bm90IGEganBlZw==\"]}") +
             "]",
         "failed to analyze jpeg"},
        {"[{]", "cannot retrieve thumbnail."},
    };
    // The same client serves all cases, and routing the path again replaces the previous answer. A
    // new image per case keeps an earlier result from being seen.
    for (const Case& c : failures) {
        stub.route(path, json(c.body));
        ImageInfo other(&study, false, 0);
        other.setAttribute(ImageAttribute::SeriesInstanceUid, "1.2.3.1");
        try {
            web->retrieveQidoThumbnail(&other, logs.log.get());
            // Reached when nothing was thrown. It records the failure without leaving the loop, so
            // the remaining cases still run.
            ADD_FAILURE() << "no exception for " << c.message;
        } catch (const ZubReadException& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
    DicomWebStub::Answer none;
    // Status 204 means no content: the image is left without pixels and nothing is thrown, unlike
    // an answer that lacks the thumbnail.
    none.status = 204;
    stub.route(path, none);
    ImageInfo untouched(&study, false, 0);
    untouched.setAttribute(ImageAttribute::SeriesInstanceUid, "1.2.3.1");
    EXPECT_NO_THROW(web->retrieveQidoThumbnail(&untouched, logs.log.get()));
    EXPECT_EQ(untouched.getPixelImage(), nullptr);
}

// A series answer nested past any data set (the reader recurses per level) fails the query
// with its reason; the study's next query reads as before.
TEST_F(QIDOQueries, DeepSeriesAnswersFailTheQueryAndTheNextOneReads) {
    // Each level opens an object, an attribute and a Value array, and the second loop closes them
    // again with "]}}". The brackets balance, so the depth of 100000 is what the reader has to
    // refuse.
    std::string deep = "[";
    for (int i = 0; i < 100000; ++i)
        deep += R"({"00081032":{"vr":"SQ","Value":[)";
    for (int i = 0; i < 100000; ++i)
        deep += "]}}";
    deep += "]";
    stub.route("/q/studies/1.2.3/series", json(deep));
    const auto web = server();
    EXPECT_FALSE(web->loadSeries(&study, logs.log.get(), true));
    EXPECT_NE(logs.mainText().find("analysis error: The answer nests deeper than 200 levels"),
              std::string::npos)
        << logs.mainText();
    // The same client and study are used again on purpose: state left over from the refused answer
    // would show here.
    stub.route("/q/studies/1.2.3/series", json("[" + series("1.2.3.1", 1, "First") + "]"));
    ASSERT_TRUE(web->loadSeries(&study, logs.log.get(), true));
    EXPECT_EQ(seriesAt(0).getValue(SeriesColumn::SeriesIuid), "1.2.3.1");
}

// A Native DICOM Model answer carries one record per part: one of more parts than an answer may
// become records fails its query with the bound before a part is read, whichever query it
// answers, and keeps what earlier answers made.
TEST_F(QIDOQueries, XmlAnswersOfMorePartsThanRecordsFailTheirQuery) {
    DicomWebStub::Answer tooMany;
    tooMany.headers = {{"Content-Type", "multipart/related; type=\"application/dicom+xml\"; boundary=B"}};
    // The <= makes one part more than the bound, the smallest answer that has to be refused. The
    // parts hold empty models, so no record content plays a role.
    for (std::size_t i = 0; i <= QIDOClient::kMaxAnswerRecords; ++i)
        tooMany.body += "--B\r\n\r\n<NativeDicomModel/>\r\n";
    tooMany.body += "--B--\r\n";
    // Copied for its multipart headers; the body is then replaced with a single series.
    DicomWebStub::Answer oneSeries = tooMany;
    oneSeries.body =
        "--B\r\n\r\n<NativeDicomModel><DicomAttribute tag=\"0020000E\" vr=\"UI\"><Value number=\"1\">"
        "1.2.3.1</Value></DicomAttribute></NativeDicomModel>\r\n--B--\r\n";
    // The bound is written out in this text, so changing kMaxAnswerRecords means changing the
    // number here as well.
    const std::string line =
        "analysis error: The answer holds more than 100000 records; it was not read further.";
    const std::string xml = "QIDO_ACCEPT_TYPE=1\nQUERY=true\n";
    // The oversized answer is placed on the series, the instance and the study query in turn. In
    // the second case the series query has already succeeded, so its one series must remain.
    const struct {
        std::string path;
        unsigned series; // what the study holds after the query
        bool defer;
    } cases[] = {
        {"/q/studies/1.2.3/series", 0, true},
        {"/q/studies/1.2.3/series/1.2.3.1/instances", 1, false},
        {"/q/studies", 0, false},
    };
    for (const auto& c : cases) {
        stub.clearRoutes();
        // The order of the two routes matters: in the first case both name the same path, and the
        // oversized answer must be the one that stays.
        stub.route("/q/studies/1.2.3/series", oneSeries);
        stub.route(c.path, tooMany);
        // Logs of its own for each case, so that the line written for an earlier query cannot
        // satisfy a later check.
        nettest::TrafficLogs caseLogs(false);
        StudyInfo queried(kSourceDicomWeb);
        queried.setValue(StudyColumn::StudyIuid, kStudy);
        // defer goes into the settings as well as into loadSeries; when it is false the instance
        // query is really sent.
        const auto web = server(xml, c.defer);
        StudyInfoList found(true);
        EXPECT_FALSE(c.path == "/q/studies" ? web->searchStudy(nullptr, found, "", caseLogs.log.get(), 0)
                                            : web->loadSeries(&queried, caseLogs.log.get(), c.defer))
            << c.path;
        // Holds for the loadSeries cases too, since the list is handed to searchStudy alone.
        EXPECT_TRUE(found.empty());
        ASSERT_EQ(queried.getChildCount(), c.series) << c.path;
        if (c.series > 0) {
            EXPECT_EQ(static_cast<SeriesInfo*>(queried.getChild(0))->getImageCount(), 0);
        }
        EXPECT_NE(caseLogs.mainText().find(line), std::string::npos) << caseLogs.mainText();
    }
}
