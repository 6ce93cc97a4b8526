#include "controls/ControlBitmaps.h"

#include <cstdint>
#include <span>

#include "core/desktop/BitmapResources.h"

extern const unsigned char kSortMarksBmp[];
extern const unsigned long kSortMarksBmpSize;

void registerControlBitmaps() {
    if (findBitmapResource(kSortMarkBitmap).empty()) {
        registerBitmapResource(kSortMarkBitmap,
                               std::span<const std::uint8_t>(kSortMarksBmp, kSortMarksBmpSize));
    }
}
