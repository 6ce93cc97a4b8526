#pragma once

// What the drawing primitives share: the renderer choice, scoped Dc state (raster operation,
// smoothing, rotation, origin shift), pens made by the renderers' rules, and the clipping of
// long geometry to what the Dc can show.

#include <vector>

#include "annot/DrawPrimitives.h"
#include "platform/gfx/Dc.h"
#include "platform/gfx/Paint.h"

namespace annot::internal {

namespace gfx = platform::gfx;

/// The anti-aliased renderer serves a call when asked and running.
bool useAntiAlias(bool antiAliasFlag);

/// Sets the raster operation for the draw type (NOT for inverted, copy otherwise) and puts the
/// previous one back at the end.
class ScopedRop {
public:
    ScopedRop(gfx::Dc& dc, int drawType);
    ~ScopedRop();
    ScopedRop(const ScopedRop&) = delete;
    ScopedRop& operator=(const ScopedRop&) = delete;

private:
    gfx::Dc& m_dc;
    int m_old;
};

/// Smoothing on or off for the scope.
class ScopedAntiAlias {
public:
    ScopedAntiAlias(gfx::Dc& dc, bool on) : m_dc(dc), m_old(dc.setAntiAlias(on)) {}
    ~ScopedAntiAlias() { m_dc.setAntiAlias(m_old); }
    ScopedAntiAlias(const ScopedAntiAlias&) = delete;
    ScopedAntiAlias& operator=(const ScopedAntiAlias&) = delete;

private:
    gfx::Dc& m_dc;
    bool m_old;
};

/// The world turn about the centre for the scope; nothing for an angle of 0.
class ScopedRotation {
public:
    ScopedRotation(gfx::Dc& dc, double angle, gfx::PointF centre);
    ~ScopedRotation();
    ScopedRotation(const ScopedRotation&) = delete;
    ScopedRotation& operator=(const ScopedRotation&) = delete;

private:
    gfx::Dc& m_dc;
    bool m_set;
};

/// Everything drawn in the scope lands moved by the vector (GDI's window-origin shift).
class WindowOriginShift {
public:
    WindowOriginShift(gfx::Dc& dc, double dx, double dy);
    ~WindowOriginShift();
    WindowOriginShift(const WindowOriginShift&) = delete;
    WindowOriginShift& operator=(const WindowOriginShift&) = delete;

private:
    gfx::Dc& m_dc;
    gfx::PointF m_old;
};

/// A pen of the anti-aliased renderer: real width, the GDI+ dash table of the style, the cap
/// for line ends and dashes.
gfx::Pen smoothPen(ColorRef color, double width, int penStyle, gfx::LineCap cap, gfx::LineJoin join);
/// A pen of the plain renderer: a one-pixel pen dashes with GDI's cosmetic patterns, a wider
/// styled pen draws solid.
gfx::Pen plainPen(ColorRef color, int width, int penStyle);
/// The pen of the renderer in use.
gfx::Pen rendererPen(bool smooth, ColorRef color, int width, int penStyle,
                     gfx::LineCap cap = gfx::LineCap::Round, gfx::LineJoin join = gfx::LineJoin::Round);

inline gfx::PointF toF(gfx::Point p) {
    return {double(p.x), double(p.y)};
}

/// The box that geometry may be cut to: the Dc's clip bounds grown by the margin, and, under a
/// rotation, by the turn of those bounds (its bounding box in unturned coordinates).
struct ClipBox {
    double left, top, right, bottom;
};
ClipBox clipBoxOf(gfx::Dc& dc, double margin, double angle, gfx::Point centre);
/// Cuts the segment a-b to the box (Liang-Barsky); false when nothing of it lies inside.
/// t0 and t1 give the parts of the original segment kept.
bool clipSegment(const ClipBox& box, gfx::PointF& a, gfx::PointF& b, double* t0 = nullptr,
                 double* t1 = nullptr);

/// A path of straight segments through the points, closed when asked.
gfx::Path polylinePath(const std::vector<gfx::PointF>& points, bool closed);
std::vector<gfx::PointF> toF(const std::vector<gfx::Point>& points);

} // namespace annot::internal
