#pragma once

// The checks an FTP server's answers go through: byte 0 chooses the size of the pieces a name
// listing arrives in (1 to 64 bytes; 0: all at once), byte 1 the listing's bound (16 bytes a
// step, 0 to 4080), the rest is the listing and, line by line, the control connection's
// replies. The listing must be kept whole exactly when it fits its bound, and ended at the first
// piece past it; its names are the lines' last parts, none empty and none holding a line feed
// or a "/" (a name may end in a carriage return: only one before the line feed ends the line);
// the reply kept is the last line that is not empty, without its line end.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/internal/FtpReplies.h"

namespace fuzzharness {

constexpr std::size_t kFtpBoundStep = 16;

/// The listing as libcurl hands it to the write callback, until the callback takes less.
inline platform::net::FtpListing collectInPieces(std::string_view body, std::size_t piece,
                                                 std::size_t maxBytes) {
    platform::net::FtpListing listing;
    listing.maxBytes = maxBytes;
    for (std::size_t at = 0; at < body.size(); at += piece) {
        std::string bytes(body.substr(at, piece));
        if (platform::net::collectFtpListing(bytes.data(), 1, bytes.size(), &listing) != bytes.size())
            break;
    }
    return listing;
}

inline int checkListing(std::string_view body, std::size_t piece, std::size_t maxBytes) {
    const platform::net::FtpListing listing = collectInPieces(body, piece, maxBytes);
    if (listing.tooLong != (body.size() > maxBytes) || listing.body.size() > maxBytes)
        return 1;
    if (body.substr(0, listing.body.size()) != listing.body)
        return 2;
    if (listing.tooLong)
        return 0;
    if (listing.body != body)
        return 3;
    std::size_t named = 0;
    for (std::size_t at = 0; at < body.size();) {
        const std::size_t end = std::min(body.find('\n', at), body.size());
        std::string_view name = body.substr(at, end - at);
        if (!name.empty() && name.back() == '\r')
            name.remove_suffix(1);
        if (const std::size_t slash = name.rfind('/'); slash != std::string_view::npos)
            name.remove_prefix(slash + 1);
        named += name.empty() ? 0 : 1;
        at = end + 1;
    }
    const std::vector<std::string> names = platform::net::ftpListingNames(body);
    for (const std::string& name : names) {
        if (name.empty() || name.find_first_of("\n/") != std::string::npos)
            return 4;
    }
    return names.size() == named ? 0 : 5;
}

inline int checkReplies(std::string_view text) {
    std::string reply;
    std::string expected;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size() - 1);
        std::string line(text.substr(at, end + 1 - at));
        if (platform::net::collectFtpReply(line.data(), 1, line.size(), &reply) != line.size())
            return 10;
        line.erase(line.find_last_not_of("\r\n") + 1);
        if (!line.empty())
            expected = line;
        at = end + 1;
    }
    return reply == expected ? 0 : 11;
}

/// 0 when every check held, else the number of the one that failed.
inline int runFtpRepliesInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    const std::size_t piece = data[0] % 65 == 0 ? size : data[0] % 65;
    const std::size_t maxBytes = data[1] * kFtpBoundStep;
    const std::string_view body(reinterpret_cast<const char*>(data) + 2, size - 2);
    if (const int failed = checkListing(body, piece, maxBytes))
        return failed;
    return checkReplies(body);
}

} // namespace fuzzharness
