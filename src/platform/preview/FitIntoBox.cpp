/*
 * Scales a size by the smaller of the two side ratios, so that both sides fit.
 */
#include "platform/preview/FilePreview.h"

#include <algorithm>
#include <cmath>

namespace platform::preview {

void fitIntoBox(int width, int height, int boxWidth, int boxHeight, int& outWidth, int& outHeight) {
    outWidth = 0;
    outHeight = 0;
    if (width <= 0 || height <= 0 || boxWidth <= 0 || boxHeight <= 0) {
        return;
    }
    // 1920 × 1080 into 100 × 100 scales by 0.052 to 100 × 56; 1000 × 1 would round to height 0,
    // which the clamp lifts to 1.
    const double scale =
        std::min(static_cast<double>(boxWidth) / width, static_cast<double>(boxHeight) / height);
    outWidth = std::clamp(static_cast<int>(std::lround(width * scale)), 1, boxWidth);
    outHeight = std::clamp(static_cast<int>(std::lround(height * scale)), 1, boxHeight);
}

} // namespace platform::preview
