#pragma once

// Length-limited canonical Huffman codes as the LZH block coder writes them: lengths first
// (at most 16 bits), then codes handed out by increasing length and, within one length, by
// increasing symbol, which is how a decoder rebuilds them from the lengths alone.

#include <cstdint>
#include <vector>

namespace platform::lzh {

class HuffmanCode {
public:
    static constexpr int kMaxLength = 16;

    /// Builds the code of symbols with these frequencies; unused symbols get length 0.
    explicit HuffmanCode(const std::vector<std::uint32_t>& frequencies);

    /// How many symbols have a code.
    int usedCount() const { return m_used; }
    /// The only used symbol when usedCount() is 1, else 0.
    int singleSymbol() const { return m_single; }

    int length(int symbol) const { return m_lengths[static_cast<std::size_t>(symbol)]; }
    std::uint32_t code(int symbol) const { return m_codes[static_cast<std::size_t>(symbol)]; }
    const std::vector<std::uint8_t>& lengths() const { return m_lengths; }

private:
    void assignLengths(const std::vector<std::uint32_t>& frequencies);
    void assignCodes();

    std::vector<std::uint8_t> m_lengths;
    std::vector<std::uint32_t> m_codes;
    int m_used = 0;
    int m_single = 0;
};

} // namespace platform::lzh
