#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace platform::net {

/// Failure codes in the numbering of the Windows internet API, which callers log and test.
enum HttpErrorCode : int {
    kHttpTimeout = 12002,
    kHttpInternalError = 12004,
    kHttpInvalidUrl = 12005,
    kHttpUnrecognizedScheme = 12006,
    kHttpNameNotResolved = 12007,
    kHttpConnectionAborted = 12030,
    kHttpCannotConnect = 12029,
    kHttpInvalidResponse = 12152,
    kHttpSecurityFailure = 12175,
};

/// The text of one of the failure codes above; empty for other numbers.
std::string httpErrorText(int code);

/// A failure below the HTTP status: no connection, a broken transfer, a refused certificate.
class HttpError : public std::runtime_error {
public:
    HttpError(int code, const std::string& text) : std::runtime_error(text), m_code(code) {}
    int code() const { return m_code; }

private:
    int m_code;
};

/// Options of one request.
struct HttpRequestOptions {
    /// Forgive a server certificate whose issuer is unknown or that signs itself; a wrong host
    /// name or an expired certificate still fails.
    bool acceptOwnCertificate = false;
    /// Receive buffer of the transfer in bytes; 0 takes the library's default, a negative value
    /// is refused.
    long readBufferSize = 0;
    long connectTimeoutMs = 60000;
    /// The transfer fails when no byte arrives for this long.
    long stallTimeoutMs = 300000;
    /// Extra trusted certificates (PEM file), for sites with their own authority; empty: none.
    std::string caFile;
    /// Take the network connection from, and leave it in, the process-wide pool, so that a
    /// series of requests to one server opens one connection instead of one per request. Not
    /// for requests that forgive own certificates: a pooled connection must have passed the
    /// full check.
    bool shareConnections = false;
    /// For a whole transfer into a sink: told, before the first byte reaches the sink, the body
    /// length the server announces (Content-Length), when it announces one. Only a hint: the
    /// body may still end sooner or run longer.
    std::function<void(std::uint64_t)> onAnnouncedLength;
    /// For a whole transfer into a sink: told the Content-Type value (empty when absent) before
    /// the first byte reaches the sink, so that the sink can read the body as it arrives.
    std::function<void(const std::string&)> onContentType;
};

class HttpConnection;

/// The answer of one request: status first, then the body read in pieces as it arrives, so that
/// large answers are never held whole in memory. Closing (or destroying) it ends the transfer.
class HttpResponse {
public:
    ~HttpResponse();
    HttpResponse(const HttpResponse&) = delete;
    HttpResponse& operator=(const HttpResponse&) = delete;

    int status() const;
    /// Value of a response header (case-insensitive name); empty when absent.
    std::string header(const std::string& name) const;
    /// Copies up to count bytes of the body; 0 only at its end. Throws HttpError when the
    /// transfer breaks off.
    std::size_t read(void* buffer, std::size_t count);
    /// The rest of the body.
    std::string readAll();
    /// One line of the body without its line feed (a carriage return before it stays); false
    /// when the body has ended before any byte.
    bool readLine(std::string& line);
    /// Ends the transfer now; later reads give 0.
    void close();

    struct Impl;

private:
    friend class HttpConnection;
    explicit HttpResponse(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

/// One server (scheme, host, port). Requests on it run one after the other and reuse the
/// network connection while the server keeps it open; a request's response must be closed
/// before the next request is sent.
class HttpConnection {
public:
    HttpConnection(const std::string& host, std::uint16_t port, bool secure, const std::string& agent);
    ~HttpConnection();
    HttpConnection(const HttpConnection&) = delete;
    HttpConnection& operator=(const HttpConnection&) = delete;

    /// Sends a POST of body to the object path with the given raw header text (lines ending
    /// with CR LF; no Content-Type is added) and waits for the status line.
    std::unique_ptr<HttpResponse> post(const std::string& object, const std::string& headerText,
                                       const std::string& body, const HttpRequestOptions& options);

    /// Sends a GET of the object path and waits for the status line.
    std::unique_ptr<HttpResponse> get(const std::string& object, const std::string& headerText,
                                      const HttpRequestOptions& options);

    /// Receives the body piece by piece as it arrives; an exception it throws ends the transfer
    /// and reaches the caller of fetch.
    using BodySink = std::function<void(const char* bytes, std::size_t count)>;
    /// Sends a GET (or a POST of body) and runs the whole transfer on the calling thread, handing
    /// the body to sink as fast as it arrives; the response then holds the status and headers and
    /// its reads give nothing. Failures throw HttpError as get and post do.
    std::unique_ptr<HttpResponse> fetch(bool post, const std::string& object, const std::string& headerText,
                                        const std::string& body, const HttpRequestOptions& options,
                                        const BodySink& sink);

    struct Impl;

private:
    std::unique_ptr<HttpResponse> send(bool post, const std::string& object, const std::string& headerText,
                                       const std::string& body, const HttpRequestOptions& options,
                                       const BodySink* sink = nullptr);
    std::unique_ptr<HttpResponse> runWhole(std::unique_ptr<HttpResponse::Impl> impl, const BodySink& sink);

    std::unique_ptr<Impl> m_impl;
};

} // namespace platform::net
