/*
 * Turns each field of an answer into a byte buffer that the handler owns. Bytes first gather in a
 * growing vector and are then copied into a buffer of the final size. A new result destroys the
 * old buffers, so pointers from getItem must not be kept across it.
 */
#include "server/BListResultHandler.h"

#include <algorithm>
#include <cstring>

namespace {
// A field's length comes from the peer: memory grows with the bytes that really arrive.
constexpr std::size_t kReadPiece = 64 * 1024;
} // namespace

void BListResultHandler::onResultBegin() {
    m_items.clear();
}

void BListResultHandler::onField(ZubStream& stream, std::int32_t length) {
    std::vector<unsigned char> bytes;
    const std::size_t wanted = length > 0 ? static_cast<std::size_t>(length) : 0;
    while (bytes.size() < wanted) {
        // A length of 150000 is read as 65536, 65536 and 18928 bytes.
        const std::size_t piece = std::min(kReadPiece, wanted - bytes.size());
        const std::size_t at = bytes.size();
        bytes.resize(at + piece);
        readBytes(stream, bytes.data() + at, piece);
    }
    auto item = std::make_unique<util::DataBuffer<unsigned char>>(std::string(), bytes.size());
    if (!bytes.empty())
        std::memcpy(item->data(), bytes.data(), bytes.size());
    m_items.push_back(std::move(item));
}

const util::DataBuffer<unsigned char>* BListResultHandler::getItem(std::size_t index) const {
    return index < m_items.size() ? m_items[index].get() : nullptr;
}
