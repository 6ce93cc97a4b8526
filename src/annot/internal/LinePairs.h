#pragma once

// What the straight-line measuring kinds of this library share beyond StraightLine.h (whose
// names they also reach from here): point mark sizes, whole-degree turns, rounded means of
// points and swung partner lines.

#include <initializer_list>

#include "annot/StraightLine.h"
#include "core/geometry/LineSegment.h"
#include "platform/gfx/Color.h"
#include "platform/gfx/Point.h"

class ImageInfo;

namespace annot::internal {

using annot::applyDrag;
using annot::drawGuideLine;
using annot::invalidateResult;
using annot::isNumberMode;
using annot::kNumberDisplayMode;
using annot::measuredResult;

/// The handle kind of a single point of a multi-point figure (a vertex).
constexpr int kVertexHandle = 6;
/// The result-text kind of the drawers that shows the result's own label.
constexpr int kPlainResult = -1;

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

} // namespace annot::internal
