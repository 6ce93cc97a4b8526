#pragma once

// The -lh5- compressor of LZH archives: LZ77 over an 8 KiB window (matches of 3 to 256 bytes,
// found through hash chains with one step of lazy evaluation) and static Huffman blocks of up to
// kBlockCodes codes, each block carrying its own code lengths. Input arrives in pieces of any
// size; packed bytes leave through the sink after each block.

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/lzh/BitWriter.h"

namespace platform::lzh {

class Lh5Encoder {
public:
    using Sink = std::function<void(const std::uint8_t* data, std::size_t size)>;

    static constexpr int kDictionaryBits = 13;
    static constexpr int kWindowSize = 1 << kDictionaryBits;
    static constexpr int kMinMatch = 3;
    static constexpr int kMaxMatch = 256;
    static constexpr int kBlockCodes = 0x8000;

    explicit Lh5Encoder(Sink sink);

    /// Compresses size more bytes.
    void write(const std::uint8_t* data, std::size_t size);
    /// Compresses what is left and writes the last block.
    void finish();

    /// Packed bytes handed to the sink so far.
    std::uint64_t packedSize() const { return m_packed; }

private:
    struct Match {
        int length = 0;
        int distance = 0;
    };

    void slideWindow();
    void compress(bool toEnd);
    void insertHash(std::uint32_t position);
    Match longestMatch(std::uint32_t position, int prevLength) const;
    void emitLiteral(std::uint8_t byte);
    void emitMatch(const Match& match);
    void writeBlock();

    Sink m_sink;
    std::vector<std::uint8_t> m_buffer;
    std::uint32_t m_base = 0;          // stream position of m_buffer[0]
    std::uint32_t m_end = 0;           // stream position after the last byte held
    std::uint32_t m_pos = 0;           // next stream position to code
    std::vector<std::uint32_t> m_head; // hash -> newest position + 1, 0 for none
    std::vector<std::uint32_t> m_prev; // position % window -> older position + 1 of the same hash
    std::uint32_t m_hashed = 0;        // positions below this are in the chains

    // Lazy evaluation: the match found at m_pos - 1, still waiting for a better one at m_pos.
    Match m_pending;
    bool m_hasPending = false;

    std::vector<std::uint16_t> m_codes;     // literal (0-255) or 256 + length - 3
    std::vector<std::uint16_t> m_distances; // distance - 1, for matches
    std::vector<std::uint32_t> m_charFrequencies;
    std::vector<std::uint32_t> m_positionFrequencies;
    BitWriter m_bits;
    std::uint64_t m_packed = 0;
};

} // namespace platform::lzh
