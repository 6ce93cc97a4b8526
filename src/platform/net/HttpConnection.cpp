#include "platform/net/HttpConnection.h"
#include "platform/crypto/OpenSslLibrary.h"
#include "platform/net/internal/CurlLibrary.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <exception>
#include <mutex>
#include <utility>
#include <vector>

namespace platform::net {

namespace {

struct ErrorText {
    int code;
    const char* text;
};

constexpr ErrorText kErrorTexts[] = {
    {kHttpTimeout, "The operation timed out"},
    {kHttpInternalError, "An internal error occurred"},
    {kHttpInvalidUrl, "The URL is invalid"},
    {kHttpUnrecognizedScheme, "The URL does not use a recognized protocol"},
    {kHttpNameNotResolved, "The server name or address could not be resolved"},
    {kHttpConnectionAborted, "The connection with the server was terminated abnormally"},
    {kHttpCannotConnect, "A connection with the server could not be established"},
    {kHttpInvalidResponse, "The server returned an invalid or unrecognized response"},
    {kHttpSecurityFailure, "The server's security certificate was refused"},
};

int classifyCode(CURLcode rc) {
    switch (rc) {
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_ABORTED_BY_CALLBACK: // only the stall watchdog aborts
        return kHttpTimeout;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return kHttpNameNotResolved;
    case CURLE_COULDNT_CONNECT:
        return kHttpCannotConnect;
    case CURLE_UNSUPPORTED_PROTOCOL:
        return kHttpUnrecognizedScheme;
    case CURLE_URL_MALFORMAT:
        return kHttpInvalidUrl;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
        return kHttpSecurityFailure;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
        return kHttpConnectionAborted;
    case CURLE_GOT_NOTHING:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_PARTIAL_FILE:
        return kHttpInvalidResponse;
    default:
        return kHttpInternalError;
    }
}

ErrorText classify(CURLcode rc) {
    const int code = classifyCode(rc);
    for (const ErrorText& entry : kErrorTexts)
        if (entry.code == code)
            return entry;
    return {kHttpInternalError, "An internal error occurred"};
}

/// Certificate check of "accept own certificate": an issuer that is not trusted here (a
/// self-signed certificate, a site's own authority) is forgiven; every other fault, such as an
/// expired certificate, still ends the handshake. The host name is checked apart from this.
int forgiveUnknownIssuer(int ok, X509_STORE_CTX* store) {
    if (ok)
        return 1;
    switch (crypto::libcrypto().X509_STORE_CTX_get_error(store)) {
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
    case X509_V_ERR_CERT_UNTRUSTED:
        crypto::libcrypto().X509_STORE_CTX_set_error(store, X509_V_OK);
        return 1;
    default:
        return 0;
    }
}

CURLcode installForgivingCheck(CURL*, void* sslContext, void*) {
    // libcurl's own OpenSSL is loaded by now; these find the same libraries.
    if (crypto::sslLibrary() == nullptr || crypto::cryptoLibrary() == nullptr)
        return CURLE_SSL_ENGINE_INITFAILED;
    crypto::libssl().SSL_CTX_set_verify(static_cast<SSL_CTX*>(sslContext), SSL_VERIFY_PEER,
                                        forgiveUnknownIssuer);
    return CURLE_OK;
}

// The process-wide pool of connections (with name lookups and TLS sessions) that requesters
// of one server share; never freed, so it outlives every handle that uses it.
std::mutex g_shareLocks[CURL_LOCK_DATA_LAST];

void lockShare(CURL*, curl_lock_data data, curl_lock_access, void*) {
    g_shareLocks[data].lock();
}

void unlockShare(CURL*, curl_lock_data data, void*) {
    g_shareLocks[data].unlock();
}

CURLSH* connectionPool() {
    static CURLSH* const pool = [] {
        CURLSH* share = libcurl().share_init();
        if (!share)
            return share;
        libcurl().share_setopt(share, CURLSHOPT_LOCKFUNC, &lockShare);
        libcurl().share_setopt(share, CURLSHOPT_UNLOCKFUNC, &unlockShare);
        libcurl().share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
        libcurl().share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        libcurl().share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
        return share;
    }();
    return pool;
}

// Idle handles of shared requests: each keeps the state libcurl builds on a handle's first
// transfer, so that a series of short requests does not build and tear it down every time.
// They only ever run with the pool above, so they never hold a connection of their own.
constexpr std::size_t kMaxIdleSharedHandles = 8;
/// The idle handles of the process-wide pool. Made once and never destroyed: a connection that
/// ends while the process exits may still give its handle back, and the handles it keeps stay
/// reachable to the end instead of being lost with a destroyed vector.
struct IdleHandles {
    std::mutex lock;
    std::vector<CURL*> handles;
};

IdleHandles& idleHandles() {
    static IdleHandles* const idle = new IdleHandles;
    return *idle;
}

CURL* takeSharedHandle() {
    {
        IdleHandles& idle = idleHandles();
        std::lock_guard<std::mutex> guard(idle.lock);
        if (!idle.handles.empty()) {
            CURL* easy = idle.handles.back();
            idle.handles.pop_back();
            return easy;
        }
    }
    return libcurl().easy_init();
}

void giveBackSharedHandle(CURL* easy) {
    // Nothing of the last request (callbacks, header list, error buffer) may outlive it.
    libcurl().easy_reset(easy);
    {
        IdleHandles& idle = idleHandles();
        std::lock_guard<std::mutex> guard(idle.lock);
        if (idle.handles.size() < kMaxIdleSharedHandles) {
            idle.handles.push_back(easy);
            return;
        }
    }
    libcurl().easy_cleanup(easy);
}

std::string httpConnectionLower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string trimSpace(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

} // namespace

std::string httpErrorText(int code) {
    for (const ErrorText& entry : kErrorTexts)
        if (entry.code == code)
            return entry.text;
    return {};
}

struct HttpConnection::Impl {
    /// The handle of the current request: one of the two below.
    CURL* easy = nullptr;
    /// The handle of requests that keep their connections to themselves, made on first use.
    CURL* ownEasy = nullptr;
    /// The handle of requests through the process-wide pool, taken from the idle ones.
    CURL* sharedEasy = nullptr;
    /// For reading a body piece by piece; made on first use.
    CURLM* multi = nullptr;
    std::string baseUrl;
    std::string agent;
    HttpResponse::Impl* active = nullptr;
    bool lastAcceptOwn = false;
    bool used = false;

    /// The handle for a request, shared or not; null when libcurl cannot make one.
    CURL* handleFor(bool shared) {
        CURL*& slot = shared ? sharedEasy : ownEasy;
        if (!slot)
            slot = shared ? takeSharedHandle() : libcurl().easy_init();
        return slot;
    }
};

struct HttpResponse::Impl {
    HttpConnection::Impl* connection = nullptr;
    curl_slist* headerList = nullptr;
    std::string data;
    std::size_t position = 0;
    std::vector<std::pair<std::string, std::string>> headers;
    bool headersDone = false;
    /// A byte of the body has reached the sink; the headers end before it, so this is its own flag.
    bool bodyStarted = false;
    bool attached = false;
    bool done = false;
    CURLcode result = CURLE_OK;
    long status = 0;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    // Stall watchdog: curl's own low-speed check averages over several seconds, so a few bytes
    // followed by silence would pass it; this one ends the transfer after stallMs without a byte.
    long stallMs = 0;
    const HttpConnection::BodySink* sink = nullptr;
    std::function<void(std::uint64_t)> onAnnouncedLength;
    std::function<void(const std::string&)> onContentType;
    std::exception_ptr sinkError;
    curl_off_t lastDown = -1;
    curl_off_t lastUp = -1;
    std::chrono::steady_clock::time_point lastProgress = std::chrono::steady_clock::now();

    ~Impl() { detach(); }

    std::size_t available() const { return data.size() - position; }

    void detach() {
        if (attached && connection) {
            libcurl().multi_remove_handle(connection->multi, connection->easy);
            connection->active = nullptr;
        }
        attached = false;
        if (headerList)
            libcurl().slist_free_all(headerList);
        headerList = nullptr;
    }

    /// Lets curl move what the sockets have; notes the end of the transfer.
    void pump() {
        int running = 0;
        libcurl().multi_perform(connection->multi, &running);
        int pending = 0;
        while (CURLMsg* msg = libcurl().multi_info_read(connection->multi, &pending)) {
            if (msg->msg == CURLMSG_DONE && msg->easy_handle == connection->easy) {
                done = true;
                result = msg->data.result;
            }
        }
        if (!done)
            return;
        long code = 0;
        libcurl().easy_getinfo(connection->easy, CURLINFO_RESPONSE_CODE, &code);
        if (code != 0)
            status = code;
        headersDone = true;
        detach();
    }

    /// Runs the transfer until the condition holds or the transfer has ended.
    template <typename Condition> void runUntil(Condition condition) {
        // Time the caller spent between reads is not the server's silence.
        lastProgress = std::chrono::steady_clock::now();
        for (;;) {
            if (!attached)
                done = true;
            if (condition() || done)
                return;
            pump();
            if (condition() || done)
                return;
            libcurl().multi_poll(connection->multi, nullptr, 0, 200, nullptr);
        }
    }

    void waitForData() {
        runUntil([this] { return available() > 0; });
        throwIfFailed();
    }

    /// Value of a response header (case-insensitive name); empty when absent.
    std::string header(const std::string& name) const {
        const std::string key = httpConnectionLower(name);
        for (const auto& [headerName, value] : headers)
            if (headerName == key)
                return value;
        return {};
    }

    /// Tells the sink's hooks what the headers announce, before the first byte of the body.
    void announceBody() const {
        curl_off_t length = -1;
        if (onAnnouncedLength &&
            libcurl().easy_getinfo(connection->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) ==
                CURLE_OK &&
            length > 0)
            onAnnouncedLength(static_cast<std::uint64_t>(length));
        if (onContentType)
            onContentType(header("Content-Type"));
    }

    void throwIfFailed() const {
        if (!done || result == CURLE_OK || available() > 0)
            return;
        const ErrorText error = classify(result);
        std::string text = error.text;
        const char* detail = errorBuffer[0] ? errorBuffer : libcurl().easy_strerror(result);
        text += " (";
        text += detail;
        text += ")";
        throw HttpError(error.code, text);
    }

    static std::size_t onBody(char* bytes, std::size_t size, std::size_t count, void* user) {
        auto* self = static_cast<Impl*>(user);
        // Drop what the reader has taken, so that a reader slower than the transfer does not
        // make the buffer hold the whole body. The unread rest moves only once the taken part
        // is at least as long, so each byte moves a bounded number of times.
        if (self->position == self->data.size()) {
            self->data.clear();
            self->position = 0;
        } else if (self->position >= self->data.size() - self->position) {
            self->data.erase(0, self->position);
            self->position = 0;
        }
        self->data.append(bytes, size * count);
        self->headersDone = true;
        return size * count;
    }

    // The body of a whole transfer goes straight to the caller's sink; an exception it throws
    // is kept for the caller and ends the transfer (returning less than given aborts it).
    static std::size_t onSinkBody(char* bytes, std::size_t size, std::size_t count, void* user) {
        auto* self = static_cast<Impl*>(user);
        const bool first = !self->bodyStarted;
        self->bodyStarted = true;
        self->headersDone = true;
        try {
            if (first)
                self->announceBody();
            (*self->sink)(bytes, size * count);
        } catch (...) {
            self->sinkError = std::current_exception();
            return 0;
        }
        return size * count;
    }

    static int onProgress(void* user, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded) {
        auto* self = static_cast<Impl*>(user);
        const auto now = std::chrono::steady_clock::now();
        if (downloaded != self->lastDown || uploaded != self->lastUp) {
            self->lastDown = downloaded;
            self->lastUp = uploaded;
            self->lastProgress = now;
            return 0;
        }
        return now - self->lastProgress > std::chrono::milliseconds(self->stallMs) ? 1 : 0;
    }

    static std::size_t onHeader(char* bytes, std::size_t size, std::size_t count, void* user) {
        auto* self = static_cast<Impl*>(user);
        const std::string line(bytes, size * count);
        if (line.rfind("HTTP/", 0) == 0) {
            self->headers.clear();
        } else if (line == "\r\n" || line == "\n") {
            long code = 0;
            libcurl().easy_getinfo(self->connection->easy, CURLINFO_RESPONSE_CODE, &code);
            if (code >= 200) {
                self->status = code;
                self->headersDone = true;
            }
        } else {
            const auto colon = line.find(':');
            if (colon != std::string::npos)
                self->headers.emplace_back(httpConnectionLower(trimSpace(line.substr(0, colon))),
                                           trimSpace(line.substr(colon + 1)));
        }
        return size * count;
    }
};

HttpResponse::HttpResponse(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

HttpResponse::~HttpResponse() = default;

int HttpResponse::status() const {
    return static_cast<int>(m_impl->status);
}

std::string HttpResponse::header(const std::string& name) const {
    return m_impl->header(name);
}

std::size_t HttpResponse::read(void* buffer, std::size_t count) {
    if (count == 0)
        return 0;
    m_impl->waitForData();
    const std::size_t n = std::min(count, m_impl->available());
    std::memcpy(buffer, m_impl->data.data() + m_impl->position, n);
    m_impl->position += n;
    return n;
}

std::string HttpResponse::readAll() {
    std::string all;
    char buffer[16384];
    while (const std::size_t n = read(buffer, sizeof buffer))
        all.append(buffer, n);
    return all;
}

bool HttpResponse::readLine(std::string& line) {
    line.clear();
    bool any = false;
    for (;;) {
        m_impl->waitForData();
        if (m_impl->available() == 0)
            return any;
        any = true;
        const char* begin = m_impl->data.data() + m_impl->position;
        const char* end = begin + m_impl->available();
        const char* feed = std::find(begin, end, '\n');
        line.append(begin, feed);
        m_impl->position += static_cast<std::size_t>(feed - begin);
        if (feed != end) {
            ++m_impl->position;
            return true;
        }
    }
}

void HttpResponse::close() {
    m_impl->detach();
    m_impl->done = true;
    m_impl->result = CURLE_OK;
    m_impl->data.clear();
    m_impl->position = 0;
}

HttpConnection::HttpConnection(const std::string& host, std::uint16_t port, bool secure,
                               const std::string& agent)
    : m_impl(std::make_unique<Impl>()) {
    const bool ipv6 = host.find(':') != std::string::npos;
    m_impl->baseUrl = std::string(secure ? "https://" : "http://") + (ipv6 ? "[" + host + "]" : host);
    if (port != 0)
        m_impl->baseUrl += ":" + std::to_string(port);
    m_impl->agent = agent;
}

HttpConnection::~HttpConnection() {
    if (m_impl->active) {
        m_impl->active->detach();
        m_impl->active->done = true;
        m_impl->active->connection = nullptr;
    }
    if (m_impl->multi)
        libcurl().multi_cleanup(m_impl->multi);
    if (m_impl->ownEasy)
        libcurl().easy_cleanup(m_impl->ownEasy);
    if (m_impl->sharedEasy)
        giveBackSharedHandle(m_impl->sharedEasy);
}

std::unique_ptr<HttpResponse> HttpConnection::post(const std::string& object, const std::string& headerText,
                                                   const std::string& body,
                                                   const HttpRequestOptions& options) {
    return send(true, object, headerText, body, options);
}

std::unique_ptr<HttpResponse> HttpConnection::get(const std::string& object, const std::string& headerText,
                                                  const HttpRequestOptions& options) {
    return send(false, object, headerText, {}, options);
}

std::unique_ptr<HttpResponse> HttpConnection::runWhole(std::unique_ptr<HttpResponse::Impl> impl,
                                                       const BodySink& sink) {
    CURL* easy = m_impl->easy;
    impl->sink = &sink;
    libcurl().easy_setopt(easy, CURLOPT_WRITEFUNCTION, &HttpResponse::Impl::onSinkBody);
    impl->lastProgress = std::chrono::steady_clock::now();
    impl->result = libcurl().easy_perform(easy);
    impl->done = true;
    impl->headersDone = true;
    long code = 0;
    libcurl().easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
    if (code != 0)
        impl->status = code;
    if (impl->sinkError)
        std::rethrow_exception(impl->sinkError);
    impl->throwIfFailed();
    return std::unique_ptr<HttpResponse>(new HttpResponse(std::move(impl)));
}

std::unique_ptr<HttpResponse> HttpConnection::fetch(bool post, const std::string& object,
                                                    const std::string& headerText, const std::string& body,
                                                    const HttpRequestOptions& options, const BodySink& sink) {
    return send(post, object, headerText, body, options, &sink);
}

std::unique_ptr<HttpResponse> HttpConnection::send(bool post, const std::string& object,
                                                   const std::string& headerText, const std::string& body,
                                                   const HttpRequestOptions& options, const BodySink* sink) {
    if (options.readBufferSize < 0)
        throw std::invalid_argument("The parameter is incorrect.");
    if (!curlLoadError().empty())
        throw HttpError(kHttpInternalError, "An internal error occurred (" + curlLoadError() + ")");
    if (m_impl->active) {
        m_impl->active->detach();
        m_impl->active->done = true;
    }
    // A request that forgives own certificates never takes or leaves a pooled connection: the
    // pool holds only connections that passed the full check.
    const bool shared = options.shareConnections && !options.acceptOwnCertificate && connectionPool();
    CURL* easy = m_impl->handleFor(shared);
    if (!easy)
        throw HttpError(kHttpInternalError, "An internal error occurred");
    m_impl->easy = easy;
    libcurl().easy_reset(easy);
    auto impl = std::make_unique<HttpResponse::Impl>();
    impl->connection = m_impl.get();

    // The raw header text travels line by line; curl's own Content-Type and Expect lines are
    // suppressed, because the server expects the body right after the headers as it is.
    std::size_t start = 0;
    while (start < headerText.size()) {
        auto end = headerText.find("\r\n", start);
        if (end == std::string::npos)
            end = headerText.size();
        const std::string line = headerText.substr(start, end - start);
        if (!line.empty())
            impl->headerList = libcurl().slist_append(impl->headerList, line.c_str());
        start = end + 2;
    }
    impl->headerList = libcurl().slist_append(impl->headerList, "Content-Type:");
    impl->headerList = libcurl().slist_append(impl->headerList, "Expect:");

    const std::string url = m_impl->baseUrl + (object.empty() ? "/" : object);
    libcurl().easy_setopt(easy, CURLOPT_URL, url.c_str());
    libcurl().easy_setopt(easy, CURLOPT_USERAGENT, m_impl->agent.c_str());
    libcurl().easy_setopt(easy, CURLOPT_HTTPHEADER, impl->headerList);
    libcurl().easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // Proxies come from the environment, but never stand between the client and this host.
    libcurl().easy_setopt(easy, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
    libcurl().easy_setopt(easy, CURLOPT_ERRORBUFFER, impl->errorBuffer);
    libcurl().easy_setopt(easy, CURLOPT_WRITEFUNCTION, &HttpResponse::Impl::onBody);
    libcurl().easy_setopt(easy, CURLOPT_WRITEDATA, impl.get());
    libcurl().easy_setopt(easy, CURLOPT_HEADERFUNCTION, &HttpResponse::Impl::onHeader);
    libcurl().easy_setopt(easy, CURLOPT_HEADERDATA, impl.get());
    libcurl().easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, options.connectTimeoutMs);
    impl->stallMs = std::max(1L, options.stallTimeoutMs);
    libcurl().easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    libcurl().easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &HttpResponse::Impl::onProgress);
    libcurl().easy_setopt(easy, CURLOPT_XFERINFODATA, impl.get());
    if (options.readBufferSize > 0)
        libcurl().easy_setopt(easy, CURLOPT_BUFFERSIZE, options.readBufferSize);
    if (post) {
        libcurl().easy_setopt(easy, CURLOPT_POST, 1L);
        libcurl().easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        libcurl().easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, body.data());
    } else {
        libcurl().easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    }
    libcurl().easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    libcurl().easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!options.caFile.empty())
        libcurl().easy_setopt(easy, CURLOPT_CAINFO, options.caFile.c_str());
    if (options.acceptOwnCertificate)
        libcurl().easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &installForgivingCheck);
    if (shared) {
        libcurl().easy_setopt(easy, CURLOPT_SHARE, connectionPool());
    } else {
        // The own handle keeps its connections: one opened under the other certificate rule
        // must not be reused.
        if (m_impl->used && m_impl->lastAcceptOwn != options.acceptOwnCertificate)
            libcurl().easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
        m_impl->used = true;
        m_impl->lastAcceptOwn = options.acceptOwnCertificate;
    }

    if (sink) {
        impl->onAnnouncedLength = options.onAnnouncedLength;
        impl->onContentType = options.onContentType;
        return runWhole(std::move(impl), *sink);
    }
    if (!m_impl->multi)
        m_impl->multi = libcurl().multi_init();
    if (!m_impl->multi || libcurl().multi_add_handle(m_impl->multi, easy) != CURLM_OK)
        throw HttpError(kHttpInternalError, "An internal error occurred");
    impl->attached = true;
    m_impl->active = impl.get();
    impl->runUntil([&impl] { return impl->headersDone; });
    try {
        impl->throwIfFailed();
    } catch (...) {
        // The response dies here: the connection must not keep pointing at it.
        impl->detach();
        m_impl->active = nullptr;
        throw;
    }
    return std::unique_ptr<HttpResponse>(new HttpResponse(std::move(impl)));
}

} // namespace platform::net
