/*
 * One call sends a block of bytes over a new TLS connection and reads no reply from the peer.
 * sendOverTls builds the context, connects the TCP socket, sets the expected host and only then
 * shakes hands, since the certificate is checked against that host during the handshake. Failures
 * on this path are thrown as TlsError, with text taken from OpenSSL's error queue, the resolver or
 * errno. The socket, session and context sit in owning objects, so a throw at any step releases
 * what was made before it.
 */
#include "platform/net/TlsClient.h"

#include "platform/crypto/OpenSslLibrary.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>

namespace platform::net {

namespace {

struct ContextFree {
    void operator()(SSL_CTX* context) const { crypto::libssl().SSL_CTX_free(context); }
};
struct SslFree {
    void operator()(SSL* ssl) const { crypto::libssl().SSL_free(ssl); }
};

class Socket {
public:
    explicit Socket(int fd) : m_fd(fd) {}
    ~Socket() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return m_fd; }

private:
    int m_fd;
};

// Takes the oldest entry of this thread's error queue, then empties the queue so that leftovers
// don't show up in the text of a later failure. With an empty queue the step alone is the text.
std::string sslErrorText(const char* step) {
    std::string text = step;
    const unsigned long code = crypto::libcrypto().ERR_get_error();
    if (code != 0) {
        char buffer[256];
        crypto::libcrypto().ERR_error_string_n(code, buffer, sizeof buffer);
        text += ": ";
        text += buffer;
    }
    crypto::libcrypto().ERR_clear_error();
    return text;
}

/// A repository that drops the connection must not end the program by SIGPIPE: the signal is
/// held back on this thread while we write, and one raised meanwhile is taken off again.
class SigPipeHold {
public:
    SigPipeHold() {
        sigemptyset(&m_pipe);
        sigaddset(&m_pipe, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        // A SIGPIPE that was pending beforehand is not ours, and the destructor must leave it for
        // its owner.
        m_wasPending = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &m_pipe, &m_old);
    }
    ~SigPipeHold() {
        if (!m_wasPending) {
            const timespec none{};
            // The zero time-out makes this a poll that ends once no SIGPIPE is pending. It has to
            // run before the old mask returns, or the signal would be delivered at that moment.
            while (sigtimedwait(&m_pipe, nullptr, &none) == SIGPIPE) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &m_old, nullptr);
    }
    SigPipeHold(const SigPipeHold&) = delete;
    SigPipeHold& operator=(const SigPipeHold&) = delete;

private:
    sigset_t m_pipe{};
    sigset_t m_old{};
    bool m_wasPending = false;
};

// The limit applies to each single socket call, not to the whole exchange. For example, 2500 ms
// becomes 2 s and 500000 µs; a zero limit means no time-out to the kernel.
void setTimeouts(int fd, std::chrono::milliseconds timeout) {
    timeval limit{};
    limit.tv_sec = static_cast<time_t>(timeout.count() / 1000);
    limit.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

// Returns a connected, blocking descriptor that the caller must close.
int connectTcp(const std::string& host, int port, std::chrono::milliseconds timeout) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (const int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found); rc != 0) {
        throw TlsError("cannot resolve " + host + ": " + ::gai_strerror(rc));
    }
    // Owns the resolver's list, so it is freed on the throws below as well as on return.
    std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> addresses(found, &::freeaddrinfo);
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        throw TlsError(std::string("cannot open a socket: ") + std::strerror(errno));
    }
    // Set before connecting because on Linux the send time-out also bounds connect.
    setTimeouts(fd, timeout);
    if (::connect(fd, addresses->ai_addr, addresses->ai_addrlen) != 0) {
        // Saved first, since close may overwrite errno.
        const int error = errno;
        ::close(fd);
        throw TlsError("cannot connect to " + host + ":" + service + ": " + std::strerror(error));
    }
    return fd;
}

std::unique_ptr<SSL_CTX, ContextFree> makeContext(const TlsOptions& options) {
    std::unique_ptr<SSL_CTX, ContextFree> context(
        crypto::libssl().SSL_CTX_new(crypto::libssl().TLS_client_method()));
    if (!context) {
        throw TlsError(sslErrorText("cannot make a TLS context"));
    }
    crypto::libssl().SSL_CTX_ctrl(context.get(), SSL_CTRL_SET_MIN_PROTO_VERSION, TLS1_2_VERSION, nullptr);
    // With this mode the handshake itself fails when the server's certificate chain does not
    // verify.
    crypto::libssl().SSL_CTX_set_verify(context.get(), SSL_VERIFY_PEER, nullptr);
    // A given caFile is loaded instead of the default certificate locations, not in addition to
    // them.
    const int loaded =
        options.caFile.empty()
            ? crypto::libssl().SSL_CTX_set_default_verify_paths(context.get())
            : crypto::libssl().SSL_CTX_load_verify_locations(context.get(), options.caFile.c_str(), nullptr);
    if (loaded != 1) {
        throw TlsError(sslErrorText(("cannot read the trusted certificates " + options.caFile).c_str()));
    }
    return context;
}

/// The certificate must name the host: an address as an IP entry, a name as a DNS entry.
void expectHost(SSL* ssl, const std::string& host) {
    in_addr probe{};
    // Still owned by ssl, so it must not be freed here.
    X509_VERIFY_PARAM* param = crypto::libssl().SSL_get0_param(ssl);
    const bool isAddress = ::inet_pton(AF_INET, host.c_str(), &probe) == 1;
    const int set = isAddress ? crypto::libcrypto().X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str())
                              : crypto::libssl().SSL_set1_host(ssl, host.c_str());
    // The server name extension is sent for names only, as the TLS standard does not allow literal
    // addresses in it.
    if (set != 1 ||
        (!isAddress && crypto::libssl().SSL_ctrl(ssl, SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name,
                                                 const_cast<char*>(host.c_str())) != 1)) {
        throw TlsError(sslErrorText("cannot set the expected host"));
    }
}

void writeAll(SSL* ssl, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        std::size_t written = 0;
        // A send that runs into the socket time-out fails here too and ends the transfer by
        // exception.
        if (crypto::libssl().SSL_write_ex(ssl, bytes.data() + sent, bytes.size() - sent, &written) != 1) {
            throw TlsError(sslErrorText("cannot send"));
        }
        sent += written;
    }
}

} // namespace

void sendOverTls(const std::string& host, int port, const std::string& bytes, const TlsOptions& options) {
    // Tested before anything else because every later step, including the error texts, calls
    // through these two libraries.
    if (crypto::sslLibrary() == nullptr || crypto::cryptoLibrary() == nullptr) {
        throw TlsError(crypto::sslLibrary() == nullptr ? crypto::sslLoadError() : crypto::cryptoLoadError());
    }
    // Declared first and so destroyed last: SIGPIPE stays held back through the handshake, the
    // writes, the shutdown and the release of the session.
    const SigPipeHold hold;
    const auto context = makeContext(options);
    // SSL_set_fd does not pass on ownership of the descriptor. Declaring the socket before the
    // session means the session is freed while its descriptor is still open.
    const Socket socket(connectTcp(host, port, options.timeout));
    std::unique_ptr<SSL, SslFree> ssl(crypto::libssl().SSL_new(context.get()));
    if (!ssl || crypto::libssl().SSL_set_fd(ssl.get(), socket.fd()) != 1) {
        throw TlsError(sslErrorText("cannot start TLS"));
    }
    expectHost(ssl.get(), host);
    if (crypto::libssl().SSL_connect(ssl.get()) != 1) {
        // A rejected certificate also appears as a failed handshake, so the verify result is asked
        // first for the more exact reason. The queue is cleared by hand because this branch
        // bypasses sslErrorText.
        const long verify = crypto::libssl().SSL_get_verify_result(ssl.get());
        if (verify != X509_V_OK) {
            crypto::libcrypto().ERR_clear_error();
            throw TlsError(std::string("certificate not accepted: ") +
                           crypto::libcrypto().X509_verify_cert_error_string(verify));
        }
        throw TlsError(sslErrorText("TLS handshake failed"));
    }
    writeAll(ssl.get(), bytes);
    // Sends the closing alert without waiting for the peer's own. The result is ignored, since all
    // bytes have been handed over by then.
    crypto::libssl().SSL_shutdown(ssl.get());
}

} // namespace platform::net
