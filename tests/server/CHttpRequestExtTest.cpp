/*
 * Runs HTTP GET requests against a local server process and checks what reaches the subclass hook:
 * whole bodies on success, an exception with the server's text on failure. A small request class
 * stores the body and counts its calls, which separates an empty answer from no answer. Images are
 * plain files in the server's data folder, and the server's request log shows whether anything was
 * sent.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "core/messages/Messages.h"
#include "core/streams/MemZubStream.h"
#include "server/CHttpRequestExt.h"
#include "support/TestSupport.h"
#include "support/ZubServerProcess.h"

namespace c_http_request_ext_test {

using kytest::ZubServerProcess;

/// Keeps the body it was handed.
class BodyRequest : public CHttpRequestExt {
public:
    std::string body;
    int answers = 0;

protected:
    // The buffer takes its full size before the read, because read fills existing memory.
    void onAnswer(MemZubStream& stream) override {
        ++answers;
        body.resize(static_cast<std::size_t>(stream.getLength()));
        stream.read(body.data(), body.size());
    }
};

std::string failureOf(BodyRequest& request, const std::string& url) {
    try {
        request.get(url);
    } catch (const CHttpRequestExt::HttpRequestException& e) {
        return e.what();
    }
    return "(no exception)";
}

class CHttpRequestExtTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The failure texts compared below are the English ones.
        util::loadMessageTable("en");
        std::filesystem::create_directories(server.dataFolder() + "xjpeg");
    }
    std::string url(const std::string& sop) const {
        return server.url() + "?xJpeg&createDate=20240101&studyIUID=1.2&seriesIUID=1.2.3&sopIUID=" + sop +
               "&position=0&discNo=&discSide=&flag12=0&wlScale=&offset=&matrics=128"
               "&imageType=dicom&square=true&outtable=false";
    }
    ZubServerProcess server;
};

TEST_F(CHttpRequestExtTest, BodiesArriveWholeAsCurlGetsThem) {
    std::string bytes(5000, '\0');
    // 7 is odd, so i * 7 runs through all 256 byte values, zero and line ends included; a body cut
    // or translated as text would differ.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7);
    kytest::writeFile(server.dataFolder() + "xjpeg/1.2.3.4.jpg", bytes);
    kytest::writeFile(server.dataFolder() + "xjpeg/1.2.3.5.jpg", "");
    BodyRequest request;
    request.get(url("1.2.3.4"));
    EXPECT_EQ(request.body, bytes);
    // curl fetches the same URL to the same bytes.
    const kytest::RunResult curl = kytest::run({"curl", "-s", "-f", url("1.2.3.4")});
    ASSERT_EQ(curl.exitCode, 0) << curl.err;
    EXPECT_EQ(curl.out, bytes);

    BodyRequest empty;
    empty.get(url("1.2.3.5"));
    // An empty file still counts as an answer: the hook runs once with length 0.
    EXPECT_EQ(empty.answers, 1);
    EXPECT_TRUE(empty.body.empty());
    const auto log = server.requestLog();
    ASSERT_FALSE(log.empty());
    EXPECT_NE(log.back().find("GET"), std::string::npos);
}

TEST_F(CHttpRequestExtTest, FailuresCarryTheServersText) {
    BodyRequest request;
    EXPECT_EQ(failureOf(request, url("1.2x")), "Status Code 400 was acquired: bad sopIUID");
    EXPECT_EQ(failureOf(request, url("9.9")), "Internal Server Error: no image 9.9");
    EXPECT_EQ(request.answers, 0);

    // Both malformed cases must fail before a connection is made, so the log may not grow.
    const std::size_t before = server.requestLog().size();
    const std::string https = "https://127.0.0.1:" + std::to_string(server.port()) + "/x?xJpeg";
    EXPECT_EQ(failureOf(request, https), "Failed to analyze URL:  " + https);
    EXPECT_EQ(failureOf(request, "not a url"), "Failed to analyze URL:  not a url");
    EXPECT_EQ(server.requestLog().size(), before); // nothing was sent
    // The wording of a refused connection is left open; the request just has to throw.
    EXPECT_NE(failureOf(request, "http://127.0.0.1:1/x?xJpeg"), "(no exception)");
}

} // namespace c_http_request_ext_test
