#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "core/system/BufferPtr.h"
#include "image/ZubImage.h"

namespace kytest {

/// An image of the kind the bits and sign choose, made without pixel data and then filled by
/// value(x, y, sample), which gives the stored value.
inline std::unique_ptr<ZubImage> makePhantom(int width, int height, int samples, int bitsStored,
                                             bool isSigned,
                                             const std::function<int(int x, int y, int sample)>& value) {
    const int allocated = bitsStored > 8 ? 16 : 8;
    auto image = ZubImage::create(2, {width, height}, samples, bitsStored, allocated, isSigned, false, 0, 0,
                                  samples == 3 ? 2 : 1, nullptr, 0, nullptr, 8, nullptr, 0, false);
    util::BufferPtr<std::uint8_t> guard(image->pixelBuffer());
    const int row = image->bytesPerRow();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int s = 0; s < samples; ++s) {
                const std::size_t at = static_cast<std::size_t>(y) * row + x * samples + s;
                const int v = value(x, y, s);
                if (allocated == 8)
                    guard.get()[at] = static_cast<std::uint8_t>(v);
                else
                    reinterpret_cast<std::uint16_t*>(guard.get())[at] = static_cast<std::uint16_t>(v);
            }
    return image;
}

} // namespace kytest
