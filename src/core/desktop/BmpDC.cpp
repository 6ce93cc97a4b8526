/*
 * Pairs a picture with the memory Dc that draws on it. Both create forms end in build, which drops
 * the old surface first, so a failed build leaves no surface and a size of 0 × 0.
 */
#include "core/desktop/BmpDC.h"

namespace gfx = platform::gfx;

BmpDC::BmpDC(gfx::Dc* reference, int width, int height) {
    if (reference) {
        create(reference, width, height);
    }
}

BmpDC::~BmpDC() {
    release();
}

bool BmpDC::create(gfx::Dc* reference, int width, int height) {
    if ((m_dc && width == m_width && height == m_height) || !reference) {
        return false;
    }
    return build(width, height);
}

bool BmpDC::create(int width, int height) {
    if (m_dc && width == m_width && height == m_height) {
        return false;
    }
    return build(width, height);
}

bool BmpDC::build(int width, int height) {
    release();
    if (width <= 0 || height <= 0) {
        return false;
    }
    gfx::Bitmap bitmap(width, height);
    if (bitmap.isNull()) {
        return false;
    }
    m_bitmap = std::move(bitmap);
    m_dc = gfx::createMemoryDc(m_bitmap);
    if (!m_dc) {
        m_bitmap = {};
        return false;
    }
    m_width = width;
    m_height = height;
    return true;
}

void BmpDC::release() {
    // The Dc goes before the picture it draws on.
    m_dc.reset();
    m_bitmap = {};
    m_width = m_height = 0;
}

bool BmpDC::blit(gfx::Dc* target, int x, int y) {
    if (!target || !m_dc) {
        return false;
    }
    // bitBlt reads m_bitmap, so drawing still pending in the Dc must reach the picture first.
    m_dc->flush();
    return target->bitBlt(x, y, m_bitmap, {0, 0, m_width, m_height});
}
