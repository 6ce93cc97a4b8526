#pragma once

#include "platform/gfx/Point.h"
#include "platform/gfx/Rect.h"

// The geometry the picture kinds (stamps and bitmaps) share: a corner drag that resizes about
// the centre keeping the picture's aspect ratio, and the corner hit that starts it.

namespace annotclin {

/// The box centred where the rectangle is (integer halves) that reaches the drag point along
/// the axis pulled further, the other side following the picture's width : height.
platform::gfx::Rect resizeKeepingAspect(const platform::gfx::Rect& rect, platform::gfx::Point drag, int width,
                                        int height);

/// Whether the point lies within the tolerance of a corner of the box (Euclidean distance).
bool isNearCorner(const platform::gfx::Rect& box, platform::gfx::Point point, double tolerance);

} // namespace annotclin
