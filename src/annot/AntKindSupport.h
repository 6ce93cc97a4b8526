#pragma once

// The helpers of the framework's measuring kinds that the kinds of other libraries (the
// clinical annotations) draw and measure with too: the running-number display test, guide
// lines by the presentation kind, point-mark sizes, rounded means, whole-degree turns, a drag
// applied to a segment, and the result made on first use.

#include "annot/internal/LinePairs.h"

namespace annot {

using internal::applyDrag;
using internal::drawGuideLine;
using internal::invalidateResult;
using internal::isNumberMode;
using internal::kPlainResult;
using internal::kVertexHandle;
using internal::markSize;
using internal::meanPoint;
using internal::measuredResult;
using internal::wholeTurn;

} // namespace annot
