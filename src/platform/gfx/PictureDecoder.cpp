/*
 * Hands a picture's bytes to the built-in BMP reader when they start with "BM" and no size is
 * asked for, and otherwise to a replaceable decoder kept behind a lock.
 */
#include "platform/gfx/PictureDecoder.h"

#include <mutex>

#include "platform/gfx/BmpFile.h"

namespace platform::gfx {
namespace {

std::mutex g_decoderLock;
PictureDecoder& decoder() {
    static PictureDecoder d;
    return d;
}

} // namespace

PictureDecoder setPictureDecoder(PictureDecoder d) {
    std::lock_guard<std::mutex> lock(g_decoderLock);
    std::swap(decoder(), d);
    return d;
}

std::optional<Bitmap> decodePicture(std::span<const std::uint8_t> bytes, std::optional<Size> size) {
    if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M' && !size) {
        return decodeBmp(bytes);
    }
    PictureDecoder d;
    {
        // Copies the decoder, so that a slow decode does not hold the lock.
        std::lock_guard<std::mutex> lock(g_decoderLock);
        d = decoder();
    }
    if (!d) {
        return std::nullopt;
    }
    return d(bytes, size);
}

} // namespace platform::gfx
