#pragma once

#include <chrono>
#include <stdexcept>
#include <string>

namespace platform::net {

/// A TLS connection that could not be made or used; the text says why.
class TlsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TlsOptions {
    /// PEM file of the trusted certificates; empty: the system's store.
    std::string caFile;
    /// Limit of the connect, the handshake and each write.
    std::chrono::milliseconds timeout{10000};
};

/// Connects over TCP to host:port (IPv4; a dotted address or a name), checks the server's
/// certificate chain and that it names host (as a DNS name or an IP address), writes the bytes
/// and closes the connection cleanly. Throws TlsError on any failure.
void sendOverTls(const std::string& host, int port, const std::string& bytes, const TlsOptions& options);

} // namespace platform::net
