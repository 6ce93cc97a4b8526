/*
 * Computes the CRC through lookup tables built at compile time, taking four input bytes per step
 * and the last zero to three one by one. The running value is the only state, so feeding data in
 * several pieces gives the same result as feeding it at once.
 */
#include "platform/lzh/Crc16.h"

#include <array>

namespace platform::lzh {
namespace {

constexpr std::uint16_t kPolynomial = 0xA001;
constexpr int kSlices = 4;

using Table = std::array<std::array<std::uint16_t, 256>, kSlices>;

// Four tables let the loop take four bytes per step ("slicing by four").
constexpr Table makeTable() {
    Table table{};
    for (unsigned byte = 0; byte < 256; ++byte) {
        unsigned crc = byte;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 1U) != 0 ? (crc >> 1) ^ kPolynomial : crc >> 1;
        }
        table[0][byte] = static_cast<std::uint16_t>(crc);
    }
    // table[slice][b] is the CRC of byte b followed by slice zero bytes, derived by running the
    // previous table's value through one more zero byte.
    for (int slice = 1; slice < kSlices; ++slice) {
        for (unsigned byte = 0; byte < 256; ++byte) {
            const unsigned previous = table[slice - 1][byte];
            table[slice][byte] = static_cast<std::uint16_t>((previous >> 8) ^ table[0][previous & 0xFFU]);
        }
    }
    return table;
}

constexpr Table kTable = makeTable();

} // namespace

std::uint16_t updateCrc16(std::uint16_t crc, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    unsigned value = crc;
    for (; size >= kSlices; size -= kSlices, bytes += kSlices) {
        // The 16-bit CRC overlaps only the first two bytes. The first byte has three more after it
        // in this step, hence table 3; the last has none and takes table 0.
        const unsigned low = value ^ (bytes[0] | (static_cast<unsigned>(bytes[1]) << 8));
        value = kTable[3][low & 0xFFU] ^ kTable[2][(low >> 8) & 0xFFU] ^ kTable[1][bytes[2]] ^
                kTable[0][bytes[3]];
    }
    for (; size > 0; --size, ++bytes) {
        value = (value >> 8) ^ kTable[0][(value ^ *bytes) & 0xFFU];
    }
    return static_cast<std::uint16_t>(value);
}

} // namespace platform::lzh
