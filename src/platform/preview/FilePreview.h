#pragma once

// Pictures of files that are not pictures: the first page of a PDF document and the first frame
// of a video, rendered by libraries (poppler, FFmpeg's libraries) in this process; no shell, no
// outside program.

#include <optional>
#include <string>

#include "platform/gfx/Bitmap.h"

namespace platform::preview {

/// The size of a picture of width × height fitted into a box of boxWidth × boxHeight with its
/// aspect ratio kept (each side at least 1); 0 × 0 for an empty picture or box.
void fitIntoBox(int width, int height, int boxWidth, int boxHeight, int& outWidth, int& outHeight);

/// The first page of a PDF file on white, rendered at the resolution that fits it into the box.
std::optional<gfx::Bitmap> renderPdfPreview(const std::string& path, int boxWidth, int boxHeight);
/// The first frame of a video file that decodes, scaled (bicubic) to fit the box.
std::optional<gfx::Bitmap> renderVideoPreview(const std::string& path, int boxWidth, int boxHeight);
/// A PDF (by its "%PDF" signature) or a video preview, the picture fitted into the box; none
/// when the file is neither or cannot be read.
std::optional<gfx::Bitmap> renderFilePreview(const std::string& path, int boxWidth, int boxHeight);

} // namespace platform::preview
