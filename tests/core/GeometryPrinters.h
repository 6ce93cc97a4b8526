/*
 * Prints points, rectangles and segments as coordinates when an expectation fails. GoogleTest
 * finds PrintTo by argument-dependent lookup, so the overloads for Point and Rect have to stand in
 * platform::gfx.
 */
#pragma once

#include <ostream>

#include "core/geometry/LineSegment.h"
#include "platform/gfx/Point.h"
#include "platform/gfx/Rect.h"

// Readable failure messages for the geometry value types.

namespace platform::gfx {
inline void PrintTo(const Point& p, std::ostream* os) {
    *os << "(" << p.x << "," << p.y << ")";
}
inline void PrintTo(const Rect& r, std::ostream* os) {
    *os << "(" << r.left << "," << r.top << ")-(" << r.right << "," << r.bottom << ")";
}
} // namespace platform::gfx

inline void PrintTo(const LineSegment& s, std::ostream* os) {
    *os << "(" << s.x1 << "," << s.y1 << ")-(" << s.x2 << "," << s.y2 << ")";
}
