/*
 * Splits an absolute URL into scheme, credentials, host, port and object, and supplies default
 * ports. parseUrl cuts the text at "://" and at the end of the authority, then takes the
 * credentials off the authority before it looks for a port, since both use a colon. The parts
 * gather in a local result that reaches the caller only on success, so a failed parse leaves the
 * caller's object untouched.
 */
#include "platform/net/Url.h"

#include <algorithm>
#include <cctype>

namespace platform::net {

namespace {

UrlScheme schemeCode(const std::string& name) {
    if (name == "http")
        return kSchemeHttp;
    if (name == "https")
        return kSchemeHttps;
    if (name == "ftp")
        return kSchemeFtp;
    if (name == "gopher")
        return kSchemeGopher;
    return kSchemeOther;
}

// Expects the name already lower-cased by parseUrl: "svn+ssh" passes, "3d" fails on its first
// character. The casts matter because the character tests are undefined for negative values.
bool validSchemeName(const std::string& name) {
    if (name.empty() || !std::isalpha(static_cast<unsigned char>(name[0])))
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
    });
}

bool parsePort(const std::string& text, std::uint16_t& port) {
    // At most five digits keep the value within 99999, so it cannot overflow before the range
    // check; "00080" gives 80.
    if (text.empty() || text.size() > 5)
        return false;
    unsigned value = 0;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value == 0 || value > 65535)
        return false;
    port = static_cast<std::uint16_t>(value);
    return true;
}

} // namespace

std::uint16_t defaultPort(UrlScheme scheme) {
    switch (scheme) {
    case kSchemeHttp:
        return 80;
    case kSchemeHttps:
        return 443;
    case kSchemeFtp:
        return 21;
    case kSchemeGopher:
        return 70;
    default:
        return 0;
    }
}

bool parseUrl(const std::string& url, ParsedUrl& out) {
    const auto sep = url.find("://");
    if (sep == std::string::npos)
        return false;
    ParsedUrl result;
    result.schemeName = url.substr(0, sep);
    std::transform(result.schemeName.begin(), result.schemeName.end(), result.schemeName.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (!validSchemeName(result.schemeName))
        return false;
    result.scheme = schemeCode(result.schemeName);

    const auto authorityStart = sep + 3;
    // Ending the authority here keeps an '@' or ':' in the path or query from being read as
    // credentials or port.
    const auto authorityEnd = url.find_first_of("/?#", authorityStart);
    std::string authority = url.substr(authorityStart, authorityEnd - authorityStart);
    if (authorityEnd == std::string::npos) {
        result.object = "/";
    } else {
        // A URL whose query follows the host directly still names the root object.
        result.object = url[authorityEnd] == '/' ? url.substr(authorityEnd) : "/" + url.substr(authorityEnd);
    }

    // The last '@' ends the credentials and their first ':' ends the user, so "u:p@x:1@h" gives
    // user "u", password "p@x:1" and host "h".
    const auto at = authority.rfind('@');
    if (at != std::string::npos) {
        const std::string credentials = authority.substr(0, at);
        authority.erase(0, at + 1);
        const auto colon = credentials.find(':');
        result.user = credentials.substr(0, colon);
        if (colon != std::string::npos)
            result.password = credentials.substr(colon + 1);
    }

    std::string portText;
    // Colons inside brackets belong to the host: "[::1]:8080" has its ']' at index 4, which gives
    // host "::1" and port text "8080".
    if (!authority.empty() && authority[0] == '[') {
        const auto close = authority.find(']');
        if (close == std::string::npos)
            return false;
        result.host = authority.substr(1, close - 1);
        const std::string rest = authority.substr(close + 1);
        if (!rest.empty()) {
            if (rest[0] != ':')
                return false;
            portText = rest.substr(1);
        }
    } else {
        const auto colon = authority.rfind(':');
        result.host = authority.substr(0, colon);
        if (colon != std::string::npos)
            portText = authority.substr(colon + 1);
    }
    if (result.host.empty())
        return false;
    // A bare trailing colon, as in "host:", leaves this text empty and counts as no port.
    if (!portText.empty()) {
        if (!parsePort(portText, result.port))
            return false;
    } else {
        result.port = defaultPort(result.scheme);
    }
    out = std::move(result);
    return true;
}

} // namespace platform::net
