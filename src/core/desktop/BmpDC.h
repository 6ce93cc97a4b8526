#pragma once

#include <memory>

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Dc.h"

/// The off-screen drawing surface of the owner-drawn controls: a picture with a memory Dc on
/// it. A control draws a whole face into it and copies it to the screen in one go; the surface
/// is rebuilt only when the size changes.
class BmpDC {
public:
    /// Without a reference (null) no surface is made yet.
    BmpDC(platform::gfx::Dc* reference = nullptr, int width = 0, int height = 0);
    virtual ~BmpDC();
    BmpDC(const BmpDC&) = delete;
    BmpDC& operator=(const BmpDC&) = delete;

    /// Fits the surface to the size: false (surface kept) for the current size or a null
    /// reference; a negative side frees the surface; true only when a new surface was built.
    /// The size is stored only with a built surface.
    bool create(platform::gfx::Dc* reference, int width, int height);
    /// The same with the screen as the reference, for owners that have no Dc at hand.
    bool create(int width, int height);

    /// The memory Dc, null when there is no surface.
    platform::gfx::Dc* getDC() const { return m_dc.get(); }
    /// The surface's pixels (a null picture when there is none).
    const platform::gfx::Bitmap& bitmap() const { return m_bitmap; }
    int width() const { return m_width; }
    int height() const { return m_height; }

    /// Copies the whole surface to the target at (x, y); false when nothing was drawn.
    bool blit(platform::gfx::Dc* target, int x, int y);

private:
    bool build(int width, int height);
    void release();

    platform::gfx::Bitmap m_bitmap;
    std::unique_ptr<platform::gfx::Dc> m_dc;
    int m_width = 0;
    int m_height = 0;
};
