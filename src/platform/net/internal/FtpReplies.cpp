/*
 * Collects what an FTP transfer delivers through libcurl's callbacks and turns the listing into
 * names.
 */
#include "platform/net/internal/FtpReplies.h"

#include "platform/os/TextLines.h"

namespace platform::net {

std::size_t collectFtpListing(char* data, std::size_t size, std::size_t count, void* target) {
    auto& listing = *static_cast<FtpListing*>(target);
    const std::size_t bytes = size * count;
    // Comparing with the room left avoids overflow in a sum, provided the body starts within its
    // bound: with a bound of 100 and 90 held, 10 bytes fit and 11 do not.
    if (bytes > listing.maxBytes - listing.body.size()) {
        listing.tooLong = true;
        return 0;
    }
    listing.body.append(data, bytes);
    return bytes;
}

std::size_t collectFtpReply(char* data, std::size_t size, std::size_t count, void* target) {
    std::string line(data, size * count);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.pop_back();
    }
    if (!line.empty()) {
        *static_cast<std::string*>(target) = line;
    }
    // The full size is reported even for a blank line, since libcurl treats any other count as an
    // error and ends the transfer.
    return size * count;
}

std::vector<std::string> ftpListingNames(std::string_view body) {
    std::vector<std::string> names;
    forEachLine(body, [&](std::string_view name) {
        // Some servers list "folder/name": only the name counts.
        if (const std::size_t slash = name.find_last_of('/'); slash != std::string_view::npos)
            name.remove_prefix(slash + 1);
        // A line such as "folder/" is empty once its prefix is gone.
        if (!name.empty())
            names.emplace_back(name);
    });
    return names;
}

} // namespace platform::net
