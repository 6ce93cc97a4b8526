#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/gfx/Color.h"
#include "platform/gfx/Point.h"
#include "platform/gfx/Rect.h"
#include "platform/gfx/WinTypes.h"

// The vector drawing of a Dc: pens, brushes and paths with real coordinates, as GDI paths and
// the GDI+ surface draw them, plus the pure geometry that both renderers share.
namespace platform::gfx {

/// A point in real device coordinates.
struct PointF {
    double x = 0;
    double y = 0;

    friend constexpr bool operator==(const PointF&, const PointF&) = default;
};

/// Pen styles, with the GDI values.
constexpr int PS_SOLID = 0;
constexpr int PS_DASH = 1;
constexpr int PS_DOT = 2;
constexpr int PS_DASHDOT = 3;
constexpr int PS_DASHDOTDOT = 4;

enum class LineCap { Flat, Square, Round };
enum class LineJoin { Miter, Bevel, Round };

/// A pen: colour, real width, a dash pattern (on and off lengths in units of the width; empty
/// for a solid line), caps at the ends of lines and of dashes, and the join of path corners.
struct Pen {
    ColorRef color = 0;
    double width = 1;
    std::vector<double> dashes;
    LineCap cap = LineCap::Flat;
    LineCap dashCap = LineCap::Flat;
    LineJoin join = LineJoin::Miter;
};

/// The dash pattern of a pen style, in units of the pen width, as the GDI+ dash styles lay
/// them out: dash 3-1, dot 1-1, dash-dot 3-1-1-1, dash-dot-dot 3-1-1-1-1-1; empty for solid and
/// any other value.
std::vector<double> dashPattern(int penStyle);

/// What fills a path.
struct Brush {
    enum class Kind { Hollow, Solid, DiagonalCross, Gradient };
    Kind kind = Kind::Solid;
    ColorRef color = 0;
    /// 255 opaque, 0 invisible (solid brushes).
    std::uint8_t alpha = 255;
    /// The second colour and the box of a linear gradient, tiled beyond the box: direction 0
    /// left to right, 1 top to bottom, 2 forward diagonal, 3 backward diagonal.
    ColorRef toColor = 0;
    Rect gradientBox{};
    int direction = 0;

    static Brush hollow() { return {Kind::Hollow}; }
    static Brush solid(ColorRef color, std::uint8_t alpha = 255) { return {Kind::Solid, color, alpha}; }
    /// A transparent diagonal cross-hatch in the colour.
    static Brush crossHatch(ColorRef color) { return {Kind::DiagonalCross, color}; }
    static Brush gradient(const Rect& box, ColorRef from, ColorRef to, int direction) {
        return {Kind::Gradient, from, 255, to, box, direction};
    }
};

enum class FillRule { Alternate, Winding };

/// The up to three points of a path element, held in place: a path is built for every
/// figure drawn, and a heap block for each element cost about as much as stroking a line.
class ElementPoints {
public:
    static constexpr std::size_t kCapacity = 3;

    ElementPoints() = default;
    /// Keeps the first kCapacity points.
    ElementPoints(std::initializer_list<PointF> points) {
        for (const PointF& p : points) {
            if (m_size < kCapacity) {
                m_points[m_size++] = p;
            }
        }
    }

    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    const PointF& operator[](std::size_t i) const { return m_points[i]; }
    PointF& operator[](std::size_t i) { return m_points[i]; }
    const PointF& back() const { return m_points[m_size - 1]; }
    const PointF* begin() const { return m_points.data(); }
    const PointF* end() const { return m_points.data() + m_size; }

private:
    std::array<PointF, kCapacity> m_points{};
    std::size_t m_size = 0;
};

/// A path of figures in real device coordinates: lines, cubic Béziers, elliptic arcs,
/// ellipses and the outlines of text.
class Path {
public:
    struct Element {
        enum class Kind { Move, Line, Cubic, Arc, Ellipse, Close, Text };
        Kind kind = Kind::Move;
        ElementPoints points; ///< Move/Line one point, Cubic three (two controls, end)
        double left = 0, top = 0, right = 0, bottom = 0; ///< Arc and Ellipse box
        double startAngle = 0, sweepAngle = 0;           ///< Arc: degrees, clockwise on screen
        std::string text;                                ///< Text: at points[0], its top-left
        LOGFONT font{};
    };

    void moveTo(PointF p);
    void lineTo(PointF p);
    void cubicTo(PointF c1, PointF c2, PointF end);
    /// The arc of the ellipse in the box from startAngle over sweepAngle degrees (positive is
    /// clockwise on screen), joined to the current point by a line when there is one.
    void arcTo(double left, double top, double right, double bottom, double startAngle, double sweepAngle);
    /// A closed ellipse figure in the box.
    void addEllipse(double left, double top, double right, double bottom);
    /// A closed polygon figure through the points.
    void addPolygon(const std::vector<PointF>& points);
    /// The outline of text whose top-left lies at the point.
    void addText(PointF topLeft, const LOGFONT& font, const std::string& text);
    void closeFigure();

    /// Room for n elements, so that building a figure of known size does not move them.
    void reserve(std::size_t n) { m_elements.reserve(n); }
    bool empty() const { return m_elements.empty(); }
    const std::vector<Element>& elements() const { return m_elements; }

private:
    std::vector<Element> m_elements;
};

/// The cubic Bézier segments of a cardinal spline of the given tension through the points, as
/// a path figure: control points P[i] ± (tension / 3)(P[i+1] − P[i−1]). A closed spline returns
/// smoothly to the first point. Fewer than two points give an empty path.
Path cardinalSpline(const std::vector<PointF>& points, double tension, bool closed);

} // namespace platform::gfx
