/*
 * Records drawing paths as an ordered list of elements, and supplies dash lengths and smooth
 * curves for them. Nothing is drawn or flattened here: arcs, ellipses and text keep their defining
 * values. Polygons and splines are built from the simpler move, line, cubic and close steps, so
 * they add no element kinds of their own.
 */
#include "platform/gfx/Paint.h"

namespace platform::gfx {

std::vector<double> dashPattern(int penStyle) {
    switch (penStyle) {
    case PS_DASH:
        // Drawn and skipped lengths alternate, so the even count lets a list repeat without
        // swapping the two. Unlisted styles give an empty list.
        return {3, 1};
    case PS_DOT:
        return {1, 1};
    case PS_DASHDOT:
        return {3, 1, 1, 1};
    case PS_DASHDOTDOT:
        return {3, 1, 1, 1, 1, 1};
    default:
        return {};
    }
}

void Path::moveTo(PointF p) {
    Element e;
    e.kind = Element::Kind::Move;
    e.points = {p};
    m_elements.push_back(std::move(e));
}

void Path::lineTo(PointF p) {
    Element e;
    e.kind = Element::Kind::Line;
    e.points = {p};
    m_elements.push_back(std::move(e));
}

void Path::cubicTo(PointF c1, PointF c2, PointF end) {
    Element e;
    e.kind = Element::Kind::Cubic;
    e.points = {c1, c2, end};
    m_elements.push_back(std::move(e));
}

void Path::arcTo(double left, double top, double right, double bottom, double startAngle, double sweepAngle) {
    Element e;
    e.kind = Element::Kind::Arc;
    e.left = left;
    e.top = top;
    e.right = right;
    e.bottom = bottom;
    e.startAngle = startAngle;
    e.sweepAngle = sweepAngle;
    m_elements.push_back(std::move(e));
}

void Path::addEllipse(double left, double top, double right, double bottom) {
    Element e;
    e.kind = Element::Kind::Ellipse;
    e.left = left;
    e.top = top;
    e.right = right;
    e.bottom = bottom;
    m_elements.push_back(std::move(e));
}

void Path::addPolygon(const std::vector<PointF>& points) {
    if (points.empty()) {
        return;
    }
    // One move, n - 1 lines and one close make n + 1 elements.
    m_elements.reserve(m_elements.size() + points.size() + 1);
    moveTo(points.front());
    for (std::size_t i = 1; i < points.size(); ++i) {
        lineTo(points[i]);
    }
    closeFigure();
}

void Path::addText(PointF topLeft, const LOGFONT& font, const std::string& text) {
    Element e;
    e.kind = Element::Kind::Text;
    e.points = {topLeft};
    e.font = font;
    e.text = text;
    m_elements.push_back(std::move(e));
}

void Path::closeFigure() {
    Element e;
    e.kind = Element::Kind::Close;
    m_elements.push_back(std::move(e));
}

Path cardinalSpline(const std::vector<PointF>& points, double tension, bool closed) {
    Path path;
    const std::size_t n = points.size();
    if (n < 2) {
        return path;
    }
    // Each inner control point is offset by k times the span between a point's two neighbours.
    // With tension 0.5, k is 1/6: for x values 0, 6, 12 on an open spline, the first segment has
    // controls at 1 and 4. Tension 0 gives straight segments.
    const double k = tension / 3;
    // The neighbour of point i, wrapping round a closed spline and held at the ends of an
    // open one.
    const auto at = [&](long i) -> const PointF& {
        const long count = static_cast<long>(n);
        if (closed) {
            // The remainder of a negative index is negative in C++, hence the added count: with 4
            // points, -1 becomes 3.
            return points[static_cast<std::size_t>(((i % count) + count) % count)];
        }
        return points[static_cast<std::size_t>(i < 0 ? 0 : i >= count ? count - 1 : i)];
    };
    path.moveTo(points[0]);
    // A closed spline has one more segment, which leads from the last point back to the first.
    const long segments = static_cast<long>(closed ? n : n - 1);
    for (long i = 0; i < segments; ++i) {
        const PointF& p0 = at(i - 1);
        const PointF& p1 = at(i);
        const PointF& p2 = at(i + 1);
        const PointF& p3 = at(i + 2);
        path.cubicTo({p1.x + k * (p2.x - p0.x), p1.y + k * (p2.y - p0.y)},
                     {p2.x - k * (p3.x - p1.x), p2.y - k * (p3.y - p1.y)}, p2);
    }
    if (closed) {
        path.closeFigure();
    }
    return path;
}

} // namespace platform::gfx
