/*
 * Generates repeatable CT-like slices: a textured disc with noise on a zero background, as 16-bit
 * little endian samples. The stack writer puts a zero block before each slice and adds whole
 * slices until the requested size is reached.
 */
#include "support/PhantomImage.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>

namespace kytest {
namespace {

constexpr int kHeaderBytes = 1024;
constexpr double kTissue = 1000.0;
constexpr double kTexture = 200.0;
constexpr int kNoiseSpan = 64;
constexpr int kMaxValue = 4095;

// A small linear congruential generator: the same noise on every machine and library.
struct Noise {
    std::uint32_t state;
    int next() {
        state = state * 1664525U + 1013904223U;
        // The top six bits give 0 to 63, so the noise runs from -32 to 31.
        return static_cast<int>(state >> 26) - kNoiseSpan / 2;
    }
};

} // namespace

std::string ctPhantomSlice(int index, int size) {
    std::string bytes(static_cast<std::size_t>(size) * static_cast<std::size_t>(size) * 2, '\0');
    Noise noise{static_cast<std::uint32_t>(index) + 1U};
    const double centre = size / 2.0;
    // At size 512 the radius swings between about 189 and 210 pixels as the index changes.
    const double radius = size * (0.39 + 0.02 * std::sin(index / 10.0));
    std::size_t at = 0;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x, at += 2) {
            int value = 0;
            // Noise is drawn only inside the disc; drawing it elsewhere would change the bytes of
            // every slice.
            if (std::hypot(x - centre, y - centre) < radius) {
                const double tissue =
                    kTissue + kTexture * std::sin(x / 30.0 + index / 7.0) * std::cos(y / 40.0);
                value = std::clamp(static_cast<int>(tissue) + noise.next(), 0, kMaxValue);
            }
            bytes[at] = static_cast<char>(value & 0xFF);
            bytes[at + 1] = static_cast<char>(value >> 8);
        }
    }
    return bytes;
}

bool writeCtPhantomStack(const std::string& path, std::size_t bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    const std::string header(kHeaderBytes, '\0');
    std::size_t written = 0;
    // Each default slice takes 1024 + 524288 = 525312 bytes, so a request for 600000 writes two. A
    // request for 0 leaves an empty file.
    for (int index = 0; written < bytes && out; ++index) {
        const std::string slice = ctPhantomSlice(index);
        out << header << slice;
        written += header.size() + slice.size();
    }
    // Flushed first, so that a late write error still shows in the result.
    out.flush();
    return static_cast<bool>(out);
}

} // namespace kytest
