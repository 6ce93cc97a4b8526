#pragma once

#include <cstddef>
#include <cstdint>

// Row converters of the pixel loaders and the decoder front end. Colour output rows hold blue,
// green, red pixels and are (3 × width + 3) / 4 × 4 bytes long unless a stride is given.

/// Stride of a 24-bit output row in bytes.
inline std::size_t bgrRowBytes(int width) {
    return (3 * static_cast<std::size_t>(width) + 3) / 4 * 4;
}

/// YBR_FULL (interleaved Y, Cb, Cr per pixel, or three planes) to blue, green, red.
void ybrFullToBgr(std::uint8_t* output, const std::uint8_t* input, int width, int height, bool planar);
/// YBR_FULL_422 (Y0, Y1, Cb, Cr per pair of pixels, (width + 1) / 2 groups a row) to blue,
/// green, red; for an odd width the second pixel of the last group is not written.
void ybrFull422ToBgr(std::uint8_t* output, const std::uint8_t* input, int width, int height, bool planar);
/// YBR_RCT (reversible colour transform) to blue, green, red.
void ybrRctToBgr(std::uint8_t* output, const std::uint8_t* input, int width, int height, bool planar);
/// RGB (interleaved or three planes) to blue, green, red.
void rgbToBgr(std::uint8_t* output, const std::uint8_t* input, int width, int height, bool planar);

/// Sign-extends count samples of each of rows rows from bitsStored bits: the source advances
/// sourceRowStep samples a row, the output count samples. Source and output may be the same.
void signExtend16(const std::int16_t* source, std::size_t sourceRowStep, std::int16_t* output,
                  std::size_t count, int bitsStored, int rows);

/// Exchanges the first and third sample of every pixel, for three samples per pixel only; the
/// stride counts bytes (8) or 16-bit samples (16).
void swapRedBlue8(std::uint8_t* rows, int width, int height, int samplesPerPixel, std::size_t rowStride);
void swapRedBlue16(std::uint16_t* rows, int width, int height, int samplesPerPixel, std::size_t rowStride);

/// Palette indices (packed rows) to blue, green, red pixels. The palette holds the red, green
/// and blue tables one after the other: 256 entries each for 8-bit indices, 65,536 for 16-bit.
void paletteToBgr8(std::uint8_t* output, int width, int height, std::size_t outputRowBytes,
                   const std::uint8_t* indices, const std::uint8_t* palette);
void paletteToBgr16(std::uint8_t* output, int width, int height, std::size_t outputRowBytes,
                    const std::uint16_t* indices, const std::uint8_t* palette);
