/*
 * Provides the scoped Dc settings, pens and clipping helpers that drawing code is built from. The
 * raster operation and origin guards keep the value they replace and put it back when they end, so
 * they can nest; the rotation guard goes back to no rotation instead. For long geometry, clipBoxOf
 * gives the box in the coordinates of the unturned figure and clipSegment then cuts each segment
 * to it. Both renderers get their pens here, with rendererPen making the choice.
 */
#include "annot/internal/DrawFrame.h"

#include <algorithm>
#include <cmath>

namespace annot::internal {

bool useAntiAlias(bool antiAliasFlag) {
    return antiAliasFlag && isGdiplusRunning();
}

// setRop2 returns the operation it replaces, so a single call both sets the new one and saves the
// old.
ScopedRop::ScopedRop(gfx::Dc& dc, int drawType)
    : m_dc(dc), m_old(dc.setRop2(drawType == inverted ? gfx::R2_NOT : gfx::R2_COPYPEN)) {}

ScopedRop::~ScopedRop() {
    m_dc.setRop2(m_old);
}

ScopedRotation::ScopedRotation(gfx::Dc& dc, double angle, gfx::PointF centre) : m_dc(dc), m_set(angle != 0) {
    if (m_set) {
        dc.setRotation(angle, centre);
    }
}

ScopedRotation::~ScopedRotation() {
    // The earlier rotation is not kept: the end of a turned scope sets 0, so one turned scope must
    // not be nested in another.
    if (m_set) {
        m_dc.setRotation(0, {});
    }
}

WindowOriginShift::WindowOriginShift(gfx::Dc& dc, double dx, double dy) : m_dc(dc) {
    // The current shift is read by setting a zero one; the new shift is then added to it, so (5,
    // 0) moved by (2, 3) becomes (7, 3) and nested shifts add up.
    const gfx::PointF old = dc.setOriginShift({0, 0});
    m_old = old;
    dc.setOriginShift({old.x + dx, old.y + dy});
}

WindowOriginShift::~WindowOriginShift() {
    m_dc.setOriginShift(m_old);
}

gfx::Pen smoothPen(ColorRef color, double width, int penStyle, gfx::LineCap cap, gfx::LineJoin join) {
    gfx::Pen pen;
    pen.color = color;
    pen.width = width;
    pen.dashes = gfx::dashPattern(penStyle);
    pen.cap = cap;
    pen.dashCap = cap;
    pen.join = join;
    return pen;
}

gfx::Pen plainPen(ColorRef color, int width, int penStyle) {
    gfx::Pen pen;
    pen.color = color;
    pen.width = std::max(width, 1);
    pen.cap = gfx::LineCap::Round;
    pen.join = gfx::LineJoin::Round;
    // Dashes are set only at widths up to 1; a wider pen keeps its empty dash list whatever the
    // style.
    if (width <= 1) {
        // GDI's cosmetic patterns, in pixels.
        switch (penStyle) {
        case gfx::PS_DASH:
            pen.dashes = {18, 6};
            break;
        case gfx::PS_DOT:
            pen.dashes = {3, 3};
            break;
        case gfx::PS_DASHDOT:
            pen.dashes = {9, 6, 3, 6};
            break;
        case gfx::PS_DASHDOTDOT:
            pen.dashes = {9, 3, 3, 3, 3, 3};
            break;
        default:
            break;
        }
    }
    return pen;
}

gfx::Pen rendererPen(bool smooth, ColorRef color, int width, int penStyle, gfx::LineCap cap,
                     gfx::LineJoin join) {
    // The cap and join reach only the smooth pen; the plain pen is round in both.
    return smooth ? smoothPen(color, width, penStyle, cap, join) : plainPen(color, width, penStyle);
}

ClipBox clipBoxOf(gfx::Dc& dc, double margin, double angle, gfx::Point centre) {
    const gfx::Rect b = dc.clipBounds();
    ClipBox box{b.left - margin, b.top - margin, b.right + margin, b.bottom + margin};
    if (angle == 0) {
        return box;
    }
    // The clip box seen from the unturned figure: its corners turned back, boxed.
    const double r = -angle * 3.141592653589793 / 180;
    // The corners turn by minus the angle. With 90 degrees about (0, 0), a box of x 0..100 and y
    // 0..50 becomes x 0..50 and y -100..0.
    const double c = std::cos(r), s = std::sin(r);
    double l = 1e300, t = 1e300, rt = -1e300, bt = -1e300;
    for (const double x : {box.left, box.right}) {
        for (const double y : {box.top, box.bottom}) {
            const double dx = x - centre.x, dy = y - centre.y;
            const double tx = centre.x + dx * c - dy * s, ty = centre.y + dx * s + dy * c;
            l = std::min(l, tx);
            t = std::min(t, ty);
            rt = std::max(rt, tx);
            bt = std::max(bt, ty);
        }
    }
    return {l, t, rt, bt};
}

bool clipSegment(const ClipBox& box, gfx::PointF& a, gfx::PointF& b, double* t0Out, double* t1Out) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    double t0 = 0, t1 = 1;
    // One entry per edge: left, right, top, bottom. A negative p means the segment enters through
    // that edge, a positive one that it leaves. For x 0..10, the segment (-5, 5) to (15, 5) gives
    // t0 = 5/20 = 0.25 and t1 = 15/20 = 0.75, so it is cut to (0, 5) and (10, 5).
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x - box.left, box.right - a.x, a.y - box.top, box.bottom - a.y};
    for (int i = 0; i < 4; ++i) {
        // Parallel to this edge, so no crossing exists and the division must be skipped; a
        // negative q puts the whole segment outside. A segment of no length takes this way for all
        // four edges.
        if (p[i] == 0) {
            if (q[i] < 0) {
                return false;
            }
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0) {
            t0 = std::max(t0, t);
        } else {
            t1 = std::min(t1, t);
        }
        if (t0 > t1) {
            return false;
        }
    }
    // Both new ends are computed from the original start, so it is copied before a is overwritten.
    // On a false return the ends and the outputs stay untouched.
    const gfx::PointF start = a;
    a = {start.x + t0 * dx, start.y + t0 * dy};
    b = {start.x + t1 * dx, start.y + t1 * dy};
    if (t0Out) {
        *t0Out = t0;
    }
    if (t1Out) {
        *t1Out = t1;
    }
    return true;
}

gfx::Path polylinePath(const std::vector<gfx::PointF>& points, bool closed) {
    gfx::Path path;
    if (points.empty()) {
        return path;
    }
    path.reserve(points.size() + (closed ? 1 : 0));
    path.moveTo(points.front());
    for (std::size_t i = 1; i < points.size(); ++i) {
        path.lineTo(points[i]);
    }
    if (closed) {
        path.closeFigure();
    }
    return path;
}

std::vector<gfx::PointF> toF(const std::vector<gfx::Point>& points) {
    std::vector<gfx::PointF> out;
    out.reserve(points.size());
    for (const gfx::Point& p : points) {
        out.push_back(toF(p));
    }
    return out;
}

} // namespace annot::internal
