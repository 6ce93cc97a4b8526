/*
 * Builds and updates the headers that describe pixel buffers to the drawing code, and turns such a
 * buffer into a 32-bit bitmap. The depth and samples per pixel choose the layout, and 8-bit images
 * without their own colours take the shared gray table. That table is one per process and guarded
 * by a lock. Heights are written negative, which marks the first row in memory as the top one, and
 * the conversion reads that sign back.
 */
#include "image/BitmapInfo.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>

using platform::gfx::BI_BITFIELDS;
using platform::gfx::BITMAPINFO;
using platform::gfx::BITMAPINFOHEADER;
using platform::gfx::RGBQUAD;

namespace {

std::mutex g_grayLock;
MonitorGrayTable& grayTable() {
    static MonitorGrayTable table;
    return table;
}

} // namespace

// Replaces the table for later calls only; headers already built keep their colours. An empty
// table brings back the plain gray ramp.
void setMonitorGrayTable(MonitorGrayTable table) {
    std::lock_guard lock(g_grayLock);
    grayTable() = std::move(table);
}

void copyMonitorGrayTable(RGBQUAD* destination, bool inverted) {
    MonitorGrayTable table;
    {
        // Only the copy is made under the lock. The table then runs outside it, so a slow one
        // holds up no other thread and one that calls setMonitorGrayTable does not deadlock.
        std::lock_guard lock(g_grayLock);
        table = grayTable();
    }
    if (table) {
        table(destination, inverted);
        return;
    }
    for (int j = 0; j < 256; ++j) {
        const auto g = static_cast<std::uint8_t>(inverted ? 255 - j : j);
        destination[j] = RGBQUAD{g, g, g, 0};
    }
}

// A given colourTable must hold 2 entries for 1-bit images and 256 for 8-bit ones; invertedDefault
// matters only for 8-bit images without one.
std::unique_ptr<BITMAPINFO> createBitmapInfo(int width, int height, int bitsPerSample, int samplesPerPixel,
                                             const RGBQUAD* colourTable, bool invertedDefault) {
    auto info = std::make_unique<BITMAPINFO>();
    BITMAPINFOHEADER& h = info->bmiHeader;
    h.biWidth = width;
    h.biHeight = -height;
    if (bitsPerSample == 1) {
        h.biBitCount = 1;
        h.biClrUsed = 2;
        h.biSizeImage = 0;
        info->bmiColors[0] = colourTable ? colourTable[0] : RGBQUAD{0, 0, 0, 0};
        info->bmiColors[1] = colourTable ? colourTable[1] : RGBQUAD{255, 255, 255, 0};
    } else if (samplesPerPixel > 1) {
        h.biBitCount = 24;
        // Rows are padded to 4 bytes: a width of 5 needs 15 bytes and takes 16.
        h.biSizeImage = static_cast<std::uint32_t>((3 * width + 3) / 4 * height * 4);
    } else if (bitsPerSample <= 8) {
        h.biBitCount = 8;
        h.biClrUsed = 256;
        h.biSizeImage = static_cast<std::uint32_t>((width + 3) / 4 * height * 4);
        if (colourTable)
            std::copy(colourTable, colourTable + 256, info->bmiColors);
        else
            copyMonitorGrayTable(info->bmiColors, invertedDefault);
    } else {
        h.biBitCount = 16;
        h.biCompression = BI_BITFIELDS;
        h.biClrUsed = 1;
        h.biSizeImage = static_cast<std::uint32_t>((2 * width + 1) / 2 * height * 2);
        const std::uint32_t mask = bitsPerSample == 10   ? 0x3FF
                                   : bitsPerSample == 11 ? 0x7FF
                                   : bitsPerSample == 12 ? 0xFFF
                                                         : 0;
        // The three entries hold the channel masks, low byte first: 0xFFF is stored as 0xFF, 0x0F.
        // Equal masks make every pixel gray.
        for (int i = 0; i < 3; ++i) {
            info->bmiColors[i] =
                RGBQUAD{static_cast<std::uint8_t>(mask), static_cast<std::uint8_t>(mask >> 8), 0, 0};
        }
    }
    return info;
}

// Depth and colours stay as createBitmapInfo set them. For 1-bit images bytes is 0, so the size
// stays 0 as there.
void updateBitmapInfo(BITMAPINFO& info, int width, int height, int samplesPerPixel) {
    BITMAPINFOHEADER& h = info.bmiHeader;
    h.biWidth = width;
    h.biHeight = -height;
    const int bytes = h.biBitCount / 8;
    if (samplesPerPixel == 1 && h.biBitCount > 8)
        h.biSizeImage = static_cast<std::uint32_t>((bytes * width + 1) / 2 * height * 2);
    else
        h.biSizeImage = static_cast<std::uint32_t>((bytes * width + 3) / 4 * height * 4);
}

int bitmapStride(const BITMAPINFOHEADER& header) {
    // Rounds the row's bits up to whole 32-bit words, in 64 bits so the product cannot overflow:
    // 33 pixels of 1 bit take 8 bytes.
    return static_cast<int>((static_cast<std::int64_t>(header.biBitCount) * header.biWidth + 31) / 32 * 4);
}

double fitScale(double sourceWidth, double sourceHeight, double boxWidth, double boxHeight) {
    // The smaller ratio keeps the whole source inside the box: 200 x 100 in 100 x 100 gives 0.5,
    // where fillScale gives 1.
    return std::min(boxHeight / sourceHeight, boxWidth / sourceWidth);
}

double fillScale(double sourceWidth, double sourceHeight, double boxWidth, double boxHeight) {
    return std::max(boxHeight / sourceHeight, boxWidth / sourceWidth);
}

platform::gfx::Bitmap bitmapFromDib(const BITMAPINFO& info, const std::uint8_t* bits) {
    const BITMAPINFOHEADER& h = info.bmiHeader;
    const int width = h.biWidth, height = std::abs(h.biHeight);
    if (bits == nullptr || (h.biBitCount != 8 && h.biBitCount != 24))
        return {};
    platform::gfx::Bitmap picture(width, height);
    if (picture.isNull())
        return picture;
    const int stride = bitmapStride(h);
    for (int y = 0; y < height; ++y) {
        // A positive height means the bottom row comes first in memory, so rows are then taken
        // from the end.
        const std::uint8_t* row =
            bits + static_cast<std::ptrdiff_t>(h.biHeight < 0 ? y : height - 1 - y) * stride;
        std::uint32_t* out = picture.row(y);
        for (int x = 0; x < width; ++x) {
            if (h.biBitCount == 8) {
                const RGBQUAD& c = info.bmiColors[row[x]];
                out[x] = 0xFF000000u | (std::uint32_t{c.rgbRed} << 16) | (std::uint32_t{c.rgbGreen} << 8) |
                         c.rgbBlue;
            } else {
                const std::uint8_t* p = row + 3 * x;
                // Pixel bytes lie blue, green, red; the top byte makes the result opaque.
                out[x] = 0xFF000000u | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
            }
        }
    }
    return picture;
}
