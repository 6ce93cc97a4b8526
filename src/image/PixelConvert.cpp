/*
 * Turns pixel samples of several layouts into blue, green, red rows, and also sign-extends 16-bit
 * samples and swaps red with blue in place. The converters for full-resolution three-sample input
 * share eachPixel, which walks the image and passes one pixel's samples to a small function for
 * the colour model. Input in 4:2:2 form has its own loop because two pixels share their chroma.
 * The swap and palette functions wrap one template for each sample width. Nothing here allocates
 * or checks a buffer size, so the caller must size both buffers from the width, height and
 * strides.
 */
#include "image/PixelConvert.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

std::uint8_t clampByte(double value) {
    // Truncated towards zero, then clamped, so that a value past 255 never wraps.
    return static_cast<std::uint8_t>(std::clamp(static_cast<int>(value), 0, 255));
}

std::uint8_t clampByte(int value) {
    return static_cast<std::uint8_t>(std::clamp(value, 0, 255));
}

// Chroma is stored with 128 as zero, hence the subtraction. With y 100, cb 128 and cr 228, b is 0
// and r is 100, which gives blue 100, green 28 (from 28.59) and red 240 (from 240.2).
void putYbr(std::uint8_t* out, int y, int cb, int cr) {
    const double b = cb - 128.0;
    const double r = cr - 128.0;
    out[0] = clampByte(y + 1.772 * b);
    out[1] = clampByte(y - 0.344136 * b - 0.714136 * r);
    out[2] = clampByte(y + 1.402 * r);
}

/// Reads sample s of pixel p from interleaved or planar three-sample data.
struct ThreeSamples {
    const std::uint8_t* data;
    // Samples in one plane, width × height; read only when the data is planar.
    std::size_t planeSize;
    bool planar;
    int at(std::size_t p, int s) const {
        return planar ? data[static_cast<std::size_t>(s) * planeSize + p]
                      : data[3 * p + static_cast<std::size_t>(s)];
    }
};

// Input rows follow one another without padding, while output rows are padded to a multiple of
// four bytes, so the two positions are computed separately. The bytes of padding are left as they
// were.
template <typename Put>
void eachPixel(std::uint8_t* output, const std::uint8_t* input, int width, int height, bool planar, Put put) {
    const ThreeSamples in{input, static_cast<std::size_t>(width) * static_cast<std::size_t>(height), planar};
    const std::size_t stride = bgrRowBytes(width);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = output + static_cast<std::size_t>(y) * stride;
        for (int x = 0; x < width; ++x) {
            const std::size_t p =
                static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
            put(row + 3 * static_cast<std::size_t>(x), in.at(p, 0), in.at(p, 1), in.at(p, 2));
        }
    }
}

} // namespace

void ybrFullToBgr(std::uint8_t* output, const std::uint8_t* input, int width, int height, bool planar) {
    eachPixel(output, input, width, height, planar,
              [](std::uint8_t* out, int y, int cb, int cr) { putYbr(out, y, cb, cr); });
}

void ybrRctToBgr(std::uint8_t* output, const std::uint8_t* input, int width, int height, bool planar) {
    eachPixel(output, input, width, height, planar, [](std::uint8_t* out, int y, int cb, int cr) {
        // Green is recovered first because the other two samples are differences from it. With y
        // 100, cb 20 and cr 30 the floor of 12.5 is 12, so green is 88, blue 108 and red 118.
        const int g = std::max(0, y - static_cast<int>(std::floor((cb + cr) / 4.0)));
        out[0] = clampByte(g + cb);
        out[1] = clampByte(g);
        out[2] = clampByte(g + cr);
    });
}

void rgbToBgr(std::uint8_t* output, const std::uint8_t* input, int width, int height, bool planar) {
    eachPixel(output, input, width, height, planar, [](std::uint8_t* out, int r, int g, int b) {
        out[0] = static_cast<std::uint8_t>(b);
        out[1] = static_cast<std::uint8_t>(g);
        out[2] = static_cast<std::uint8_t>(r);
    });
}

void ybrFull422ToBgr(std::uint8_t* output, const std::uint8_t* input, int width, int height, bool) {
    // An odd width still takes a whole last group: width 5 gives 3 groups, so each input row is 12
    // bytes.
    const std::size_t groups = (static_cast<std::size_t>(width) + 1) / 2;
    const std::size_t stride = bgrRowBytes(width);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* in = input + static_cast<std::size_t>(y) * groups * 4;
        std::uint8_t* row = output + static_cast<std::size_t>(y) * stride;
        for (std::size_t g = 0; g < groups; ++g) {
            const std::uint8_t* group = in + 4 * g;
            putYbr(row + 6 * g, group[0], group[2], group[3]);
            // For width 5 the last group has g = 2, and its second pixel would land on bytes 15 to
            // 17 of a 16-byte row, running into the next row or past the end of the buffer.
            if (2 * g + 1 < static_cast<std::size_t>(width)) {
                putYbr(row + 6 * g + 3, group[1], group[2], group[3]);
            }
        }
    }
}

void signExtend16(const std::int16_t* source, std::size_t sourceRowStep, std::int16_t* output,
                  std::size_t count, int bitsStored, int rows) {
    // A bit count outside 1 to 16 leaves the output untouched, so a caller with separate buffers
    // gets no copy either.
    if (bitsStored < 1 || bitsStored > 16) {
        return;
    }
    // For 12 stored bits sign is 0x0800, low 0x07FF and high 0xF800. A sample of 0x0FFF becomes
    // 0xFFFF, or -1, and 0x07FF stays 2047. Bits above the stored ones are discarded, so 0xF123
    // becomes 0x0123.
    const auto sign = static_cast<std::uint16_t>(1u << (bitsStored - 1));
    const auto low = static_cast<std::uint16_t>(sign - 1);
    const auto high = static_cast<std::uint16_t>(~low);
    for (int r = 0; r < rows; ++r) {
        const std::int16_t* in = source + static_cast<std::size_t>(r) * sourceRowStep;
        std::int16_t* out = output + static_cast<std::size_t>(r) * count;
        // Going forwards makes in-place use work as long as sourceRowStep is at least count, since
        // a write then never gets ahead of the samples still to be read.
        for (std::size_t i = 0; i < count; ++i) {
            const auto v = static_cast<std::uint16_t>(in[i]);
            out[i] = static_cast<std::int16_t>((v & sign) ? (v & low) | high : v & low);
        }
    }
}

namespace {

template <typename T>
void swapRedBlue(T* rows, int width, int height, int samplesPerPixel, std::size_t stride) {
    if (samplesPerPixel != 3) {
        return;
    }
    for (int y = 0; y < height; ++y) {
        // The stride is added to a T pointer, so it counts samples of that type and not bytes.
        T* row = rows + static_cast<std::size_t>(y) * stride;
        for (int x = 0; x < width; ++x) {
            std::swap(row[3 * x], row[3 * x + 2]);
        }
    }
}

// Indices are not checked. The wrappers pass 256 entries for 8-bit and 65,536 for 16-bit indices,
// so each possible index falls inside a table, provided the palette holds three full tables. With
// 256 entries, index 7 reads red at byte 7, green at 263 and blue at 519.
template <typename Index>
void paletteToBgr(std::uint8_t* output, int width, int height, std::size_t outputRowBytes,
                  const Index* indices, const std::uint8_t* palette, std::size_t entries) {
    const std::uint8_t* red = palette;
    const std::uint8_t* green = palette + entries;
    const std::uint8_t* blue = palette + 2 * entries;
    for (int y = 0; y < height; ++y) {
        const Index* in = indices + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        std::uint8_t* out = output + static_cast<std::size_t>(y) * outputRowBytes;
        for (int x = 0; x < width; ++x) {
            const std::size_t v = in[x];
            out[3 * x] = blue[v];
            out[3 * x + 1] = green[v];
            out[3 * x + 2] = red[v];
        }
    }
}

} // namespace

void swapRedBlue8(std::uint8_t* rows, int width, int height, int samplesPerPixel, std::size_t rowStride) {
    swapRedBlue(rows, width, height, samplesPerPixel, rowStride);
}

void swapRedBlue16(std::uint16_t* rows, int width, int height, int samplesPerPixel, std::size_t rowStride) {
    swapRedBlue(rows, width, height, samplesPerPixel, rowStride);
}

void paletteToBgr8(std::uint8_t* output, int width, int height, std::size_t outputRowBytes,
                   const std::uint8_t* indices, const std::uint8_t* palette) {
    paletteToBgr(output, width, height, outputRowBytes, indices, palette, 256);
}

void paletteToBgr16(std::uint8_t* output, int width, int height, std::size_t outputRowBytes,
                    const std::uint16_t* indices, const std::uint8_t* palette) {
    paletteToBgr(output, width, height, outputRowBytes, indices, palette, 65536);
}
