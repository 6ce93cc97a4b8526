/*
 * Starts syslog receivers as child processes on loopback ports and reads back the lines they write
 * to a file. Each constructor puts its config or script into a private temporary directory, starts
 * the child and throws if it does not come up in time. After that, lines() polls the child's
 * out.log until enough lines are there. For TLS, the certificates must exist first, since only
 * their paths are handed to the child.
 */
#include "SyslogPeers.h"

#include <sstream>
#include <stdexcept>
#include <thread>

namespace kytest {

namespace {

// The last line is returned even without its newline, so a line the receiver is still writing can
// appear cut short. An empty file gives no lines.
std::vector<std::string> readLines(const std::string& path) {
    std::vector<std::string> lines;
    std::istringstream in(readFile(path));
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Throws with openssl's error output on a non-zero exit, so no caller goes on with certificate
// files that were not made.
void openssl(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {"openssl"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const RunResult result = run(argv);
    if (result.exitCode != 0) {
        throw std::runtime_error("openssl failed: " + result.err);
    }
}

// Arguments are the output file, the port file and, for TLS, certificate and key. The header
// "<14>1 2024-01-01T00:00:00Z h a p m - hi" becomes "OK 14 2024-01-01T00:00:00Z h a p m - 6869";
// the message is in hex so that a newline in it cannot split the line. A priority above 191
// (facility 23 * 8 + severity 7) is BAD. Over TLS a connection is read to its end before its
// frames, such as "5 hello", are cut apart, so nothing is recorded until the sender closes. The
// output is unbuffered, so each record can be read at once.
constexpr const char* kStrictReceiver = R"PY(
import re, socket, ssl, sys
out, ready = sys.argv[1], sys.argv[2]
tls = len(sys.argv) > 3
RX = re.compile(rb'^<(\d{1,3})>1 (\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(?:\.\d{1,6})?(?:Z|[+-]\d\d:\d\d)) '
                rb'([!-~]{1,255}) ([!-~]{1,48}) ([!-~]{1,128}) ([!-~]{1,32}) (-|(?:\[[^\]]*\])+)(?: (.*))?$', re.S)
def record(f, d):
    m = RX.match(d)
    if m and int(m.group(1)) <= 191:
        f.write(b'OK %s %s %s %s %s %s %s %s\n' % (m.group(1), m.group(2), m.group(3), m.group(4), m.group(5),
                                                   m.group(6), m.group(7), (m.group(8) or b'').hex().encode()))
    else:
        f.write(b'BAD ' + d.hex().encode() + b'\n')
with open(out, 'ab', buffering=0) as f:
    if not tls:
        s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4 << 20)
        s.bind(('127.0.0.1', 0))
        open(ready, 'w').write(str(s.getsockname()[1]))
        while True:
            d, _ = s.recvfrom(65535)
            record(f, d)
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(sys.argv[3], sys.argv[4])
    s = socket.socket(); s.bind(('127.0.0.1', 0)); s.listen(8)
    open(ready, 'w').write(str(s.getsockname()[1]))
    while True:
        c, _ = s.accept()
        try:
            c = ctx.wrap_socket(c, server_side=True)
            data = b''
            while True:
                chunk = c.recv(65536)
                if not chunk:
                    break
                data += chunk
        except (ssl.SSLError, OSError) as e:
            f.write(b'TLSERROR ' + str(e).encode().replace(b'\n', b' ') + b'\n')
            continue
        while data:
            m = re.match(rb'([1-9][0-9]*) ', data)
            if not m:
                f.write(b'BADFRAME ' + data.hex().encode() + b'\n'); break
            n = int(m.group(1)); body = data[m.end():m.end() + n]; data = data[m.end() + n:]
            if len(body) != n:
                f.write(b'SHORTFRAME ' + body.hex().encode() + b'\n'); break
            record(f, body)
)PY";

} // namespace

// The CA comes first because its key signs the server's request. The prefix lets several sets
// share one directory without overwriting each other.
TestCertificates::TestCertificates(const TempDir& dir, const std::string& prefix)
    : caFile(dir.file(prefix + "ca.pem")), certFile(dir.file(prefix + "cert.pem")),
      keyFile(dir.file(prefix + "key.pem")) {
    const std::string caKey = dir.file(prefix + "ca.key");
    const std::string request = dir.file(prefix + "server.csr");
    const std::string extensions = dir.file(prefix + "ext.cnf");
    // A client that connects to an IP address checks it against an IP entry here, not against a
    // DNS name. It goes in through -extfile when signing, because "openssl x509 -req" does not
    // copy extensions from the request by default.
    writeFile(extensions, "subjectAltName=IP:127.0.0.1\n");
    // -nodes leaves the key unencrypted; otherwise openssl would ask for a passphrase and the test
    // would hang or fail.
    openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", caKey, "-out", caFile, "-days", "2",
             "-subj", "/CN=Audit Test CA " + prefix});
    openssl({"req", "-newkey", "rsa:2048", "-nodes", "-keyout", keyFile, "-out", request, "-subj",
             "/CN=127.0.0.1"});
    openssl({"x509", "-req", "-in", request, "-CA", caFile, "-CAkey", caKey, "-CAcreateserial", "-out",
             certFile, "-days", "2", "-extfile", extensions});
}

Rsyslog::Rsyslog(const TestCertificates* tls) {
    // The port is chosen before the start because it has to be written into the configuration.
    m_port = freeLoopbackPort();
    const std::string work = m_dir.file("work");
    run({"mkdir", "-p", work});
    // The global( statement stays open here so that the TLS settings can be added before it is
    // closed below.
    std::string config = "global(workDirectory=\"" + work + "\"";
    if (tls != nullptr) {
        config += " DefaultNetstreamDriver=\"gtls\" DefaultNetstreamDriverCAFile=\"" + tls->caFile +
                  "\" DefaultNetstreamDriverCertFile=\"" + tls->certFile +
                  "\" DefaultNetstreamDriverKeyFile=\"" + tls->keyFile + "\"";
    }
    config += ")\n";
    if (tls != nullptr) {
        // Mode 1 means TLS only, and "anon" means clients need no certificate of their own.
        config += "module(load=\"imtcp\" StreamDriver.Name=\"gtls\" StreamDriver.Mode=\"1\" "
                  "StreamDriver.AuthMode=\"anon\")\n"
                  "input(type=\"imtcp\" address=\"127.0.0.1\" port=\"" +
                  std::to_string(m_port) + "\" ruleset=\"ci\")\n";
    } else {
        config += "module(load=\"imudp\")\ninput(type=\"imudp\" address=\"127.0.0.1\" port=\"" +
                  std::to_string(m_port) + "\" ruleset=\"ci\")\n";
    }
    // msg stands last because its text may hold spaces and "=", which would blur any field after
    // it.
    config += "template(name=\"fields\" type=\"string\" string=\"pri=%pri% fac=%syslogfacility% "
              "sev=%syslogseverity% ts=%timereported:::date-rfc3339% host=%hostname% app=%app-name% "
              "procid=%procid% msgid=%msgid% sd=%structured-data% msg=%msg%\\n\")\n"
              "ruleset(name=\"ci\") {\n  action(type=\"omfile\" file=\"" +
              m_dir.file("out.log") + "\" template=\"fields\")\n}\n";
    writeFile(m_dir.file("rsyslog.conf"), config);
    // -n keeps rsyslogd in the foreground, so the child process is the daemon itself. Its own pid
    // file avoids a clash with a system rsyslogd.
    m_process = std::make_unique<ChildProcess>(std::vector<std::string>{"/usr/sbin/rsyslogd", "-n", "-f",
                                                                        m_dir.file("rsyslog.conf"), "-i",
                                                                        m_dir.file("rsyslogd.pid")},
                                               m_dir.file("rsyslogd.log"));
    // An open TCP port is proof enough here. No probe is sent, so m_skip stays 0.
    if (tls != nullptr) {
        if (!waitForPort(m_port)) {
            throw std::runtime_error("rsyslogd did not start: " + readFile(m_dir.file("rsyslogd.log")));
        }
        return;
    }
    // UDP has no connection to wait for: probe until rsyslog writes a probe line.
    const bool up = waitUntil([&] {
        // Every poll sends another probe, since datagrams sent before the socket is bound are
        // lost. Several probe lines can therefore be written.
        run({"logger", "--rfc5424", "-d", "-n", "127.0.0.1", "-P", std::to_string(m_port), "probe"});
        return !readLines(m_dir.file("out.log")).empty();
    });
    if (!up) {
        throw std::runtime_error("rsyslogd did not start: " + readFile(m_dir.file("rsyslogd.log")));
    }
    // Gives probes still under way time to be written, so that the count below covers them.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    m_skip = readLines(m_dir.file("out.log")).size();
}

std::vector<std::string> Rsyslog::lines(std::size_t count, std::chrono::milliseconds timeout) {
    std::vector<std::string> found;
    waitUntil(
        [&] {
            const auto all = readLines(m_dir.file("out.log"));
            // The min keeps the start inside the range if the file holds fewer lines than were
            // skipped.
            found.assign(all.begin() + static_cast<long>(std::min(m_skip, all.size())), all.end());
            // Late probe lines are dropped.
            std::erase_if(
                found, [](const std::string& line) { return line.find("msg=probe") != std::string::npos; });
            return found.size() >= count;
        },
        timeout);
    return found;
}

// The script picks its own port and writes it to the port file only after binding, so a filled
// file means the socket exists. Passing the certificate arguments is what switches the script to
// TLS.
StrictReceiver::StrictReceiver(const TestCertificates* tls) {
    writeFile(m_dir.file("recv.py"), kStrictReceiver);
    std::vector<std::string> argv = {"/usr/bin/python3", m_dir.file("recv.py"), m_dir.file("out.log"),
                                     m_dir.file("port")};
    if (tls != nullptr) {
        argv.push_back(tls->certFile);
        argv.push_back(tls->keyFile);
    }
    m_process = std::make_unique<ChildProcess>(argv, m_dir.file("recv.log"));
    if (!waitUntil([&] { return !readFile(m_dir.file("port")).empty(); })) {
        throw std::runtime_error("receiver did not start: " + readFile(m_dir.file("recv.log")));
    }
    m_port = std::stoi(readFile(m_dir.file("port")));
}

// On a timeout this returns what has arrived so far, so callers must check the size.
std::vector<std::string> StrictReceiver::lines(std::size_t count, std::chrono::milliseconds timeout) {
    std::vector<std::string> found;
    waitUntil(
        [&] {
            found = readLines(m_dir.file("out.log"));
            return found.size() >= count;
        },
        timeout);
    return found;
}

} // namespace kytest
