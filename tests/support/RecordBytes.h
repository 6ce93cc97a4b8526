#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kytest {

/// One record of the server's record stream: the tag, the payload length in 7-bit groups (most
/// significant first, 0x80 on all but the last) and the payload.
std::string record(std::uint8_t tag, const std::string& payload);
/// A whole answer: one result whose rows hold the fields as they are given.
std::string resultOfRows(const std::vector<std::vector<std::string>>& rows);

} // namespace kytest
