// A thumbnail JPEG (inline in a QIDO-RS answer, or fetched over WADO) into an image record.
#include "net/QIDOClient.h"

#include <cstdint>

#include "core/files/LogWriter.h"
#include "image/ZubImage.h"
#include "records/study/ImageInfo.h"
#include "server/JpegDecode.h"

namespace {

constexpr int kCodecJpeg8 = 1;
constexpr double kThumbnailWindowWidth = 256.0;
constexpr double kThumbnailWindowCenter = 128.0;

} // namespace

void QIDOClient::setThumbnailFromJpeg(const std::string& jpeg, ImageInfo* image, LogWriter* log) {
    // A stream that cannot be analysed throws; one that cannot be decoded leaves the record
    // without pixels and the caller goes on with the next image.
    decodeJpegToImage(reinterpret_cast<const std::uint8_t*>(jpeg.data()), jpeg.size(), kCodecJpeg8, *image,
                      log, false);
    if (image->getPixelImage())
        image->setWindow(kThumbnailWindowWidth, kThumbnailWindowCenter, true);
}
