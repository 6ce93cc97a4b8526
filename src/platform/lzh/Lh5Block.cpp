/*
 * Writes a block in the order a decoder needs it: the code count, the character code's lengths,
 * the position code's lengths, then the codes with their extra bits. Both Huffman codes are built
 * from the block's frequencies, so these must agree with the lists of codes and offsets: a symbol
 * counted as zero gets no code. Only the BitWriter carries state from one block to the next, and a
 * block may begin in the middle of a byte.
 */
#include "platform/lzh/Lh5Block.h"

#include <algorithm>
#include <bit>

#include "platform/lzh/HuffmanCode.h"

namespace platform::lzh {
namespace {

constexpr int kBlockSizeBits = 16;
constexpr int kLengthCodes = HuffmanCode::kMaxLength + 3; // three zero-run codes, then 1-16
constexpr int kLengthCountBits = 5;
constexpr int kCharCountBits = 9;
constexpr int kPositionCountBits = 4;
constexpr int kLengthSkipIndex = 3; // after the third length, two bits skip up to three zeros
constexpr int kNoSkipIndex = -1;
constexpr int kShortLengthBits = 3;
constexpr int kLongestShortLength = 6;
constexpr int kRunCodeOne = 0;   // one zero length
constexpr int kRunCodeShort = 1; // 3 to 18 zero lengths, count - 3 in 4 bits
constexpr int kRunCodeLong = 2;  // 20 or more zero lengths, count - 20 in 9 bits
constexpr int kShortRunBits = 4;
constexpr int kShortRunMin = 3;
constexpr int kShortRunMax = 18;
constexpr int kLongRunMin = 20;
constexpr int kLengthCodeOffset = 2; // a length n >= 1 is length code n + 2

// Calls emit(code, extraBits, extraValue) for the tokens that describe the character
// alphabet's first count lengths; zero runs are folded into the three run codes.
template <class Emit>
void forEachLengthToken(const std::vector<std::uint8_t>& lengths, int count, Emit emit) {
    int i = 0;
    while (i < count) {
        const int length = lengths[static_cast<std::size_t>(i++)];
        if (length != 0) {
            emit(length + kLengthCodeOffset, 0, 0U);
            continue;
        }
        int run = 1;
        for (; i < count && lengths[static_cast<std::size_t>(i)] == 0; ++i) {
            ++run;
        }
        if (run < kShortRunMin) {
            for (int n = 0; n < run; ++n) {
                emit(kRunCodeOne, 0, 0U);
            }
        } else if (run <= kShortRunMax) {
            emit(kRunCodeShort, kShortRunBits, static_cast<unsigned>(run - kShortRunMin));
        } else if (run < kLongRunMin) { // 19: one single zero and a short run of 18
            emit(kRunCodeOne, 0, 0U);
            emit(kRunCodeShort, kShortRunBits, static_cast<unsigned>(kShortRunMax - kShortRunMin));
        } else {
            // The alphabet has 510 codes, so run - 20 stays below 512 and fits the nine bits.
            emit(kRunCodeLong, kCharCountBits, static_cast<unsigned>(run - kLongRunMin));
        }
    }
}

// One past the last symbol with a code. Zero lengths after it are not written; those before it
// are, because a length's place in the table names its symbol.
int usedLength(const std::vector<std::uint8_t>& lengths) {
    int count = static_cast<int>(lengths.size());
    while (count > 0 && lengths[static_cast<std::size_t>(count) - 1] == 0) {
        --count;
    }
    return count;
}

// Lengths of the length code and of the position code: three bits, or for 7 and more 111
// followed by one 1 per step above 7 and a closing 0.
void writeSmallLengths(BitWriter& bits, const HuffmanCode& code, int countBits, int skipIndex) {
    if (code.usedCount() < 2) {
        // A count of zero means that a symbol follows instead of lengths. A block without matches
        // uses no position at all; singleSymbol() is then 0 and both fields are zero.
        bits.put(countBits, 0);
        bits.put(countBits, static_cast<std::uint32_t>(code.singleSymbol()));
        return;
    }
    const std::vector<std::uint8_t>& lengths = code.lengths();
    const int count = usedLength(lengths);
    bits.put(countBits, static_cast<std::uint32_t>(count));
    int i = 0;
    while (i < count) {
        const int length = lengths[static_cast<std::size_t>(i++)];
        if (length <= kLongestShortLength) {
            bits.put(kShortLengthBits, static_cast<std::uint32_t>(length));
        } else {
            // Length 7 takes four bits with the value 16 - 2 = 14, or 1110; length 16 takes
            // thirteen bits, twelve ones and the closing zero.
            bits.put(length - kShortLengthBits, (1U << (length - kShortLengthBits)) - 2U);
        }
        // The skip field is written once, when exactly three lengths are out, even if it says 0;
        // with fewer than three lengths it is absent. Stopping at index 6 keeps the number of
        // skipped zeros within 0 to 3, which is what two bits hold.
        if (i == skipIndex) {
            int end = i;
            while (end < std::min(kLongestShortLength, count) &&
                   lengths[static_cast<std::size_t>(end)] == 0) {
                ++end;
            }
            bits.put(2, static_cast<std::uint32_t>(end - i));
            i = end;
        }
    }
}

void writeCharLengths(BitWriter& bits, const HuffmanCode& chars) {
    const int count = usedLength(chars.lengths());
    std::vector<std::uint32_t> frequencies(kLengthCodes, 0);
    // The first pass only counts tokens, to build the length code; the second writes them. Both
    // must produce the same tokens, or one could turn up that has no code.
    forEachLengthToken(chars.lengths(), count,
                       [&](int code, int, unsigned) { ++frequencies[static_cast<std::size_t>(code)]; });
    const HuffmanCode lengthCode(frequencies);
    writeSmallLengths(bits, lengthCode, kLengthCountBits, kLengthSkipIndex);
    bits.put(kCharCountBits, static_cast<std::uint32_t>(count));
    forEachLengthToken(chars.lengths(), count, [&](int code, int extraBits, unsigned extra) {
        bits.put(lengthCode.length(code), lengthCode.code(code));
        bits.put(extraBits, extra);
    });
}

void writeCharTable(BitWriter& bits, const HuffmanCode& chars) {
    if (chars.usedCount() >= 2) {
        writeCharLengths(bits, chars);
        return;
    }
    // The length code is announced as empty with symbol 0, then a character count of zero says
    // that the one used character follows in nine bits.
    bits.put(kLengthCountBits, 0);
    bits.put(kLengthCountBits, 0);
    bits.put(kCharCountBits, 0);
    bits.put(kCharCountBits, static_cast<std::uint32_t>(chars.singleSymbol()));
}

void writeCodes(BitWriter& bits, const Lh5BlockData& block, const HuffmanCode& chars,
                const HuffmanCode& positions) {
    auto offset = block.offsets.begin();
    for (std::uint16_t code : block.codes) {
        bits.put(chars.length(code), chars.code(code));
        if (code < kLh5Literals) {
            continue;
        }
        // Offsets are consumed in step with the match codes, so there must be one entry for each
        // code from 256 up, in the same order.
        const unsigned value = *offset++;
        const int position = lh5PositionCode(value);
        bits.put(positions.length(position), positions.code(position));
        // Position codes 0 and 1 already give the offset. Above that the code implies the top bit,
        // and put() masks it off: offset 5 is 101 in binary, so it has position code 3 and the two
        // extra bits 01.
        if (position > 1) {
            bits.put(position - 1, value);
        }
    }
}

} // namespace

int lh5PositionCode(unsigned offset) {
    // The largest offset in the 8 KiB window, 8191, has width 13, the last of the 14 position
    // codes.
    return static_cast<int>(std::bit_width(offset));
}

void writeLh5Block(BitWriter& bits, const Lh5BlockData& block) {
    bits.put(kBlockSizeBits, static_cast<std::uint32_t>(block.codes.size()));
    const HuffmanCode chars(block.charFrequencies);
    writeCharTable(bits, chars);
    const HuffmanCode positions(block.positionFrequencies);
    writeSmallLengths(bits, positions, kPositionCountBits, kNoSkipIndex);
    writeCodes(bits, block, chars, positions);
}

} // namespace platform::lzh
