/*
 * Collects input in a 256 KiB buffer and codes it when the buffer is full or the input ends, so a
 * short entry is packed entirely in finish(). compress() walks the buffer, looks up earlier
 * strings through the hash chains and emits literals and matches; a full list of codes becomes a
 * block, whose whole bytes go to the sink. Positions count from the start of the stream, not of
 * the buffer, and m_base converts between them. finish() must come last, since it pads the bit
 * stream.
 */
#include "platform/lzh/Lh5Encoder.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "platform/lzh/Lh5Block.h"

namespace platform::lzh {
namespace {

constexpr int kHashBits = 15;
constexpr std::uint32_t kHashMultiplier = 2654435761U;
constexpr std::size_t kBufferSize = 1U << 18;
// Bytes kept ahead of the coding position: the longest match at the next position, hashed.
constexpr std::uint32_t kLookahead = Lh5Encoder::kMaxMatch + Lh5Encoder::kMinMatch + 1;
// Search effort, as gzip -6 spends it: chains of 128, a quarter of that once a good match is
// in hand, no search past a match of kNiceLength, no lazy step past kMaxLazy.
constexpr int kMaxChain = 128;
constexpr int kGoodLength = 8;
constexpr int kNiceLength = 128;
constexpr int kMaxLazy = 16;
// A three-byte match this far back costs more bits than three literals.
constexpr int kTooFar = 4096;
constexpr int kEndPaddingBits = 7;

std::uint32_t hashOf(const std::uint8_t* bytes) {
    const std::uint32_t value =
        bytes[0] | (static_cast<std::uint32_t>(bytes[1]) << 8) | (static_cast<std::uint32_t>(bytes[2]) << 16);
    return (value * kHashMultiplier) >> (32 - kHashBits);
}

int commonLength(const std::uint8_t* a, const std::uint8_t* b, int limit) {
    int length = 0;
    while (length + 8 <= limit) {
        std::uint64_t x = 0;
        std::uint64_t y = 0;
        std::memcpy(&x, a + length, sizeof x);
        std::memcpy(&y, b + length, sizeof y);
        // The lowest differing bit lies in the first differing byte, given a little-endian
        // machine: bit 19 means that two more bytes are equal.
        if (x != y) {
            return length + (__builtin_ctzll(x ^ y) >> 3);
        }
        length += 8;
    }
    while (length < limit && a[length] == b[length]) {
        ++length;
    }
    return length;
}

} // namespace

Lh5Encoder::Lh5Encoder(Sink sink)
    : m_sink(std::move(sink)), m_buffer(kBufferSize), m_head(1U << kHashBits, 0), m_prev(kWindowSize, 0),
      m_charFrequencies(kLh5CharCodes, 0), m_positionFrequencies(kLh5PositionCodes, 0) {
    m_codes.reserve(kBlockCodes);
    m_distances.reserve(kBlockCodes);
}

void Lh5Encoder::write(const std::uint8_t* data, std::size_t size) {
    // Stream positions are 32 bits wide. Comparing with the space left avoids a sum that could
    // itself overflow.
    if (size > UINT32_MAX - m_end) {
        throw std::length_error("an LZH entry holds at most 4 GiB");
    }
    while (size > 0) {
        // compress(false) leaves only the lookahead uncoded, so sliding then frees most of the
        // buffer and the loop moves on.
        if (m_end - m_base == m_buffer.size()) {
            compress(false);
            slideWindow();
        }
        const std::size_t room = m_buffer.size() - (m_end - m_base);
        const std::size_t take = std::min(room, size);
        std::memcpy(m_buffer.data() + (m_end - m_base), data, take);
        m_end += static_cast<std::uint32_t>(take);
        data += take;
        size -= take;
    }
}

void Lh5Encoder::finish() {
    compress(true);
    if (m_hasPending) {
        // The waiting byte is the last of the input. A match needs three bytes, so it can only be
        // a literal.
        emitLiteral(m_buffer[m_pos - 1 - m_base]);
        m_hasPending = false;
    }
    writeBlock();
    // Seven zero bits before the last byte is padded, as the classic LHA encoder ends its
    // stream: decoders that read a little ahead of the last code rely on them.
    m_bits.put(kEndPaddingBits, 0);
    m_bits.flush();
    m_sink(m_bits.bytes().data(), m_bits.bytes().size());
    m_packed += m_bits.bytes().size();
    m_bits.clearBytes();
}

// Keeps the window behind the coding position and the bytes not coded yet.
void Lh5Encoder::slideWindow() {
    // The window is kept plus one byte, since the pending byte at m_pos - 1 may still be emitted
    // as a literal. Chains hold stream positions and need no adjustment.
    const std::uint32_t keepFrom = std::max(m_base, m_pos > kWindowSize ? m_pos - kWindowSize - 1 : 0U);
    std::memmove(m_buffer.data(), m_buffer.data() + (keepFrom - m_base), m_end - keepFrom);
    m_base = keepFrom;
}

void Lh5Encoder::insertHash(std::uint32_t position) {
    // The hash reads three bytes, so the last two positions of the input never enter the chains.
    if (position + kMinMatch > m_end) {
        return;
    }
    std::uint32_t& head = m_head[hashOf(m_buffer.data() + (position - m_base))];
    m_prev[position & (kWindowSize - 1)] = head;
    head = position + 1;
}

// Finds a match longer than prevLength, or returns an empty one. insertHash() must have run for
// this position first, because the search starts from the link it stored.
Lh5Encoder::Match Lh5Encoder::longestMatch(std::uint32_t position, int prevLength) const {
    Match best;
    best.length = std::max(prevLength, kMinMatch - 1);
    const int limit = static_cast<int>(std::min<std::uint32_t>(kMaxMatch, m_end - position));
    if (limit < kMinMatch) {
        return Match{};
    }
    const std::uint8_t* here = m_buffer.data() + (position - m_base);
    const std::uint32_t lowest = position > kWindowSize ? position - kWindowSize : 0;
    int chain = prevLength >= kGoodLength ? kMaxChain / 4 : kMaxChain;
    std::uint32_t candidate = m_prev[position & (kWindowSize - 1)]; // the entry before our own
    while (candidate != 0 && chain-- > 0) {
        const std::uint32_t start = candidate - 1;
        if (start < lowest) {
            break;
        }
        if (best.length >= limit) {
            break;
        }
        const std::uint8_t* there = m_buffer.data() + (start - m_base);
        // A candidate can only beat the best length if it also agrees at that index, so one
        // comparison rejects most without a full count. The check above keeps the index inside the
        // data.
        if (there[best.length] == here[best.length]) {
            const int length = commonLength(here, there, limit);
            if (length > best.length) {
                best = Match{length, static_cast<int>(position - start)};
                if (length >= kNiceLength || length == limit) {
                    break;
                }
            }
        }
        const std::uint32_t older = m_prev[start & (kWindowSize - 1)];
        // m_prev is a ring, so links must get strictly older. A candidate exactly 8192 back shares
        // its slot with the current position and would lead back to the chain's start.
        if (older >= candidate) {
            break;
        }
        candidate = older;
    }
    if (best.distance == 0 || (best.length == kMinMatch && best.distance > kTooFar)) {
        return Match{};
    }
    return best;
}

// One step of lazy evaluation, as deflate does: a match found at one position is coded only
// when the next position offers none longer.
void Lh5Encoder::compress(bool toEnd) {
    // Holding back 260 bytes lets a match of full length be found and each of its positions be
    // hashed before more input arrives.
    const std::uint32_t limit = toEnd ? m_end : (m_end > kLookahead ? m_end - kLookahead : 0);
    while (m_pos < limit) {
        insertHash(m_pos);
        Match current;
        if (!m_hasPending || m_pending.length < kMaxLazy) {
            current = longestMatch(m_pos, m_hasPending ? m_pending.length : 0);
        }
        // A tie goes to the earlier match. A pending match of 16 or more wins outright, as no
        // search was made and current is empty.
        if (m_hasPending && m_pending.length >= kMinMatch && current.length <= m_pending.length) {
            emitMatch(m_pending);
            const std::uint32_t matchEnd = m_pos - 1 + static_cast<std::uint32_t>(m_pending.length);
            // The match began at m_pos - 1, and that position and m_pos are already hashed. With
            // m_pos 101 and length 5 it covers 100 to 104, so 102 to 104 are added and coding
            // resumes at 105.
            for (std::uint32_t p = m_pos + 1; p < matchEnd; ++p) {
                insertHash(p);
            }
            m_pos = matchEnd;
            m_hasPending = false;
            continue;
        }
        // The pending position had no match or a shorter one than this, so its byte goes out alone
        // and the current match waits in turn.
        if (m_hasPending) {
            emitLiteral(m_buffer[m_pos - 1 - m_base]);
        }
        m_pending = current;
        m_hasPending = true;
        ++m_pos;
    }
}

void Lh5Encoder::emitLiteral(std::uint8_t byte) {
    m_codes.push_back(byte);
    ++m_charFrequencies[byte];
    if (m_codes.size() == kBlockCodes) {
        writeBlock();
    }
}

void Lh5Encoder::emitMatch(const Match& match) {
    // Lengths 3 to 256 become codes 256 to 509, which fills the character alphabet exactly.
    const auto code = static_cast<std::uint16_t>(kLh5Literals + match.length - kMinMatch);
    const auto offset = static_cast<std::uint16_t>(match.distance - 1);
    m_codes.push_back(code);
    m_distances.push_back(offset);
    ++m_charFrequencies[code];
    ++m_positionFrequencies[static_cast<std::size_t>(lh5PositionCode(offset))];
    if (m_codes.size() == kBlockCodes) {
        writeBlock();
    }
}

void Lh5Encoder::writeBlock() {
    if (m_codes.empty()) {
        return;
    }
    writeLh5Block(m_bits, Lh5BlockData{m_codes, m_distances, m_charFrequencies, m_positionFrequencies});
    m_codes.clear();
    m_distances.clear();
    std::fill(m_charFrequencies.begin(), m_charFrequencies.end(), 0U);
    std::fill(m_positionFrequencies.begin(), m_positionFrequencies.end(), 0U);
    // Only whole bytes leave here; up to seven bits stay in the BitWriter and start the next
    // block. The sink must use or copy the data before it returns, as the buffer is then cleared.
    m_sink(m_bits.bytes().data(), m_bits.bytes().size());
    m_packed += m_bits.bytes().size();
    m_bits.clearBytes();
}

} // namespace platform::lzh
