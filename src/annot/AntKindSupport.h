#pragma once

// The helpers of the framework's measuring kinds that the kinds of other libraries (the
// clinical annotations) draw and measure with too: those of StraightLine.h (the running-number
// display test, guide lines by the presentation kind, a drag applied to a segment, the result
// made on first use) and point-mark sizes, rounded means and whole-degree turns.

#include "annot/internal/LinePairs.h"

namespace annot {

using internal::kPlainResult;
using internal::kVertexHandle;
using internal::markSize;
using internal::meanPoint;
using internal::wholeTurn;

} // namespace annot
