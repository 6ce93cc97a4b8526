/*
 * Runs one HTTP request through a worker object, on a new thread or on the calling one, and
 * reports its outcome. The constructor splits the URL; start and runHere both go through
 * makeWorker, which stores the function and parameters and creates the worker that the result
 * getters read. Nothing here is locked, so after start the caller must wait before reading
 * results.
 */
#include "server/ZubRequesterAsync.h"

#include "platform/net/Url.h"
#include "server/ServerMessages.h"

namespace {
constexpr const char* kBaseHeaderText = "Accept: User-Agent: HttpRequester\r\n";
constexpr std::uint16_t kTlsPort = 443;
} // namespace

ZubRequesterAsync::ZubRequesterAsync(const std::string& url, int waitTimeout, int connectTimeout,
                                     int sendTimeout, int receiveTimeout)
    : m_waitTimeout(waitTimeout), m_connectTimeout(connectTimeout), m_sendTimeout(sendTimeout),
      m_receiveTimeout(receiveTimeout), m_url(url) {
    // The result is dropped, so an unusable URL does not throw here; it shows as an empty host and
    // port 0.
    parseUrl(url);
}

ZubRequesterAsync::~ZubRequesterAsync() {
    // Destroying a std::thread that is still joinable ends the process, and the running proc still
    // uses the worker owned here.
    wait();
}

bool ZubRequesterAsync::parseUrl(const std::string& url) {
    platform::net::ParsedUrl parsed;
    const bool usable =
        platform::net::parseUrl(url, parsed) &&
        (parsed.scheme == platform::net::kSchemeHttp || parsed.scheme == platform::net::kSchemeHttps);
    if (!usable) {
        m_host.clear();
        m_object.clear();
        m_port = 0;
        m_secure = false;
        return false;
    }
    m_host = parsed.host;
    m_object = parsed.object;
    m_port = parsed.port;
    // An https URL is never sent as plain http, whatever its port.
    m_secure = parsed.scheme == platform::net::kSchemeHttps || parsed.port == kTlsPort;
    return true;
}

std::string ZubRequesterAsync::getHeaders() const {
    return kBaseHeaderText;
}

void ZubRequesterAsync::request(const std::string& function, const std::string& params) {
    start(function, params, [this](CInetHttpThread& worker) {
        worker.run(*this, CInetHttpThread::Method::Post, getFunction(), getParams());
    });
}

CInetHttpThread& ZubRequesterAsync::makeWorker(const std::string& function, const std::string& params) {
    // Must come first: a refused call then leaves the running request's function, parameters and
    // worker untouched.
    refuseSecondRequest();
    m_function = function;
    m_params = params;
    m_worker = std::make_unique<CInetHttpThread>();
    return *m_worker;
}

void ZubRequesterAsync::start(const std::string& function, const std::string& params,
                              std::function<void(CInetHttpThread&)> proc) {
    // Made on the calling thread, so a refusal is thrown to the caller and not inside the new
    // thread.
    CInetHttpThread* worker = &makeWorker(function, params);
    m_thread = std::thread([worker, proc = std::move(proc)] { proc(*worker); });
}

void ZubRequesterAsync::runHere(const std::string& function, const std::string& params,
                                const std::function<void(CInetHttpThread&)>& proc) {
    proc(makeWorker(function, params));
}

void ZubRequesterAsync::refuseSecondRequest() const {
    if (m_worker)
        throwServerMessage(kMsgAlreadyRequesting);
}

void ZubRequesterAsync::wait() {
    // False after a join, after runHere or before a request, so repeated calls return at once.
    if (m_thread.joinable())
        m_thread.join();
}

const CInetHttpThread::ErrorInfo* ZubRequesterAsync::getError() const {
    return m_worker ? &m_worker->getError() : nullptr;
}

bool ZubRequesterAsync::hasContent() const {
    // Only the status counts, not the body: 404 gives true.
    return m_worker && m_worker->getStatus() != 204;
}

bool ZubRequesterAsync::hasWarning() const {
    return m_worker && m_worker->hasWarning();
}

bool ZubRequesterAsync::hasMoreResults() const {
    return m_worker && m_worker->hasMoreResults();
}

int ZubRequesterAsync::getAdditionalResultCount() const {
    return m_worker ? m_worker->getAdditionalResultCount() : 0;
}

std::string ZubRequesterAsync::getWarning() const {
    return m_worker ? m_worker->getWarning() : std::string();
}

std::string ZubRequesterAsync::getLocation() const {
    return m_worker ? m_worker->getLocation() : std::string();
}
