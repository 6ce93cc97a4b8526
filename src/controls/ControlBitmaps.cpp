/*
 * Registers the sort-mark and check-mark drawings as bitmap resources, each only if
 * findBitmapResource finds nothing under its id.
 */
#include "controls/ControlBitmaps.h"

#include <cstdint>
#include <span>

#include "core/desktop/BitmapResources.h"

// An array declared without a bound has no sizeof here, hence the separate sizes.
extern const unsigned char kSortMarksBmp[];
extern const unsigned long kSortMarksBmpSize;
extern const unsigned char kCheckMarkBmp[];
extern const unsigned long kCheckMarkBmpSize;

namespace {

void registerUnlessTaken(int id, const unsigned char* bytes, unsigned long size) {
    if (findBitmapResource(id).empty()) {
        registerBitmapResource(id, std::span<const std::uint8_t>(bytes, size));
    }
}

} // namespace

void registerControlBitmaps() {
    registerUnlessTaken(kSortMarkBitmap, kSortMarksBmp, kSortMarksBmpSize);
    registerUnlessTaken(kCheckMarkBitmap, kCheckMarkBmp, kCheckMarkBmpSize);
}
