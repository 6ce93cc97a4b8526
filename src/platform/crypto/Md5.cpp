/*
 * Computes the MD5 digest of a buffer held wholly in memory. md5 feeds each whole 64-byte block to
 * md5Compress straight from the caller's buffer, then feeds it a padded copy of the remaining
 * bytes, and last writes the four state words out low byte first. The running state is local to
 * each call, so calls share nothing but the atomic test flag.
 */
#include "platform/crypto/Md5.h"

#include <atomic>
#include <cstdint>
#include <cstring>

// MD5 (RFC 1321) computed here: the digest serves names and keys at start-up, and OpenSSL would
// be mapped and its providers initialised for it alone.

namespace platform {
namespace {

std::atomic<bool> g_fail{false};

constexpr std::size_t kMd5BlockSize = 64;
// The message length takes the last 8 bytes of the final block, so it starts at byte 56.
constexpr std::size_t kMd5LengthOffset = kMd5BlockSize - 8;
constexpr unsigned char kMd5PadStart = 0x80;

// The per-step additive constants: floor(abs(sin(i + 1)) * 2^32).
constexpr std::uint32_t kMd5Sines[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

// Left-rotation amounts, four per round.
constexpr unsigned kMd5Shifts[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

constexpr std::uint32_t kMd5InitialState[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};

// The count must lie between 1 and 31, as a shift by 32 bits would be undefined; the table's
// amounts run from 4 to 23.
std::uint32_t md5RotateLeft(std::uint32_t value, unsigned count) {
    return (value << count) | (value >> (32 - count));
}

// Put together byte by byte, so the result depends neither on the machine's byte order nor on the
// alignment of the block.
std::uint32_t md5LittleEndianWord(const unsigned char* bytes) {
    return std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16 |
           std::uint32_t(bytes[3]) << 24;
}

void md5Compress(std::uint32_t state[4], const unsigned char* block) {
    std::uint32_t words[16];
    for (int i = 0; i < 16; ++i) {
        words[i] = md5LittleEndianWord(block + 4 * i);
    }
    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    // Each of the four rounds uses all 16 words once, in its own order. Step 17, for example,
    // takes word (5 * 17 + 1) % 16 = 6 and step 49 takes word (7 * 49) % 16 = 7.
    for (unsigned step = 0; step < 64; ++step) {
        const unsigned round = step / 16;
        std::uint32_t mix = 0;
        unsigned word = 0;
        switch (round) {
        case 0:
            mix = (b & c) | (~b & d);
            word = step;
            break;
        case 1:
            mix = (d & b) | (~d & c);
            word = (5 * step + 1) % 16;
            break;
        case 2:
            mix = b ^ c ^ d;
            word = (3 * step + 5) % 16;
            break;
        default:
            mix = c ^ (b | ~d);
            word = (7 * step) % 16;
            break;
        }
        const std::uint32_t next =
            b + md5RotateLeft(a + mix + kMd5Sines[step] + words[word], kMd5Shifts[round][step % 4]);
        a = d;
        d = c;
        c = b;
        b = next;
    }
    // The block's result is added to the state it started from, modulo 2^32, which chains each
    // block to those before it.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

} // namespace

std::optional<std::array<unsigned char, 16>> md5(const void* data, std::size_t size) {
    if (g_fail.load()) {
        return std::nullopt;
    }
    std::uint32_t state[4] = {kMd5InitialState[0], kMd5InitialState[1], kMd5InitialState[2],
                              kMd5InitialState[3]};
    const auto* bytes = static_cast<const unsigned char*>(data);
    // Rounds down to whole blocks: 150 bytes give 128, leaving 22 for the tail.
    const std::size_t whole = size - size % kMd5BlockSize;
    for (std::size_t at = 0; at < whole; at += kMd5BlockSize) {
        md5Compress(state, bytes + at);
    }
    // The tail, the 0x80 marker and the bit length fill one block, or two when the tail leaves
    // no room for the length.
    unsigned char tail[2 * kMd5BlockSize] = {};
    const std::size_t rest = size - whole;
    // With nothing left over, data may be null (an empty input), and memcpy must not be given a
    // null pointer even for zero bytes.
    if (rest != 0) {
        std::memcpy(tail, bytes + whole, rest);
    }
    tail[rest] = kMd5PadStart;
    // A rest of 55 bytes plus the marker and the length makes exactly 64, one block; a rest of 56
    // needs two.
    const std::size_t tailSize = rest < kMd5LengthOffset ? kMd5BlockSize : 2 * kMd5BlockSize;
    const std::uint64_t bits = std::uint64_t(size) * 8;
    for (int i = 0; i < 8; ++i) {
        tail[tailSize - 8 + i] = static_cast<unsigned char>(bits >> (8 * i));
    }
    for (std::size_t at = 0; at < tailSize; at += kMd5BlockSize) {
        md5Compress(state, tail + at);
    }
    std::array<unsigned char, 16> digest{};
    for (int i = 0; i < 16; ++i) {
        // Byte 5 of the digest, for example, is state[1] shifted right by 8 bits.
        digest[i] = static_cast<unsigned char>(state[i / 4] >> (8 * (i % 4)));
    }
    return digest;
}

namespace md5_detail {
void failForTest(bool fail) {
    g_fail.store(fail);
}
} // namespace md5_detail

} // namespace platform
