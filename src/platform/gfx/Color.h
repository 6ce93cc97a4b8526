#pragma once

#include <cstdint>

namespace platform::gfx {

/// A colour as the Windows COLORREF that settings and annotation files exchange: red in the
/// low byte, then green, then blue.
using ColorRef = std::uint32_t;

constexpr ColorRef makeRgb(unsigned red, unsigned green, unsigned blue) {
    return (red & 0xFFu) | ((green & 0xFFu) << 8) | ((blue & 0xFFu) << 16);
}
constexpr unsigned redOf(ColorRef c) {
    return c & 0xFFu;
}
constexpr unsigned greenOf(ColorRef c) {
    return (c >> 8) & 0xFFu;
}
constexpr unsigned blueOf(ColorRef c) {
    return (c >> 16) & 0xFFu;
}

} // namespace platform::gfx
