// The WADO-RS and WADO-URI clients against the DICOMweb stub: URLs, Accept headers by transfer
// syntax, refused UIDs, Location chains, the JPEG handler's failures, the copies in the WADO
// log folder and HTTPS with a site's own authority.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "core/messages/Messages.h"
#include "core/streams/ZubStream.h"
#include "dicom/SFDicomFile.h"
#include "image/ZubImage.h"
#include "imagerec/ImageRecordDicom.h"
#include "net/DicomWeb.h"
#include "net/DicomWebTestSupport.h"
#include "net/DicomWebThumbnailResultHandler.h"
#include "net/WADORSClient.h"
#include "net/WADOURIClient.h"
#include "records/study/ImageInfo.h"
#include "records/study/StudyInfo.h"
#include "records/study/StudyInfoList.h"
#include "support/DicomFixtures.h"
#include "support/DicomWebStub.h"

namespace {

using kytest::DicomWebStub;

// Wraps the given lines in section [DICOMWEB:1], whose number matches the 1 passed to the
// constructor. The lines go straight after the header, so every setting needs its own line break.
// The settings object is local to this function, while the server is used after it returns.
std::unique_ptr<DicomWeb> webServer(const std::string& lines) {
    const auto local = nettest::settings("[DICOMWEB:1]\n" + lines);
    auto server = std::make_unique<DicomWeb>(true, 1);
    server->load(nullptr, *local);
    return server;
}

// One image with three well-formed UIDs, so that a test changes just the attribute it is about.
// The image is constructed with the address of the study, so study has to stay declared before
// image: members are initialised in declaration order.
class WadoImage {
public:
    // The default kind lets retrieval apply even with an image marker of "1"; an image-server
    // study needs the marker to be exactly "0", as the last test shows.
    explicit WadoImage(int sourceKind = kSourceDicomWeb) : study(sourceKind), image(&study, false, 0) {
        study.setValue(StudyColumn::StudyIuid, "1.2.3");
        image.setAttribute(ImageAttribute::SeriesInstanceUid, "1.2.3.4");
        image.setAttribute(ImageAttribute::SopInstanceUid, "1.2.3.4.5");
    }
    StudyInfo study;
    ImageInfo image;
};

// The Location header is added only when a location is given. A redirect hop passes an empty body
// with a location, and a final answer passes the picture alone.
DicomWebStub::Answer jpegAnswer(const std::string& jpeg, const std::string& location = {}) {
    DicomWebStub::Answer answer;
    answer.headers = {{"Content-Type", "image/jpeg"}};
    if (!location.empty())
        answer.headers.emplace_back("Location", location);
    answer.body = jpeg;
    return answer;
}

// Only ZubReadException is turned into text; another exception type escapes and fails the test.
// The fallback text contains none of the messages the tests look for, so a call that does not
// throw fails the comparison.
std::string thrownText(const std::function<void()>& call) {
    try {
        call();
    } catch (const ZubReadException& e) {
        return e.what();
    }
    return "(nothing thrown)";
}

// GoogleTest builds a new fixture object for each test, so routes, recorded requests and log
// folders do not carry over from one test to the next.
class WadoStub : public ::testing::Test {
protected:
    // The tests compare English wording in exceptions and logs, so the language is fixed before
    // each one.
    void SetUp() override { util::loadMessageTable("en"); }
    DicomWebStub stub;
    nettest::TrafficLogs logs{true};
};

} // namespace

TEST(WADOClientsTest, RenderedAndThumbnailUrls) {
    // The two trailing slashes must not reach the result: the expected URLs have a single slash
    // between rs and studies.
    const auto server = webServer("WADOURL=http://h/rs//\n");
    const WADORSClient& client = *server->getWadoRsClient();
    WadoImage one;
    std::string url;
    // The first argument selects the kind of address: 3 asks for thumbnail and 2 for rendered.
    ASSERT_TRUE(client.makeThumbnailUrl(3, one.image, 80, 80, url));
    EXPECT_EQ(url, "http://h/rs/studies/1.2.3/series/1.2.3.4/instances/1.2.3.4.5/thumbnail?viewport=80,80");
    WadoImage two;
    // With more than one frame the rendered address names a frame. The attribute counts from zero
    // and the URL from one, so "1" becomes frames/2. The unequal sizes 512 and 256 would show a
    // swapped viewport.
    two.image.setFrameCount(2);
    two.image.setAttribute(ImageAttribute::FrameNumber, "1");
    ASSERT_TRUE(client.makeThumbnailUrl(2, two.image, 512, 256, url));
    EXPECT_EQ(
        url,
        "http://h/rs/studies/1.2.3/series/1.2.3.4/instances/1.2.3.4.5/frames/2/rendered?viewport=512,256");
    ASSERT_TRUE(client.makeFrameUrl(two.image, url));
    EXPECT_EQ(url, "http://h/rs/studies/1.2.3/series/1.2.3.4/instances/1.2.3.4.5/frames/2");
    // Empty, zero and negative frame numbers all end at frame 1. For "-4" simply adding one would
    // give -3, so the result is held at the lowest valid frame.
    for (const char* frame : {"", "0", "-4"}) {
        one.image.setAttribute(ImageAttribute::FrameNumber, frame);
        ASSERT_TRUE(client.makeFrameUrl(one.image, url));
        // The text /frames/1 is nine characters long, so this compares exactly the end of the URL.
        EXPECT_EQ(url.substr(url.size() - 9), "/frames/1") << frame;
    }

    const auto series =
        webServer("WADOURL=http://h/rs\nRETRIEVE_ONLY_SERIES=true\nRETRIEVE_CLIENT_SERIES_THUMBNAIL=true\n");
    // With both series settings on, the address stops at the series: neither the instance nor, for
    // the two-frame image below, the frame is named.
    ASSERT_TRUE(series->getWadoRsClient()->makeThumbnailUrl(3, one.image, 80, 80, url));
    EXPECT_EQ(url, "http://h/rs/studies/1.2.3/series/1.2.3.4/thumbnail?viewport=80,80");
    ASSERT_TRUE(series->getWadoRsClient()->makeThumbnailUrl(2, two.image, 80, 80, url));
    EXPECT_EQ(url, "http://h/rs/studies/1.2.3/series/1.2.3.4/rendered?viewport=80,80");
}

TEST(WADOClientsTest, WadoUriUrlIsTakenAsConfigured) {
    // The configured value has no scheme or host, and the result still begins with it unchanged:
    // makeUrl only appends its parameters.
    const auto server = webServer("WADOURI=wado\n");
    WadoImage image;
    // Zero-based "2" is sent as frameNumber=3. The single size argument fills both rows and
    // columns.
    image.image.setAttribute(ImageAttribute::FrameNumber, "2");
    const WADOURIClient& client = *server->getWadoUriClient();
    EXPECT_EQ(client.makeUrl(image.image, 80),
              "wado?requestType=WADO&studyUID=1.2.3&seriesUID=1.2.3.4&objectUID="
              "1.2.3.4.5&frameNumber=3&contentType=image/jpeg&rows=80&columns=80");
    // An empty frame number leaves the parameter out altogether, unlike the WADO-RS address, which
    // falls back to frame 1. A size of 0 is passed on as it is.
    image.image.setAttribute(ImageAttribute::FrameNumber, "");
    EXPECT_EQ(client.makeUrl(image.image, 0),
              "wado?requestType=WADO&studyUID=1.2.3&seriesUID=1.2.3.4&objectUID="
              "1.2.3.4.5&contentType=image/jpeg&rows=0&columns=0");
    const auto series = webServer("WADOURI=http://w/x?a=1\nRETRIEVE_ONLY_SERIES=true\n"
                                  "RETRIEVE_CLIENT_SERIES_THUMBNAIL=true\n");
    // Three frames and a frame number are set on purpose: the series form must drop both objectUID
    // and frameNumber in spite of them.
    image.image.setFrameCount(3);
    image.image.setAttribute(ImageAttribute::FrameNumber, "1");
    EXPECT_EQ(
        series->getWadoUriClient()->makeUrl(image.image, 64),
        "http://w/x?a=1?requestType=WADO&studyUID=1.2.3&seriesUID=1.2.3.4&contentType=image/jpeg&rows=64"
        "&columns=64");
}

// The accept type is returned and the compression kind comes back through the second parameter.
// The three uncompressed syntaxes share 4 and 0, and the members of the pairs 90/91 and 80/81 get
// equal results. An empty syntax and one without an entry of its own, such as 4.57, get the same
// values as RLE, 9 and 8.
TEST(WADOClientsTest, FrameAcceptTypesAndCompressionKinds) {
    struct Case {
        std::string syntax;
        int accept;
        int compression;
    };
    const Case cases[] = {
        {"1.2.840.10008.1.2", 4, 0},       {"1.2.840.10008.1.2.1", 4, 0},
        {"1.2.840.10008.1.2.2", 4, 0},     {"1.2.840.10008.1.2.4.50", 5, 1},
        {"1.2.840.10008.1.2.4.51", 6, 2},  {"1.2.840.10008.1.2.4.70", 7, 3},
        {"1.2.840.10008.1.2.4.90", 8, 6},  {"1.2.840.10008.1.2.4.91", 8, 6},
        {"1.2.840.10008.1.2.5", 9, 8},     {"1.2.840.10008.1.2.4.80", 10, 5},
        {"1.2.840.10008.1.2.4.81", 10, 5}, {"", 9, 8},
        {"1.2.840.10008.1.2.4.57", 9, 8},
    };
    for (const Case& c : cases) {
        // No case expects -1, so a call that leaves the output parameter unwritten is noticed.
        int compression = -1;
        EXPECT_EQ(WADORSClient::frameAcceptType(c.syntax, compression), c.accept) << c.syntax;
        EXPECT_EQ(compression, c.compression) << c.syntax;
    }
}

TEST_F(WadoStub, AcceptHeaderOfEachFrameRequest) {
    // The request itself is under test, so a 404 is enough: each retrieval fails, but the stub has
    // recorded the Accept header by then.
    DicomWebStub::Answer missing;
    missing.status = 404;
    stub.route("/rs/studies/1.2.3/series/1.2.3.4/instances/1.2.3.4.5/frames/1", missing);
    // The requested syntax can come from three places: the image's attribute, the server's setting
    // or an attached DICOM header.
    struct Case {
        std::string attribute;
        std::string setting;
        bool metadataTransfer;
        std::string header; // the syntax of the attached header
        std::string accept;
    };
    // With an empty attribute the configured syntax is used, and with neither the request asks for
    // RLE. With metadata transfer on, the attached header decides: its 4.70 wins over the
    // attribute's uncompressed syntax. Syntax 4.91 is requested as 4.90, and 4.81 as 4.80.
    const Case cases[] = {
        {"1.2.840.10008.1.2.1", "", false, "", "multipart/related;type=\"application/octet-stream\""},
        {"1.2.840.10008.1.2.4.91", "", false, "",
         "multipart/related;type=\"image/jp2\"; transfer-syntax=1.2.840.10008.1.2.4.90"},
        {"", "", false, "",
         "multipart/related;type=\"image/x-dicom-rle\"; transfer-syntax=1.2.840.10008.1.2.5"},
        {"", "1.2.840.10008.1.2.4.50", false, "",
         "multipart/related;type=\"image/jpeg\"; transfer-syntax=1.2.840.10008.1.2.4.50"},
        {"1.2.840.10008.1.2.1", "", true, "1.2.840.10008.1.2.4.70",
         "multipart/related;type=\"image/jpeg\"; transfer-syntax=1.2.840.10008.1.2.4.70"},
        {"1.2.840.10008.1.2.4.81", "", false, "",
         "multipart/related;type=\"image/x-jls\"; transfer-syntax=1.2.840.10008.1.2.4.80"},
    };
    for (const Case& c : cases) {
        // The stub is shared by all cases, so the list is emptied to make the count and index 0
        // below refer to this case alone.
        stub.clearRequests();
        const auto server =
            webServer("WADOURL=" + stub.url("/rs") + "\nWADO_TRANSFER_SYNTAX=" + c.setting +
                      "\nMETADATA_TRANSFER=" + (c.metadataTransfer ? "true" : "false") + "\n");
        WadoImage image;
        image.image.setAttribute(ImageAttribute::TransferSyntaxUid, c.attribute);
        if (!c.header.empty()) {
            // The header is created with new and handed to setDicom; the test does not delete it
            // afterwards.
            auto* header = new SFDicomFile(dicomfix::dictionary());
            header->setTransferSyntaxUID(c.header);
            imagerec::setDicom(image.image, header);
        }
        EXPECT_FALSE(server->retrieveImage(&image.image, logs.log.get()));
        // Exactly one request also means that the 404 causes no second attempt. The check is fatal
        // because the next line indexes the list.
        ASSERT_EQ(stub.requests().size(), 1u) << c.accept;
        EXPECT_EQ(stub.requests()[0].accept, c.accept);
    }
    EXPECT_NE(logs.mainText().find("ErrCode=[404]"), std::string::npos);
}

TEST_F(WadoStub, UidsThatAreNoUidsAreRefusedBeforeAnyRequest) {
    const auto server = webServer("WADOURL=" + stub.url("/rs") + "\n");
    // A path that climbs upwards, a query suffix, an empty text and a UID that is too long: "1."
    // and 63 digits make 65 characters, one more than the 64 DICOM allows.
    const std::string bad[] = {"1.2/../../x", "1.2.3?x=1", "", "1." + std::string(63, '2')};
    for (const std::string& uid : bad) {
        WadoImage image;
        image.image.setAttribute(ImageAttribute::SopInstanceUid, uid);
        // Makes sure the setter kept the text unaltered, so that the refusals below come from the
        // retrieval calls and not from a value changed earlier.
        ASSERT_EQ(image.image.getSopInstanceUID(), uid);
        EXPECT_FALSE(server->retrieveImage(&image.image, logs.log.get())) << uid;
        EXPECT_FALSE(server->retrieveFrames(&image.image, logs.log.get())) << uid;
        // The call takes a non-const dictionary while the fixture hands out a const one, hence the
        // cast.
        EXPECT_EQ(server->retrieveDicomFile(image.image, const_cast<CTagDic&>(*dicomfix::dictionary()),
                                            logs.log.get()),
                  nullptr);
    }
    // Checked once after the loop: none of the twelve calls, three for each of four UIDs, may have
    // reached the stub.
    EXPECT_TRUE(stub.requests().empty());
    EXPECT_NE(logs.mainText().find("invalid UID [1.2/../../x]"), std::string::npos);
}

TEST_F(WadoStub, ThumbnailLocationsAreFollowedWithinBounds) {
    const std::string jpeg = nettest::makeJpeg(logs.dir, 8, 6);
    const std::string base = "/rs/studies/1.2.3/series/1.2.3.4/instances/1.2.3.4.5/";
    // The chain uses each form of Location once: a name relative to the current folder, a path
    // from the root of the host, and a full URL. That makes three hops before the picture.
    stub.route(base + "thumbnail", jpegAnswer("", "hop1"));
    stub.route(base + "hop1", jpegAnswer("", "/hop2"));
    stub.route("/hop2", jpegAnswer("", stub.url("/final")));
    stub.route("/final", jpegAnswer(jpeg));
    const auto server = webServer("WADOURL=" + stub.url("/rs") + "\nRETRIEVE_CLIENT_THUMBNAIL_TYPE=3\n");
    WadoImage image;
    ASSERT_TRUE(server->canWadoThumbnail(&image.image));
    server->retrieveThumbnail(&image.image, logs.log.get());
    // Fatal, since the next line dereferences the picture. Its width of 8 is the one given to
    // makeJpeg, which shows that the last answer was decoded.
    ASSERT_NE(image.image.getPixelImage(), nullptr);
    EXPECT_EQ(image.image.getPixelImage()->width(), 8);
    EXPECT_EQ(stub.requests().back().path, "/final");

    // One hop more is refused, and so is a rendered answer's Location: that one is decoded.
    stub.route("/final", jpegAnswer("", "/final2"));
    // Now /final points onward as well, so the picture would need a fourth hop. The retrieval
    // throws, although a valid JPEG waits there.
    stub.route("/final2", jpegAnswer(jpeg));
    WadoImage far;
    EXPECT_NE(thrownText([&] { server->retrieveThumbnail(&far.image, logs.log.get()); }).find("location"),
              std::string::npos);
    // This answer carries both a picture and a Location. The last recorded path is still the
    // rendered one, so /elsewhere was not requested. Routes are registered without the query,
    // while the recorded path includes it.
    stub.route(base + "rendered", jpegAnswer(jpeg, "/elsewhere"));
    const auto rendered = webServer("WADOURL=" + stub.url("/rs") + "\nRETRIEVE_CLIENT_THUMBNAIL_TYPE=2\n");
    WadoImage own;
    rendered->retrieveThumbnail(&own.image, logs.log.get());
    EXPECT_NE(own.image.getPixelImage(), nullptr);
    EXPECT_EQ(stub.requests().back().path, base + "rendered?viewport=80,80");

    // An empty result means refused: going from https to http is not accepted even for the same
    // host and port, and neither is another scheme such as ftp. For a relative name the query is
    // dropped first, then the last segment replaced, so /x/y?q with z gives /x/z.
    EXPECT_EQ(DicomWebThumbnailResultHandler::resolveLocation("https://a:1/x/y", "http://a:1/z"), "");
    EXPECT_EQ(DicomWebThumbnailResultHandler::resolveLocation("https://a:1/x/y?q", "z"), "https://a:1/x/z");
    EXPECT_EQ(DicomWebThumbnailResultHandler::resolveLocation("http://a/x", "ftp://a/z"), "");
}

TEST_F(WadoStub, JpegHandlerFailuresAndCopies) {
    const std::string base = "/rs/studies/1.2.3/series/1.2.3.4/instances/1.2.3.4.5/";
    // An empty body is refused for its size before any decoding, and the folder check below shows
    // that it leaves no copy even with SAVE_THUMBNAIL on.
    stub.route(base + "rendered", jpegAnswer(""));
    const auto server = webServer("WADOURL=" + stub.url("/rs") +
                                  "\nRETRIEVE_CLIENT_THUMBNAIL_TYPE=2\nSAVE_THUMBNAIL=true\nSAVE_TAG=true\n");
    WadoImage image;
    EXPECT_EQ(thrownText([&] { server->retrieveThumbnail(&image.image, logs.log.get()); }),
              "invalid jpeg file size");
    EXPECT_TRUE(kytest::namesIn(logs.wadoFolder()).size() <= 1) << "only the WADO log itself";

    // A body with content passes the size check and fails later, in the analysis, which gives a
    // different message.
    stub.route(base + "rendered", jpegAnswer("not a jpeg"));
    EXPECT_EQ(thrownText([&] { server->retrieveThumbnail(&image.image, logs.log.get()); }),
              "failed to analyze jpeg");
    // Copies are named to the second: the broken answer's copy goes, so that the one left is
    // the next answer's whether or not a second has passed.
    for (const std::string& name : kytest::namesIn(logs.wadoFolder()))
        if (name.rfind("wadouri_image_1.2.3.4.5_", 0) == 0)
            std::filesystem::remove(logs.wadoFolder() + name);
    const std::string jpeg = nettest::makeJpeg(logs.dir, 4, 4);
    stub.route(base + "rendered", jpegAnswer(jpeg));
    // The same image object is used again after two failures, so a failed answer must not keep a
    // later one from succeeding.
    server->retrieveThumbnail(&image.image, logs.log.get());
    // Without this flag the loop would pass silently if the folder held no copy at all.
    bool copied = false;
    for (const std::string& name : kytest::namesIn(logs.wadoFolder()))
        if (name.rfind("wadouri_image_1.2.3.4.5_", 0) == 0) {
            copied = true;
            // The copy has to equal the received bytes exactly, not a re-encoded picture.
            EXPECT_EQ(kytest::readFile(logs.wadoFolder() + name), jpeg);
            // The mask keeps only the permission bits; 0600 lets the owner read and write and
            // gives nobody else access to the patient's image.
            EXPECT_EQ(kytest::fileMode(logs.wadoFolder() + name) & 0777, 0600u);
        }
    EXPECT_TRUE(copied);

    // A metadata answer that is no JSON leaves its copy, but no DICOM copy.
    DicomWebStub::Answer broken;
    broken.headers = {{"Content-Type", "application/dicom+json"}};
    // The text stops after a key and its colon, so no JSON parser can complete it.
    broken.body = "[{\"00100020\":";
    stub.route("/rs/studies/1.2.3/series/1.2.3.4/instances/1.2.3.4.5/metadata", broken);
    SFDicomFile target(dicomfix::dictionary());
    EXPECT_FALSE(server->retrieveMetadata(&image.image, logs.log.get(), &target));
    int json = 0;
    int dcm = 0;
    for (const std::string& name : kytest::namesIn(logs.wadoFolder())) {
        // Each comparison adds 0 or 1. Calling rfind with position 0 tests only the start of the
        // name, so this counts files with the prefix that also contain the extension.
        json += name.rfind("wadors_metadata_", 0) == 0 && name.find(".json") != std::string::npos;
        dcm += name.rfind("wadors_metadata_", 0) == 0 && name.find(".dcm") != std::string::npos;
    }
    EXPECT_EQ(json, 1);
    EXPECT_EQ(dcm, 0);
}

// A thumbnail answer once had no bound: a server sending a JPEG without end took gigabytes.
TEST_F(WadoStub, ThumbnailAnswersEndAtTheirBound) {
    const std::string base = "/rs/studies/1.2.3/series/1.2.3.4/instances/1.2.3.4.5/";
    // The body is one byte longer than the bound. It is no JPEG either, so the message tells which
    // check came first: "larger than" means that the length stopped it, not the analysis.
    stub.route(base + "rendered",
               jpegAnswer(std::string(DicomWebThumbnailResultHandler::kMaxJpegAnswerBytes + 1, 'x')));
    const auto server = webServer("WADOURL=" + stub.url("/rs") + "\nRETRIEVE_CLIENT_THUMBNAIL_TYPE=2\n");
    WadoImage image;
    EXPECT_NE(
        thrownText([&] { server->retrieveThumbnail(&image.image, logs.log.get()); }).find("larger than"),
        std::string::npos);
    EXPECT_EQ(image.image.getPixelImage(), nullptr);
}

TEST_F(WadoStub, ImageAsDicomThumbnailWaysAndTexts) {
    const auto series = webServer("WADOURL=" + stub.url("/rs") +
                                  "\nRETRIEVE_CLIENT_THUMBNAIL_TYPE=4\nRETRIEVE_ONLY_SERIES=true\n"
                                  "RETRIEVE_CLIENT_SERIES_THUMBNAIL=true\n");
    CTagDic& dictionary = const_cast<CTagDic&>(*dicomfix::dictionary());
    WadoImage image;
    // The check says yes for a series-only server, yet the retrieval throws: callers have to
    // handle the exception even after a positive answer.
    ASSERT_TRUE(series->canDicomThumbnail(&image.image));
    EXPECT_EQ(thrownText([&] { series->retrieveDicomThumbnail(&image.image, dictionary, logs.log.get()); }),
              "not supported.");
    const auto server = webServer("WADOURL=" + stub.url("/rs") + "\nRETRIEVE_CLIENT_THUMBNAIL_TYPE=4\n");
    WadoImage frames;
    // No route is set in this test, so both retrievals fail and the last recorded path tells what
    // was asked for. Three frames lead to a request for frame 1; the image with its frame count
    // untouched is requested as a whole instance.
    frames.image.setFrameCount(3);
    EXPECT_EQ(thrownText([&] { server->retrieveDicomThumbnail(&frames.image, dictionary, logs.log.get()); }),
              "failed to retrieve.");
    EXPECT_EQ(stub.requests().back().path, "/rs/studies/1.2.3/series/1.2.3.4/instances/1.2.3.4.5/frames/1");
    EXPECT_EQ(thrownText([&] { server->retrieveDicomThumbnail(&image.image, dictionary, logs.log.get()); }),
              "failed to retrieve.");
    EXPECT_EQ(stub.requests().back().path, "/rs/studies/1.2.3/series/1.2.3.4/instances/1.2.3.4.5");
    EXPECT_EQ(stub.requests().back().accept, "multipart/related;type=\"application/dicom\"");
}

TEST_F(WadoStub, AnswersThatAreNotMultipartGiveNothing) {
    // The answer has the DICOM type but no multipart wrapper and no boundary. It is not taken as a
    // file: the result is null and the log says why.
    DicomWebStub::Answer flat;
    flat.headers = {{"Content-Type", "application/dicom"}};
    flat.body = "DICM but no parts";
    stub.route("/rs/studies/1.2.3/series/1.2.3.4/instances/1.2.3.4.5", flat);
    const auto server = webServer("WADOURL=" + stub.url("/rs") + "\n");
    WadoImage image;
    EXPECT_EQ(
        server->retrieveDicomFile(image.image, const_cast<CTagDic&>(*dicomfix::dictionary()), logs.log.get()),
        nullptr);
    EXPECT_NE(logs.mainText().find("Cannot acquire data"), std::string::npos);
}

TEST_F(WadoStub, ServerWithoutClientsAnswersFalseEverywhere) {
    // No URL is configured, so there is no client to ask. The thumbnail type is set all the same,
    // to show that the type alone enables nothing.
    const auto server = webServer("QUERY=true\nRETRIEVE_CLIENT_THUMBNAIL_TYPE=3\n");
    WadoImage image;
    CTagDic& dictionary = const_cast<CTagDic&>(*dicomfix::dictionary());
    EXPECT_FALSE(server->canRetrieve(&image.image));
    EXPECT_FALSE(server->canWadoThumbnail(&image.image));
    EXPECT_FALSE(server->canDicomThumbnail(&image.image));
    EXPECT_FALSE(server->canQidoThumbnail(&image.image));
    EXPECT_FALSE(server->isRetrieveFrame());
    EXPECT_FALSE(server->isFuzzyMatching());
    EXPECT_EQ(server->getQidoLabel(), "");
    // From here on null logs and targets are passed, so these calls have to return before they use
    // them.
    EXPECT_FALSE(server->retrieveFrames(&image.image, nullptr));
    EXPECT_FALSE(server->retrieveImage(&image.image, nullptr));
    EXPECT_EQ(server->retrieveDicomFile(image.image, dictionary, nullptr), nullptr);
    EXPECT_FALSE(server->retrieveMetadata(&image.image, nullptr, nullptr));
    EXPECT_FALSE(server->retrieveDicomThumbnail(&image.image, dictionary, nullptr));
    EXPECT_FALSE(server->loadSeries(&image.study, nullptr, false));
    StudyInfoList list(true);
    EXPECT_FALSE(server->searchStudy(nullptr, list, "", nullptr, 0));
    // These two return nothing, so a missing client shows only in that they come back quietly
    // instead of throwing.
    EXPECT_NO_THROW(server->retrieveThumbnail(&image.image, nullptr));
    EXPECT_NO_THROW(server->retrieveQidoThumbnail(&image.image, nullptr));
    // Saving without a client must not leave even an empty file behind.
    server->saveDicomFile(&image.image, nullptr, logs.dir.file("none.dcm"));
    EXPECT_FALSE(std::filesystem::exists(logs.dir.file("none.dcm")));
}

TEST(WADOClientsTest, WaysApplyByStudySourceAndAttribute30) {
    const auto server = webServer("WADOURL=http://h/rs\nWADOURI=http://h/uri\nQIDORS=http://h/q\n"
                                  "RETRIEVE_CLIENT_THUMBNAIL_TYPE=2\n");
    struct Case {
        int sourceKind;
        std::string marker;
        bool applies;
    };
    // For an image-server study the marker is compared as text, not as a number: "00" and " 0" are
    // refused although both would read as zero. A DICOMweb study is accepted with "1".
    const Case cases[] = {{kSourceDicomWeb, "1", true},      {kSourceImageServer, "0", true},
                          {kSourceImageServer, "00", false}, {kSourceImageServer, " 0", false},
                          {kSourceImageServer, "", false},   {kSourceImageServer, "1", false}};
    for (const Case& c : cases) {
        WadoImage image(c.sourceKind);
        image.image.setAttribute(ImageAttribute::HasImageMarker, c.marker);
        EXPECT_EQ(server->canWadoThumbnail(&image.image), c.applies)
            << c.sourceKind << "[" << c.marker << "]";
        EXPECT_EQ(server->canRetrieve(&image.image), c.applies) << c.sourceKind << "[" << c.marker << "]";
    }
    const auto qido = webServer("QIDORS=http://h/q\nRETRIEVE_CLIENT_THUMBNAIL_TYPE=5\n");
    WadoImage serverStudy(kSourceImageServer);
    // This is the very marker that made an image-server study eligible above, so the refusal here
    // is due to type 5 and not to the marker.
    serverStudy.image.setAttribute(ImageAttribute::HasImageMarker, "0");
    EXPECT_FALSE(qido->canQidoThumbnail(&serverStudy.image)) << "type 5 never serves an image-server study";
    WadoImage webStudy;
    EXPECT_TRUE(qido->canQidoThumbnail(&webStudy.image));
}
