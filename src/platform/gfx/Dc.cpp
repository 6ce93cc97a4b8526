/*
 * Builds the composite drawing operations of a Dc from its virtual primitives, and creates Dc
 * objects through installable makers. Edges are made of one-pixel fills, disabled text of two
 * offset text calls, and an unscaled copy of a stretch to the same size. A maker has to be
 * installed before either create function can return a Dc; until then both return null.
 */
#include "platform/gfx/Dc.h"

#include <mutex>

#include "platform/gfx/SystemColors.h"

namespace platform::gfx {
namespace {

// Guards both makers. The create functions copy the maker under the lock and call it after
// release, so a maker may itself use these functions without deadlock.
std::mutex g_dcLock;
MemoryDcFactory& factory() {
    static MemoryDcFactory f;
    return f;
}

// One ring of an edge: the top and left side in one colour, the bottom and right in another.
void drawRing(Dc& dc, const Rect& r, ColorRef topLeft, ColorRef bottomRight, unsigned sides) {
    if (r.isEmpty()) {
        return;
    }
    if (sides & BF_TOP) {
        // The top and left strips stop one pixel short, leaving the top-right and bottom-left
        // corners to the right and bottom sides.
        dc.fillRect({r.left, r.top, r.right - 1, r.top + 1}, topLeft);
    }
    if (sides & BF_LEFT) {
        dc.fillRect({r.left, r.top, r.left + 1, r.bottom - 1}, topLeft);
    }
    if (sides & BF_BOTTOM) {
        dc.fillRect({r.left, r.bottom - 1, r.right, r.bottom}, bottomRight);
    }
    if (sides & BF_RIGHT) {
        dc.fillRect({r.right - 1, r.top, r.right, r.bottom}, bottomRight);
    }
}

Rect inset(const Rect& r, unsigned sides) {
    // Moves in only the sides that were drawn: a 10 × 10 box with BF_TOP alone becomes 10 × 9.
    return {r.left + ((sides & BF_LEFT) ? 1 : 0), r.top + ((sides & BF_TOP) ? 1 : 0),
            r.right - ((sides & BF_RIGHT) ? 1 : 0), r.bottom - ((sides & BF_BOTTOM) ? 1 : 0)};
}

} // namespace

void Dc::drawEdge(const Rect& box, unsigned edge, unsigned sides) {
    Rect r = box;
    if (edge & (BDR_RAISEDOUTER | BDR_SUNKENOUTER)) {
        if (edge & BDR_RAISEDOUTER) {
            drawRing(*this, r, sysColor(COLOR_3DLIGHT), sysColor(COLOR_3DDKSHADOW), sides);
        } else {
            drawRing(*this, r, sysColor(COLOR_BTNSHADOW), sysColor(COLOR_BTNHIGHLIGHT), sides);
        }
        // Done only after an outer ring, so an inner ring on its own lies on the box's edge.
        r = inset(r, sides);
    }
    if (edge & BDR_RAISEDINNER) {
        drawRing(*this, r, sysColor(COLOR_BTNHIGHLIGHT), sysColor(COLOR_BTNSHADOW), sides);
    } else if (edge & BDR_SUNKENINNER) {
        drawRing(*this, r, sysColor(COLOR_3DDKSHADOW), sysColor(COLOR_3DLIGHT), sides);
    }
}

void Dc::drawDisabledText(const std::string& text, int x, int y) {
    const ColorRef old = setTextColor(sysColor(COLOR_BTNHIGHLIGHT));
    const int oldMode = setBkMode(TRANSPARENT);
    const Size extent = textExtent(text);
    Rect box{x + 1, y + 1, x + 1 + extent.cx, y + 1 + extent.cy};
    // The highlight copy goes first, one pixel down and right, so that the shadow copy drawn next
    // covers it where they overlap.
    drawText(text, box, DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP);
    setTextColor(sysColor(COLOR_BTNSHADOW));
    box = {x, y, x + extent.cx, y + extent.cy};
    drawText(text, box, DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP);
    setTextColor(old);
    setBkMode(oldMode);
}

bool Dc::bitBlt(int x, int y, const Bitmap& source, const Rect& sourceBox) {
    const int oldMode = setStretchBltMode(COLORONCOLOR);
    // The destination takes the source box's size, so pixels map one to one: x = 5 with a source
    // from 10 to 14 fills 5 to 9.
    const bool ok =
        stretchBlt({x, y, x + sourceBox.right - sourceBox.left, y + sourceBox.bottom - sourceBox.top}, source,
                   sourceBox);
    setStretchBltMode(oldMode);
    return ok;
}

MemoryDcFactory setMemoryDcFactory(MemoryDcFactory f) {
    std::lock_guard<std::mutex> lock(g_dcLock);
    std::swap(factory(), f);
    return f;
}

std::unique_ptr<Dc> createMemoryDc(Bitmap& surface) {
    MemoryDcFactory f;
    {
        std::lock_guard<std::mutex> lock(g_dcLock);
        f = factory();
    }
    if (!f || surface.isNull()) {
        return nullptr;
    }
    return f(surface);
}

namespace {

DibDcFactory& dibFactory() {
    static DibDcFactory f;
    return f;
}

} // namespace

DibDcFactory setDibDcFactory(DibDcFactory f) {
    std::lock_guard<std::mutex> lock(g_dcLock);
    std::swap(dibFactory(), f);
    return f;
}

std::unique_ptr<Dc> createDibDc(const DibSurface& surface) {
    DibDcFactory f;
    {
        std::lock_guard<std::mutex> lock(g_dcLock);
        f = dibFactory();
    }
    if (!f || surface.bits == nullptr || surface.width <= 0 || surface.height <= 0 ||
        (surface.bitCount != 8 && surface.bitCount != 16 && surface.bitCount != 24)) {
        return nullptr;
    }
    return f(surface);
}

} // namespace platform::gfx
