#pragma once

#include <cstdint>
#include <vector>

#include "platform/gfx/Color.h"
#include "platform/gfx/Rect.h"

namespace platform::gfx {

/// A 32-bit picture in memory, rows top-down, each pixel the bytes blue, green, red and an
/// unused fourth byte (0xFF): on a little-endian machine the word 0xFFRRGGBB. Drawing code
/// reaches it through a memory Dc; the user interface shows it without a copy.
class Bitmap {
public:
    /// Sides above this are refused: no picture of the system comes near it, and it keeps
    /// width × height × 4 far below what a size_t or an int stride can hold.
    static constexpr int kMaxSide = 32768;

    Bitmap() = default;
    /// A picture filled with the colour; a side of 0 or less, or above kMaxSide, gives a null
    /// picture.
    Bitmap(int width, int height, ColorRef fill = 0);

    bool isNull() const { return m_width == 0; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    /// Bytes from one row to the next: always width × 4.
    int stride() const { return m_width * 4; }

    std::uint32_t* data() { return m_pixels.data(); }
    const std::uint32_t* data() const { return m_pixels.data(); }
    std::uint32_t* row(int y) { return m_pixels.data() + static_cast<std::size_t>(y) * m_width; }
    const std::uint32_t* row(int y) const { return m_pixels.data() + static_cast<std::size_t>(y) * m_width; }

    /// The colour of a pixel; 0xFFFFFFFF (CLR_INVALID) outside the picture.
    ColorRef pixel(int x, int y) const;
    /// Sets a pixel inside the picture; outside nothing happens.
    void setPixel(int x, int y, ColorRef color);
    /// Fills the part of the box that lies inside the picture.
    void fill(const Rect& box, ColorRef color);
    /// The part of the picture inside the box (clipped), as a picture of its own.
    Bitmap copy(const Rect& box) const;

    friend bool operator==(const Bitmap&, const Bitmap&) = default;

private:
    int m_width = 0;
    int m_height = 0;
    std::vector<std::uint32_t> m_pixels;
};

/// A COLORREF as the pixel word of a Bitmap, and back.
constexpr std::uint32_t toPixel(ColorRef c) {
    return 0xFF000000u | (redOf(c) << 16) | (greenOf(c) << 8) | blueOf(c);
}
constexpr ColorRef fromPixel(std::uint32_t p) {
    return makeRgb((p >> 16) & 0xFFu, (p >> 8) & 0xFFu, p & 0xFFu);
}

constexpr ColorRef kInvalidColor = 0xFFFFFFFFu;

} // namespace platform::gfx
