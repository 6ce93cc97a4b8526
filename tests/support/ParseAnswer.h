#pragma once

// Header only: the support library links no server client.

#include <string>

#include "core/streams/MemZubStream.h"

namespace kytest {

/// Feeds the answer bytes to a handler of the server client, as a request would.
template <typename Handler> void parseAnswer(Handler& handler, const std::string& bytes) {
    MemZubStream stream;
    stream.attach(bytes.data(), bytes.size());
    handler.parse(stream);
}

} // namespace kytest
