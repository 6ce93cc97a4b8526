/*
 * Runs DICOMweb GETs and plain asynchronous POSTs against local servers and checks error kinds and
 * codes, headers, bodies and multipart parts. Most tests go through fetch, which builds a
 * requester, applies its settings, performs one request on a worker or on the calling thread and
 * hands back the finished object. A requester serves a single request, so fetch makes a new one
 * each time. Results are read in order: the request ends, readResponse divides the body, and then
 * the parts can be asked for. Tests of header text, URL parsing and direct splitting send nothing.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "core/messages/Messages.h"
#include "core/streams/ZubStream.h"
#include "platform/net/HttpConnection.h"
#include "server/ZubRequesterDicomWeb.h"
#include "support/HttpFixture.h"
#include "support/TestSupport.h"
#include "support/ZubServerProcess.h"

namespace zub_requester_dicom_web_test {

/// The failure texts these tests compare are the English ones.
class EnglishMessages : public ::testing::Environment {
public:
    // gtest calls this once before the first test runs, so the message lookups in the tests below
    // find a loaded table.
    void SetUp() override { util::loadMessageTable("en"); }
};
// Registration happens during static initialisation, because gtest has to know its environments
// before RUN_ALL_TESTS. gtest takes ownership of the object and deletes it, so it must not be
// freed here; the pointer exists to make the call possible at namespace scope.
[[maybe_unused]] ::testing::Environment* const kEnglish =
    ::testing::AddGlobalTestEnvironment(new EnglishMessages);

// Copies by byte count, so zero bytes inside a binary body survive. A null worker gives the same
// empty string as an empty body; a test that must tell the two apart has to look at getError or
// hasContent as well.
std::string bodyOf(const ZubRequesterAsync& requester) {
    const CInetHttpThread* worker = requester.getWorker();
    return worker ? std::string(reinterpret_cast<const char*>(worker->getBody()), worker->getBodySize())
                  : std::string();
}

// Gives two lowercase digits per byte, so binary parts compare and print as text. The byte 0x4A
// has the high half 4 and the low half 10 and becomes "4a"; an empty part becomes an empty string.
std::string hexOf(const DicomWebPart& part) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (std::int32_t i = 0; i < part.length; ++i) {
        const std::uint8_t byte = part.data[static_cast<std::size_t>(i)];
        hex += digits[byte >> 4];
        hex += digits[byte & 15];
    }
    return hex;
}

/// How a test runs its GET: started on the worker thread and waited for, or on this thread.
enum class RunOn { Worker, Here };
// Tests loop over both values because errors, bodies and limits must not depend on which thread
// performs the GET.
constexpr RunOn kBothWays[] = {RunOn::Worker, RunOn::Here};

// Names the way of running in traces and failure texts, since a failure inside a loop over
// kBothWays would not show which pass it came from.
const char* nameOf(RunOn run) {
    return run == RunOn::Worker ? "worker thread" : "calling thread";
}

/// One finished GET of the fixture with the given accept type.
std::unique_ptr<ZubRequesterDicomWeb>
fetch(const std::string& url, int acceptType, int waitSeconds = 30, bool useContentLength = false,
      RunOn run = RunOn::Worker, const std::function<void(ZubRequesterDicomWeb&)>& prepare = nullptr) {
    // waitSeconds fills the first, third and fourth numbers while the second stays 10. The stall
    // test passes 1 and counts on its time-out coming in under 5 seconds.
    auto requester = std::make_unique<ZubRequesterDicomWeb>(url, waitSeconds, 10, waitSeconds, waitSeconds);
    requester->setAcceptType(acceptType);
    // Limits and folders have to be in place before the request starts, so prepare runs here. It
    // comes after setAcceptType and could replace the type, but setUseContentLength follows it and
    // has the last word on that setting.
    if (prepare)
        prepare(*requester);
    requester->setUseContentLength(useContentLength);
    // requestAndWait returns with the answer complete, while request merely starts the worker, so
    // wait has to follow before anything is read. Both branches end with a finished requester,
    // which is what makes their results comparable.
    if (run == RunOn::Here) {
        requester->requestAndWait("qido", url);
    } else {
        requester->request("qido", url);
        requester->wait();
    }
    return requester;
}

// Header text is built by the setters alone, so nothing is sent. Each type gets a new requester
// that starts with an empty header; the text found afterwards can then come from that one call and
// not from an earlier type.
TEST(DicomWebAccept, HeaderTextOfEachType) {
    const std::pair<int, const char*> cases[] = {
        {0, "accept: application/dicom+json"},
        {1, "accept: multipart/related; type=\"application/dicom+xml\""},
        {2, "accept: image/jpeg"},
        {3, "accept: multipart/related;type=\"application/dicom\""},
        {4, "accept: multipart/related;type=\"application/octet-stream\""},
        {5, "accept: multipart/related;type=\"image/jpeg\"; transfer-syntax=1.2.840.10008.1.2.4.50"},
        {6, "accept: multipart/related;type=\"image/jpeg\"; transfer-syntax=1.2.840.10008.1.2.4.51"},
        {7, "accept: multipart/related;type=\"image/jpeg\"; transfer-syntax=1.2.840.10008.1.2.4.70"},
        {8, "accept: multipart/related;type=\"image/jp2\"; transfer-syntax=1.2.840.10008.1.2.4.90"},
        {9, "accept: multipart/related;type=\"image/x-dicom-rle\"; transfer-syntax=1.2.840.10008.1.2.5"},
        {10, "accept: multipart/related;type=\"image/x-jls\"; transfer-syntax=1.2.840.10008.1.2.4.80"},
    };
    for (const auto& [type, text] : cases) {
        ZubRequesterDicomWeb requester("http://127.0.0.1:1/dicom-web", 1, 1, 1, 1);
        EXPECT_EQ(requester.getHeaders(), "") << type;
        requester.setAcceptType(type);
        EXPECT_EQ(requester.getHeaders(), text) << type;
        // The length counts the characters of the same text without a terminator: "accept:
        // image/jpeg" gives 18.
        EXPECT_EQ(requester.getHeadersLength(), std::string(text).size());
        // 11 lies one past the last type of the table. The setter ignores it and the earlier text
        // stays, so an unknown number cannot blank the header.
        requester.setAcceptType(11);
        EXPECT_EQ(requester.getHeaders(), text) << "type 11 keeps the text";
    }
    ZubRequesterDicomWeb requester("http://127.0.0.1:1/dicom-web", 1, 1, 1, 1);
    // The transfer syntax is added behind the text of the type, so the type is set first. Type 3
    // ends after its media type and has room for it, whereas the texts of types 5 to 10 already
    // carry one.
    requester.setAcceptType(3);
    requester.setTransferSyntax("1.2.840.10008.1.2.1");
    EXPECT_EQ(requester.getHeaders(), "accept: multipart/related;type=\"application/dicom\"; "
                                      "transfer-syntax=1.2.840.10008.1.2.1");
}

// The constructor parses the URL, so no connection is needed. Either the scheme or the port makes
// a requester secure: http on port 443 counts as secure, and so does https on 8443. An https URL
// without a port gets 443. The object path keeps its query string, and a scheme or text that
// cannot be used leaves host and object empty and the port 0.
TEST(DicomWebRequester, UrlSchemesAndTls) {
    struct Case {
        const char* url;
        const char* host;
        const char* object;
        int port;
        bool secure;
    };
    const Case cases[] = {
        {"http://pacs.example:8042/dicom-web/studies?PatientID=1", "pacs.example",
         "/dicom-web/studies?PatientID=1", 8042, false},
        {"http://pacs.example:443/dicom-web", "pacs.example", "/dicom-web", 443, true},
        {"https://pacs.example:8443/dicom-web", "pacs.example", "/dicom-web", 8443, true},
        {"https://pacs.example/dicom-web", "pacs.example", "/dicom-web", 443, true},
        {"ftp://pacs.example/dicom-web", "", "", 0, false},
        {"not a url", "", "", 0, false},
    };
    for (const Case& c : cases) {
        ZubRequesterDicomWeb requester(c.url, 1, 1, 1, 1);
        EXPECT_EQ(requester.getHost(), c.host) << c.url;
        EXPECT_EQ(requester.getObjectPath(), c.object) << c.url;
        EXPECT_EQ(requester.getPort(), c.port) << c.url;
        EXPECT_EQ(requester.isSecure(), c.secure) << c.url;
    }
}

// Without an error the caller would see an empty body and take it for a search that found nothing.
// Kind 8 is shared with bad statuses and answers over the limit; failures of the connection itself
// have kind 5.
TEST(DicomWebRequester, UnusableUrlIsAnErrorNotAnEmptyAnswer) {
    auto requester = fetch("ftp://127.0.0.1/x", 0);
    ASSERT_NE(requester->getError(), nullptr);
    EXPECT_EQ(requester->getError()->kind, 8);
    EXPECT_FALSE(requester->getError()->getMessage().empty());
}

TEST(DicomWebRequester, HttpsUrlIsNeverSentAsPlainHttp) {
    kytest::HttpFixture fixture;
    // The fixture speaks plain HTTP: the TLS handshake must fail instead of falling back.
    auto requester = fetch("https://127.0.0.1:" + std::to_string(fixture.port()) + "/json", 0, 5);
    // The handshake failure belongs to the connection and so has kind 5 with a code. The test asks
    // for a code other than 0 and leaves the exact number open. The body must be empty, because no
    // HTTP exchange may have taken place.
    ASSERT_NE(requester->getError(), nullptr);
    EXPECT_EQ(requester->getError()->kind, 5);
    EXPECT_NE(requester->getError()->code, 0);
    EXPECT_EQ(bodyOf(*requester), "");
}

// Six paths run both ways, which makes twelve GETs. After a finished request getError is not null
// even if all went well: kind 0 with code 0 stands for success, so the pointer is asserted first
// and the kind compared after it.
TEST(DicomWebRequester, StatusesHeadersAndBodies) {
    kytest::HttpFixture fixture;
    struct Case {
        const char* path;
        int kind;
        int code;
        bool content;
        const char* body;
    };
    // hasContent does not follow the byte count: /zero-length gives no bytes and still counts as
    // content, while 204 does not. A bad status keeps its number as the code, so /status/404 gives
    // kind 8, code 404 and the text "bad http status(404)".
    const Case cases[] = {
        {"/json", 0, 0, true, "[{\"0020000D\":{\"vr\":\"UI\",\"Value\":[\"1.2.3\"]}}]"},
        {"/status/204", 0, 0, false, ""},
        {"/status/404", 8, 404, true, ""},
        {"/status/500", 8, 500, true, ""},
        {"/chunked", 0, 0, true, "[1,2,3]"},
        {"/zero-length", 0, 0, true, ""},
    };
    for (const RunOn run : kBothWays)
        for (const Case& c : cases) {
            SCOPED_TRACE(nameOf(run));
            auto requester = fetch(fixture.url(c.path), 0, 30, false, run);
            ASSERT_NE(requester->getError(), nullptr);
            EXPECT_EQ(requester->getError()->kind, c.kind) << c.path;
            EXPECT_EQ(requester->getError()->code, c.code) << c.path;
            EXPECT_EQ(requester->hasContent(), c.content) << c.path;
            EXPECT_EQ(bodyOf(*requester), c.body) << c.path;
            if (c.kind == 8) {
                EXPECT_EQ(requester->getError()->getMessage(),
                          "bad http status(" + std::to_string(c.code) + ")");
            }
            // True even for error statuses and empty bodies, because type 0 has no delimiters to
            // look for: the whole body becomes part 0, with length 0 if there are no bytes.
            EXPECT_TRUE(requester->readResponse());
            ASSERT_EQ(requester->getPartCount(), 1) << "type 0 always gives one part";
            EXPECT_EQ(requester->getPart(0)->length, static_cast<int>(std::string(c.body).size()));
            // An index outside 0 to count - 1 gives null on either side, so callers can probe
            // without checking the range first.
            EXPECT_EQ(requester->getPart(1), nullptr);
            EXPECT_EQ(requester->getPart(-1), nullptr);
        }
}

// With sizing from Content-Length switched on, an announced 0 has to mean a body without bytes and
// not an unknown length. The outcome must match the /zero-length row of the test above, which is
// read without that setting.
TEST(DicomWebRequester, ZeroContentLengthIsAnEmptyBodyWhenSizingFromIt) {
    kytest::HttpFixture fixture;
    auto requester = fetch(fixture.url("/zero-length"), 0, 30, true);
    EXPECT_EQ(requester->getError()->kind, 0);
    EXPECT_TRUE(requester->hasContent());
    EXPECT_EQ(bodyOf(*requester), "");
}

TEST(DicomWebRequester, ClaimedLengthIsNotTrustedAndACutBodyFails) {
    kytest::HttpFixture fixture;
    // steady_clock does not jump when the system time is set, so the difference is real elapsed
    // time.
    const auto start = std::chrono::steady_clock::now();
    auto requester = fetch(fixture.url("/big-length"), 0, 30, true);
    // The wait given to fetch is 30 seconds. Ending in under 10 shows that the request stopped
    // because of the body and not because a time-out ran down.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(requester->getError()->kind, 5);
    EXPECT_NE(requester->getError()->code, 0);
}

// A warning with code 299 counts, and its number of further results is read out of the text:
// "There are 25 additional results" gives 25, which also makes hasMoreResults true. Code 199
// leaves both flags false and the count 0.
TEST(DicomWebRequester, WarningAndLocationHeaders) {
    kytest::HttpFixture fixture;
    auto more = fetch(fixture.url("/warning/299"), 0);
    EXPECT_TRUE(more->hasWarning());
    EXPECT_TRUE(more->hasMoreResults());
    EXPECT_EQ(more->getAdditionalResultCount(), 25);
    EXPECT_EQ(more->getWarning(), "299 fixture There are 25 additional results");

    auto other = fetch(fixture.url("/warning/199"), 0);
    EXPECT_FALSE(other->hasWarning());
    EXPECT_FALSE(other->hasMoreResults());
    EXPECT_EQ(other->getAdditionalResultCount(), 0);

    auto created = fetch(fixture.url("/location"), 0);
    EXPECT_TRUE(created->hasLocation());
    EXPECT_EQ(created->getLocation(), "http://127.0.0.1/studies/1.2.3");
    // Asked of the answer that carried a warning, to show that the two headers are kept apart.
    EXPECT_FALSE(more->hasLocation());
}

// The stall comes either before the headers or within the body, and the 1-second wait has to apply
// to both phases and on both threads. Each combination gives kind 5 with code 12002, so callers
// can recognise a time-out by its code without reading the text.
TEST(DicomWebRequester, StallsEndInATimeOutError) {
    kytest::HttpFixture fixture;
    for (const RunOn run : kBothWays)
        for (const char* path : {"/stall-headers?6", "/stall-body?6"}) {
            SCOPED_TRACE(nameOf(run));
            const auto start = std::chrono::steady_clock::now();
            auto requester = fetch(fixture.url(path), 0, 1, false, run);
            EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << path;
            ASSERT_NE(requester->getError(), nullptr);
            EXPECT_EQ(requester->getError()->kind, 5) << path;
            EXPECT_EQ(requester->getError()->code, 12002) << path;
            EXPECT_EQ(requester->getError()->getMessage(), "The operation timed out");
        }
}

TEST(DicomWebRequester, AnAnswerPastItsBoundEndsWithAClearErrorAndNothingKept) {
    kytest::HttpFixture fixture;
    const auto bounded = [](ZubRequesterDicomWeb& r) { r.setAnswerLimit(1 << 20); };
    for (RunOn run : kBothWays) {
        SCOPED_TRACE(nameOf(run));
        // The bound is 1 << 20, or 1048576 bytes, and the server offers 67108864, which is 64
        // times as much. The limit therefore has to act while the answer arrives. What was
        // received up to then is dropped, so nobody can take the beginning for a whole answer.
        auto endless = fetch(fixture.url("/endless?67108864"), 0, 30, false, run, bounded);
        ASSERT_NE(endless->getError(), nullptr);
        EXPECT_EQ(endless->getError()->kind, 8);
        EXPECT_EQ(endless->getError()->getMessage(),
                  "The answer is larger than 1048576 bytes; it was not read further.");
        EXPECT_EQ(endless->getWorker()->getBodySize(), 0u);
        EXPECT_EQ(bodyOf(*endless), "");
        // Up to the bound the answer is read whole.
        auto within = fetch(fixture.url("/endless?1048576"), 0, 30, false, run, bounded);
        EXPECT_EQ(within->getError() ? within->getError()->kind : 0, 0);
        // The body is exactly as large as the bound: the check has to refuse what is larger and
        // not what is equal.
        EXPECT_EQ(within->getWorker()->getBodySize(), 1048576u);
    }
}

// An announced length makes room ahead; the body still comes whole, in memory or in a folder,
// and a length past the bound ends in the bound's error with nothing kept.
TEST(DicomWebRequester, AnnouncedLengthsReserveWithinTheBound) {
    kytest::HttpFixture fixture;
    kytest::TempDir folder;
    // 5242883 bytes, an odd number, so reading in blocks of an even size leaves a shorter last
    // piece.
    constexpr std::size_t kSize = 5 * 1048576 + 3;
    std::string expected(kSize, '\0');
    // The pattern repeats after 251 bytes, a prime: indexes 0, 1 and 2 give 0, 7 and 14, and index
    // 36 gives 252 % 251 = 1. A block that is lost, doubled or shifted no longer matches, as it
    // might in a run of equal bytes. The fixture must build its answer by the same formula.
    for (std::size_t i = 0; i < kSize; ++i)
        expected[i] = static_cast<char>((i * 7) % 251);
    const std::string url = fixture.url("/sized?" + std::to_string(kSize));
    // The same body is received in memory, in a folder and under a limit equal to its size. In the
    // last case, making room for the announced length must not trip the bound by itself.
    const std::function<void(ZubRequesterDicomWeb&)> settings[] = {
        nullptr,
        [&](ZubRequesterDicomWeb& r) { r.setAnswerFolder(folder.path()); },
        [](ZubRequesterDicomWeb& r) { r.setAnswerLimit(kSize); },
    };
    for (RunOn run : kBothWays)
        for (const auto& prepare : settings) {
            SCOPED_TRACE(nameOf(run));
            auto requester = fetch(url, 0, 30, false, run, prepare);
            EXPECT_EQ(requester->getError() ? requester->getError()->kind : 0, 0);
            ASSERT_TRUE(requester->readResponse());
            const DicomWebPart* part = requester->getPart(0);
            ASSERT_NE(part, nullptr);
            // Asserted before std::equal, which reads kSize bytes from the part and would run past
            // the end of a shorter one.
            ASSERT_EQ(static_cast<std::size_t>(part->length), kSize);
            EXPECT_TRUE(std::equal(expected.begin(), expected.end(),
                                   reinterpret_cast<const char*>(part->data.get())));
        }
    // The announced 5242883 bytes exceed this limit of 1048576. The text is the same as for
    // /endless, so a caller has one error to handle however the excess is noticed.
    auto bounded =
        fetch(url, 0, 30, false, RunOn::Worker, [](ZubRequesterDicomWeb& r) { r.setAnswerLimit(1 << 20); });
    ASSERT_NE(bounded->getError(), nullptr);
    EXPECT_EQ(bounded->getError()->getMessage(),
              "The answer is larger than 1048576 bytes; it was not read further.");
    EXPECT_EQ(bounded->getWorker()->getBodySize(), 0u);
}

// A requester is good for one request in its life. The refusal covers all four pairs of first and
// second way and comes as an exception, not through getError, which still describes the first
// request.
TEST(DicomWebRequester, SecondRequestIsRefusedEvenAfterTheFirstEnded) {
    kytest::HttpFixture fixture;
    for (const RunOn first : kBothWays)
        for (const RunOn second : kBothWays) {
            auto requester = fetch(fixture.url("/json"), 0, 30, false, first);
            try {
                if (second == RunOn::Here)
                    requester->requestAndWait("qido", fixture.url("/json"));
                else
                    requester->request("qido", fixture.url("/json"));
                // FAIL records the failure and returns from the test. It throws no
                // ZubReadException, so the catch below cannot swallow it.
                FAIL() << "a second request must be refused: " << nameOf(first) << ", " << nameOf(second);
            } catch (const ZubReadException& e) {
                EXPECT_STREQ(e.what(), "Already requesting");
            }
            // The refused request left the first answer as it was.
            EXPECT_EQ(bodyOf(*requester), "[{\"0020000D\":{\"vr\":\"UI\",\"Value\":[\"1.2.3\"]}}]");
        }
}

// /echo answers with JSON that describes the request as it arrived. P%201 must come through
// unchanged: decoding it would put a space into the request line, and encoding it once more would
// give P%25201.
TEST(DicomWebRequester, SendsItsAcceptHeaderAndAgentToTheUrlObject) {
    kytest::HttpFixture fixture;
    auto requester = fetch(fixture.url("/echo?PatientID=P%201"), 3);
    ASSERT_EQ(requester->getError()->kind, 0);
    const auto echo = nlohmann::json::parse(bodyOf(*requester));
    EXPECT_EQ(echo["method"], "GET");
    EXPECT_EQ(echo["path"], "/echo?PatientID=P%201");
    EXPECT_EQ(echo["headers"]["accept"], "multipart/related;type=\"application/dicom\"");
    EXPECT_EQ(echo["headers"]["user-agent"], "WYN Requester");
}

// /expected/ gives the parts as a JSON array of hex strings and /multipart/ gives the body to
// split, so an independent parser decides what the right parts are.
TEST(DicomWebMultipart, AgreesWithPythonsEmailPackage) {
    kytest::HttpFixture fixture;
    for (const char* name : {"two", "quoted", "preamble", "empty"}) {
        auto expected = fetch(fixture.url(std::string("/expected/") + name), 0);
        const auto parts = nlohmann::json::parse(bodyOf(*expected));
        auto requester = fetch(fixture.url(std::string("/multipart/") + name), 3);
        ASSERT_TRUE(requester->readResponse()) << name;
        // The counts must agree before the loop, because indexing a const JSON array beyond its
        // end is undefined.
        ASSERT_EQ(requester->getPartCount(), static_cast<int>(parts.size())) << name;
        for (int i = 0; i < requester->getPartCount(); ++i) {
            EXPECT_EQ(hexOf(*requester->getPart(i)), parts[static_cast<std::size_t>(i)].get<std::string>())
                << name << " part " << i;
        }
    }
}

// Reads each answer twice, into memory on the worker thread and into the folder on the calling
// thread. The parts must match byte for byte, so that code using them need not know where the
// answer was kept.
TEST(DicomWebMultipart, AnswersKeptInAFolderGiveTheSamePartsAndLeaveNoFile) {
    kytest::HttpFixture fixture;
    kytest::TempDir folder;
    const auto inFolder = [&](ZubRequesterDicomWeb& r) { r.setAnswerFolder(folder.path()); };
    for (const char* name : {"two", "quoted", "preamble"}) {
        auto inMemory = fetch(fixture.url(std::string("/multipart/") + name), 3);
        auto onDisk =
            fetch(fixture.url(std::string("/multipart/") + name), 3, 30, false, RunOn::Here, inFolder);
        ASSERT_TRUE(inMemory->readResponse()) << name;
        ASSERT_TRUE(onDisk->readResponse()) << name;
        ASSERT_EQ(onDisk->getPartCount(), inMemory->getPartCount()) << name;
        for (int i = 0; i < onDisk->getPartCount(); ++i)
            EXPECT_EQ(hexOf(*onDisk->getPart(i)), hexOf(*inMemory->getPart(i))) << name << " part " << i;
        // The file has no name: nothing is left in the folder, whatever way the process ends.
        EXPECT_TRUE(kytest::namesIn(folder.path()).empty()) << name;
    }
    kytest::TempDir gone;
    // Names an entry of a new temporary folder that nothing has created. Keeping the answer there
    // has to end in an error with a text, not in a silent change to memory.
    const std::string missing = gone.file("missing");
    auto failed = fetch(fixture.url("/multipart/two"), 3, 30, false, RunOn::Here,
                        [&](ZubRequesterDicomWeb& r) { r.setAnswerFolder(missing); });
    ASSERT_NE(failed->getError(), nullptr);
    EXPECT_NE(failed->getError()->getMessage().find("cannot keep the answer"), std::string::npos);
}

TEST(DicomWebMultipart, ResponseTextAndBrokenBodies) {
    kytest::HttpFixture fixture;
    auto two = fetch(fixture.url("/multipart/two"), 3);
    ASSERT_TRUE(two->readResponse());
    // Delimiters and part headers are kept and the payloads left out: two parts give a delimiter
    // and a Content-Type line each, followed by the close delimiter, five lines in all.
    EXPECT_EQ(two->getResponseText(), "--abcXYZ\nContent-Type: application/octet-stream\n"
                                      "--abcXYZ\nContent-Type: application/octet-stream\n--abcXYZ--\n");

    auto noClose = fetch(fixture.url("/multipart/noclose"), 3);
    EXPECT_TRUE(noClose->readResponse()) << "a whole last part without the close delimiter still counts";
    EXPECT_EQ(noClose->getPartCount(), 1);

    // Unlike noclose, the last part here is not whole. The entire answer then fails and the count
    // is 0, so a caller gets no parts from a damaged body.
    auto cut = fetch(fixture.url("/multipart/cutlast"), 3);
    EXPECT_FALSE(cut->readResponse());
    EXPECT_EQ(cut->getPartCount(), 0);

    ZubRequesterDicomWeb unknown("http://127.0.0.1:1/x", 1, 1, 1, 1);
    unknown.setAcceptType(11);
    EXPECT_FALSE(unknown.readResponse());
}

// What the worker sizes its buffer and finds delimiters by must reach it before the body does.
TEST(DicomWebRequester, TheSinkHearsLengthAndTypeBeforeTheFirstByte) {
    kytest::HttpFixture fixture;
    // Works one level below the requester, on the connection itself. The three callbacks append to
    // one list, so the order of its entries is the order of the calls.
    platform::net::HttpConnection connection("127.0.0.1", static_cast<std::uint16_t>(fixture.port()), false,
                                             "test");
    std::vector<std::string> events;
    platform::net::HttpRequestOptions options;
    options.onAnnouncedLength = [&](std::uint64_t length) {
        events.push_back("length " + std::to_string(length));
    };
    options.onContentType = [&](const std::string& type) { events.push_back("type " + type); };
    std::size_t received = 0;
    connection.fetch(false, "/multipart/two", {}, {}, options, [&](const char*, std::size_t count) {
        // The number of body pieces is not fixed, so just the first is noted; the list then comes
        // out the same however the answer was divided.
        if (received == 0)
            events.emplace_back("body");
        received += count;
    });
    // The announced length is compared with the bytes counted on arrival, so it has to be exact as
    // well as first.
    EXPECT_EQ(events, (std::vector<std::string>{
                          "length " + std::to_string(received),
                          "type multipart/related; type=\"application/dicom\"; boundary=abcXYZ", "body"}));
}

// The delimiters are found while the answer arrives; a split over those places must give what a
// search of the whole body gives, delimiters cut across pieces, near misses, a preamble, a
// missing close delimiter and a cut last part included, in memory and in a folder.
TEST(DicomWebMultipart, DelimitersFoundInPiecesSplitAsASearchDoes) {
    kytest::HttpFixture fixture;
    kytest::TempDir folder;
    const std::function<void(ZubRequesterDicomWeb&)> keeps[] = {
        nullptr, [&](ZubRequesterDicomWeb& r) { r.setAnswerFolder(folder.path()); }};
    // Six bodies, four piece sizes and two ways of keeping make 48 runs. The delimiter --abcXYZ of
    // "two" has 8 characters: pieces of 1 or 3 cannot hold it whole, pieces of 8 can just do so,
    // and 1000 leaves room for much more.
    for (const char* name : {"two", "quoted", "preamble", "empty", "noclose", "cutlast"})
        for (int piece : {1, 3, 8, 1000})
            for (const auto& keep : keeps) {
                SCOPED_TRACE(std::string(name) + " in pieces of " + std::to_string(piece));
                auto pieces = fetch(fixture.url("/pieces/" + std::string(name) + "?" + std::to_string(piece)),
                                    3, 30, false, RunOn::Worker, keep);
                const CInetHttpThread* worker = pieces->getWorker();
                // Checks that the places recorded on arrival belong to this boundary and reach
                // over the whole body. Without this, a readResponse that searched the body again
                // would pass the comparison too and prove nothing about the recorded places.
                ASSERT_TRUE(worker->getDelimiters().covers(worker->getBoundary(), worker->getBodySize()));
                const bool split = pieces->readResponse();
                const CInetHttpThread::BodyView view = worker->viewBody();
                const std::string body(reinterpret_cast<const char*>(view.data), view.size);
                // Sends nothing. It is handed the finished body without recorded places and so has
                // to search it from start to end, which gives the reference result.
                ZubRequesterDicomWeb searched("http://127.0.0.1:1/x", 1, 1, 1, 1);
                // The two return values are compared instead of being required to be true, because
                // cutlast has to fail both ways.
                EXPECT_EQ(split, searched.splitMultipart(reinterpret_cast<const std::uint8_t*>(body.data()),
                                                         body.size(), worker->getBoundary()));
                EXPECT_EQ(pieces->getResponseText(), searched.getResponseText());
                ASSERT_EQ(pieces->getPartCount(), searched.getPartCount());
                for (int i = 0; i < pieces->getPartCount(); ++i)
                    EXPECT_EQ(hexOf(*pieces->getPart(i)), hexOf(*searched.getPart(i))) << "part " << i;
            }
}

TEST(DicomWebMultipart, PartsKeepTheAnswersBytesAfterTheRequesterIsGone) {
    kytest::HttpFixture fixture;
    auto requester = fetch(fixture.url("/multipart/two"), 3);
    ASSERT_TRUE(requester->readResponse());
    ASSERT_EQ(requester->getPartCount(), 2);
    const std::string first = hexOf(*requester->getPart(0));
    // Copying the shared pointer shares ownership of the bytes. The length is copied too, because
    // the part that holds it goes away with the requester.
    const std::shared_ptr<const std::uint8_t[]> kept = requester->getPart(0)->data;
    const std::int32_t length = requester->getPart(0)->length;
    ASSERT_NE(kept, nullptr);
    // From here on kept is what holds the bytes. If data pointed into the requester without
    // sharing ownership, the loop below would read freed memory.
    requester.reset();
    std::string hex;
    for (std::int32_t i = 0; i < length; ++i) {
        static const char digits[] = "0123456789abcdef";
        hex += digits[kept[static_cast<std::size_t>(i)] >> 4];
        hex += digits[kept[static_cast<std::size_t>(i)] & 15];
    }
    EXPECT_EQ(hex, first);
}

TEST(DicomWebMultipart, SplitsBodiesGivenDirectly) {
    ZubRequesterDicomWeb requester("http://127.0.0.1:1/x", 1, 1, 1, 1);
    // Each part has an empty header block, and the CR LF before a delimiter belongs to the
    // delimiter. Part 0 is therefore "A" with length 1, while part 1 has nothing between its blank
    // line and that CR LF and gets length 0.
    const std::string body = "--B\r\n\r\nA\r\n--B\r\n\r\n\r\n--B--";
    ASSERT_TRUE(
        requester.splitMultipart(reinterpret_cast<const std::uint8_t*>(body.data()), body.size(), "B"));
    ASSERT_EQ(requester.getPartCount(), 2);
    EXPECT_EQ(requester.getPart(0)->length, 1);
    EXPECT_EQ(requester.getPart(1)->length, 0) << "an empty part stays a part";
    // A body without bytes is valid and has no parts; the null pointer goes with size 0. The call
    // also has to clear the two parts of the split before it.
    EXPECT_TRUE(requester.splitMultipart(nullptr, 0, "B"));
    EXPECT_EQ(requester.getPartCount(), 0);
}

// The parameter name is matched in either case, but the value keeps its own, because delimiters
// are compared as exact bytes. Blanks and quotes around the value are removed. What stands before
// the first semicolon is the media type, so "boundary=atstart" names no boundary.
TEST(DicomWebBoundary, ReadFromContentType) {
    const std::pair<const char*, const char*> cases[] = {
        {"multipart/related; type=\"application/dicom\"; boundary=abc", "abc"},
        {"multipart/related; BOUNDARY= \"Mixed_1\" ; type=x", "Mixed_1"},
        {"multipart/related; Boundary=MiXeD", "MiXeD"},
        {"boundary=atstart", ""},
        {"application/dicom+json", ""},
        {"multipart/related; boundary=", ""},
    };
    for (const auto& [header, boundary] : cases)
        EXPECT_EQ(CInetHttpThread::parseBoundary(header), boundary) << header;
}

// The command and its parameter are joined by & and closed by CR LF, which the log writes in
// escaped form. The log line has four fields separated by tabs: path, Accept, Content-Type, which
// is empty here, and body.
TEST(AsyncRequester, PostsTheServerBodyToTheStandIn) {
    kytest::ZubServerProcess server;
    ZubRequesterAsync requester(server.url(), 30, 10, 30, 30);
    requester.request("echo", "TEST");
    requester.wait();
    ASSERT_NE(requester.getError(), nullptr);
    EXPECT_EQ(requester.getError()->kind, 0);
    EXPECT_EQ(requester.getWorker()->getStatus(), 200);
    EXPECT_EQ(bodyOf(requester), "TEST\n");
    const auto log = server.requestLog();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(),
              "/ZubServer/ZubServer.dll\tUser-Agent: HttpRequester\t\tMfcISAPICommand=echo&TEST\\r\\n");
}

// wait has to return though no worker was started, and the getters give neutral values. The null
// error tells "not run" from "went well", since a finished request has an error object of kind 0.
TEST(AsyncRequester, NothingStartedNothingToRead) {
    ZubRequesterAsync requester("http://127.0.0.1:1/x", 1, 1, 1, 1);
    requester.wait();
    EXPECT_EQ(requester.getError(), nullptr);
    EXPECT_FALSE(requester.hasContent());
    EXPECT_EQ(requester.getAdditionalResultCount(), 0);
    EXPECT_EQ(requester.getWarning(), "");
    EXPECT_EQ(requester.getHeaders(), "Accept: User-Agent: HttpRequester\r\n");
}

TEST(AsyncRequester, NoServerIsASendFailureWithItsCode) {
    const int port = kytest::freeLoopbackPort();
    ZubRequesterAsync requester("http://127.0.0.1:" + std::to_string(port) + "/x", 5, 5, 5, 5);
    requester.request("echo", "x");
    requester.wait();
    EXPECT_EQ(requester.getError()->kind, 5);
    // A time-out has the same kind 5 but code 12002, so the code is what separates an unreachable
    // server from a slow one.
    EXPECT_EQ(requester.getError()->code, 12029);
    EXPECT_EQ(requester.getError()->getMessage(), "A connection with the server could not be established");
}

} // namespace zub_requester_dicom_web_test
