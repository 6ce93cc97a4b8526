#pragma once

#include <cstdint>

namespace platform::gfx {

/// An integer extent, laid out as the Windows SIZE (cx, cy).
struct Size {
    std::int32_t cx = 0;
    std::int32_t cy = 0;

    friend constexpr bool operator==(const Size&, const Size&) = default;
};

} // namespace platform::gfx
