#pragma once

// Untrusted bytes through the pixel loaders: shared by the libFuzzer targets and the test that
// replays their kept inputs.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <vector>

#include "image/Raw2Jpg.h"
#include "image/ZubImage.h"

namespace fuzzharness {

/// The first 8 bytes choose compression kind, size, samples, bits, sign, photometric code,
/// planar configuration and palette; the rest is the frame's data. Exceptions are the loaders'
/// answers to bad data; anything else (a crash, a sanitizer report) is a fault.
inline int runPixelInput(const std::uint8_t* data, std::size_t size) {
    if (size < 8) {
        return 0;
    }
    static const int kinds[] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    static const std::vector<std::uint8_t> palette(3 * 65536, 0x5A);
    const int kind = kinds[data[0] % 9];
    const int width = 1 + data[1] % 64;
    const int height = 1 + data[2] % 64;
    const int spp = (data[3] & 3) == 3 ? 3 : ((data[3] & 3) == 2 ? 4 : 1);
    const int allocated = 1 + (data[3] >> 2) % 16;
    const int stored = 1 + data[4] % allocated;
    const bool isSigned = (data[4] & 0x80) != 0;
    const int photometric = data[5] % 13;
    const int planar = data[6] & 1;
    const bool withPalette = (data[6] & 2) != 0;
    const int paletteBits = (data[6] & 4) != 0 ? 16 : 8;
    const bool mask = (data[6] & 8) != 0;
    try {
        auto image = ZubImage::create(
            2, {width, height}, spp, stored, allocated, isSigned, false, planar, kind, photometric, data + 8,
            size - 8, withPalette ? palette.data() : nullptr, paletteBits, nullptr, data[7] % 16, mask);
        return image && image->bufferSize() == 0 && image->hasPixels() ? 1 : 0;
    } catch (const std::exception&) {
        return 0;
    }
}

/// The first 4 bytes choose size, samples and bits; the rest is an RLE frame decoded into an
/// output of exactly the frame's size, in both layouts.
inline int runRleInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) {
        return 0;
    }
    const int width = 1 + data[0] % 80;
    const int height = 1 + data[1] % 80;
    const int spp = (data[2] & 1) != 0 ? 3 : 1;
    const int bits = (data[2] & 2) != 0 ? 16 : 8;
    const bool dib = (data[3] & 1) != 0;
    const std::size_t row = static_cast<std::size_t>(width) * static_cast<std::size_t>(spp);
    const std::size_t stride = dib ? (row + 3) / 4 * 4 : row;
    const std::size_t bytes = (stride * static_cast<std::size_t>(height - 1) + row) * (bits > 8 ? 2 : 1);
    std::vector<std::uint8_t> out(bytes);
    try {
        Raw2Jpg::getInstance().decodeRle(data + 4, size - 4, width, height, bits, bits, spp, out.data(),
                                         out.size(), dib);
    } catch (const std::exception&) {
    }
    return 0;
}

} // namespace fuzzharness
