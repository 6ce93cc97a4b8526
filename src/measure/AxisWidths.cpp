#include "measure/AxisWidths.h"

#include "core/geometry/LineSegment.h"
#include "measure/MeasureSpacing.h"

namespace {

/// Copies of the axis through both ends of the segment; the perpendicular between them spans
/// the segment's extent across the axis.
LineSegment widthAcross(const LineSegment& axis, const LineSegment& segment) {
    const int w = axis.getSignedWidth();
    const int h = axis.getSignedHeight();
    const LineSegment atFirst(segment.firstEnd(), w, h);
    const LineSegment atSecond(segment.secondEnd(), w, h);
    return atFirst.perpendicularBetween(atSecond);
}

} // namespace

AxisWidths measureAxisWidths(const ImageInfo& image, const LineSegment& axis, const LineSegment& first,
                             const LineSegment& second, double rate) {
    const MeasureSpacing spacing = pixelSpacingOf(image);
    AxisWidths widths;
    widths.calibrated = spacing.calibrated;
    widths.first = widthAcross(axis, first).getLength(spacing.x, spacing.y) / rate;
    if (second.isValid())
        widths.second = widthAcross(axis, second).getLength(spacing.x, spacing.y) / rate;
    return widths;
}
