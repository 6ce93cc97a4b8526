#include "platform/lzh/HuffmanCode.h"

#include <algorithm>
#include <array>
#include <numeric>

namespace platform::lzh {
namespace {

using LengthCounts = std::array<std::uint32_t, HuffmanCode::kMaxLength + 1>;

// Depths of the leaves of a Huffman tree over weights sorted ascending, built with the two-queue
// method: leaves and merged nodes are each taken in ascending order without a heap.
std::vector<int> leafDepths(const std::vector<std::uint32_t>& sortedWeights) {
    const std::size_t leaves = sortedWeights.size();
    std::vector<std::uint64_t> weight(sortedWeights.begin(), sortedWeights.end());
    weight.resize(2 * leaves - 1);
    std::vector<std::size_t> parent(2 * leaves - 1, 0);
    std::size_t nextLeaf = 0;
    std::size_t nextNode = leaves;
    auto takeSmallest = [&](std::size_t made) {
        if (nextLeaf < leaves && (nextNode >= made || weight[nextLeaf] <= weight[nextNode])) {
            return nextLeaf++;
        }
        return nextNode++;
    };
    for (std::size_t made = leaves; made < 2 * leaves - 1; ++made) {
        const std::size_t a = takeSmallest(made);
        const std::size_t b = takeSmallest(made);
        weight[made] = weight[a] + weight[b];
        parent[a] = made;
        parent[b] = made;
    }
    // Parents come after their children, so one pass from the root down gives every depth.
    std::vector<int> depth(2 * leaves - 1, 0);
    for (std::size_t node = 2 * leaves - 2; node-- > 0;) {
        depth[node] = depth[parent[node]] + 1;
    }
    depth.resize(leaves);
    return depth;
}

// Moves leaves deeper than the limit up to it and keeps the Kraft sum exact by pushing the
// deepest shorter leaves one level down, as few as needed.
LengthCounts limitedLengthCounts(const std::vector<int>& depths) {
    LengthCounts counts{};
    for (int depth : depths) {
        ++counts[static_cast<std::size_t>(std::min(depth, HuffmanCode::kMaxLength))];
    }
    std::uint64_t kraft = 0;
    for (int length = 1; length <= HuffmanCode::kMaxLength; ++length) {
        kraft += static_cast<std::uint64_t>(counts[static_cast<std::size_t>(length)])
                 << (HuffmanCode::kMaxLength - length);
    }
    for (; kraft > (1U << HuffmanCode::kMaxLength); --kraft) {
        --counts[HuffmanCode::kMaxLength];
        for (int length = HuffmanCode::kMaxLength - 1; length > 0; --length) {
            if (counts[static_cast<std::size_t>(length)] != 0) {
                --counts[static_cast<std::size_t>(length)];
                counts[static_cast<std::size_t>(length) + 1] += 2;
                break;
            }
        }
    }
    return counts;
}

} // namespace

HuffmanCode::HuffmanCode(const std::vector<std::uint32_t>& frequencies)
    : m_lengths(frequencies.size(), 0), m_codes(frequencies.size(), 0) {
    assignLengths(frequencies);
    assignCodes();
}

void HuffmanCode::assignLengths(const std::vector<std::uint32_t>& frequencies) {
    std::vector<int> symbols;
    for (std::size_t symbol = 0; symbol < frequencies.size(); ++symbol) {
        if (frequencies[symbol] != 0) {
            symbols.push_back(static_cast<int>(symbol));
        }
    }
    m_used = static_cast<int>(symbols.size());
    if (m_used < 2) {
        m_single = m_used == 1 ? symbols.front() : 0;
        return; // one symbol or none: the block writes it without a code
    }
    std::stable_sort(symbols.begin(), symbols.end(), [&](int a, int b) {
        return frequencies[static_cast<std::size_t>(a)] < frequencies[static_cast<std::size_t>(b)];
    });
    std::vector<std::uint32_t> sortedWeights;
    sortedWeights.reserve(symbols.size());
    for (int symbol : symbols) {
        sortedWeights.push_back(frequencies[static_cast<std::size_t>(symbol)]);
    }
    const LengthCounts counts = limitedLengthCounts(leafDepths(sortedWeights));
    // The most frequent symbols (the end of the ascending order) take the shortest lengths.
    auto next = symbols.rbegin();
    for (int length = 1; length <= kMaxLength; ++length) {
        for (std::uint32_t n = 0; n < counts[static_cast<std::size_t>(length)]; ++n, ++next) {
            m_lengths[static_cast<std::size_t>(*next)] = static_cast<std::uint8_t>(length);
        }
    }
}

void HuffmanCode::assignCodes() {
    if (m_used < 2) {
        return;
    }
    std::array<std::uint32_t, kMaxLength + 2> next{};
    std::array<std::uint32_t, kMaxLength + 1> counts{};
    for (std::uint8_t length : m_lengths) {
        ++counts[length];
    }
    counts[0] = 0;
    for (int length = 1; length <= kMaxLength; ++length) {
        next[static_cast<std::size_t>(length) + 1] =
            (next[static_cast<std::size_t>(length)] + counts[static_cast<std::size_t>(length)]) << 1;
    }
    for (std::size_t symbol = 0; symbol < m_lengths.size(); ++symbol) {
        if (m_lengths[symbol] != 0) {
            m_codes[symbol] = next[m_lengths[symbol]]++;
        }
    }
}

} // namespace platform::lzh
