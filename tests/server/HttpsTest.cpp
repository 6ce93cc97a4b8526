/*
 * Checks the requester's TLS behaviour against a server that uses certificates made on the spot
 * with OpenSSL. The main test is run once per case: it builds a key and certificate with the
 * case's names and dates, writes them as PEM files, starts the server on them and either gets an
 * echo or a failure with the expected reason. Accepting the user's own certificate must excuse an
 * unknown issuer but not a wrong host or date. A separate test holds back the handshake to see
 * that the server waits.
 */
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <cstdio>
#include <memory>

#include "core/messages/Messages.h"
#include "core/streams/ZubStream.h"
#include "server/ZubRequester.h"
#include "support/ZubServerProcess.h"

namespace {

// Lets unique_ptr release the key through OpenSSL, which counts references.
struct KeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertDeleter {
    void operator()(X509* cert) const { X509_free(cert); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyDeleter>;
using Cert = std::unique_ptr<X509, CertDeleter>;

Key newKey() {
    return Key(EVP_RSA_gen(2048));
}

/// A certificate for the key, valid from notBefore to notAfter days from now, naming the
/// subject alternative names; signed by the issuer, or by itself.
Cert newCertificate(EVP_PKEY* key, const char* commonName, const char* altNames, long notBefore,
                    long notAfter, EVP_PKEY* issuerKey = nullptr, X509* issuer = nullptr,
                    bool authority = false) {
    Cert cert(X509_new());
    // The field counts from zero, so 2 means version 3, the version that allows the extensions
    // added below.
    X509_set_version(cert.get(), 2);
    // The serial numbers differ so that an authority and the certificate it issues do not share
    // one.
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), authority ? 1 : 2);
    // Days become seconds: -1 gives -86400, a start one day ago, and 2 gives a start in two days.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), notBefore * 86400);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), notAfter * 86400);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName),
                               -1, -1, 0);
    // Without an issuer the certificate names itself, which makes it self-signed together with the
    // choice of key below.
    X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : name);
    X509V3_CTX context;
    X509V3_set_ctx(&context, issuer ? issuer : cert.get(), cert.get(), nullptr, nullptr, 0);
    auto add = [&](int nid, const char* value) {
        X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
        X509_add_ext(cert.get(), extension, -1);
        // X509_add_ext stores a copy, so the extension made here is still ours to free.
        X509_EXTENSION_free(extension);
    };
    add(NID_basic_constraints, authority ? "critical,CA:TRUE" : "CA:FALSE");
    if (altNames)
        add(NID_subject_alt_name, altNames);
    // Signing comes last because the signature covers the names, dates and extensions set above.
    X509_sign(cert.get(), issuerKey ? issuerKey : key, EVP_sha256());
    return cert;
}

void writePem(const std::string& path, EVP_PKEY* key, X509* cert, X509* chain = nullptr) {
    FILE* file = std::fopen(path.c_str(), "w");
    // The server's own certificate has to come first in the file, with its issuer after it; a
    // chain in the other order would not match the key.
    if (cert)
        PEM_write_X509(file, cert);
    if (chain)
        PEM_write_X509(file, chain);
    if (key)
        PEM_write_PrivateKey(file, key, nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(file);
}

// One certificate and the expected result. The dates are days from now, and reason is a piece of
// the error text, read only when connects is false.
struct TlsCase {
    const char* name;
    const char* altNames;
    long notBefore;
    long notAfter;
    bool signedByOwnAuthority;
    bool acceptOwn;
    bool connects;
    const char* reason;
};

class HttpsServer : public ::testing::TestWithParam<TlsCase> {
protected:
    void SetUp() override { util::loadMessageTable("en"); }
    // A fixture member, so the PEM files outlast the server that the test body starts on them.
    kytest::TempDir files;
};

TEST_P(HttpsServer, AcceptOwnCertificateForgivesOnlyTheIssuer) {
    const TlsCase& c = GetParam();
    Key key = newKey();
    Cert cert;
    Cert authority;
    // The authority's key is needed just for signing and may go at the end of this block, but its
    // certificate is kept to be written into the chain.
    if (c.signedByOwnAuthority) {
        Key authorityKey = newKey();
        authority =
            newCertificate(authorityKey.get(), "Hospital CA", nullptr, -1, 30, nullptr, nullptr, true);
        cert = newCertificate(key.get(), "images", c.altNames, c.notBefore, c.notAfter, authorityKey.get(),
                              authority.get());
    } else {
        cert = newCertificate(key.get(), "images", c.altNames, c.notBefore, c.notAfter);
    }
    writePem(files.file("cert.pem"), nullptr, cert.get(), authority.get());
    writePem(files.file("key.pem"), key.get(), nullptr);
    kytest::ZubServerProcess server({"--cert", files.file("cert.pem"), "--key", files.file("key.pem")});

    ZubRequester requester(nullptr);
    requester.setServerUrl(server.url(), "");
    requester.setAcceptOwnCert(c.acceptOwn);
    EXPECT_EQ(requester.getScheme(), platform::net::kSchemeHttps);
    if (c.connects) {
        EXPECT_EQ(requester.requestString("echo", "test"), "test");
    } else {
        try {
            requester.requestString("echo", "test");
            FAIL() << "connected";
        } catch (const ZubReadException& e) {
            // The reason curl names: the fault the case was built with, nothing else.
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
        }
        // The refusal must come during the handshake, before a request is sent, so the server has
        // logged none.
        EXPECT_TRUE(server.requestLog().empty());
    }
}

// A loaded machine may hold a client seconds between its connect and its hello (it loads its
// certificate store, checks chains): the server must still take the handshake then.
class HttpsHandshake : public ::testing::Test {
protected:
    kytest::TempDir files;
};

TEST_F(HttpsHandshake, AClientSlowToSayHelloIsStillServed) {
    Key key = newKey();
    Cert cert = newCertificate(key.get(), "images", "IP:127.0.0.1", -1, 30);
    writePem(files.file("cert.pem"), nullptr, cert.get());
    writePem(files.file("key.pem"), key.get(), nullptr);
    kytest::ZubServerProcess server({"--cert", files.file("cert.pem"), "--key", files.file("key.pem")});

    // A plain socket separates the TCP connection from the TLS hello, which lets the test put a
    // delay between them.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(server.port()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // The server has accepted the connection but gets no bytes for three seconds; a handshake
    // limit below that would close it here.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    SSL* ssl = SSL_new(context);
    SSL_set_fd(ssl, fd);
    // 1 means a completed handshake. A new client context does not verify the peer, so the
    // self-signed certificate plays no part in the result.
    EXPECT_EQ(SSL_connect(ssl), 1) << "the server closed the connection before the hello";
    SSL_free(ssl);
    SSL_CTX_free(context);
    ::close(fd);
}

// The refused cases with acceptOwn set have one fault each beyond the issuer: the host name, an
// end date one day past, or a start two days ahead. The case name becomes the suffix of the test
// name, so it may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Certificates, HttpsServer,
    ::testing::Values(
        TlsCase{"SelfSignedRefusedByDefault", "IP:127.0.0.1", -1, 30, false, false, false,
                "self-signed certificate"},
        TlsCase{"SelfSignedAccepted", "IP:127.0.0.1", -1, 30, false, true, true, ""},
        TlsCase{"OwnAuthorityAccepted", "IP:127.0.0.1,DNS:localhost", -1, 30, true, true, true, ""},
        TlsCase{"OwnAuthorityRefusedByDefault", "IP:127.0.0.1", -1, 30, true, false, false,
                "certificate chain"},
        TlsCase{"WrongHostRefused", "DNS:other.example", -1, 30, false, true, false, "subject name"},
        TlsCase{"ExpiredRefused", "IP:127.0.0.1", -30, -1, false, true, false, "expired"},
        TlsCase{"NotYetValidRefused", "IP:127.0.0.1", 2, 30, true, true, false, "not yet valid"}),
    [](const ::testing::TestParamInfo<TlsCase>& info) { return std::string(info.param.name); });

} // namespace
