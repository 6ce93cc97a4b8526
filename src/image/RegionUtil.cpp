/*
 * Turns a measurement shape into rows of pixel spans by intersecting it with horizontal lines. The
 * make functions check their input before they touch any member, then store either turned vertices
 * or an ellipse with its turn, together with the extent. Every later question goes through
 * crossings, which yields sorted x positions in pairs, and rowSpans and contains read those pairs
 * by the same half-open rule. Both write the shared scratch vector although they are const, so one
 * object must not be queried from two threads at once.
 */
#include "image/RegionUtil.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "platform/gfx/Dc.h"

namespace {

using platform::gfx::Rect;

constexpr double kPi = 3.14159265358979323846;
// Pixel coordinates far beyond any image; keeps every rounding inside int.
constexpr double kCoordinateLimit = 1 << 28;

// Rejects NaN and infinity as well as large values. The limit of 2^28 leaves room for the turn: a
// vertex can end up at most about 3.8 times that far out, still below 2^31.
bool usable(double v) {
    return std::isfinite(v) && std::fabs(v) < kCoordinateLimit;
}

/// cos and sin of a turn in degrees, exact at the right angles so that a quarter turn swaps the
/// axes without a rounding trace.
void turnOf(double degrees, double& c, double& s) {
    const double quarter = degrees / 90.0;
    // The bound on the quarter count keeps the conversion to long long defined; larger angles take
    // the trigonometric path.
    if (quarter == std::floor(quarter) && std::fabs(quarter) < 1e9) {
        const long long q = static_cast<long long>(quarter) % 4;
        constexpr double kCos[] = {1, 0, -1, 0};
        constexpr double kSin[] = {0, 1, 0, -1};
        // The remainder of a negative count is negative, so 4 is added before indexing: -90
        // degrees gives q = -1 and index 3, hence cos 0 and sin -1.
        const auto i = static_cast<std::size_t>((q + 4) % 4);
        c = kCos[i];
        s = kSin[i];
        return;
    }
    const double radians = degrees * kPi / 180.0;
    c = std::cos(radians);
    s = std::sin(radians);
}

int floorToInt(double v) {
    return static_cast<int>(std::floor(v));
}

int ceilToInt(double v) {
    return static_cast<int>(std::ceil(v));
}

} // namespace

bool RegionUtil::makeEllipse(double x, double y, double width, double height, double angle, Vertex centre) {
    if (!usable(x) || !usable(y) || !usable(width) || !usable(height) || !std::isfinite(angle) ||
        !usable(centre.x) || !usable(centre.y))
        return false;
    // Only the centre is moved by the turn; the axes keep their lengths and their direction lives
    // in cos and sin. A negative width still finds the right centre: x = 10 and width = -4 give
    // centre 8 and half axis 2.
    Ellipse ellipse;
    ellipse.a = std::fabs(width) / 2;
    ellipse.b = std::fabs(height) / 2;
    double cx = x + width / 2;
    double cy = y + height / 2;
    turnOf(angle, ellipse.cos, ellipse.sin);
    if (angle != 0) {
        const double dx = cx - centre.x;
        const double dy = cy - centre.y;
        cx = centre.x + dx * ellipse.cos - dy * ellipse.sin;
        cy = centre.y + dx * ellipse.sin + dy * ellipse.cos;
    }
    ellipse.cx = cx;
    ellipse.cy = cy;
    setEllipse(ellipse, angle);
    return true;
}

bool RegionUtil::makeEllipseFromRect(const Rect& rect, int angle, platform::gfx::Point centre) {
    // The sides are subtracted as doubles, so a rectangle spanning more than the int range cannot
    // overflow before makeEllipse refuses it.
    return makeEllipse(rect.left, rect.top, static_cast<double>(rect.right) - rect.left,
                       static_cast<double>(rect.bottom) - rect.top, angle,
                       {double(centre.x), double(centre.y)});
}

bool RegionUtil::makePolygon(const std::vector<Vertex>& vertices, double angle, Vertex centre) {
    if (vertices.size() < 3 || !std::isfinite(angle) || !usable(centre.x) || !usable(centre.y))
        return false;
    // All vertices are checked before setPolygon runs, so a refused polygon leaves the previous
    // shape whole.
    for (const Vertex& v : vertices)
        if (!usable(v.x) || !usable(v.y))
            return false;
    setPolygon(vertices, angle, centre);
    return true;
}

bool RegionUtil::makePolygonFromPoints(const std::vector<platform::gfx::Point>& vertices, int angle,
                                       platform::gfx::Point centre) {
    std::vector<Vertex> points;
    points.reserve(vertices.size());
    for (const platform::gfx::Point& p : vertices)
        points.push_back({double(p.x), double(p.y)});
    return makePolygon(points, angle, {double(centre.x), double(centre.y)});
}

bool RegionUtil::makeRectangle(double left, double top, double right, double bottom, double angle,
                               Vertex centre) {
    if (!usable(left) || !usable(top) || !usable(right) || !usable(bottom))
        return false;
    // The corners go round the outline; a crosswise order would make a bow tie under the even-odd
    // rule.
    return makePolygon({{left, top}, {right, top}, {right, bottom}, {left, bottom}}, angle, centre);
}

bool RegionUtil::makeRectangleFromRect(const Rect& rect, int angle, platform::gfx::Point centre) {
    return makeRectangle(rect.left, rect.top, rect.right, rect.bottom, angle,
                         {double(centre.x), double(centre.y)});
}

// Needs at least one vertex, which makePolygon guarantees. The vertices come by value, so turning
// them leaves the caller's list alone.
void RegionUtil::setPolygon(std::vector<Vertex> vertices, double angle, Vertex centre) {
    m_rotated = angle != 0;
    if (m_rotated) {
        double c = 1, s = 0;
        turnOf(angle, c, s);
        for (Vertex& v : vertices) {
            const double dx = v.x - centre.x;
            const double dy = v.y - centre.y;
            // With y growing downwards this turns clockwise: at 90 degrees an offset of (1, 0)
            // becomes (0, 1), which is below the centre.
            v = {centre.x + dx * c - dy * s, centre.y + dx * s + dy * c};
        }
    }
    m_kind = Kind::Polygon;
    m_vertices = std::move(vertices);
    m_extent = {m_vertices[0].x, m_vertices[0].y, m_vertices[0].x, m_vertices[0].y};
    for (const Vertex& v : m_vertices) {
        m_extent.left = std::min(m_extent.left, v.x);
        m_extent.top = std::min(m_extent.top, v.y);
        m_extent.right = std::max(m_extent.right, v.x);
        m_extent.bottom = std::max(m_extent.bottom, v.y);
    }
}

void RegionUtil::setEllipse(const Ellipse& ellipse, double angle) {
    m_rotated = angle != 0;
    m_kind = Kind::Ellipse;
    m_vertices.clear();
    m_ellipse = ellipse;
    const double c2 = ellipse.cos * ellipse.cos;
    const double s2 = ellipse.sin * ellipse.sin;
    // The half sides of the upright box around a turned ellipse. With a = 3, b = 1 and a quarter
    // turn they are 1 and 3, the axes swapped.
    const double halfWidth = std::sqrt(ellipse.a * ellipse.a * c2 + ellipse.b * ellipse.b * s2);
    const double halfHeight = std::sqrt(ellipse.a * ellipse.a * s2 + ellipse.b * ellipse.b * c2);
    m_extent = {ellipse.cx - halfWidth, ellipse.cy - halfHeight, ellipse.cx + halfWidth,
                ellipse.cy + halfHeight};
}

bool RegionUtil::hasArea() const {
    if (m_kind == Kind::Ellipse)
        return m_ellipse.a > 0 && m_ellipse.b > 0;
    if (m_kind != Kind::Polygon || !(m_extent.right > m_extent.left) || !(m_extent.bottom > m_extent.top))
        return false;
    // A polygon whose vertices all lie on one line covers nothing.
    const Vertex& o = m_vertices[0];
    // Looks for two vertices that span a triangle with the first one. For (0,0), (1,1), (2,2) the
    // cross product is 1*2 - 1*2 = 0; with (2,3) it is 1 and the search ends. Only a shape without
    // area runs through all the pairs.
    for (std::size_t i = 1; i + 1 < m_vertices.size(); ++i) {
        const Vertex& p = m_vertices[i];
        for (std::size_t j = i + 1; j < m_vertices.size(); ++j) {
            const Vertex& q = m_vertices[j];
            if ((p.x - o.x) * (q.y - o.y) - (p.y - o.y) * (q.x - o.x) != 0)
                return true;
        }
    }
    return false;
}

void RegionUtil::crossings(double y, std::vector<double>& out) const {
    out.clear();
    if (m_kind == Kind::Polygon) {
        // Half-open in y: an edge counts from its upper end up to, not including, its lower end,
        // so a vertex shared by two edges is crossed once or twice as the even-odd rule needs.
        const std::size_t n = m_vertices.size();
        for (std::size_t i = 0; i < n; ++i) {
            const Vertex& p = m_vertices[i];
            const Vertex& q = m_vertices[(i + 1) % n];
            // A horizontal edge has no single crossing and would divide by zero below; its
            // neighbours already bound the row.
            if (p.y == q.y)
                continue;
            const bool down = p.y < q.y;
            const double top = down ? p.y : q.y;
            const double bottom = down ? q.y : p.y;
            if (y < top || y >= bottom)
                continue;
            // Linear interpolation along the edge: from (0, 0) to (4, 8), row 2 crosses at 0 + 2 *
            // 4 / 8 = 1.
            out.push_back(p.x + (y - p.y) * (q.x - p.x) / (q.y - p.y));
        }
        std::sort(out.begin(), out.end());
        return;
    }
    if (m_kind != Kind::Ellipse || !hasArea())
        return;
    // Points p with |R^-1 (p - centre)| on the unit ellipse: a quadratic in x for this row.
    const Ellipse& e = m_ellipse;
    const double dy = y - e.cy;
    const double ia2 = 1 / (e.a * e.a);
    const double ib2 = 1 / (e.b * e.b);
    const double qa = e.cos * e.cos * ia2 + e.sin * e.sin * ib2;
    const double qb = 2 * dy * e.cos * e.sin * (ia2 - ib2);
    const double qc = dy * dy * (e.sin * e.sin * ia2 + e.cos * e.cos * ib2) - 1;
    const double discriminant = qb * qb - 4 * qa * qc;
    // A row that misses the ellipse or only touches it covers no pixels; the negated test also
    // stops a NaN. For a circle of radius 5 about the origin, row 3 gives qa = 0.04 and qc =
    // -0.64, so root = 0.32 and the crossings are -4 and 4.
    if (!(discriminant > 0))
        return;
    const double root = std::sqrt(discriminant);
    out.push_back(e.cx + (-qb - root) / (2 * qa));
    out.push_back(e.cx + (-qb + root) / (2 * qa));
}

void RegionUtil::rowSpans(int y, std::vector<Span>& out) const {
    out.clear();
    crossings(y, m_crossings);
    for (std::size_t i = 0; i + 1 < m_crossings.size(); i += 2) {
        // Pixels x with in <= x < out.
        const int left = ceilToInt(m_crossings[i]);
        const int right = ceilToInt(m_crossings[i + 1]);
        // Rounding both ends up yields exactly the whole numbers in the half-open pair: 1.2 and
        // 4.0 give columns 2 and 3, while 1.2 and 1.8 both become 2 and give no span.
        if (left < right)
            out.push_back({left, right});
    }
}

bool RegionUtil::contains(double x, double y) const {
    if (m_kind == Kind::None || !hasArea())
        return false;
    crossings(y, m_crossings);
    for (std::size_t i = 0; i + 1 < m_crossings.size(); i += 2)
        if (m_crossings[i] <= x && x < m_crossings[i + 1])
            return true;
    return false;
}

Rect RegionUtil::getBounds(platform::gfx::Dc* dc, platform::gfx::ColorRef colour) const {
    if (m_kind == Kind::None || !hasArea())
        return {};
    const Rect bounds{floorToInt(m_extent.left), floorToInt(m_extent.top), ceilToInt(m_extent.right),
                      ceilToInt(m_extent.bottom)};
    if (dc) {
        // One outline per run of rows with the same spans, as region scans come.
        std::vector<Span> spans, previous;
        int runStart = bounds.top;
        // The loop runs one row past the last scan row, with no spans there, so that the change
        // flushes the final run of outlines.
        for (int y = bounds.top; y <= bounds.bottom; ++y) {
            spans.clear();
            if (y < bounds.bottom)
                rowSpans(y, spans);
            const bool same = spans.size() == previous.size() &&
                              std::equal(spans.begin(), spans.end(), previous.begin(), [](Span a, Span b) {
                                  return a.left == b.left && a.right == b.right;
                              });
            if (same)
                continue;
            for (const Span& span : previous)
                dc->frameRect({span.left, runStart, span.right, y}, colour);
            previous = spans;
            runStart = y;
        }
    }
    return bounds;
}

Rect RegionUtil::getClippedBounds(int minX, int minY, int maxX, int maxY, platform::gfx::Dc* dc,
                                  platform::gfx::ColorRef colour) const {
    // The outline is drawn before clipping and so shows the whole shape. When shape and limits do
    // not meet, left can exceed right or top exceed bottom, and forEachRun then visits nothing.
    Rect bounds = getBounds(dc, colour);
    bounds.left = std::max(bounds.left, minX);
    bounds.top = std::max(bounds.top, minY);
    bounds.right = std::min(bounds.right, maxX);
    bounds.bottom = std::min(bounds.bottom, maxY);
    return bounds;
}
