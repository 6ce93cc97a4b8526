/*
 * Chooses between two renderers by a file's first bytes and calls the chosen one through a table
 * of function pointers that a separately loaded module hands out. The table is looked up by the
 * first call that needs it and kept for the rest of the process, a failed lookup included, so a
 * module that did not load is not tried again.
 */
#include "platform/preview/FilePreview.h"

#include <fstream>
#include <mutex>

#include "platform/os/DynamicLibrary.h"
#include "platform/os/ShippedFiles.h"
#include "platform/preview/module/PreviewRenderers.h"

namespace platform::preview {

namespace {

constexpr const char* kPreviewModuleName = "kypreview.so";

bool hasPdfSignature(const std::string& path) {
    // A file that cannot be opened or is shorter than five bytes leaves gcount() below 5 and
    // counts as no PDF.
    std::ifstream in(path, std::ios::binary);
    char head[5] = {};
    in.read(head, 5);
    return in.gcount() == 5 && std::string(head, 5) == "%PDF-";
}

/// The preview module's table, loaded once on first use; null when the module cannot be loaded
/// (then no file has a preview). It stays loaded until the program ends.
const PreviewRenderers* renderers() {
    static const PreviewRenderers* table = [] {
        void* module = loadShippedModule(kPreviewModuleName, KY_PREVIEW_MODULE, nullptr);
        using Entry = const PreviewRenderers* (*)();
        auto entry = reinterpret_cast<Entry>(libraryEntry(module, kRenderersEntry));
        return entry != nullptr ? entry() : nullptr;
    }();
    return table;
}

} // namespace

std::optional<gfx::Bitmap> renderPdfPreview(const std::string& path, int boxWidth, int boxHeight) {
    const PreviewRenderers* table = renderers();
    return table != nullptr ? table->pdf(path, boxWidth, boxHeight) : std::nullopt;
}

std::optional<gfx::Bitmap> renderVideoPreview(const std::string& path, int boxWidth, int boxHeight) {
    const PreviewRenderers* table = renderers();
    return table != nullptr ? table->video(path, boxWidth, boxHeight) : std::nullopt;
}

std::optional<gfx::Bitmap> renderFilePreview(const std::string& path, int boxWidth, int boxHeight) {
    // Tested first, so that an empty box neither opens the file nor loads the module.
    if (boxWidth <= 0 || boxHeight <= 0) {
        return std::nullopt;
    }
    return hasPdfSignature(path) ? renderPdfPreview(path, boxWidth, boxHeight)
                                 : renderVideoPreview(path, boxWidth, boxHeight);
}

} // namespace platform::preview
