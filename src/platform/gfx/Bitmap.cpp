/*
 * Keeps a picture as 32-bit words in one block, turning colours into pixel words on writing and
 * back on reading. Single-pixel access checks its own bounds, while fills and copies first clip
 * their box to the picture.
 */
#include "platform/gfx/Bitmap.h"

#include <algorithm>

namespace platform::gfx {
namespace {

Rect clipTo(const Rect& box, int width, int height) {
    return {std::max(box.left, 0), std::max(box.top, 0), std::min(box.right, width),
            std::min(box.bottom, height)};
}

} // namespace

Bitmap::Bitmap(int width, int height, ColorRef fill) {
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) {
        return;
    }
    m_width = width;
    m_height = height;
    m_pixels.assign(static_cast<std::size_t>(width) * height, toPixel(fill));
}

ColorRef Bitmap::pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= m_width || y >= m_height) {
        return kInvalidColor;
    }
    return fromPixel(row(y)[x]);
}

void Bitmap::setPixel(int x, int y, ColorRef color) {
    if (x >= 0 && y >= 0 && x < m_width && y < m_height) {
        row(y)[x] = toPixel(color);
    }
}

void Bitmap::fill(const Rect& box, ColorRef color) {
    const Rect r = clipTo(box, m_width, m_height);
    for (int y = r.top; y < r.bottom; ++y) {
        // A box to the right of the picture clips to right < left, and the max turns that into an
        // empty range: at width 10, a box from 12 to 20 gives 12 and 10, so nothing is written.
        std::fill(row(y) + r.left, row(y) + std::max(r.left, r.right), toPixel(color));
    }
}

Bitmap Bitmap::copy(const Rect& box) const {
    const Rect r = clipTo(box, m_width, m_height);
    Bitmap out(r.right - r.left, r.bottom - r.top);
    for (int y = 0; y < out.height(); ++y) {
        std::copy_n(row(r.top + y) + r.left, out.width(), out.row(y));
    }
    return out;
}

} // namespace platform::gfx
