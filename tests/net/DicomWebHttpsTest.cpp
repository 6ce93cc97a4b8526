// DICOMweb over HTTPS is verified in full, with the site's own authority ("HTTPS_CA_FILE" of
// section "SERVER") as the only extra trust: certificates made with openssl, the stub over TLS.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "net/DicomWeb.h"
#include "net/DicomWebTestSupport.h"
#include "platform/net/HttpConnection.h"
#include "records/study/StudyInfoList.h"
#include "support/DicomWebStub.h"

namespace {

/// An authority and a server certificate it signs for the subject alternative name.
struct Certificates {
    Certificates(const kytest::TempDir& dir, const std::string& altName) {
        authority = dir.file("ca.pem");
        certificate = dir.file("server.pem");
        key = dir.file("server.key");
        const auto ok = [](const kytest::RunResult& r) {
            if (r.exitCode != 0)
                throw std::runtime_error("openssl failed: " + r.err);
        };
        ok(kytest::run({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
                        dir.file("ca.key"), "-out", authority, "-days", "2", "-subj", "/CN=Hospital CA"}));
        ok(kytest::run({"openssl", "req", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out",
                        dir.file("server.csr"), "-subj", "/CN=dicomweb"}));
        kytest::writeFile(dir.file("ext.cnf"), "subjectAltName=" + altName + "\n");
        ok(kytest::run({"openssl", "x509", "-req", "-in", dir.file("server.csr"), "-CA", authority, "-CAkey",
                        dir.file("ca.key"), "-CAcreateserial", "-out", certificate, "-days", "2", "-extfile",
                        dir.file("ext.cnf")}));
    }
    std::string authority;
    std::string certificate;
    std::string key;
};

bool search(const kytest::DicomWebStub& stub, const std::string& caFile) {
    const auto local =
        nettest::settings("[SERVER]\nHTTPS_CA_FILE=" + caFile + "\n[DICOMWEB:1]\nQIDORS=" + stub.url("/q") +
                          "\nQIDO_CONNECT_TIMEOUT=5\n");
    DicomWeb server(true, 1);
    server.load(nullptr, *local);
    StudyInfoList list(true);
    return server.searchStudy(nullptr, list, "", nullptr, 0) && list.size() == 1;
}

kytest::DicomWebStub::Answer oneStudy() {
    kytest::DicomWebStub::Answer answer;
    answer.headers = {{"Content-Type", "application/dicom+json"}};
    answer.body = "[{\"0020000D\":{\"vr\":\"UI\",\"Value\":[\"1.2.3\"]}}]";
    return answer;
}

} // namespace

TEST(DicomWebHttpsTest, OwnAuthorityOnlyWithTheSettingAndNeverForAnotherHost) {
    ASSERT_TRUE(kytest::haveProgram("openssl"));
    kytest::TempDir dir;
    const Certificates right(dir, "IP:127.0.0.1");
    kytest::DicomWebStub stub(right.certificate, right.key);
    stub.route("/q/studies", oneStudy());
    EXPECT_FALSE(search(stub, "")) << "an unknown authority is refused";
    EXPECT_TRUE(search(stub, right.authority));
    EXPECT_FALSE(search(stub, ""))
        << "a pooled connection checked with the authority is not reused without it";

    kytest::TempDir other;
    const Certificates wrongHost(other, "DNS:images.example");
    kytest::DicomWebStub elsewhere(wrongHost.certificate, wrongHost.key);
    elsewhere.route("/q/studies", oneStudy());
    EXPECT_FALSE(search(elsewhere, wrongHost.authority)) << "the host name is always checked";
}

// Requests of one server share pooled connections and handles; a request that forgives an own
// certificate must neither take a pooled connection nor leave its own in the pool.
TEST(DicomWebHttpsTest, PooledConnectionsOnlyEverPassedTheFullCheck) {
    ASSERT_TRUE(kytest::haveProgram("openssl"));
    using platform::net::HttpConnection;
    kytest::TempDir dir;
    const Certificates own(dir, "IP:127.0.0.1");
    kytest::DicomWebStub stub(own.certificate, own.key);
    stub.route("/q/studies", oneStudy());
    const auto port = static_cast<std::uint16_t>(stub.port());
    const auto get = [&](HttpConnection& connection, bool forgiving, bool shared, const std::string& caFile) {
        platform::net::HttpRequestOptions options;
        options.acceptOwnCertificate = forgiving;
        options.shareConnections = shared;
        options.caFile = caFile;
        options.connectTimeoutMs = 5000;
        std::string body;
        try {
            const auto response =
                connection.fetch(false, "/q/studies", "", "", options,
                                 [&](const char* bytes, std::size_t n) { body.append(bytes, n); });
            return response->status() == 200 && body == oneStudy().body;
        } catch (const platform::net::HttpError& e) {
            EXPECT_EQ(e.code(), platform::net::kHttpSecurityFailure) << e.what();
            return false;
        }
    };
    struct Step {
        bool newConnection;
        bool forgiving;
        bool shared;
        bool withAuthority;
        bool succeeds;
    };
    const Step steps[] = {
        {true, true, false, false, true},    // forgiven on an own connection
        {false, false, true, false, false},  // the same object, now strict and pooled: refused
        {true, false, true, false, false},   // a new object, strict and pooled: refused
        {false, true, true, false, true},    // forgiving while asking for the pool: forgiven apart
        {true, false, true, false, false},   // ... and it left nothing in the pool
        {false, false, false, false, false}, // strict on its own handle after a forgiving one
        {true, false, true, true, true},     // the authority makes the strict check pass
        {true, false, true, false, false},   // that pooled connection is not taken without it
    };
    std::unique_ptr<HttpConnection> connection;
    int index = 0;
    for (const Step& step : steps) {
        if (step.newConnection || !connection)
            connection = std::make_unique<HttpConnection>("127.0.0.1", port, true, "test");
        EXPECT_EQ(get(*connection, step.forgiving, step.shared, step.withAuthority ? own.authority : ""),
                  step.succeeds)
            << "step " << index;
        ++index;
    }
}
