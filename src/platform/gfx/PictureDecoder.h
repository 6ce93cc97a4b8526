#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Size.h"

namespace platform::gfx {

/// Decodes a picture file's bytes (JPEG, GIF, PNG, ICO, ...) to a bitmap, scaled to the size
/// when one is given. The user interface installs one on its toolkit at start.
using PictureDecoder =
    std::function<std::optional<Bitmap>(std::span<const std::uint8_t> bytes, std::optional<Size> size)>;

/// The most memory, in MiB, one decoded picture may take (32-bit pixels): a file that claims
/// a larger size is refused before anything is allocated.
constexpr int kPictureAllocationLimitMiB = 256;
/// The most pixels of a decoded picture under that limit.
constexpr long long kMaxPicturePixels = (static_cast<long long>(kPictureAllocationLimitMiB) << 20) / 4;

/// A picture asked for at a size is refused, by its declared size and before it is decoded,
/// when a side passes this many times the side asked for (and kMinScaledLimit): scaling down
/// decodes the whole picture first, and a huge one holds its caller for seconds.
constexpr int kMaxScaleDown = 16;
constexpr int kMinScaledLimit = 512;

/// The longest side a picture asked for at size may declare.
constexpr int scaledSideLimit(const Size& size) {
    const int side = size.cx > size.cy ? size.cx : size.cy;
    return side * kMaxScaleDown > kMinScaledLimit ? side * kMaxScaleDown : kMinScaledLimit;
}

/// Installs the decoder (an empty one removes it); returns the previous one.
PictureDecoder setPictureDecoder(PictureDecoder decoder);

/// A picture from its file's bytes: a .bmp by our own reader, anything else by the installed
/// decoder. Nothing when neither can read it.
std::optional<Bitmap> decodePicture(std::span<const std::uint8_t> bytes, std::optional<Size> size = {});

} // namespace platform::gfx
