#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace platform::net {

/// A name listing as it comes, up to its bound: past it the transfer ends (a short count
/// tells libcurl to stop), so that a server listing without end cannot fill memory.
struct FtpListing {
    std::string body;
    std::size_t maxBytes = 0;
    bool tooLong = false;
};

/// libcurl's write callback of a listing: appends the piece to the FtpListing at target, or
/// answers 0 and marks it too long when the piece would take it past its bound.
std::size_t collectFtpListing(char* data, std::size_t size, std::size_t count, void* target);

/// libcurl's header callback of the control connection: keeps the server's last reply line
/// that is not empty, without its line end, in the string at target.
std::size_t collectFtpReply(char* data, std::size_t size, std::size_t count, void* target);

/// The names of a listing, one a line in order, without line ends; a "folder/name" line gives
/// the name alone, and lines left empty give none.
std::vector<std::string> ftpListingNames(std::string_view body);

} // namespace platform::net
