#pragma once

// Syslog receivers started for a test: rsyslog (a real RFC 5424 parser, over UDP or TLS) and a
// strict Python receiver that checks every header field and keeps the message bytes.

#include "support/TestSupport.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace kytest {

/// A certificate authority and a server certificate for 127.0.0.1 signed by it, made by openssl.
struct TestCertificates {
    explicit TestCertificates(const TempDir& dir, const std::string& prefix = "");
    std::string caFile;
    std::string certFile;
    std::string keyFile;
};

/// rsyslogd on a free loopback port, writing one line of parsed fields per message:
/// "pri=.. fac=.. sev=.. ts=.. host=.. app=.. procid=.. msgid=.. sd=.. msg=..".
class Rsyslog {
public:
    /// With certificates it listens over TLS (octet-counted frames), else over UDP.
    explicit Rsyslog(const TestCertificates* tls = nullptr);
    int port() const { return m_port; }
    /// Waits until at least count lines arrived (beyond the start-up probe) and returns them.
    std::vector<std::string> lines(std::size_t count,
                                   std::chrono::milliseconds timeout = std::chrono::seconds(10));

private:
    TempDir m_dir;
    int m_port = 0;
    std::unique_ptr<ChildProcess> m_process;
    std::size_t m_skip = 0;
};

/// A Python receiver that parses each message with a strict RFC 5424 pattern and writes one
/// line per message: "OK pri ts host app procid msgid sd <hex of msg>" or "BAD <hex>".
class StrictReceiver {
public:
    /// With certificates it accepts TLS connections and reads octet-counted frames.
    explicit StrictReceiver(const TestCertificates* tls = nullptr);
    int port() const { return m_port; }
    std::vector<std::string> lines(std::size_t count,
                                   std::chrono::milliseconds timeout = std::chrono::seconds(10));

private:
    TempDir m_dir;
    int m_port = 0;
    std::unique_ptr<ChildProcess> m_process;
};

} // namespace kytest
