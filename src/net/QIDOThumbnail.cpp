// A thumbnail JPEG (inline in a QIDO-RS answer, or fetched over WADO) into an image record.
#include "net/QIDOClient.h"

#include <cstdint>
#include <memory>

#include "core/files/LogWriter.h"
#include "core/messages/Messages.h"
#include "core/streams/ZubStream.h"
#include "image/Raw2Jpg.h"
#include "image/ZubImage.h"
#include "records/ImageInfo.h"

namespace {

constexpr unsigned kMsgJpegAnalyzeFailed = 940;
constexpr int kCodecJpeg8 = 1;
constexpr int kCompressionJpeg8 = 1;
constexpr int kPhotometricMonochrome = 1;
constexpr int kPhotometricRgb = 2; // the codec has turned YCbCr into RGB already
constexpr double kThumbnailWindowWidth = 256.0;
constexpr double kThumbnailWindowCenter = 128.0;

} // namespace

void QIDOClient::setThumbnailFromJpeg(const std::string& jpeg, ImageInfo* image, LogWriter* log) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(jpeg.data());
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint16_t bits = 0;
    std::uint16_t bitsAllocated = 0;
    int samples = 0;
    try {
        Raw2Jpg::getInstance().getSizeInfo(kCodecJpeg8, data, jpeg.size(), width, height, bits, bitsAllocated,
                                           samples);
    } catch (const std::exception&) {
        if (log)
            log->write(LOG_ERROR, std::string("jpeg analyze exception"));
        throw ZubReadException(util::getMessage(kMsgJpegAnalyzeFailed));
    }
    try {
        std::unique_ptr<ZubImage> decoded =
            ZubImage::create(2, {width, height}, samples, bits, bitsAllocated, false, false, 0,
                             kCompressionJpeg8, samples == 3 ? kPhotometricRgb : kPhotometricMonochrome, data,
                             jpeg.size(), nullptr, 0, nullptr, 0, false);
        image->setPixelImage(std::move(decoded));
    } catch (const std::exception&) {
        // The record stays without pixels; the caller goes on with the next image.
        if (log)
            log->write(LOG_ERROR, std::string("jpeg decode exception"));
        return;
    }
    image->setWindow(kThumbnailWindowWidth, kThumbnailWindowCenter, true);
}
