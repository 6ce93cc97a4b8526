#include "platform/preview/FilePreview.h"

#include <algorithm>
#include <cmath>
#include <fstream>

namespace platform::preview {

void fitIntoBox(int width, int height, int boxWidth, int boxHeight, int& outWidth, int& outHeight) {
    outWidth = 0;
    outHeight = 0;
    if (width <= 0 || height <= 0 || boxWidth <= 0 || boxHeight <= 0) {
        return;
    }
    const double scale =
        std::min(static_cast<double>(boxWidth) / width, static_cast<double>(boxHeight) / height);
    outWidth = std::clamp(static_cast<int>(std::lround(width * scale)), 1, boxWidth);
    outHeight = std::clamp(static_cast<int>(std::lround(height * scale)), 1, boxHeight);
}

namespace {

bool hasPdfSignature(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char head[5] = {};
    in.read(head, 5);
    return in.gcount() == 5 && std::string(head, 5) == "%PDF-";
}

} // namespace

std::optional<gfx::Bitmap> renderFilePreview(const std::string& path, int boxWidth, int boxHeight) {
    if (boxWidth <= 0 || boxHeight <= 0) {
        return std::nullopt;
    }
    return hasPdfSignature(path) ? renderPdfPreview(path, boxWidth, boxHeight)
                                 : renderVideoPreview(path, boxWidth, boxHeight);
}

} // namespace platform::preview
