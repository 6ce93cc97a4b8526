// Drawing a pixel image into a device context through the bitmap it keeps.

#include <cmath>
#include <cstdlib>

#include "core/system/SyncDataBuffer.h"
#include "image/BitmapInfo.h"
#include "image/ZubImage.h"
#include "platform/gfx/Dc.h"

std::unique_ptr<platform::gfx::BITMAPINFO>
ZubImage::makeBitmapInfo(std::unique_ptr<platform::gfx::BITMAPINFO> info, int width, int height, int bits,
                         int samples) const {
    if (info) {
        updateBitmapInfo(*info, width, height, samples);
        return info;
    }
    return createBitmapInfo(width, height, bits, samples, getPaletteTable(), paletteMode() && m_invert);
}

void ZubImage::drawToDC(platform::gfx::Dc* dc, int x, int y, int boxWidth, int boxHeight, int maximum,
                        bool highQuality) {
    std::lock_guard guard(m_imageLock);
    if (maximum < 0)
        maximum = std::max(boxWidth, boxHeight);
    if (!(m_drawInfo && m_drawPixels && maximum == m_drawMaximum)) {
        m_drawMaximum = maximum;
        int width = m_width, height = m_height;
        const int type = highQuality ? 0 : 2;
        const int longSide = std::max(m_width, m_height);
        if (longSide > maximum && maximum > 0) {
            if (m_width > m_height) {
                height = static_cast<int>(std::round(static_cast<double>(m_height) * maximum / m_width));
                width = maximum;
            } else {
                width = static_cast<int>(std::round(static_cast<double>(m_width) * maximum / m_height));
                height = maximum;
            }
            buildSecondary(static_cast<double>(maximum) / longSide, std::max(width, 1), std::max(height, 1),
                           type);
        } else {
            dropSecondary();
        }
        m_drawInfo = makeBitmapInfo(std::move(m_drawInfo), std::max(width, 1), std::max(height, 1), 8,
                                    m_colorMap ? 3 : m_samplesPerPixel);
        if (!m_drawPixels)
            m_drawPixels = std::make_unique<util::SyncDataBuffer>();
        m_drawPixels->resize(static_cast<int>(m_drawInfo->bmiHeader.biSizeImage));
        renderToDIB(*m_drawPixels, true, 0, false, {});
    }
    const int bw = m_drawInfo->bmiHeader.biWidth, bh = std::abs(m_drawInfo->bmiHeader.biHeight);
    const double scale = fitScale(bw, bh, boxWidth, boxHeight);
    const auto dw = static_cast<int>(bw * scale), dh = static_cast<int>(bh * scale);
    if (dc == nullptr)
        return;
    const platform::gfx::Bitmap picture = bitmapFromDib(*m_drawInfo, m_drawPixels->getData());
    const int previous = dc->setStretchBltMode(scale != 1.0 && highQuality ? platform::gfx::HALFTONE
                                                                           : platform::gfx::COLORONCOLOR);
    const int left = x + (boxWidth - dw) / 2, top = y + (boxHeight - dh) / 2;
    dc->stretchBlt({left, top, left + dw, top + dh}, picture, {0, 0, bw, bh});
    dc->setStretchBltMode(previous);
}
