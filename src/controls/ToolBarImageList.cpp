/*
 * Turns one resource bitmap into separate icons. load() recolours the strip, makes the button face
 * transparent and cuts it from left to right. Images and command ids are kept in two lists that do
 * not line up, because an id of 0 has no image. indexOf() translates between them, and its -1 for
 * an unknown command makes icon() return a null bitmap.
 */
#include "controls/ToolBarImageList.h"

#include <QImage>
#include <cstring>

#include "core/desktop/CBitmapEx.h"
#include "core/desktop/ToolBarResources.h"
#include "platform/gfx/SystemColors.h"

namespace gfx = platform::gfx;

// The old contents go first, so a failed load leaves the list empty.
bool ToolBarImageList::load(int resourceId) {
    clear();
    ToolBarResource toolbar;
    CBitmapEx bitmap;
    // A width of zero or less would keep the cutting loop below from ever ending.
    if (!findToolBarResource(resourceId, toolbar) || toolbar.imageWidth <= 0 || toolbar.imageHeight <= 0 ||
        !bitmap.loadBitmap(resourceId)) {
        return false;
    }
    // Mapping must come before masking: it turns light grey into the face colour, which masked()
    // then removes.
    const gfx::Bitmap strip = masked(mapSystemColors(bitmap.bitmap()), gfx::sysColor(gfx::COLOR_BTNFACE));
    // Only whole icons are cut: a strip 50 wide with 16-wide images gives icons at 0, 16 and 32,
    // and the last 2 columns are dropped.
    for (int left = 0; left + toolbar.imageWidth <= strip.width(); left += toolbar.imageWidth) {
        m_images.push_back(strip.copy({left, 0, left + toolbar.imageWidth, toolbar.imageHeight}));
    }
    m_imageWidth = toolbar.imageWidth;
    m_imageHeight = toolbar.imageHeight;
    m_commandIds = std::move(toolbar.commandIds);
    return true;
}

// With ids 10, 0, 20 the command 20 has index 1. Asking for 0 gives -1.
int ToolBarImageList::indexOf(unsigned commandId) const {
    int index = 0;
    for (unsigned id : m_commandIds) {
        if (id == 0) {
            continue;
        }
        if (id == commandId) {
            return index;
        }
        ++index;
    }
    return -1;
}

gfx::Bitmap ToolBarImageList::icon(int index) const {
    return index >= 0 && index < imageCount() ? m_images[index] : gfx::Bitmap();
}

void ToolBarImageList::clear() {
    m_images.clear();
    m_commandIds.clear();
    m_imageWidth = m_imageHeight = 0;
}

gfx::Bitmap ToolBarImageList::mapSystemColors(const gfx::Bitmap& bitmap) {
    // The system colours are asked once per strip, not once per pixel: a start loads two strips.
    const struct {
        gfx::ColorRef from;
        std::uint32_t to;
    } map[] = {{gfx::makeRgb(0, 0, 0), gfx::toPixel(gfx::sysColor(gfx::COLOR_BTNTEXT))},
               {gfx::makeRgb(128, 128, 128), gfx::toPixel(gfx::sysColor(gfx::COLOR_BTNSHADOW))},
               {gfx::makeRgb(192, 192, 192), gfx::toPixel(gfx::sysColor(gfx::COLOR_BTNFACE))},
               {gfx::makeRgb(255, 255, 255), gfx::toPixel(gfx::sysColor(gfx::COLOR_BTNHIGHLIGHT))}};
    gfx::Bitmap out = bitmap;
    for (int y = 0; y < out.height(); ++y) {
        std::uint32_t* row = out.row(y);
        for (int x = 0; x < out.width(); ++x) {
            const gfx::ColorRef c = gfx::fromPixel(row[x]);
            for (const auto& m : map) {
                // The comparison uses the colour read before any change and stops at the first
                // match, so a mapped pixel is not mapped again.
                if (c == m.from) {
                    row[x] = m.to;
                    break;
                }
            }
        }
    }
    return out;
}

gfx::Bitmap ToolBarImageList::masked(const gfx::Bitmap& bitmap, gfx::ColorRef mask) {
    gfx::Bitmap out = bitmap;
    const std::uint32_t key = gfx::toPixel(mask);
    for (int y = 0; y < out.height(); ++y) {
        std::uint32_t* row = out.row(y);
        for (int x = 0; x < out.width(); ++x) {
            // Alpha is forced to opaque before comparing, so the source's alpha byte does not
            // matter. Face-coloured pixels inside a drawing turn transparent too.
            row[x] = (row[x] | 0xFF000000u) == key ? 0u : (row[x] | 0xFF000000u);
        }
    }
    return out;
}

gfx::Bitmap ToolBarImageList::scaled(const gfx::Bitmap& bitmap, int width, int height) {
    if (bitmap.isNull() || (bitmap.width() == width && bitmap.height() == height)) {
        return bitmap;
    }
    // QImage only wraps the bitmap's memory here, so the bitmap must outlive it.
    const QImage source(reinterpret_cast<const uchar*>(bitmap.data()), bitmap.width(), bitmap.height(),
                        bitmap.stride(), QImage::Format_ARGB32);
    // Smooth scaling may return another pixel format; converting back keeps the four bytes per
    // pixel that the copy below relies on.
    const QImage image = source.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                             .convertToFormat(QImage::Format_ARGB32);
    gfx::Bitmap out(width, height);
    // Copied row by row because the two pictures may pad their rows differently.
    for (int y = 0; y < out.height(); ++y) {
        std::memcpy(out.row(y), image.constScanLine(y), static_cast<std::size_t>(width) * 4);
    }
    return out;
}
