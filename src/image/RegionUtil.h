#pragma once

#include <vector>

#include "platform/gfx/Color.h"
#include "platform/gfx/Point.h"
#include "platform/gfx/Rect.h"

namespace platform::gfx {
class Dc;
} // namespace platform::gfx

/// The pixels of a measurement shape (ellipse, polygon or rectangle, turned by an angle about a
/// centre) as rows of spans, so that statistics walk runs of pixels instead of testing each.
///
/// Pixel rule: pixel (x, y) belongs when the point (x, y) lies inside the even-odd fill of the
/// shape, a point on a left or top edge counting as inside and one on a right or bottom edge as
/// outside. The rectangle (l, t, r, b) therefore holds columns l..r-1 and rows t..b-1, and a
/// polygon drawn through the tips of a five-pointed star leaves its centre pentagon out.
///
/// Angles are degrees; a positive angle turns clockwise on the screen (y grows downwards).
class RegionUtil {
public:
    struct Vertex {
        double x = 0;
        double y = 0;
    };
    /// A box of pixel coordinates, (left, top) to (right, bottom).
    struct Box {
        double left = 0;
        double top = 0;
        double right = 0;
        double bottom = 0;
    };
    /// Columns left .. right - 1 of one row.
    struct Span {
        int left = 0;
        int right = 0;
    };

    RegionUtil() = default;
    virtual ~RegionUtil() = default;

    /// The ellipse inscribed in (x, y, width, height). False for a figure that is not finite;
    /// the previous shape then stays.
    bool makeEllipse(double x, double y, double width, double height, double angle, Vertex centre);
    bool makeEllipseFromRect(const platform::gfx::Rect& rect, int angle, platform::gfx::Point centre);
    /// A closed polygon through the vertices in their order; fewer than three refuse.
    bool makePolygon(const std::vector<Vertex>& vertices, double angle, Vertex centre);
    bool makePolygonFromPoints(const std::vector<platform::gfx::Point>& vertices, int angle,
                               platform::gfx::Point centre);
    bool makeRectangle(double left, double top, double right, double bottom, double angle, Vertex centre);
    bool makeRectangleFromRect(const platform::gfx::Rect& rect, int angle, platform::gfx::Point centre);

    /// Floor of the covered area's left and top, ceiling of its right and bottom; (0, 0, 0, 0)
    /// without a shape or for one without area. With a Dc the scan rectangles are outlined on it.
    platform::gfx::Rect getBounds(platform::gfx::Dc* dc = nullptr,
                                  platform::gfx::ColorRef colour = 0xFFFFFF) const;
    /// The bounds with left and top raised to minX and minY, right and bottom lowered to maxX
    /// and maxY.
    platform::gfx::Rect getClippedBounds(int minX, int minY, int maxX, int maxY,
                                         platform::gfx::Dc* dc = nullptr,
                                         platform::gfx::ColorRef colour = 0xFFFFFF) const;
    /// Whether the point lies inside the shape by the pixel rule; false without a shape.
    bool contains(double x, double y) const;

    /// The spans of pixel row y, left to right (cleared first; none outside the shape).
    void rowSpans(int y, std::vector<Span>& out) const;
    /// Calls visit(y, from, to) for each run of the shape's pixels inside bounds (both ends
    /// included): columns from..to of row y, never empty, rows top to bottom, runs left to right.
    template <typename Visit> void forEachRun(const platform::gfx::Rect& bounds, Visit&& visit) const {
        std::vector<Span> spans;
        for (int y = bounds.top; y <= bounds.bottom; ++y) {
            rowSpans(y, spans);
            for (const Span& span : spans) {
                const int from = span.left > bounds.left ? span.left : bounds.left;
                const int to = span.right - 1 < bounds.right ? span.right - 1 : bounds.right;
                if (from <= to)
                    visit(y, from, to);
            }
        }
    }
    bool hasShape() const { return m_kind != Kind::None; }
    /// Whether the last shape was turned (any angle but exactly 0).
    bool isRotated() const { return m_rotated; }

private:
    enum class Kind { None, Polygon, Ellipse };
    struct Ellipse {
        double cx = 0, cy = 0; // centre after the turn
        double a = 0, b = 0;   // half axes
        double cos = 1, sin = 0;
    };
    struct Extent {
        double left = 0, top = 0, right = 0, bottom = 0;
    };

    void setPolygon(std::vector<Vertex> vertices, double angle, Vertex centre);
    void setEllipse(const Ellipse& ellipse, double angle);
    /// The crossings of the horizontal line at y with the shape, in pairs [in, out).
    void crossings(double y, std::vector<double>& out) const;
    bool hasArea() const;

    Kind m_kind = Kind::None;
    bool m_rotated = false;
    std::vector<Vertex> m_vertices;
    Ellipse m_ellipse;
    Extent m_extent;
    mutable std::vector<double> m_crossings; // scratch of rowSpans and contains
};
