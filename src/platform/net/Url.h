#pragma once

#include <cstdint>
#include <string>

namespace platform::net {

/// Scheme codes of a parsed URL; the image-server requesters keep them too.
enum UrlScheme : int {
    kSchemeOther = 0,
    kSchemeFtp = 1,
    kSchemeHttp = 2,
    kSchemeGopher = 3,
    kSchemeHttps = 4
};

/// The parts of an absolute URL "scheme://[user[:password]@]host[:port][/path]".
struct ParsedUrl {
    UrlScheme scheme = kSchemeOther;
    std::string schemeName; ///< lower-cased, without "://"
    std::string user;
    std::string password;
    std::string host;       ///< without the brackets of an IPv6 literal
    std::uint16_t port = 0; ///< the explicit port, else the scheme's default (0 when it has none)
    std::string object;     ///< path, query and fragment; "/" when the URL has none
};

/// Splits a URL into its parts. False for a text that is not an absolute URL with a host, or
/// whose port is not a number from 1 to 65535; the result is then left as it was.
bool parseUrl(const std::string& url, ParsedUrl& out);

/// The default port of a scheme code (80, 443, 21, 70), 0 for others.
std::uint16_t defaultPort(UrlScheme scheme);

} // namespace platform::net
