#pragma once

#include <vector>

#include "core/geometry/Geometry.h"
#include "core/geometry/LineSegment.h"
#include "platform/gfx/Point.h"
#include "platform/gfx/Rect.h"

// The two axes an outlined region shows dotted and hands to its statistics: the long one from
// the outline point farthest from the centre through the centre, the short one at right angles
// to it through the centre, each stretched to the outline's bounds and cut to the longest chord
// the outline makes of its line. Polygons and free outlines share it.
class RegionAxes {
public:
    /// Finds the axes of an outline about a centre; none with fewer than three points or when
    /// either line misses the outline.
    void analyze(const std::vector<platform::gfx::Point>& outline, DoublePoint centre,
                 const platform::gfx::Rect& bounds);
    void clear() { *this = RegionAxes(); }

    bool isValid() const { return m_valid; }
    /// The axes, or empty segments while none are found (as the statistics take them).
    const LineSegment& longAxis() const { return m_long; }
    const LineSegment& shortAxis() const { return m_short; }

private:
    bool m_valid = false;
    LineSegment m_long;
    LineSegment m_short;
};
