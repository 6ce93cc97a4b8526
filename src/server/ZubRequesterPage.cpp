// Plain documents of the image server's own origin (the report page and its pictures), read
// with the requester's connection rules.

#include "core/streams/ZubStream.h"
#include "platform/net/HttpConnection.h"
#include "server/ServerMessages.h"
#include "server/ZubRequester.h"

namespace {

constexpr const char* kPageHeaders = "Accept: */*\r\n";

} // namespace

std::string ZubRequester::requestPage(const std::string& object) {
    try {
        auto connection = connect();
        auto response = connection->get(object, kPageHeaders, requestOptions(m_readBufferSize));
        if (response->status() != 200) {
            throw ZubReadException(serverMessage(kMsgBadHttpStatus, response->status()));
        }
        return response->readAll();
    } catch (const platform::net::HttpError& e) {
        throw ZubReadException(e.what());
    }
}
