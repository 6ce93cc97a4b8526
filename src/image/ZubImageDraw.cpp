// Drawing a pixel image into a device context through the bitmap it keeps.

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/system/SyncDataBuffer.h"
#include "image/BitmapInfo.h"
#include "image/DIBBuffer.h"
#include "image/ZubImage.h"
#include "platform/gfx/Dc.h"

std::unique_ptr<platform::gfx::BITMAPINFO>
ZubImage::makeBitmapInfo(std::unique_ptr<platform::gfx::BITMAPINFO> info, int width, int height, int bits,
                         int samples) const {
    // A reused header takes over just the new size and sample count. The bit depth, palette and
    // inversion passed below count only when a header is created.
    if (info) {
        updateBitmapInfo(*info, width, height, samples);
        return info;
    }
    return createBitmapInfo(width, height, bits, samples, getPaletteTable(), paletteMode() && m_invert);
}

namespace {

/// Copies rendered rows described by info into the DIB of the same size: grey levels through
/// the colour table, into one sample (a grey table only) or three. False when the samples or
/// the table do not allow it.
bool copyRenderedRows(const platform::gfx::BITMAPINFO& info, const std::uint8_t* source, DIBBuffer& dib) {
    // biHeight is negative for rows stored top first, hence the absolute value here and the sign
    // test in the row loop.
    const platform::gfx::BITMAPINFOHEADER& header = info.bmiHeader;
    const int width = header.biWidth, height = std::abs(header.biHeight);
    const int samples = header.biBitCount / 8;
    const int target = dib.samplesPerPixel();
    // Three samples cannot go into one, and one can go into three through the table.
    if (width != dib.width() || height != dib.height() || dib.bitsPerSample() != 8 || source == nullptr ||
        !(samples == target || (samples == 1 && target == 3)) || (target != 1 && target != 3))
        return false;
    // An 8-bit surface takes grey levels only: a table that is not grey needs the drawing
    // layer's colour conversion.
    const platform::gfx::RGBQUAD* table = info.bmiColors;
    if (samples == 1 && target == 1)
        for (int i = 0; i < 256; ++i)
            if (table[i].rgbRed != table[i].rgbGreen || table[i].rgbGreen != table[i].rgbBlue)
                return false;
    std::uint8_t* rows = dib.getBitmap();
    if (rows == nullptr)
        return false;
    // Rows of both bitmaps may be padded, so each side advances by its own stride while only the
    // pixels themselves are copied.
    const int sourceStride = bitmapStride(header);
    for (int y = 0; y < height; ++y) {
        // The DIB is filled from its first row down. A source with positive height is stored
        // bottom row first, so for height 100 row 0 is read from row 99.
        const std::uint8_t* in =
            source + static_cast<std::ptrdiff_t>(header.biHeight < 0 ? y : height - 1 - y) * sourceStride;
        std::uint8_t* out = rows + static_cast<std::ptrdiff_t>(y) * dib.stride();
        if (samples == 3) {
            std::memcpy(out, in, static_cast<std::size_t>(width) * 3);
        } else if (target == 1) {
            // All three parts are equal after the check above, so red stands for the grey level.
            for (int x = 0; x < width; ++x)
                out[x] = table[in[x]].rgbRed;
        } else {
            for (int x = 0; x < width; ++x) {
                const platform::gfx::RGBQUAD& c = table[in[x]];
                // The bytes go out in blue, green, red order, as a 24-bit DIB holds them.
                out[3 * x] = c.rgbBlue;
                out[3 * x + 1] = c.rgbGreen;
                out[3 * x + 2] = c.rgbRed;
            }
        }
    }
    return true;
}

} // namespace

// Shrinks the longer side to maximum and keeps the proportions: 1000 x 500 with maximum 200 gives
// 200 x 100. Smaller images are not enlarged, and a maximum of 0 or less keeps the full size.
void ZubImage::drawnSize(int maximum, int& width, int& height) const {
    width = m_width;
    height = m_height;
    if (std::max(m_width, m_height) <= maximum || maximum <= 0)
        return;
    if (m_width > m_height) {
        height = static_cast<int>(std::round(static_cast<double>(m_height) * maximum / m_width));
        width = maximum;
    } else {
        width = static_cast<int>(std::round(static_cast<double>(m_width) * maximum / m_height));
        height = maximum;
    }
}

// Fills m_drawInfo and m_drawPixels with the image at the given size. It takes no lock itself;
// drawToDC and drawToDib hold m_imageLock around it.
void ZubImage::renderDrawnBitmap(int width, int height, bool highQuality) {
    // Rounding in drawnSize can give 0 for a very thin image: 5000 x 1 with maximum 100 has height
    // 0.
    width = std::max(width, 1);
    height = std::max(height, 1);
    if (width != m_width || height != m_height) {
        const double zoom = m_width > m_height ? static_cast<double>(width) / m_width
                                               : static_cast<double>(height) / m_height;
        buildSecondary(zoom, width, height, highQuality ? 0 : 2);
    } else {
        // At full size no resampled copy is wanted, so one left from an earlier size is dropped
        // before rendering.
        dropSecondary();
    }
    m_drawInfo = makeBitmapInfo(std::move(m_drawInfo), width, height, 8, m_colorMap ? 3 : m_samplesPerPixel);
    if (!m_drawPixels)
        m_drawPixels = std::make_unique<util::SyncDataBuffer>();
    // The header has to be updated first, because the buffer size is taken from it.
    m_drawPixels->resize(static_cast<int>(m_drawInfo->bmiHeader.biSizeImage));
    renderToDIB(*m_drawPixels, true, 0, false, {});
}

void ZubImage::prepareDrawnBitmap(int maximum, bool highQuality) {
    // The bitmap is kept for one maximum at a time. Resetting m_drawInfo is enough to force a new
    // one.
    if (m_drawInfo && m_drawPixels && maximum == m_drawMaximum)
        return;
    m_drawMaximum = maximum;
    int width = 0, height = 0;
    drawnSize(maximum, width, height);
    renderDrawnBitmap(width, height, highQuality);
}

void ZubImage::drawToDC(platform::gfx::Dc* dc, int x, int y, int boxWidth, int boxHeight, int maximum,
                        bool highQuality) {
    std::lock_guard guard(m_imageLock);
    // A negative maximum means the longer side of the box.
    if (maximum < 0)
        maximum = std::max(boxWidth, boxHeight);
    prepareDrawnBitmap(maximum, highQuality);
    const int bw = m_drawInfo->bmiHeader.biWidth, bh = std::abs(m_drawInfo->bmiHeader.biHeight);
    const double scale = fitScale(bw, bh, boxWidth, boxHeight);
    const auto dw = static_cast<int>(bw * scale), dh = static_cast<int>(bh * scale);
    // Tested only after the bitmap is prepared, so a call without a device context still leaves it
    // ready for the next draw.
    if (dc == nullptr)
        return;
    const platform::gfx::Bitmap picture = bitmapFromDib(*m_drawInfo, m_drawPixels->getData());
    const int previous = dc->setStretchBltMode(scale != 1.0 && highQuality ? platform::gfx::HALFTONE
                                                                           : platform::gfx::COLORONCOLOR);
    // Centres the picture: a width of 200 in a box of 300 leaves 50 on the left.
    const int left = x + (boxWidth - dw) / 2, top = y + (boxHeight - dh) / 2;
    dc->stretchBlt({left, top, left + dw, top + dh}, picture, {0, 0, bw, bh});
    // The context belongs to the caller, so its stretch mode is put back.
    dc->setStretchBltMode(previous);
}

// Returns false when copyRenderedRows cannot convert to this DIB; the caller then has to draw
// another way.
bool ZubImage::drawToDib(DIBBuffer& dib, int maximum, bool highQuality) {
    std::lock_guard guard(m_imageLock);
    if (maximum < 0)
        maximum = std::max(dib.width(), dib.height());
    int width = 0, height = 0;
    drawnSize(maximum, width, height);
    if (width == dib.width() && height == dib.height()) {
        prepareDrawnBitmap(maximum, highQuality);
        return copyRenderedRows(*m_drawInfo, m_drawPixels->getData(), dib);
    }
    // drawToDC would stretch its bitmap once more to fit: the image is resampled to the DIB's
    // size instead, and the bitmap made for it is not kept.
    renderDrawnBitmap(dib.width(), dib.height(), highQuality);
    const bool copied = copyRenderedRows(*m_drawInfo, m_drawPixels->getData(), dib);
    // This bitmap has the DIB's size, not the one belonging to m_drawMaximum. Without the reset,
    // prepareDrawnBitmap could take it for the kept one.
    m_drawInfo.reset();
    return copied;
}
