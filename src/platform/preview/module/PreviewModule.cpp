/*
 * Exports one symbol with C linkage, so it can be looked up by its plain name, returning a static
 * table.
 */
#include "platform/preview/module/PreviewRenderers.h"

extern "C" __attribute__((visibility("default"))) const platform::preview::PreviewRenderers*
kyPreviewRenderers() {
    static const platform::preview::PreviewRenderers renderers{platform::preview::module::renderPdf,
                                                               platform::preview::module::renderVideo};
    return &renderers;
}
