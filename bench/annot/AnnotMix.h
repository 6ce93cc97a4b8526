#pragma once

#include <string>

namespace annotbench {

/// An ".at5" text of 1,000 annotations of the line, point and region kinds in turn, as files
/// hold them, over a 2048 × 2048 image, with captions and measured kinds.
const std::string& mixText();

} // namespace annotbench
