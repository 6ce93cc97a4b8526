#pragma once

#include <cstdint>

namespace platform::gfx {

/// An integer point in pixel or logical units, laid out as the Windows POINT that settings,
/// annotation files and drawing code exchange.
struct Point {
    std::int32_t x = 0;
    std::int32_t y = 0;

    friend constexpr bool operator==(const Point&, const Point&) = default;
};

} // namespace platform::gfx
