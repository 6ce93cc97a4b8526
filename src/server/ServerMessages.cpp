/*
 * Looks up the client's messages by number, fills in their printf arguments and translates network
 * failure texts. The serverMessage overloads with values go through format, while the plain one
 * returns the text unformatted, percent signs included.
 */
#include "server/ServerMessages.h"

#include <cstdio>
#include <vector>

#include "core/messages/MessageIds.h"
#include "core/messages/Messages.h"
#include "platform/net/HttpConnection.h"

namespace {

struct HttpFailureMessage {
    int code;
    unsigned message;
};

constexpr HttpFailureMessage kHttpFailureMessages[] = {
    {platform::net::kHttpTimeout, msg::kHttpTimeout},
    {platform::net::kHttpInternalError, msg::kHttpInternalError},
    {platform::net::kHttpInvalidUrl, msg::kHttpInvalidUrl},
    {platform::net::kHttpUnrecognizedScheme, msg::kHttpUnrecognizedScheme},
    {platform::net::kHttpNameNotResolved, msg::kHttpNameNotResolved},
    {platform::net::kHttpConnectionAborted, msg::kHttpConnectionAborted},
    {platform::net::kHttpCannotConnect, msg::kHttpCannotConnect},
    {platform::net::kHttpInvalidResponse, msg::kHttpInvalidResponse},
    {platform::net::kHttpSecurityFailure, msg::kHttpSecurityFailure},
};

// The values must match the pattern's conversions in type and order, so strings are passed as C
// strings.
template <typename... T> std::string format(unsigned id, T... values) {
    const std::string pattern = util::getMessage(id);
    // The first call only measures, without the final zero: "File %s" with "a.txt" gives 10, so
    // the buffer gets 11. A negative size means the formatting failed, and the pattern is returned
    // unfilled.
    const int size = std::snprintf(nullptr, 0, pattern.c_str(), values...);
    if (size < 0)
        return pattern;
    std::vector<char> buffer(static_cast<std::size_t>(size) + 1);
    std::snprintf(buffer.data(), buffer.size(), pattern.c_str(), values...);
    return buffer.data();
}

} // namespace

std::string serverMessage(unsigned id) {
    return util::getMessage(id);
}

std::string serverMessage(unsigned id, int value) {
    return format(id, value);
}

std::string serverMessage(unsigned id, const std::string& value) {
    return format(id, value.c_str());
}

std::string serverMessage(unsigned id, const std::string& first, const std::string& second) {
    return format(id, first.c_str(), second.c_str());
}

std::string httpFailureText(int code, const std::string& text) {
    const std::string english = platform::net::httpErrorText(code);
    // An empty English text would match the start of every text, so it is ruled out first.
    if (english.empty() || text.compare(0, english.size(), english) != 0)
        return text;
    // If the English text is "Timeout", "Timeout: host" becomes the translated message followed by
    // ": host". A code missing from the table keeps its text unchanged.
    for (const HttpFailureMessage& entry : kHttpFailureMessages)
        if (entry.code == code)
            return util::getMessage(entry.message) + text.substr(english.size());
    return text;
}

void throwServerMessage(unsigned id) {
    throw ZubReadException(serverMessage(id));
}
