// The first page of a PDF document through poppler-cpp.

#include "platform/preview/FilePreview.h"
#include "platform/preview/module/PreviewRenderers.h"

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include <cstring>
#include <memory>
#include <utility>

namespace platform::preview {

namespace {

// poppler reports damaged documents on stderr; the caller learns of a failure from the result.
void quietPoppler() {
    // The initialiser of the static runs once, so the handler is set by the first preview only.
    static const bool quiet = [] {
        poppler::set_debug_error_function([](const std::string&, void*) {}, nullptr);
        return true;
    }();
    (void)quiet;
}

std::optional<gfx::Bitmap> toBitmap(const poppler::image& image) {
    // Other formats are refused because the copy below takes four bytes for each pixel.
    if (!image.is_valid() || image.format() != poppler::image::format_argb32) {
        return std::nullopt;
    }
    gfx::Bitmap bitmap(image.width(), image.height());
    if (bitmap.isNull()) {
        return std::nullopt;
    }
    for (int y = 0; y < image.height(); ++y) {
        // Copied row by row, as the image's bytes_per_row() need not equal the length of a bitmap
        // row.
        const char* source = image.const_data() + static_cast<std::ptrdiff_t>(y) * image.bytes_per_row();
        std::uint32_t* target = bitmap.row(y);
        std::memcpy(target, source, static_cast<std::size_t>(image.width()) * 4);
        for (int x = 0; x < image.width(); ++x) {
            target[x] |= 0xFF000000u; // drawn on opaque white paper
        }
    }
    return bitmap;
}

} // namespace

std::optional<gfx::Bitmap> module::renderPdf(const std::string& path, int boxWidth, int boxHeight) {
    quietPoppler();
    std::unique_ptr<poppler::document> document(poppler::document::load_from_file(path));
    // A locked document still needs its password, so it gives no preview, like one without pages.
    if (!document || document->is_locked() || document->pages() < 1) {
        return std::nullopt;
    }
    std::unique_ptr<poppler::page> page(document->create_page(0));
    if (!page) {
        return std::nullopt;
    }
    const poppler::rectf box = page->page_rect();
    double pageWidth = box.width();
    double pageHeight = box.height();
    const auto orientation = page->orientation();
    // The rectangle is that of the unturned page, so a quarter turn swaps its sides: 595 × 842
    // becomes 842 × 595.
    if (orientation == poppler::page::landscape || orientation == poppler::page::seascape) {
        std::swap(pageWidth, pageHeight);
    }
    int width = 0;
    int height = 0;
    // Adding 0.5 rounds to the nearest point. A side that comes out as 0 makes fitIntoBox return 0
    // × 0, which ends the preview before the divisions below.
    fitIntoBox(static_cast<int>(pageWidth + 0.5), static_cast<int>(pageHeight + 0.5), boxWidth, boxHeight,
               width, height);
    if (width == 0) {
        return std::nullopt;
    }
    poppler::page_renderer renderer;
    renderer.set_render_hint(poppler::page_renderer::antialiasing);
    renderer.set_render_hint(poppler::page_renderer::text_antialiasing);
    renderer.set_image_format(poppler::image::format_argb32);
    // A page is measured in points, 72 to the inch. 595 × 842 in a box of 200 × 200 fits as 141 ×
    // 200, so xres is 72 · 141 / 595 = 17.06 and yres 72 · 200 / 842 = 17.10; each axis has its
    // own value because the sides were rounded separately.
    const double xres = 72.0 * width / pageWidth;
    const double yres = 72.0 * height / pageHeight;
    return toBitmap(renderer.render_page(page.get(), xres, yres));
}

} // namespace platform::preview
