#pragma once

// Writes codes most significant bit first into a byte buffer, as LZH's block coder reads them.

#include <cstdint>
#include <vector>

namespace platform::lzh {

class BitWriter {
public:
    /// Appends the low count bits of value (count at most 24).
    void put(int count, std::uint32_t value) {
        m_bits = (m_bits << count) | (value & ((1U << count) - 1U));
        m_pending += count;
        while (m_pending >= 8) {
            m_pending -= 8;
            m_bytes.push_back(static_cast<std::uint8_t>(m_bits >> m_pending));
        }
    }

    /// Pads the last byte with zero bits.
    void flush() {
        if (m_pending > 0) {
            put(8 - m_pending, 0);
        }
    }

    /// The whole bytes written so far; clearBytes() empties the buffer for the next block.
    const std::vector<std::uint8_t>& bytes() const { return m_bytes; }
    void clearBytes() { m_bytes.clear(); }

private:
    std::uint64_t m_bits = 0;
    int m_pending = 0;
    std::vector<std::uint8_t> m_bytes;
};

} // namespace platform::lzh
