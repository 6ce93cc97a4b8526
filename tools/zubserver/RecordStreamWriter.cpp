/*
 * Encodes records as tag, variable-length size and payload, appended to one growing buffer.
 */
#include "RecordStreamWriter.h"

namespace zub {

void RecordStreamWriter::appendLength(std::string& out, std::uint32_t length) {
    char groups[5];
    int count = 0;
    do {
        groups[count++] = static_cast<char>(length & 0x7F);
        length >>= 7;
    } while (length != 0);
    // Groups were collected lowest first, so they go out reversed: 300 gives 44 and 2, sent as
    // 0x82 0x2C.
    for (int i = count - 1; i >= 0; --i)
        out += static_cast<char>(groups[i] | (i > 0 ? 0x80 : 0));
}

void RecordStreamWriter::record(std::uint8_t tag, const std::string& payload) {
    m_bytes += static_cast<char>(tag);
    appendLength(m_bytes, static_cast<std::uint32_t>(payload.size()));
    m_bytes += payload;
}

} // namespace zub
