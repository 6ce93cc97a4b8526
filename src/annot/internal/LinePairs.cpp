#include "annot/internal/LinePairs.h"

#include <cmath>
#include <cstdint>

#include "annot/AntObject.h"
#include "annot/DrawPrimitives.h"
#include "core/geometry/GeometryMath.h"
#include "measure/MeasureLabelFormatter.h"
#include "records/image/ImageAttribute.h"
#include "records/study/ImageInfo.h"

namespace annot::internal {

namespace gfx = platform::gfx;

namespace {

/// The presentation kind that dashes guide lines at the line width.
constexpr int kDashedPresentation = 3;

} // namespace

bool isNumberMode(const MeasureLabelFormatter* formatter, const ImageInfo* image,
                  const std::string& typeName) {
    if (!formatter) {
        return false;
    }
    const std::string modality = image ? image->getAttribute(ImageAttribute::Modality) : std::string();
    return formatter->getDisplayMode(modality, typeName) == kNumberDisplayMode;
}

void drawGuideLine(gfx::Dc* dc, const ImageInfo* image, const LineSegment& segment, gfx::ColorRef color,
                   int lineWidth, int angle, gfx::Point centre) {
    if (image && image->getPresentationKind() == kDashedPresentation) {
        drawDashedLine(dc, segment, color, lineWidth, angle, centre);
    } else {
        drawDottedLine(dc, segment, color, 1, angle, centre);
    }
}

void markSize(const ImageInfo* image, int& halfSize, int& width) {
    halfSize = getMarkSize();
    width = 1;
    if (const double s = image ? image->getEnlargingScale() : 0) {
        halfSize = static_cast<int>(std::ceil(getMarkSize() * s));
        width = static_cast<int>(std::ceil(s));
    }
}

gfx::Point meanPoint(std::initializer_list<gfx::Point> points) {
    if (points.size() == 0) {
        return {0, 0};
    }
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
    int d = static_cast<int>(std::llround(std::fmod(turn, 360.0))) % 360;
    if (d > 180) {
        d -= 360;
    } else if (d <= -180) {
        d += 360;
    }
    return d;
}

LineSegment applyDrag(LineSegment s, int kind, gfx::Point start, gfx::Point current) {
    switch (kind) {
    case 1:
        s.offset(current.x - start.x, current.y - start.y);
        break;
    case 4:
        s.x1 = current.x, s.y1 = current.y;
        break;
    case 5:
        s.x2 = current.x, s.y2 = current.y;
        break;
    default:
        break;
    }
    return s;
}

LineSegment swingPartner(const LineSegment& partner, const LineSegment& before, const LineSegment& after,
                         int kind, bool truncate) {
    const double delta = after.getAngle() - before.getAngle();
    const double c = std::cos(delta), s = std::sin(delta);
    const gfx::Point pivot = kind == 4 ? before.secondEnd() : before.firstEnd();
    const double px = pivot.x, py = pivot.y;
    const auto turn = [&](gfx::Point e) -> gfx::Point {
        const double dx = px - e.x, dy = py - e.y;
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
