/*
 * Registers the two compiled-in toolbars, first their button items from the included table and
 * then the bitmaps under the same ids. The items and the pictures are matched by order, so the
 * table and the bitmaps have to change together.
 */
#include "shell/ClientToolBars.h"

#include <cstdint>
#include <mutex>
#include <span>
#include <utility>

#include "core/desktop/BitmapResources.h"
#include "core/desktop/ToolBarResources.h"
#include "shell/CommandIds.h"

extern const unsigned char kToolBar128Bmp[];
extern const unsigned long kToolBar128BmpSize;
extern const unsigned char kToolBar130Bmp[];
extern const unsigned long kToolBar130BmpSize;

namespace clienttoolbars {

namespace {

// The items are data/commands/toolbars.txt's, in the order the script drew their pictures.
const std::pair<int, ToolBarResource> kToolBars[] = {
#include "ToolBarItems.inc"
};

} // namespace

void registerToolBars() {
    static std::once_flag once;
    // Callers on other threads wait here until the first registration has finished, so nobody
    // returns to half-registered toolbars.
    std::call_once(once, [] {
        for (const auto& [id, toolbar] : kToolBars) {
            registerToolBarResource(id, toolbar);
        }
        registerBitmapResource(kMainToolBar,
                               std::span<const std::uint8_t>(kToolBar128Bmp, kToolBar128BmpSize));
        registerBitmapResource(kMenuToolBar,
                               std::span<const std::uint8_t>(kToolBar130Bmp, kToolBar130BmpSize));
    });
}

} // namespace clienttoolbars
