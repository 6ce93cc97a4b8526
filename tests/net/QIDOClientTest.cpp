// The QIDO-RS client: its URLs, value readers, request routine and queries against the DICOMweb
// stub (what Orthanc does not answer: 204, "299" paging, Native DICOM Model parts, failures).
#include "net/QIDOClient.h"

#include <gtest/gtest.h>

#include <boost/property_tree/xml_parser.hpp>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <regex>
#include <sstream>

#include "net/DicomJsonAnswer.h"
#include "net/DicomWeb.h"
#include "net/DicomWebTestSupport.h"
#include "net/QIDOAttributes.h"
#include "records/study/ImageInfo.h"
#include "records/study/SeriesInfo.h"
#include "records/study/StudyInfo.h"
#include "records/study/StudyInfoList.h"
#include "support/DicomWebStub.h"
#include "support/HttpFixture.h"

namespace {

using kytest::DicomWebStub;

// The extra settings join the same [DICOMWEB:1] section, so each must be a full "KEY=value" with
// its newline. The common settings are null, which leaves everything to this section and the
// defaults.
std::unique_ptr<DicomWeb> qidoServer(const std::string& url, const std::string& extra = {}) {
    const auto local = nettest::settings("[DICOMWEB:1]\nQUERY=true\nQIDORS=" + url + "\n" + extra);
    auto server = std::make_unique<DicomWeb>(true, 1);
    server->load(nullptr, *local);
    return server;
}

// Both values are pasted into the JSON as they are, so they must not hold quotes or backslashes.
std::string jsonStudy(const std::string& uid, const std::string& patientId) {
    return "{\"0020000D\":{\"vr\":\"UI\",\"Value\":[\"" + uid +
           "\"]},\"00100020\":{\"vr\":\"LO\",\"Value\":[\"" + patientId + "\"]}}";
}

// The number in each UID is the study's place in the whole result, so a page at offset 2 made with
// jsonStudies(2, 2) holds 1.2.2 and 1.2.3. A gap or a repeat between pages then shows in the UIDs.
std::string jsonStudies(int first, int count) {
    std::string body = "[";
    for (int i = 0; i < count; ++i)
        body +=
            (i ? "," : "") + jsonStudy("1.2." + std::to_string(first + i), "P" + std::to_string(first + i));
    return body + "]";
}

// A "Warning" header goes out only when a text is given; the paging tests use it to say that more
// results follow.
DicomWebStub::Answer jsonAnswer(const std::string& body, const std::string& warning = {}) {
    DicomWebStub::Answer answer;
    answer.headers = {{"Content-Type", "application/dicom+json"}};
    if (!warning.empty())
        answer.headers.emplace_back("Warning", warning);
    answer.body = body;
    return answer;
}

std::vector<std::string> requestedPaths(const DicomWebStub& stub) {
    std::vector<std::string> paths;
    for (const auto& request : stub.requests())
        paths.push_back(request.path);
    return paths;
}

struct OwnedStudies {
    StudyInfoList list{true};
};

} // namespace

TEST(QIDOClientTest, UrlsFollowTheSettingsAndOffsets) {
    struct Case {
        std::string base;
        std::string settings;
        std::string query;
        int limit;
        int offset;
        std::string url;
    };
    // The cases fix the order query, includefield, limit, offset. A limit or offset of 0 is left
    // out, all slashes at the end of the base are dropped, and whichever parameter comes first
    // follows the "?".
    const Case cases[] = {
        {"http://h/qido/", "", "00100020=P1", 100, 0,
         "http://h/qido/studies?00100020=P1&includefield=all&limit=100"},
        {"http://h/q", "", "", 0, 0, "http://h/q/studies?includefield=all"},
        {"http://h/q", "USE_INCLUDEFIELD_ALL=false\n", "", 50, 0, "http://h/q/studies?limit=50"},
        {"http://h/q///", "USE_INCLUDEFIELD_ALL=false\n", "", 0, 100, "http://h/q/studies?offset=100"},
        {"http://h/q", "", "00080050=A9", 0, 20, "http://h/q/studies?00080050=A9&includefield=all&offset=20"},
    };
    for (const Case& c : cases) {
        const auto server = qidoServer(c.base, c.settings);
        EXPECT_EQ(server->getQidoClient()->makeStudiesUrl(c.query, c.limit, c.offset), c.url) << c.url;
    }

    // The two include settings act on different levels. USE_INCLUDEFIELD_ALL, true by default,
    // reaches the studies URL but not the series URL, while USE_INCLUDEFIELD_ALL_IMAGE adds the
    // parameter to the instances URL, there behind the offset.
    const auto server = qidoServer("http://h/q//", "USE_INCLUDEFIELD_ALL_IMAGE=true\n");
    StudyInfo study(kSourceDicomWeb);
    study.setValue(StudyColumn::StudyIuid, "1.2.3");
    SeriesInfo series(&study, false);
    series.setValue(SeriesColumn::SeriesIuid, "1.2.3.4");
    const QIDOClient& client = *server->getQidoClient();
    EXPECT_EQ(client.makeSeriesUrl(study, 0), "http://h/q/studies/1.2.3/series");
    EXPECT_EQ(client.makeSeriesUrl(study, 50), "http://h/q/studies/1.2.3/series?offset=50");
    EXPECT_EQ(client.makeInstancesUrl(study, series, 0),
              "http://h/q/studies/1.2.3/series/1.2.3.4/instances?includefield=all");
    EXPECT_EQ(client.makeInstancesUrl(study, series, 100),
              "http://h/q/studies/1.2.3/series/1.2.3.4/instances?offset=100&includefield=all");
    // The thumbnail URL asks for series, not instances: the series UID is taken from the image's
    // attribute and becomes a search key instead of a part of the path.
    ImageInfo image(&study, false, 0);
    image.setAttribute(ImageAttribute::SeriesInstanceUid, "1.2.3.4");
    EXPECT_EQ(client.makeThumbnailUrl(study, image),
              "http://h/q/studies/1.2.3/series?SeriesInstanceUID=1.2.3.4&includefield=all");
}

TEST(QIDOClientTest, SettingsAndTheirDefaults) {
    const auto plain = qidoServer("http://h/q");
    const QIDOClient& defaults = *plain->getQidoClient();
    EXPECT_EQ(defaults.getLabel(), "DICOMWeb");
    EXPECT_TRUE(defaults.isUseIncludeFieldAll());
    EXPECT_FALSE(defaults.isUseIncludeFieldAllImage());
    EXPECT_EQ(defaults.getAcceptType(), 0);
    EXPECT_EQ(defaults.getConnectTimeout(), 30);
    EXPECT_EQ(defaults.getRecvTimeout(), 180);
    EXPECT_EQ(defaults.getSendTimeout(), 180);
    // Only the receive timeout is changed among the timeouts, and "yes" and "no" are used on
    // purpose as words that the boolean settings do not take.
    const auto set =
        qidoServer("http://h/q", "QIDOLABEL=Archive\nUSE_INCLUDEFIELD_ALL=no\nFUZZY_MATCHING=yes\n"
                                 "QIDO_ACCEPT_TYPE=1\nQIDO_RECV_TIMEOUT=5\n");
    const QIDOClient& client = *set->getQidoClient();
    EXPECT_EQ(client.getLabel(), "Archive");
    EXPECT_EQ(set->getQidoLabel(), "Archive");
    EXPECT_TRUE(client.isUseIncludeFieldAll()) << "only \"false\" turns a true default off";
    EXPECT_FALSE(client.isFuzzyMatching()) << "only \"true\" turns a false default on";
    EXPECT_EQ(client.getAcceptType(), 1);
    EXPECT_EQ(client.getRecvTimeout(), 5);
}

TEST(QIDOClientTest, DecodesBase64AsPythonDoes) {
    // Lengths 0 to 3 cover each kind of padding: "M" is "TQ==", "Ma" is "TWE=" and "Man" is "TWFu"
    // with none. The binary sample needs its explicit length of 9, as a plain literal would end at
    // its leading zero byte.
    const std::string samples[] = {
        "", "M", "Ma", "Man", std::string("\0\xff\x10 bytes", 9), "a longer text!"};
    for (const std::string& bytes : samples) {
        const std::string text = nettest::toBase64(bytes);
        EXPECT_EQ(decodeBase64(text), bytes) << text;
        // Without its "=" the text decodes as if they were there.
        std::string bare = text;
        while (!bare.empty() && bare.back() == '=')
            bare.pop_back();
        EXPECT_EQ(decodeBase64(bare), bytes) << bare;
    }
    // Line breaks are skipped, but another character outside the alphabet empties the whole
    // result. In the last case the "Man" of the first four characters is given up too, so a caller
    // never gets half a value.
    EXPECT_EQ(decodeBase64("TWFu\r\nTWFu"), "ManMan");
    EXPECT_EQ(decodeBase64("TW!u"), "");
    EXPECT_EQ(decodeBase64("TWFu\xe3\x81\x82"), "");
}

TEST(QIDOClientTest, ValueReadersTakeTheFirstValueOnly) {
    // The answer has one attribute with two values and one with a vr but no Value; 00080050 is not
    // there at all. The readers must take "CT" from the first and leave the column alone for the
    // other two.
    const DicomJsonAnswer answer(R"([{"00080061":{"vr":"CS","Value":["CT","MR"]},"00080020":{"vr":"DA"},
                                      "00100010":{"vr":"PN","Value":[{"Alphabetic":"A^B"}]}}])");
    ASSERT_EQ(answer.size(), 1u);
    const DicomJsonItem object = answer[0];
    StudyInfo study(kSourceDicomWeb);
    // The column is filled beforehand so that the test can tell "left as it was" from "set to
    // empty".
    study.setValue(StudyColumn::StudyDateReceived, "kept");
    setColumnFromJson(&study, columnIndex(StudyColumn::ModalityReceived), object, "00080061.Value");
    setColumnFromJson(&study, columnIndex(StudyColumn::StudyDateReceived), object, "00080020.Value");
    setColumnFromJson(&study, columnIndex(StudyColumn::AccessionNo), object, "00080050.Value");
    EXPECT_EQ(study.getValue(StudyColumn::ModalityReceived), "CT");
    EXPECT_EQ(study.getValue(StudyColumn::StudyDateReceived), "kept");
    EXPECT_EQ(study.getValue(StudyColumn::AccessionNo), "");

    boost::property_tree::ptree document;
    std::istringstream xml(R"(<DicomAttribute tag="00080020" vr="DA"><Value number="1">20240131</Value>
                              <Value number="2">20240201</Value></DicomAttribute>)");
    boost::property_tree::read_xml(xml, document);
    const auto& element = document.get_child("DicomAttribute");
    // "0008002" is only the beginning of the element's tag. The tag must match as a whole, so the
    // column stays empty, and the full tag in the next call gives the first of the two dates.
    setColumnFromXml(&study, columnIndex(StudyColumn::StudyTimeReceived), element, "0008002");
    EXPECT_EQ(study.getValue(StudyColumn::StudyTimeReceived), "");
    setColumnFromXml(&study, columnIndex(StudyColumn::StudyDateReceived), element, "00080020");
    EXPECT_EQ(study.getValue(StudyColumn::StudyDateReceived), "20240131");
}

// GoogleTest builds the fixture anew for each test, so routes, recorded requests, log folders and
// found studies do not carry over from one test to another.
class QIDOStub : public ::testing::Test {
protected:
    DicomWebStub stub;
    nettest::TrafficLogs logs{true};
    OwnedStudies found;
};

TEST_F(QIDOStub, PagesOnWhileTheServerWarnsAndStopsOnAnEmptyPage) {
    const std::string warning = "299 stub \"There are 3 additional results\"";
    // The next offset is the number of studies read so far: two pages of two studies lead to
    // offset=2 and offset=4. The third page comes without the warning, so no request for offset=5
    // may follow.
    stub.route("/q/studies?includefield=all", jsonAnswer(jsonStudies(0, 2), warning));
    stub.route("/q/studies?includefield=all&offset=2", jsonAnswer(jsonStudies(2, 2), warning));
    stub.route("/q/studies?includefield=all&offset=4", jsonAnswer(jsonStudies(4, 1)));
    const auto server = qidoServer(stub.url("/q"));
    ASSERT_TRUE(server->searchStudy(nullptr, found.list, "", logs.log.get(), 0));
    ASSERT_EQ(found.list.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(found.list[i]->getValue(StudyColumn::StudyIuid), "1.2." + std::to_string(i));
        EXPECT_EQ(found.list[i]->getSourceKind(), kSourceDicomWeb);
        EXPECT_EQ(found.list[i]->getDicomWeb(), server.get());
        EXPECT_EQ(found.list[i]->getValue(StudyColumn::ServerName), "DICOMWeb");
    }
    EXPECT_EQ(requestedPaths(stub),
              (std::vector<std::string>{"/q/studies?includefield=all", "/q/studies?includefield=all&offset=2",
                                        "/q/studies?includefield=all&offset=4"}));

    // A server that repeats its warning with an empty page ends the search there.
    stub.clearRequests();
    // The warning alone would ask for offset=2 again and again, since an empty page does not move
    // the offset on. Two requests and two studies show that the empty page counts as the end. The
    // new path /r keeps these answers apart from the routes above.
    stub.route("/r/studies?includefield=all", jsonAnswer(jsonStudies(0, 2), warning));
    stub.route("/r/studies?includefield=all&offset=2", jsonAnswer("[]", warning));
    const auto repeating = qidoServer(stub.url("/r"));
    StudyInfoList second(true);
    ASSERT_TRUE(repeating->searchStudy(nullptr, second, "", logs.log.get(), 0));
    EXPECT_EQ(second.size(), 2u);
    EXPECT_EQ(stub.requests().size(), 2u);
}

// A server that says "more results" on every page, whatever the offset, once kept the search
// (and the user) waiting for ever: the whole search is bounded in pages and in the records all
// its pages make, ends failed with a line naming the bound and keeps what it read.
TEST(QIDOClientPaging, EndlessPagingEndsAtTheSearchBounds) {
    kytest::HttpFixture fixture;
    const struct {
        int perPage;
        std::size_t studies;
        // One study per page reaches the bound of 1000 pages with just 1000 records. With 10000
        // per page ten pages already make 100000 records, so the record bound ends the search long
        // before the page bound.
        std::string line;
    } cases[] = {
        {1, QIDOClient::kMaxSearchPages, "The search takes more than 1000 pages; it was not read further."},
        {10000, QIDOClient::kMaxSearchRecords,
         "analysis error: The search holds more than 100000 records; it was not read further."},
    };
    for (const auto& [perPage, studies, line] : cases) {
        // Without the companion logs the many pages leave no dump files behind.
        nettest::TrafficLogs logs(false);
        StudyInfoList list(true);
        const auto server = qidoServer(fixture.url("/pages/" + std::to_string(perPage)));
        EXPECT_FALSE(server->searchStudy(nullptr, list, "", logs.log.get(), 0)) << perPage;
        EXPECT_EQ(list.size(), studies) << perPage;
        const std::string text = logs.mainText();
        // Only the last 2000 characters are shown on failure, as the log of a thousand requests
        // would bury the message.
        EXPECT_NE(text.find(line), std::string::npos)
            << text.substr(text.size() > 2000 ? text.size() - 2000 : 0);
    }
}

TEST_F(QIDOStub, NoContentIsSuccessWithoutStudies) {
    DicomWebStub::Answer empty;
    empty.status = 204;
    // The route has no query and still answers the request with its query, which is checked at the
    // end instead.
    stub.route("/q/studies", empty);
    const auto server = qidoServer(stub.url("/q"));
    EXPECT_TRUE(server->searchStudy(nullptr, found.list, "00100020=NONE", logs.log.get(), 10));
    EXPECT_TRUE(found.list.empty());
    // The empty answer must leave its trace in the main log as well as in the QIDO log, or a
    // search without results could not be told from one that was never answered.
    EXPECT_NE(logs.mainText().find("204 No Content"), std::string::npos);
    EXPECT_NE(logs.text(logs.qidoFolder()).find("204 No Content"), std::string::npos);
    EXPECT_EQ(requestedPaths(stub),
              std::vector<std::string>{"/q/studies?00100020=NONE&includefield=all&limit=10"});
}

TEST_F(QIDOStub, NativeDicomModelPartsGiveTheSameRowsAsJson) {
    // This part holds what the readers have to choose from: two modalities, and a name in an
    // alphabetic and an ideographic form, each split into family and given name. The second part
    // has only a study UID and no XML declaration, which must be enough for a row.
    const std::string xml1 =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<NativeDicomModel>"
        "<DicomAttribute tag=\"0020000D\" vr=\"UI\"><Value number=\"1\">1.2.9</Value></DicomAttribute>"
        "<DicomAttribute tag=\"00080061\" vr=\"CS\"><Value number=\"1\">CT</Value><Value "
        "number=\"2\">MR</Value>"
        "</DicomAttribute>"
        "<DicomAttribute tag=\"00100010\" vr=\"PN\"><PersonName number=\"1\"><Alphabetic><FamilyName>Yamada"
        "</FamilyName><GivenName>Taro</GivenName></"
        "Alphabetic><Ideographic><FamilyName>\xe5\xb1\xb1\xe7\x94\xb0"
        "</FamilyName><GivenName>\xe5\xa4\xaa\xe9\x83\x8e</GivenName></Ideographic></PersonName></"
        "DicomAttribute>"
        "<DicomAttribute tag=\"00100020\" vr=\"LO\"><Value number=\"1\">PX1</Value></DicomAttribute>"
        "</NativeDicomModel>";
    const std::string xml2 =
        "<NativeDicomModel><DicomAttribute tag=\"0020000D\" vr=\"UI\"><Value number=\"1\">"
        "1.2.10</Value></DicomAttribute></NativeDicomModel>";
    DicomWebStub::Answer answer;
    // The type parameter is quoted because it contains a slash, and the boundary must be the XB
    // that separates the parts in the body.
    answer.headers = {{"Content-Type", "multipart/related; type=\"application/dicom+xml\"; boundary=XB"}};
    answer.body = "--XB\r\nContent-Type: application/dicom+xml\r\n\r\n" + xml1 +
                  "\r\n--XB\r\nContent-Type: application/dicom+xml\r\n\r\n" + xml2 + "\r\n--XB--\r\n";
    stub.route("/q/studies", answer);
    // Accept type 1 makes the client ask for multipart XML, as the Accept header checked below
    // shows, and take the answer apart as such.
    const auto server = qidoServer(stub.url("/q"), "QIDO_ACCEPT_TYPE=1\n");
    ASSERT_TRUE(server->searchStudy(nullptr, found.list, "", logs.log.get(), 0));
    ASSERT_EQ(found.list.size(), 2u);
    const StudyInfo& first = *found.list[0];
    EXPECT_EQ(first.getValue(StudyColumn::StudyIuid), "1.2.9");
    EXPECT_EQ(first.getValue(StudyColumn::PatientId), "PX1");
    // The family and given names are joined by "^" as in a DICOM person name. The alphabetic form
    // fills one column and the ideographic form the other.
    EXPECT_EQ(first.getValue(StudyColumn::Alphabet), "Yamada^Taro");
    EXPECT_EQ(first.getValue(StudyColumn::Name), "\xe5\xb1\xb1\xe7\x94\xb0^\xe5\xa4\xaa\xe9\x83\x8e");
    EXPECT_EQ(first.getValue(StudyColumn::ModalityReceived), "CT");
    EXPECT_EQ(found.list[1]->getValue(StudyColumn::StudyIuid), "1.2.10");
    ASSERT_EQ(stub.requests().size(), 1u);
    EXPECT_EQ(stub.requests()[0].accept, "multipart/related; type=\"application/dicom+xml\"");
    // Both parts are dumped, numbered, as XML.
    const std::regex dump(R"(qido_study\[[01]\]_\d{14}\.xml)");
    int dumps = 0;
    for (const std::string& name : kytest::namesIn(logs.qidoFolder()))
        if (std::regex_match(name, dump)) {
            ++dumps;
            // The dumps hold patient data, so only their owner may read or write them. The mask
            // drops the file type bits that come with the mode.
            EXPECT_EQ(kytest::fileMode(logs.qidoFolder() + name) & 0777, 0600u) << name;
        }
    EXPECT_EQ(dumps, 2);
    EXPECT_NE(logs.mainText().find("multipart data size: 2"), std::string::npos);
}

TEST_F(QIDOStub, DumpsOnlyWithTheQidoLogOn) {
    stub.route("/q/studies", jsonAnswer(jsonStudies(0, 1)));
    const auto server = qidoServer(stub.url("/q"));
    // These logs have no companions. The search still succeeds and writes its main log, but no
    // dump may appear in the QIDO folder.
    nettest::TrafficLogs quiet(false);
    ASSERT_TRUE(server->searchStudy(nullptr, found.list, "", quiet.log.get(), 0));
    EXPECT_TRUE(kytest::namesIn(quiet.qidoFolder()).empty());
    ASSERT_TRUE(server->searchStudy(nullptr, found.list, "", logs.log.get(), 0));
    const auto names = kytest::namesIn(logs.qidoFolder());
    EXPECT_EQ(std::count_if(names.begin(), names.end(),
                            [](const std::string& n) {
                                return std::regex_match(n, std::regex(R"(qido_study\[0\]_\d{14}\.json)"));
                            }),
              1);
    ASSERT_TRUE(server->searchStudy(nullptr, found.list, "", nullptr, 0)) << "no log at all";
    // A search adds to the list it is given and does not clear it, so three searches with one
    // study each leave three.
    EXPECT_EQ(found.list.size(), 3u);
}

TEST_F(QIDOStub, UnreadableAnswersAndFailuresGiveFalse) {
    stub.route("/bad/studies", jsonAnswer("[{\"0020000D\": "));
    DicomWebStub::Answer missing;
    missing.status = 404;
    stub.route("/gone/studies", missing);
    // This answer starts and then stops in the middle, while the next one does not begin for 10
    // seconds. They exercise the timeout during and before the body.
    DicomWebStub::Answer stalled = jsonAnswer(jsonStudies(0, 50));
    stalled.stallAfter = 10;
    stub.route("/stall/studies", stalled);
    DicomWebStub::Answer late = jsonAnswer(jsonStudies(0, 1));
    late.sleepSeconds = 10;
    stub.route("/late/studies", late);
    // The body is valid JSON, but the client of this case asks for multipart XML and finds no
    // parts to take out.
    DicomWebStub::Answer notMultipart = jsonAnswer("[]");
    stub.route("/flat/studies", notMultipart);
    const std::string timeouts = "QIDO_RECV_TIMEOUT=1\nQIDO_SEND_TIMEOUT=1\nQIDO_CONNECT_TIMEOUT=2\n";
    struct Case {
        std::string url;
        std::string settings;
        std::string line;
    };
    // Only the missing page has a known code, 404; for timeouts and the refused connection the
    // start of the error text is enough. The loopback port of the fifth case is a free one, so
    // nobody answers there.
    const Case cases[] = {
        {stub.url("/bad"), "", "analysis error: "},
        {stub.url("/gone"), "", "ErrCode=[404]"},
        {stub.url("/stall"), timeouts, "ErrCode=["},
        {stub.url("/late"), timeouts, "ErrCode=["},
        {"http://127.0.0.1:" + std::to_string(kytest::freeLoopbackPort()) + "/q", "", "ErrCode=["},
        {stub.url("/flat"), "QIDO_ACCEPT_TYPE=1\n", "Cannot disassemble"},
    };
    for (const Case& c : cases) {
        // Each case has logs of its own, so the expected text cannot come from an earlier failure.
        nettest::TrafficLogs caseLogs(true);
        const auto server = qidoServer(c.url, c.settings);
        const auto start = std::chrono::steady_clock::now();
        StudyInfoList list(true);
        EXPECT_FALSE(server->searchStudy(nullptr, list, "", caseLogs.log.get(), 0)) << c.url;
        // The late answer would come after 10 seconds, so ending within 8 proves that the client's
        // own timeout ended the wait.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8)) << c.url;
        EXPECT_TRUE(list.empty()) << c.url;
        EXPECT_NE(caseLogs.mainText().find(c.line), std::string::npos) << c.url << "\n"
                                                                       << caseLogs.mainText();
    }
}

// Answers that once ended the client or were logged as no JSON at all: each fails its search
// with a line that says why, and the next search reads as before.
TEST_F(QIDOStub, DeepAndOversizedAnswersFailWithTheirBound) {
    constexpr int kDeep = 1000000;
    // A million opening and closing brackets are only about 2 MB, far below the byte bound, so the
    // depth bound has to catch them. The next route puts the same nesting inside a person name,
    // where a value is being read and not the outer list.
    stub.route("/deep/studies", jsonAnswer(std::string(kDeep, '[') + std::string(kDeep, ']')));
    stub.route("/name/studies", jsonAnswer(R"([{"00100010":{"vr":"PN","Value":[{"Alphabetic":)" +
                                           std::string(kDeep, '[') + std::string(kDeep, ']') + "}]}}]"));
    stub.route("/good/studies", jsonAnswer(jsonStudies(0, 2)));
    kytest::HttpFixture fixture;
    // The fixture is asked for one byte more than the client takes, 134217729, the smallest size
    // that must be refused.
    const std::string oversized = fixture.url("/endless?" + std::to_string(QIDOClient::kMaxAnswerBytes + 1));
    const std::string nests =
        "analysis error: The answer nests deeper than 200 levels; it was not read further.";
    // The Native DICOM Model form, nested past any data set.
    DicomWebStub::Answer deepXml;
    deepXml.headers = {{"Content-Type", "multipart/related; type=\"application/dicom+xml\"; boundary=B"}};
    std::string opens;
    std::string closes;
    // Each turn opens two elements, an attribute and an item, so the bound of 200 levels is passed
    // after about 100 of the 100000 turns.
    for (int i = 0; i < 100000; ++i) {
        opens += "<DicomAttribute tag=\"00081032\" vr=\"SQ\"><Item number=\"1\">";
        closes += "</Item></DicomAttribute>";
    }
    deepXml.body = "--B\r\n\r\n<NativeDicomModel>" + opens + closes + "</NativeDicomModel>\r\n--B--\r\n";
    stub.route("/xml/studies", deepXml);
    const std::string xmlNests = "analysis error: elements nest deeper than 200 levels";
    const struct {
        std::string url;
        std::string settings;
        std::string line;
    } cases[] = {
        {stub.url("/deep"), "", nests},
        {stub.url("/name"), "", nests},
        {stub.url("/xml"), "QIDO_ACCEPT_TYPE=1\n", xmlNests},
        {oversized, "", "The answer is larger than 134217728 bytes; it was not read further."},
    };
    for (const auto& [url, settings, line] : cases) {
        nettest::TrafficLogs caseLogs(true);
        StudyInfoList list(true);
        EXPECT_FALSE(qidoServer(url, settings)->searchStudy(nullptr, list, "", caseLogs.log.get(), 0)) << url;
        EXPECT_TRUE(list.empty());
        const std::string text = caseLogs.mainText();
        EXPECT_NE(text.find(line), std::string::npos) << text;
        // A refused answer must be logged with its own reason, not also as an answer without JSON,
        // which would send the reader of the log the wrong way.
        EXPECT_EQ(text.find("no JSON found"), std::string::npos) << text;
    }
    // A search after the refused ones, in the same process, must work as usual.
    ASSERT_TRUE(qidoServer(stub.url("/good"))->searchStudy(nullptr, found.list, "", logs.log.get(), 0));
    EXPECT_EQ(found.list.size(), 2u);
}

// One answer under the byte bound made of studies of one attribute each once became some 39
// bytes of memory per byte: the records one answer may become are bounded, and the answer is
// refused with that bound while its memory stays a small multiple of its bytes.
TEST(QIDOClientMemory, AnAnswerOfTinyStudiesStaysWithinItsBounds) {
    // Nothing is sent to this address: the answer is handed straight to readStudies(), so the URL
    // only completes the settings.
    const auto server = qidoServer("http://127.0.0.1:9/q");
    std::vector<QIDOAnswerPart> parts(1);
    QIDOAnswerPart& body = parts.front();
    constexpr int kStudies = 800000; // 32 MiB
    // One study takes 41 bytes with its comma, so 42 for each is room enough and the string does
    // not grow by copying. The whole body is 32800001 bytes, well under the bound for one answer,
    // which leaves the record bound to refuse it.
    body.reserve(std::size_t{kStudies} * 42);
    body = "[";
    for (int i = 0; i < kStudies; ++i)
        body += std::string(i ? "," : "") + R"({"0020000D":{"vr":"UI","Value":["1.2"]}})";
    body += "]";
    const std::size_t bytes = body.size();
    // A child of its own measures its peak: the test process's other allocations stay out.
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    // The child starts with the finished body in its memory, so the growth it measures comes from
    // reading the answer and not from building it.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        rusage before{};
        getrusage(RUSAGE_SELF, &before);
        StudyInfoList list(true);
        std::string report;
        try {
            server->getQidoClient()->readStudies(parts, nullptr, list, nullptr);
        } catch (const std::exception& e) {
            report = e.what();
        }
        // ru_maxrss is the highest value reached, so memory that was already freed when the
        // exception arrived still counts. Linux gives it in KiB.
        rusage after{};
        getrusage(RUSAGE_SELF, &after);
        report +=
            "|" + std::to_string(list.size()) + "|" + std::to_string(after.ru_maxrss - before.ru_maxrss);
        // The report is short enough to fit in the pipe, so the child can finish before the parent
        // reads. _exit() skips the exit handlers and stream buffers copied from the test process,
        // which must not run twice.
        const ssize_t written = write(pipeEnds[1], report.data(), report.size());
        _exit(written == static_cast<ssize_t>(report.size()) ? 0 : 1);
    }
    // The parent has to close its writing end first. While it is open, read() would never report
    // the end and the loop would wait for ever.
    close(pipeEnds[1]);
    std::string output;
    char chunk[512];
    for (ssize_t n; (n = read(pipeEnds[0], chunk, sizeof chunk)) > 0;)
        output.append(chunk, static_cast<std::size_t>(n));
    close(pipeEnds[0]);
    int status = 0;
    // The pipe is read to its end before the child is waited for, and its exit status shows
    // whether the report was written in full.
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    // The 0 is the size of the list: a refused answer leaves no studies, although 100000 would
    // have been allowed. What follows the last bar is the growth in KiB.
    const std::string expected = "The answer holds more than 100000 records; it was not read further.|0|";
    ASSERT_EQ(output.substr(0, expected.size()), expected) << output;
    const long grownKb = std::stol(output.substr(expected.size()));
    // Four times the body is about 125 MiB. The growth is turned into bytes before the comparison.
    EXPECT_LT(grownKb * 1024, static_cast<long>(4 * bytes)) << "peak growth in KiB for " << bytes << " bytes";
}
