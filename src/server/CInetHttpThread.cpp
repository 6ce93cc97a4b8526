#include "server/CInetHttpThread.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include "core/text/TextUtil.h"
#include "platform/net/HttpConnection.h"
#include "server/ServerMessages.h"
#include "server/ZubRequesterAsync.h"

namespace {

constexpr const char* kCInetHttpThreadAgent = "WYN Requester";
constexpr std::size_t kDefaultReadSize = 131070;
// The most memory an announced length reserves ahead: a peer that announces more than it sends
// costs at most this much address space (its pages are only touched as bytes arrive).
constexpr std::uint64_t kMaxBodyReserve = std::uint64_t{256} << 20;

std::string trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

std::string lowerAscii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

/// Leading decimal digits after optional blanks; 0 when there are none, saturating.
long long leadingNumber(const std::string& text) {
    std::size_t i = text.find_first_not_of(" \t");
    if (i == std::string::npos)
        return 0;
    long long value = 0;
    const auto [end, ec] = std::from_chars(text.data() + i, text.data() + text.size(), value);
    (void)end;
    return ec == std::errc() ? value : 0;
}

long toMilliseconds(int seconds) {
    return seconds > 0 ? static_cast<long>(seconds) * 1000 : 0;
}

/// libcurl has one stall limit for sending and receiving: the shortest of the step limits.
long stallLimitMs(const ZubRequesterAsync& requester) {
    long limit = 0;
    for (int seconds :
         {requester.getWaitTimeout(), requester.getSendTimeout(), requester.getReceiveTimeout()}) {
        const long ms = toMilliseconds(seconds);
        if (ms > 0 && (limit == 0 || ms < limit))
            limit = ms;
    }
    return limit > 0 ? limit : 24L * 3600 * 1000;
}

/// An answer that kept coming past its bound.
class BodyTooLarge : public std::runtime_error {
public:
    explicit BodyTooLarge(std::uint64_t limit)
        : std::runtime_error("The answer is larger than " + std::to_string(limit) +
                             " bytes; it was not read further.") {}
};

/// A read-only map of a body file, unmapped when the last part that points into it goes.
std::shared_ptr<const void> mapBodyFile(int fd, std::size_t size) {
    void* view = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    if (view == MAP_FAILED)
        return nullptr;
    return std::shared_ptr<const void>(view, [size](const void* p) { ::munmap(const_cast<void*>(p), size); });
}

} // namespace

std::string CInetHttpThread::ErrorInfo::getMessage() const {
    return kind == 8 ? text : getSystemMessage(code);
}

std::string CInetHttpThread::ErrorInfo::getSystemMessage(int code) {
    if (code == 0)
        return {};
    const std::string text = platform::net::httpErrorText(code);
    return text.empty() ? std::system_category().message(code) : text;
}

CInetHttpThread::CInetHttpThread() : m_body(std::make_shared<ExpandBuffer>(false, 4096)) {}

CInetHttpThread::BodyView CInetHttpThread::viewBody() const {
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_bodyFile)
        return {m_body, m_body->getData(), m_body->size()};
    const auto size = static_cast<std::size_t>(m_bodyBytes);
    if (size == 0)
        return {};
    std::shared_ptr<const void> map = mapBodyFile(*m_bodyFile, size);
    return map ? BodyView{map, static_cast<const std::uint8_t*>(map.get()), size} : BodyView{};
}

std::size_t CInetHttpThread::getBodySize() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return static_cast<std::size_t>(m_bodyBytes);
}

void CInetHttpThread::emptyBody() {
    std::lock_guard<std::mutex> guard(m_lock);
    // Parts may still point into a shared body: they keep it, the worker starts a new one.
    if (m_body.use_count() > 1)
        m_body = std::make_shared<ExpandBuffer>(false, 4096);
    else
        m_body->reset();
    m_bodyFile.reset();
    m_bodyBytes = 0;
    m_delimiters.reset();
}

void CInetHttpThread::takeBody(const char* bytes, std::size_t count) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_bodyLimit > 0 && m_bodyBytes + count > m_bodyLimit)
        throw BodyTooLarge(m_bodyLimit);
    if (m_bodyFile) {
        for (std::size_t done = 0; done < count;) {
            const ssize_t n = ::write(*m_bodyFile, bytes + done, count - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                throw std::runtime_error("cannot keep the answer: " + std::system_category().message(errno));
            done += static_cast<std::size_t>(n);
        }
        m_delimiters.feed(bytes, count);
    } else if (count > 0) {
        // One pass over the piece, while it is in the cache, both keeps it and finds the
        // delimiters in it: the split then needs no second trip through the whole body.
        m_delimiters.feed(bytes, count, reinterpret_cast<char*>(m_body->extend(count)));
    }
    m_bodyBytes += count;
    m_bytesRead += static_cast<std::uint32_t>(count);
}

void CInetHttpThread::reserveBody(std::uint64_t announced) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_bodyFile)
        return; // the file grows in the page cache without copies
    std::uint64_t room = std::min(announced, kMaxBodyReserve);
    if (m_bodyLimit > 0)
        room = std::min(room, m_bodyLimit);
    try {
        m_body->reserve(static_cast<std::size_t>(room));
    } catch (const std::bad_alloc&) {
        // Not enough at once: the buffer grows as the bytes come.
    }
}

bool CInetHttpThread::openBodyFile() {
    // Unnamed, so that nothing is left behind whatever way the process ends; private anyway.
    int fd = ::open(m_bodyFolder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
        std::string path = m_bodyFolder + "/.answer-XXXXXX";
        fd = ::mkostemp(path.data(), O_CLOEXEC);
        if (fd >= 0)
            ::unlink(path.c_str());
    }
    if (fd < 0)
        return false;
    std::lock_guard<std::mutex> guard(m_lock);
    m_bodyFile = std::shared_ptr<int>(new int(fd), [](int* p) {
        ::close(*p);
        delete p;
    });
    return true;
}

void CInetHttpThread::clear() {
    m_endOfData = false;
    emptyBody();
    m_bytesRead = 0;
    m_status = 0;
    m_contentType.clear();
    m_boundary.clear();
    m_error = {};
}

void CInetHttpThread::fail(int kind, int code, std::string text) {
    m_error.kind = kind;
    m_error.code = code;
    m_error.text = std::move(text);
}

bool CInetHttpThread::run(const ZubRequesterAsync& requester, Method method, const std::string& function,
                          const std::string& params) {
    clear();
    if (requester.getHost().empty()) {
        fail(8, 0, ErrorInfo::getSystemMessage(platform::net::kHttpInvalidUrl));
        return false;
    }
    platform::net::HttpRequestOptions options;
    options.connectTimeoutMs = toMilliseconds(requester.getConnectTimeout());
    options.stallTimeoutMs = stallLimitMs(requester);
    options.readBufferSize = static_cast<long>(readSize());
    options.caFile = requester.getCaFile();
    options.shareConnections = requester.sharesConnections();
    options.onAnnouncedLength = [this](std::uint64_t length) { reserveBody(length); };
    options.onContentType = [this](const std::string& type) { m_delimiters.start(parseBoundary(type)); };
    // The body goes straight into the buffer as it arrives; what the peer announces only
    // reserves room, within the bound.
    const platform::net::HttpConnection::BodySink sink = [this](const char* bytes, std::size_t count) {
        takeBody(bytes, count);
    };
    if (!m_bodyFolder.empty() && !openBodyFile()) {
        fail(8, 0,
             "cannot keep the answer in " + m_bodyFolder + ": " + std::system_category().message(errno));
        return false;
    }
    try {
        platform::net::HttpConnection connection(requester.getHost(), requester.getPort(),
                                                 requester.isSecure(), kCInetHttpThreadAgent);
        const bool post = method == Method::Post;
        const std::string body = post ? "MfcISAPICommand=" + function + "&" + params + "\r\n" : std::string();
        const auto response =
            connection.fetch(post, requester.getObjectPath(), requester.getHeaders(), body, options, sink);
        return readAnswer(*response);
    } catch (const platform::net::HttpError& e) {
        fail(5, e.code());
        return false;
    } catch (const BodyTooLarge& e) {
        // Nothing of it is kept: the memory (or the file) goes back at once.
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_body = std::make_shared<ExpandBuffer>(false, 4096);
        }
        emptyBody();
        m_bytesRead = 0;
        fail(8, 0, e.what());
        return false;
    } catch (const std::exception& e) {
        fail(8, 0, e.what());
        return false;
    }
}

std::size_t CInetHttpThread::readSize() const {
    const std::size_t size =
        m_readBufferSize > 0 ? static_cast<std::size_t>(m_readBufferSize) * 1024 : kDefaultReadSize;
    return std::clamp<std::size_t>(size, 1024, kMaxReadSize);
}

bool CInetHttpThread::readAnswer(const platform::net::HttpResponse& response) {
    m_status = response.status();
    if (m_status <= 0) {
        fail(8, 0, "cannot read the status of the answer");
        return false;
    }
    if (m_status >= 400 || m_status == 204) {
        // An error page or a no-content answer is not a body.
        emptyBody();
        m_bytesRead = 0;
    }
    if (m_status >= 400) {
        fail(8, m_status, serverMessage(kMsgBadHttpStatus, m_status));
        return true;
    }
    if (m_status == 204)
        return true;
    m_location = response.header("Location");
    m_contentType = response.header("Content-Type");
    m_boundary = parseBoundary(m_contentType);
    readWarning(response.header("Warning"));
    m_endOfData = true;
    return true;
}

std::string CInetHttpThread::parseBoundary(const std::string& contentType) {
    const std::string key = "boundary=";
    const auto at = lowerAscii(contentType).find(key);
    if (at == std::string::npos || at == 0)
        return {};
    const auto start = at + key.size();
    const auto end = contentType.find(';', start);
    std::string boundary =
        trim(contentType.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (!boundary.empty() && boundary.front() == '"')
        boundary.erase(0, 1);
    if (!boundary.empty() && boundary.back() == '"')
        boundary.pop_back();
    return boundary;
}

void CInetHttpThread::readWarning(const std::string& warning) {
    m_warning = trim(warning);
    m_hasWarning = false;
    m_hasMoreResults = false;
    m_additionalResults = 0;
    if (m_warning.rfind("299", 0) != 0)
        return;
    m_hasWarning = true;
    const auto from = m_warning.find("There are");
    if (from == std::string::npos)
        return;
    const auto start = from + std::strlen("There are");
    const auto to = m_warning.find("additional results", start);
    if (to == std::string::npos)
        return;
    const long long count = leadingNumber(trim(m_warning.substr(start, to - start)));
    m_additionalResults = static_cast<int>(std::clamp<long long>(count, 0, 0x7FFFFFFF));
    m_hasMoreResults = m_additionalResults > 0;
}
