/*
 * Loads two embedded bitmaps on first request and hands out the same objects from then on. Both
 * accessors use one loader, which makes sure the id is registered before it loads the picture by
 * that id.
 */
#include "controls/SharedPictures.h"

#include <cstdint>
#include <span>

#include "core/desktop/BitmapResources.h"
#include "core/desktop/CBitmapEx.h"

extern const unsigned char kTabFaceBmp[];
extern const unsigned long kTabFaceBmpSize;
extern const unsigned char kFooterBmp[];
extern const unsigned long kFooterBmpSize;

namespace {

constexpr int kTabFaceFrames = 5;
constexpr int kTabFaceMargin = 4;
constexpr int kFooterMargin = 10;

CBitmapEx loadPicture(int id, const unsigned char* bytes, unsigned long size, int frames, int margin) {
    if (findBitmapResource(id).empty())
        registerBitmapResource(id, std::span<const std::uint8_t>(bytes, size));
    CBitmapEx picture;
    picture.loadBitmap(id, frames, margin, margin);
    return picture;
}

} // namespace

const CBitmapEx& tabFaceImage() {
    // Initialised on the first call only, so a picture meant to replace this one has to be
    // registered before that.
    static const CBitmapEx face =
        loadPicture(kTabFaceBitmap, kTabFaceBmp, kTabFaceBmpSize, kTabFaceFrames, kTabFaceMargin);
    return face;
}

const CBitmapEx& footerImage() {
    static const CBitmapEx footer = loadPicture(kFooterBitmap, kFooterBmp, kFooterBmpSize, 1, kFooterMargin);
    return footer;
}
