#pragma once

#include <cstdint>

#include "image/ZubImageT.h"

namespace image_internal {

/// Calls f with a value of the image's sample type (std::uint8_t, std::int16_t or
/// std::uint16_t), so that one template serves the three kinds; false for another image.
template <typename F> bool withSampleType(const ZubImage& image, F&& f) {
    if (dynamic_cast<const ZubImage8*>(&image))
        return f(std::uint8_t{});
    if (dynamic_cast<const ZubImage16*>(&image))
        return f(std::int16_t{});
    if (dynamic_cast<const ZubImage16u*>(&image))
        return f(std::uint16_t{});
    return false;
}

} // namespace image_internal
