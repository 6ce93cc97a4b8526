/*
 * Decodes one compressed frame into an image record in two steps. The first reads size, samples
 * and precision from the stream; the second creates the pixel image from the same bytes with those
 * values. Standard exceptions from either step are logged and become server messages, with the
 * decode step optionally tolerant. codecKindOfStream settles the kind beforehand where the
 * server's code leaves two codecs open.
 */
#include "server/JpegDecode.h"

#include <exception>

#include "core/files/LogWriter.h"
#include "image/Raw2Jpg.h"
#include "image/ZubImage.h"
#include "platform/codec/StreamKind.h"
#include "records/study/ImageInfo.h"
#include "server/ServerMessages.h"

namespace {

/// The decoder types of the front end as the pixel image's compression kinds.
int compressionKindOf(int codecKind) {
    // The two numberings swap 5 and 6; other kinds keep their number, so 1 stays 1.
    switch (codecKind) {
    case 5:
        return 6;
    case 6:
        return 5;
    default:
        return codecKind;
    }
}

} // namespace

void decodeJpegToImage(const std::uint8_t* data, std::size_t length, int codecKind, ImageInfo& image,
                       LogWriter* logger, bool throwOnDecodeFailure) {
    std::uint16_t width = 0, height = 0, precision = 0, bitsAllocated = 0;
    int samples = 0;
    try {
        Raw2Jpg::getInstance().getSizeInfo(codecKind, data, length, width, height, precision, bitsAllocated,
                                           samples);
    } catch (const std::exception&) {
        if (logger)
            logger->write(3, "jpeg analyze exception");
        throwServerMessage(kMsgJpegAnalyzeFailed);
    }
    std::unique_ptr<ZubImage> decoded;
    try {
        decoded = ZubImage::create(1, platform::gfx::Size{width, height}, samples, precision, bitsAllocated,
                                   false, false, 0, compressionKindOf(codecKind), 0, data, length, nullptr, 0,
                                   nullptr, 0, true);
        // Thrown so that a null result takes the same path as a decoder exception.
        if (!decoded)
            throw std::runtime_error("no image");
    } catch (const std::exception&) {
        if (logger)
            logger->write(3, "jpeg decode exception");
        if (throwOnDecodeFailure)
            throwServerMessage(kMsgJpegExtractFailed);
        decoded.reset();
    }
    // In the tolerant case this passes null, so the record does not keep an earlier image for a
    // frame that failed.
    image.setDecodedImage(std::move(decoded));
}

int codecKindOfStream(const std::uint8_t* data, std::size_t length, int fallback) {
    const int kind = platform::codec::streamCodecKind(data, length);
    return kind != 0 ? kind : fallback;
}
