/*
 * Finds the outline point farthest from the centre, runs a line from it through the centre,
 * derives the second line by a quarter turn and cuts both to the outline. Both axes are stored
 * together at the end, so a failed cut leaves the cleared state.
 */
#include "annot/RegionAxes.h"

#include "core/geometry/GeometryMath.h"

namespace gfx = platform::gfx;

void RegionAxes::analyze(const std::vector<gfx::Point>& outline, DoublePoint centre,
                         const gfx::Rect& bounds) {
    clear();
    if (outline.size() < 3)
        return;
    gfx::Point farthest{0, 0};
    double best = 0;
    for (const gfx::Point& p : outline) {
        const double dx = p.x - centre.x, dy = p.y - centre.y, d = dx * dx + dy * dy;
        if (d > best)
            best = d, farthest = p;
    }
    LineSegment longLine(farthest, {geometry::roundToInt(centre.x), geometry::roundToInt(centre.y)});
    longLine.extendToRect(bounds);
    // The long line's first end turned a quarter about the centre, and its mirror image.
    const double x1 = longLine.x1, y1 = longLine.y1;
    // With the centre at (10, 10) and the long line's first end at (30, 10), the ends are (10, 30)
    // and (10, -10).
    LineSegment shortLine(
        geometry::truncateToInt(centre.x + centre.y - y1), geometry::truncateToInt(centre.y - centre.x + x1),
        geometry::truncateToInt(centre.x - centre.y + y1), geometry::truncateToInt(centre.x + centre.y - x1));
    shortLine.extendToRect(bounds);
    if (longLine.clipToPolygon(outline) && shortLine.clipToPolygon(outline)) {
        m_long = longLine;
        m_short = shortLine;
        m_valid = true;
    }
}
