#pragma once

// The checks the headers of an HTTP answer go through where this program reads them itself: the
// input's lines are the URL asked, a Location, a Content-Type and a Warning value (the rest).
// A location followed must be an http or https URL, never clear text after TLS, and a relative
// one stays at the server asked; the boundary of a Content-Type is the parameter's value
// without quotes; a Warning's count of further results is never negative.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "net/DicomWebThumbnailResultHandler.h"
#include "platform/net/Url.h"
#include "server/CInetHttpThread.h"

namespace fuzzharness {

/// The next line of the text from at, without its line feed; at moves past it.
inline std::string nextHeaderLine(std::string_view text, std::size_t& at, bool rest = false) {
    if (at >= text.size())
        return {};
    const std::size_t end = rest ? text.size() : std::min(text.find('\n', at), text.size());
    std::string line(text.substr(at, end - at));
    at = end + 1;
    return line;
}

inline int checkLocation(const std::string& url, const std::string& location) {
    namespace net = platform::net;
    const std::string next = DicomWebThumbnailResultHandler::resolveLocation(url, location);
    if (next.empty())
        return 0;
    net::ParsedUrl from;
    net::ParsedUrl to;
    if (!net::parseUrl(url, from) || !net::parseUrl(next, to))
        return 1;
    if (to.scheme != net::kSchemeHttp && to.scheme != net::kSchemeHttps)
        return 2;
    if (from.scheme == net::kSchemeHttps && to.scheme != net::kSchemeHttps)
        return 3;
    net::ParsedUrl absolute;
    const bool relative = !net::parseUrl(location, absolute) && location.rfind("//", 0) != 0;
    if (relative && (to.schemeName != from.schemeName || to.host != from.host || to.port != from.port))
        return 4;
    return 0;
}

inline int checkBoundary(const std::string& contentType) {
    const std::string boundary = CInetHttpThread::parseBoundary(contentType);
    if (boundary.empty())
        return 0;
    // The value in the case given, out of the text itself.
    return contentType.find(boundary) != std::string::npos && boundary.find(';') == std::string::npos ? 0 : 5;
}

inline int checkWarning(const std::string& warning) {
    CInetHttpThread thread;
    thread.readWarning(warning);
    if (thread.getAdditionalResultCount() < 0 ||
        thread.hasMoreResults() != (thread.getAdditionalResultCount() > 0))
        return 6;
    return !thread.hasMoreResults() || thread.hasWarning() ? 0 : 7;
}

/// 0 when every check held, else the number of the one that failed.
inline int runHttpHeadersInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::size_t at = 0;
    const std::string url = nextHeaderLine(text, at);
    const std::string location = nextHeaderLine(text, at);
    const std::string contentType = nextHeaderLine(text, at);
    const std::string warning = nextHeaderLine(text, at, true);
    if (const int failed = checkLocation(url, location))
        return failed;
    if (const int failed = checkBoundary(contentType))
        return failed;
    return checkWarning(warning);
}

} // namespace fuzzharness
