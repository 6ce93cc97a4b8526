#pragma once

// What the straight-line measuring kinds share: the running-number display test, the guide
// and connector lines that follow the presentation kind, whole-degree turns and rounded means
// of points.

#include <initializer_list>
#include <memory>
#include <string>

#include "core/geometry/LineSegment.h"
#include "platform/gfx/Color.h"
#include "platform/gfx/Point.h"

class ImageInfo;
class MeasureLabelFormatter;
namespace platform::gfx {
class Dc;
}

namespace annot::internal {

/// The formatter's display mode that shows running numbers instead of results.
constexpr int kNumberDisplayMode = 4;
/// The handle kind of a single point of a multi-point figure (a vertex).
constexpr int kVertexHandle = 6;
/// The result-text kind of the drawers that shows the result's own label.
constexpr int kPlainResult = -1;

/// Whether a formatter is given and shows only running numbers for the kind on the image.
bool isNumberMode(const MeasureLabelFormatter* formatter, const ImageInfo* image,
                  const std::string& typeName);

/// A connector or guide line: dashed at the line width under presentation kind 3, else dotted
/// and one pixel wide.
void drawGuideLine(platform::gfx::Dc* dc, const ImageInfo* image, const LineSegment& segment,
                   platform::gfx::ColorRef color, int lineWidth, int angle, platform::gfx::Point centre);

/// The half-size and pen width of point marks: 6 and 1, enlarged by the presentation scale
/// (rounded up) under presentation kind 3 with a scale above 1.
void markSize(const ImageInfo* image, int& halfSize, int& width);

/// The mean of the points, each coordinate rounded half away from zero.
platform::gfx::Point meanPoint(std::initializer_list<platform::gfx::Point> points);

/// The turn from one angle to another in whole degrees, brought into −179..180.
int wholeTurn(double from, double to);

/// The partner of a dragged diameter swung with it: the dragged line turned by its change of
/// direction (before → after) about its end that does not move (the second end when the first
/// is dragged, kind 4, else the first). truncate applies the truncating form of the turn that
/// the multi-axis lists store; otherwise each coordinate is rounded once.
LineSegment swingPartner(const LineSegment& partner, const LineSegment& before, const LineSegment& after,
                         int kind, bool truncate);

/// The segment with a drag applied: moved by (current − start) for a body drag, with its first
/// or second end at the current point for an end drag; unchanged for any other kind.
LineSegment applyDrag(LineSegment segment, int kind, platform::gfx::Point start,
                      platform::gfx::Point current);

/// The kind's result, made on first use and measured again whenever it is not current.
template <typename Result, typename Measure>
Result* measuredResult(std::unique_ptr<Result>& result, Measure measure) {
    if (!result) {
        result = std::make_unique<Result>();
    }
    if (!result->isValid()) {
        measure(*result);
    }
    return result.get();
}

/// Marks a result made by measuredResult out of date, when there is one.
template <typename Result> void invalidateResult(const std::unique_ptr<Result>& result) {
    if (result) {
        result->invalidate();
    }
}

} // namespace annot::internal
