#pragma once

#include <vector>

#include "platform/gfx/Bitmap.h"

/// The images of a toolbar resource: its bitmap in the system's button colours, cut into icons
/// with the button face transparent, and the command id of each item.
class ToolBarImageList {
public:
    /// Reads the toolbar and the bitmap of the same id; false when either is missing.
    bool load(int resourceId);
    /// The image index of a command, counting only the non-zero ids before it; -1 when absent.
    int indexOf(unsigned commandId) const;
    /// The icon of an image index; a null picture outside the list.
    platform::gfx::Bitmap icon(int index) const;
    int imageCount() const { return static_cast<int>(m_images.size()); }
    const std::vector<unsigned>& commandIds() const { return m_commandIds; }
    int imageWidth() const { return m_imageWidth; }
    int imageHeight() const { return m_imageHeight; }
    void clear();

    /// Black, dark grey, light grey and white as the button text, shadow, face and highlight
    /// colours, as toolbar bitmaps are shown.
    static platform::gfx::Bitmap mapSystemColors(const platform::gfx::Bitmap& bitmap);
    /// The picture with every pixel of the mask colour transparent and the others opaque.
    static platform::gfx::Bitmap masked(const platform::gfx::Bitmap& bitmap, platform::gfx::ColorRef mask);
    /// The picture smoothly scaled to the size, its transparency kept.
    static platform::gfx::Bitmap scaled(const platform::gfx::Bitmap& bitmap, int width, int height);

private:
    std::vector<platform::gfx::Bitmap> m_images;
    std::vector<unsigned> m_commandIds;
    int m_imageWidth = 0;
    int m_imageHeight = 0;
};
