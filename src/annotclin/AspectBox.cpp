/*
 * Computes the new box of a picture being resized by a corner and tests whether a point is close
 * enough to a corner to start that resize.
 */
#include "annotclin/AspectBox.h"

#include <cmath>

#include "core/geometry/GeometryMath.h"

namespace gfx = platform::gfx;

namespace annotclin {

gfx::Rect resizeKeepingAspect(const gfx::Rect& rect, gfx::Point drag, int width, int height) {
    const int cx = (rect.left + rect.right) / 2, cy = (rect.top + rect.bottom) / 2;
    const double w = width, h = height;
    double dx = std::abs(double(drag.x) - cx), dy = std::abs(double(drag.y) - cy);
    // The axis pulled further in proportion to the picture leads. For a 200 by 100 picture centred
    // at (0, 0) and dragged to (50, 10), 0.25 beats 0.1, so dy becomes 25. Width and height are
    // divisors and must not be zero.
    if (dx / w > dy / h) {
        dy = geometry::roundToInt(dx * h / w);
    } else {
        dx = geometry::roundToInt(dy * w / h);
    }
    return {geometry::clampToInt(std::llround(cx - dx)), geometry::clampToInt(std::llround(cy - dy)),
            geometry::clampToInt(std::llround(cx + dx)), geometry::clampToInt(std::llround(cy + dy))};
}

bool isNearCorner(const gfx::Rect& box, gfx::Point point, double tolerance) {
    for (const gfx::Point corner : {gfx::Point{box.left, box.top}, gfx::Point{box.right, box.top},
                                    gfx::Point{box.left, box.bottom}, gfx::Point{box.right, box.bottom}}) {
        if (std::hypot(double(corner.x) - point.x, double(corner.y) - point.y) <= tolerance) {
            return true;
        }
    }
    return false;
}

} // namespace annotclin
