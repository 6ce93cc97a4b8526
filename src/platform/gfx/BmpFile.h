#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/WinTypes.h"
#include "platform/os/SafeFile.h"

// The Windows .bmp file: a 14-byte file header, a 40-byte BITMAPINFOHEADER, a colour part and
// the rows, each padded to 4 bytes. One reader and one writer for every picture the program
// loads or saves in that form.
namespace platform::gfx {

/// The BITMAPINFOHEADER fields, in file order.
using BitmapInfoHeader = BITMAPINFOHEADER;

/// Bytes of one stored row of a bitmap: bits per pixel × width rounded up to 4 bytes.
std::size_t bmpRowBytes(int width, int bitCount);

/// A .bmp file of a device-independent bitmap as it lies in memory: the file header, the
/// header with biHeight made positive, the colour part (biClrUsed × 4 bytes of colourPart) and
/// the rows bottom row first, stride bytes each (a top-down bitmap is turned over, a bottom-up
/// one written as it is). Empty when the colour part or the rows are shorter than the header
/// says.
std::vector<std::uint8_t> encodeBmp(const BitmapInfoHeader& header, std::span<const std::uint8_t> colourPart,
                                    std::span<const std::uint8_t> rows, std::size_t stride);

/// A picture as a 24-bit .bmp file.
std::vector<std::uint8_t> encodeBmp24(const Bitmap& picture);

/// Writes bytes to a file through a temporary file and a rename, with the permission bits and
/// flush of platform::saveFile; false when that fails.
bool saveBmpFile(const std::string& path, std::span<const std::uint8_t> bytes, unsigned mode = 0644,
                 SaveFlush flush = SaveFlush::ToDisk);

/// Reads a .bmp file: a 40-byte header, 1, 4, 8, 16, 24 or 32 bits per pixel, BI_RGB,
/// BI_BITFIELDS (16 and 32 bits) or BI_RLE8; rows bottom-up or top-down. Nothing for anything
/// else, for sizes outside 1..Bitmap::kMaxSide, a colour table longer than the bit count allows,
/// and whenever the pixels would be read past the end of the bytes.
std::optional<Bitmap> decodeBmp(std::span<const std::uint8_t> bytes);

} // namespace platform::gfx
