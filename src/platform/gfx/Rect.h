#pragma once

#include <algorithm>
#include <cstdint>

#include "platform/gfx/Point.h"

namespace platform::gfx {

/// An integer box, laid out as the Windows RECT (left, top, right, bottom). The right and
/// bottom edges lie outside the box, so a box with right == left holds no point.
struct Rect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;

    friend constexpr bool operator==(const Rect&, const Rect&) = default;

    /// True when the box holds no point: right <= left or bottom <= top.
    constexpr bool isEmpty() const { return right <= left || bottom <= top; }

    /// True when left <= x < right and top <= y < bottom (the Windows PtInRect rule).
    constexpr bool contains(const Point& p) const {
        return left <= p.x && p.x < right && top <= p.y && p.y < bottom;
    }

    /// The same box with left <= right and top <= bottom.
    constexpr Rect normalized() const {
        return {std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
    }
};

} // namespace platform::gfx
