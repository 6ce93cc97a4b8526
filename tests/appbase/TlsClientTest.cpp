// The TLS client of the audit sender against Python's ssl server: a peer that hangs up while we
// write is a failure to report, never the end of the program.

#include "SyslogPeers.h"

#include "platform/net/TlsClient.h"

#include <gtest/gtest.h>

#include <csignal>

TEST(TlsClientTest, ReportsAPeerThatHangsUpWhileWeWrite) {
    kytest::TempDir dir;
    const kytest::TestCertificates tls(dir);
    kytest::writeFile(dir.file("server.py"), R"(
import socket, ssl, sys
ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
ctx.load_cert_chain(sys.argv[1], sys.argv[2])
s = socket.socket(); s.bind(('127.0.0.1', 0)); s.listen(4)
open(sys.argv[3], 'w').write(str(s.getsockname()[1]))
while True:
    c, _ = s.accept()
    try:
        c = ctx.wrap_socket(c, server_side=True)
    except (ssl.SSLError, OSError):
        continue
    c.close()
)");
    kytest::ChildProcess server(
        {"/usr/bin/python3", dir.file("server.py"), tls.certFile, tls.keyFile, dir.file("port")},
        dir.file("server.log"));
    ASSERT_TRUE(kytest::waitUntil([&] { return !kytest::readFile(dir.file("port")).empty(); }));
    const int port = std::stoi(kytest::readFile(dir.file("port")));
    platform::net::TlsOptions options;
    options.caFile = tls.caFile;
    // The peer closes right after the handshake; whether a write then meets the reset (and the
    // system raises SIGPIPE) depends on timing, so several connections are tried. The text is
    // larger than the two socket buffers of a loopback connection can ever hold together (4 MB
    // to send at most, and here up to 32 MB to receive), so no send ends before a slow peer
    // closes.
    const std::string big(64 << 20, 'a');
    for (int attempt = 0; attempt < 12; ++attempt) {
        EXPECT_THROW(platform::net::sendOverTls("127.0.0.1", port, big, options), platform::net::TlsError);
    }
    sigset_t pending;
    sigpending(&pending);
    EXPECT_FALSE(sigismember(&pending, SIGPIPE)) << "a SIGPIPE was left pending";

    options.caFile = dir.file("missing.pem");
    EXPECT_THROW(platform::net::sendOverTls("127.0.0.1", port, "x", options), platform::net::TlsError);
    options.caFile = tls.caFile;
    EXPECT_THROW(platform::net::sendOverTls("127.0.0.1", kytest::freeLoopbackPort(), "x", options),
                 platform::net::TlsError);
}
