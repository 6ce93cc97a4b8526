// Thumbnails of a record's image and the bitmap file kept beside its DICOM file.

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "core/desktop/CBitmapEx.h"
#include "core/files/LogWriter.h"
#include "image/DIBBuffer.h"
#include "image/Raw2Jpg.h"
#include "image/ZubImage.h"
#include "platform/gfx/Dc.h"
#include "records/image/ImageAnnotations.h"
#include "records/study/ImageInfo.h"

namespace {

/// The thumbnail's size: the image fitted into maximum × maximum, or its own size for a
/// negative maximum; computed in 64 bits.
bool thumbnailSize(int width, int height, int maximum, int& outWidth, int& outHeight) {
    if (width <= 0 || height <= 0)
        return false;
    if (maximum < 0) {
        outWidth = width;
        outHeight = height;
    } else if (height < width) {
        outWidth = maximum;
        outHeight = static_cast<int>(static_cast<long long>(maximum) * height / width);
    } else {
        outWidth = static_cast<int>(static_cast<long long>(maximum) * width / height);
        outHeight = maximum;
    }
    return outWidth > 0 && outHeight > 0;
}

/// Writes the JPEG through the codec's safe writer: private, whole or not at all.
bool writeJpeg(const std::string& path, const DIBBuffer& dib, int quality) {
    try {
        Raw2Jpg::getInstance().encodeJpeg(path, dib.pixels(), dib.width(), dib.height(), dib.stride(),
                                          quality, 8, 8, 7, dib.samplesPerPixel());
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

} // namespace

std::unique_ptr<DIBBuffer> ImageInfo::renderThumbnail(int maximum, int context) {
    if (!m_pixelImage)
        return nullptr;
    int width = 0;
    int height = 0;
    if (!thumbnailSize(m_pixelImage->width(), m_pixelImage->height(), maximum, width, height))
        return nullptr;
    const bool overlaid = m_annotation || m_perfusionRois;
    const int samples = overlaid ? 3 : m_pixelImage->samplesPerPixel();
    auto dib = std::make_unique<DIBBuffer>(width, height, 8, samples, nullptr);
    if (!dib->getBitmap())
        return nullptr;
    // The pixels need no drawing layer: a program without a display makes its thumbnails this
    // way, and it spares the copy through a picture. Annotations need one.
    const bool painted = m_pixelImage->drawToDib(*dib, maximum, true);
    if (painted && !overlaid)
        return dib;
    std::unique_ptr<platform::gfx::Dc> dc = dib->createDc();
    if (!dc)
        return nullptr;
    if (!painted) {
        dc->fillRect({0, 0, width, height}, 0);
        m_pixelImage->drawToDC(dc.get(), 0, 0, width, height, maximum, true);
    }
    if (m_annotation) {
        ImageInfo view(*this, false, m_skipModalityLut);
        view.setViewBox(width, height);
        view.setZoom(1, 1.0, true);
        m_annotation->draw(dc.get(), view, context);
    }
    if (m_perfusionRois) {
        ImageInfo view(*this, false, m_skipModalityLut);
        view.setViewBox(width, height);
        view.setZoom(1, 1.0, true);
        m_perfusionRois->draw(dc.get(), view);
    }
    dc->flush();
    return dib;
}

bool ImageInfo::saveThumbnail(const std::string& path, int maximum, int quality, int context) {
    const std::unique_ptr<DIBBuffer> dib = renderThumbnail(maximum, context);
    if (!dib)
        return false;
    if (quality <= 0)
        return dib->saveBmp(path);
    return writeJpeg(path, *dib, quality);
}

bool ImageInfo::loadLocalBitmap(LogWriter* log) {
    // The image fetch reads the same side file under its own name; a new look clears the
    // mark of an earlier miss.
    if (!m_bitmap)
        m_noLocalBitmap = false;
    return loadSideBitmap(log);
}
