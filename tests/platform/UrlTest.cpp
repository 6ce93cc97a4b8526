/*
 * Runs a table of addresses through the URL parser and compares every part it splits off. Accepted
 * rows cover the default ports, the path that is filled in when absent, and brackets removed from
 * an IPv6 host; refused rows must leave the output alone.
 */
#include <gtest/gtest.h>

#include "platform/net/Url.h"

namespace {

using platform::net::ParsedUrl;

struct UrlCase {
    const char* url;
    // When this is false the later fields are fillers and are not compared.
    bool parses;
    platform::net::UrlScheme scheme;
    const char* host;
    int port;
    const char* object;
    const char* user;
    const char* password;
};

class UrlParse : public ::testing::TestWithParam<UrlCase> {};

TEST_P(UrlParse, SplitsTheParts) {
    const UrlCase& c = GetParam();
    ParsedUrl url;
    // A marker that shows whether a failed parse wrote to the caller's object.
    url.host = "untouched";
    ASSERT_EQ(platform::net::parseUrl(c.url, url), c.parses) << c.url;
    if (!c.parses) {
        EXPECT_EQ(url.host, "untouched");
        return;
    }
    EXPECT_EQ(url.scheme, c.scheme);
    EXPECT_EQ(url.host, c.host);
    EXPECT_EQ(url.port, c.port);
    EXPECT_EQ(url.object, c.object);
    EXPECT_EQ(url.user, c.user);
    EXPECT_EQ(url.password, c.password);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UrlParse,
    ::testing::Values(
        UrlCase{"http://server/ZubServer/ZubServer.dll", true, platform::net::kSchemeHttp, "server", 80,
                "/ZubServer/ZubServer.dll", "", ""},
        UrlCase{"HTTPS://Server:8443", true, platform::net::kSchemeHttps, "Server", 8443, "/", "", ""},
        UrlCase{"ftp://user:pw@files.example/a/b.lzh", true, platform::net::kSchemeFtp, "files.example", 21,
                "/a/b.lzh", "user", "pw"},
        UrlCase{"gopher://old.example", true, platform::net::kSchemeGopher, "old.example", 70, "/", "", ""},
        UrlCase{"http://[::1]:8080/x?y=1", true, platform::net::kSchemeHttp, "::1", 8080, "/x?y=1", "", ""},
        UrlCase{"http://host?q", true, platform::net::kSchemeHttp, "host", 80, "/?q", "", ""},
        UrlCase{"file://host/x", true, platform::net::kSchemeOther, "host", 0, "/x", "", ""},
        UrlCase{"server/path", false, platform::net::kSchemeOther, "", 0, "", "", ""},
        UrlCase{"http:///path", false, platform::net::kSchemeOther, "", 0, "", "", ""},
        UrlCase{"http://host:0/", false, platform::net::kSchemeOther, "", 0, "", "", ""},
        UrlCase{"http://host:65536/", false, platform::net::kSchemeOther, "", 0, "", "", ""},
        UrlCase{"http://host:8x/", false, platform::net::kSchemeOther, "", 0, "", "", ""},
        UrlCase{"1http://host/", false, platform::net::kSchemeOther, "", 0, "", "", ""}));

} // namespace
