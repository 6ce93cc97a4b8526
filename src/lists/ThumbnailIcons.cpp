/*
 * Makes the thumbnail pictures available as bitmap resources and hands out two of them as shared
 * objects. The accessors load their picture on first use, and load registers the whole table
 * beforehand, so they need no earlier call. Code that looks up the other pictures by id must call
 * registerAll first.
 */
#include "lists/ThumbnailIcons.h"

#include <cstdint>
#include <span>

#include "core/desktop/BitmapResources.h"
#include "core/desktop/CBitmapEx.h"

// Declares the byte array and its size for one picture: NoImage gives kNoImageBmp and
// kNoImageBmpSize, both defined elsewhere.
#define KY_THUMB_ICON(name)                                                                                  \
    extern const unsigned char k##name##Bmp[];                                                               \
    extern const unsigned long k##name##BmpSize;
KY_THUMB_ICON(NoImage)
KY_THUMB_ICON(RemoteStudy)
KY_THUMB_ICON(SopClass213)
KY_THUMB_ICON(SopClass214)
KY_THUMB_ICON(SopClass215)
KY_THUMB_ICON(SopClass216)
KY_THUMB_ICON(SopClass217)
KY_THUMB_ICON(SopClass218)
KY_THUMB_ICON(SopClass219)
KY_THUMB_ICON(SopClass221)
KY_THUMB_ICON(SopClass222)
#undef KY_THUMB_ICON

namespace {

// The size is kept by address, so its value is read only when registerAll runs.
struct Resource {
    int id;
    const unsigned char* bytes;
    const unsigned long* size;
};

const Resource kResources[] = {
    {thumbicons::kNoImageBitmap, kNoImageBmp, &kNoImageBmpSize},
    {thumbicons::kRemoteStudyBitmap, kRemoteStudyBmp, &kRemoteStudyBmpSize},
    {213, kSopClass213Bmp, &kSopClass213BmpSize},
    {214, kSopClass214Bmp, &kSopClass214BmpSize},
    {215, kSopClass215Bmp, &kSopClass215BmpSize},
    {216, kSopClass216Bmp, &kSopClass216BmpSize},
    {217, kSopClass217Bmp, &kSopClass217BmpSize},
    {218, kSopClass218Bmp, &kSopClass218BmpSize},
    {219, kSopClass219Bmp, &kSopClass219BmpSize},
    {221, kSopClass221Bmp, &kSopClass221BmpSize},
    {222, kSopClass222Bmp, &kSopClass222BmpSize},
};

CBitmapEx load(int id) {
    thumbicons::registerAll();
    CBitmapEx picture;
    picture.loadBitmap(id);
    return picture;
}

} // namespace

namespace thumbicons {

void registerAll() {
    // The initializer of a local static runs once, even with several threads calling, so later
    // calls cost next to nothing.
    static const bool registered = [] {
        for (const Resource& resource : kResources) {
            // A non-empty result means the id is already taken, and that resource stays.
            if (findBitmapResource(resource.id).empty()) {
                registerBitmapResource(resource.id,
                                       std::span<const std::uint8_t>(resource.bytes, *resource.size));
            }
        }
        return true;
    }();
    (void)registered;
}

const CBitmapEx& noImage() {
    static const CBitmapEx picture = load(kNoImageBitmap);
    return picture;
}

const CBitmapEx& remoteStudy() {
    static const CBitmapEx picture = load(kRemoteStudyBitmap);
    return picture;
}

} // namespace thumbicons
