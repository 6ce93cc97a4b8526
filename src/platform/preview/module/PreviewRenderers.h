#pragma once

// The renderers of the preview module (poppler and FFmpeg's libraries), which the program loads
// only when a preview is first asked for: loading those libraries costs more than the rest of the
// program's start.

#include <optional>
#include <string>

#include "platform/gfx/Bitmap.h"

namespace platform::preview {

/// The module's entries, in a table so that one symbol reaches them all.
struct PreviewRenderers {
    std::optional<gfx::Bitmap> (*pdf)(const std::string& path, int boxWidth, int boxHeight);
    std::optional<gfx::Bitmap> (*video)(const std::string& path, int boxWidth, int boxHeight);
};

/// The module's exported entry that hands out its table.
constexpr const char* kRenderersEntry = "kyPreviewRenderers";

namespace module {
std::optional<gfx::Bitmap> renderPdf(const std::string& path, int boxWidth, int boxHeight);
std::optional<gfx::Bitmap> renderVideo(const std::string& path, int boxWidth, int boxHeight);
} // namespace module

} // namespace platform::preview
