/*
 * Fetches a URL over plain http and hands the whole body to the subclass. The URL is checked
 * first, then the status, and only then is the body gathered in memory. Connection errors are
 * rethrown as HttpRequestException, so callers need not know the platform's error type.
 */
#include "server/CHttpRequestExt.h"

#include "core/messages/MessageIds.h"
#include "core/streams/MemZubStream.h"
#include "platform/net/HttpConnection.h"
#include "platform/net/Url.h"
#include "server/ServerMessages.h"

namespace {

constexpr const char* kAgent = "KyUploader";
constexpr const char* kHeaderText = "Accept: */*;\r\nUser-Agent: KyUploader;\r\n";
constexpr std::size_t kErrorPiece = 1024;
constexpr std::size_t kBodyPiece = 4096;

std::string readErrorText(platform::net::HttpResponse& response) {
    std::string text;
    char piece[kErrorPiece];
    // The answer is read in pieces until a read returns 0, so the text can be longer than one
    // piece.
    for (std::size_t got; (got = response.read(piece, sizeof piece)) > 0;)
        text.append(piece, got);
    return text;
}

} // namespace

void CHttpRequestExt::get(const std::string& url) {
    platform::net::ParsedUrl parsed;
    if (!platform::net::parseUrl(url, parsed) || parsed.scheme != platform::net::kSchemeHttp)
        throw HttpRequestException(serverMessage(msg::kBadUrl, url));
    MemZubStream body;
    try {
        platform::net::HttpConnection connection(parsed.host, parsed.port, false, kAgent);
        auto response = connection.get(parsed.object, kHeaderText, {});
        if (response->status() == 400)
            throw HttpRequestException(serverMessage(msg::kStatus400, readErrorText(*response)));
        if (response->status() == 500)
            throw HttpRequestException("Internal Server Error: " + readErrorText(*response));
        char piece[kBodyPiece];
        for (std::size_t got; (got = response->read(piece, sizeof piece)) > 0;)
            body.write(piece, got);
    } catch (const platform::net::HttpError& e) {
        throw HttpRequestException(e);
    }
    // Writing left the position at the end, so it goes back to the start for the reader. onAnswer
    // runs outside the try block, and its own exceptions therefore pass through unchanged.
    body.setPosition(0);
    onAnswer(body);
}
