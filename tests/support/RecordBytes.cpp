/*
 * Builds the bytes of a server answer for tests, with record() as the building block of
 * resultOfRows().
 */
#include "support/RecordBytes.h"

namespace kytest {

std::string record(std::uint8_t tag, const std::string& payload) {
    std::string bytes(1, static_cast<char>(tag));
    std::string length;
    std::uint32_t value = static_cast<std::uint32_t>(payload.size());
    do {
        // Groups are put in front, lowest first: 300 gives 0x2C, then 0x82 before it. An empty
        // payload still gets one zero length byte.
        length.insert(length.begin(), static_cast<char>((value & 0x7F) | (length.empty() ? 0 : 0x80)));
        value >>= 7;
    } while (value);
    return bytes + length + payload;
}

std::string resultOfRows(const std::vector<std::vector<std::string>>& rows) {
    std::string bytes = record(0x01, "");
    for (const auto& row : rows) {
        bytes += record(0x03, "");
        for (const std::string& field : row)
            bytes += record(0x05, field);
        bytes += record(0x04, "");
    }
    // The end tag stands alone, without a length.
    return bytes + '\x02';
}

} // namespace kytest
