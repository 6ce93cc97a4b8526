#pragma once

// One static Huffman block of the -lh5- method: the number of codes, the code lengths of the
// character/length alphabet (themselves coded with a small length code), the lengths of the
// position alphabet, then the codes. An alphabet with a single used symbol is written as that
// symbol alone and its codes take no bits.

#include <cstdint>
#include <vector>

#include "platform/lzh/BitWriter.h"

namespace platform::lzh {

/// What one block holds: codes 0-255 are literals, 256 + n a match of n + 3 bytes whose
/// distance - 1 is the next entry of offsets; the frequencies count both alphabets.
struct Lh5BlockData {
    const std::vector<std::uint16_t>& codes;
    const std::vector<std::uint16_t>& offsets;
    const std::vector<std::uint32_t>& charFrequencies;
    const std::vector<std::uint32_t>& positionFrequencies;
};

/// The position code of a match offset (distance - 1): 0 for 0, else its bit width.
int lh5PositionCode(unsigned offset);

/// Sizes of the two alphabets; the character alphabet's codes below kLh5Literals are bytes.
constexpr int kLh5Literals = 256;
constexpr int kLh5CharCodes = 510;
constexpr int kLh5PositionCodes = 14;

/// Appends one block to bits.
void writeLh5Block(BitWriter& bits, const Lh5BlockData& block);

} // namespace platform::lzh
