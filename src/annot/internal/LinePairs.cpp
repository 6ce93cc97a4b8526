/*
 * Implements the small calculations shared by the straight-line measuring kinds: mark sizes, point
 * means, whole-degree turns and the swing of a partner line. The functions keep no state and work
 * in whole coordinates, so the way each one rounds is part of its result.
 */
#include "annot/internal/LinePairs.h"

#include <cmath>
#include <cstdint>

#include "annot/AntObject.h"
#include "annot/DrawPrimitives.h"
#include "core/geometry/GeometryMath.h"
#include "records/study/ImageInfo.h"

namespace annot::internal {

namespace gfx = platform::gfx;

void markSize(const ImageInfo* image, int& halfSize, int& width) {
    halfSize = getMarkSize();
    width = 1;
    // A missing image or a scale of 0 keeps the normal size. With a mark size of 6, a scale of 1.5
    // gives 9 and a width of 2.
    if (const double s = image ? image->getEnlargingScale() : 0) {
        halfSize = static_cast<int>(std::ceil(getMarkSize() * s));
        width = static_cast<int>(std::ceil(s));
    }
}

gfx::Point meanPoint(std::initializer_list<gfx::Point> points) {
    if (points.size() == 0) {
        return {0, 0};
    }
    // Summing in double keeps large coordinates from overflowing an int.
    double sx = 0, sy = 0;
    for (const gfx::Point& p : points) {
        sx += p.x;
        sy += p.y;
    }
    const double n = static_cast<double>(points.size());
    return {geometry::roundToInt(sx / n), geometry::roundToInt(sy / n)};
}

int wholeTurn(double from, double to) {
    const double turn = to - from;
    if (!std::isfinite(turn)) {
        return 0;
    }
    // The second remainder is needed because rounding can reach a full turn: 359.7 rounds to 360
    // and becomes 0. From 350 to 10 the turn is -340, which ends as 20.
    int d = static_cast<int>(std::llround(std::fmod(turn, 360.0))) % 360;
    if (d > 180) {
        d -= 360;
    } else if (d <= -180) {
        d += 360;
    }
    return d;
}

LineSegment swingPartner(const LineSegment& partner, const LineSegment& before, const LineSegment& after,
                         int kind, bool truncate) {
    const double delta = after.getAngle() - before.getAngle();
    const double c = std::cos(delta), s = std::sin(delta);
    const gfx::Point pivot = kind == 4 ? before.secondEnd() : before.firstEnd();
    const double px = pivot.x, py = pivot.y;
    const auto turn = [&](gfx::Point e) -> gfx::Point {
        const double dx = px - e.x, dy = py - e.y;
        // Here each product loses its fraction before the sum. With px = 10, c * dx = 2.9 and s *
        // dy = 1.1 this gives 10 - 2 + 1 = 9, while the rounded form gives 8.
        if (truncate) {
            const auto t = [](double v) { return std::trunc(v); };
            return {geometry::truncateToInt(px - t(c * dx) + t(s * dy)),
                    geometry::truncateToInt(py - t(s * dx) - t(c * dy))};
        }
        return {geometry::roundToInt(px - (c * dx - s * dy)), geometry::roundToInt(py - (c * dy + s * dx))};
    };
    return LineSegment(turn(partner.firstEnd()), turn(partner.secondEnd()));
}

} // namespace annot::internal
